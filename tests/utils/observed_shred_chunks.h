#pragma once

#include <functional>

#include "utils/bytes.h"

namespace ferrolume {

// Sees every overwrite chunk right after it was written (pass index and the
// bytes); throwing from it makes that write count as failed. An empty
// observer restores the programs' behaviour. Works in programs that link
// observed_shred_chunks.cpp (every test program that links the core does).
using ShredChunkObserver = std::function<void(int pass, ByteView chunk)>;
void set_shred_chunk_observer(ShredChunkObserver observer);

}  // namespace ferrolume
