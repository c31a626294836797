#pragma once

#include <filesystem>
#include <functional>

#include "utils/bytes.h"

namespace ferrolume {

inline constexpr int SHRED_DEFAULT_PASSES = 3;
inline constexpr std::size_t SHRED_CHUNK_SIZE = 65536;

// Overwrites a file in place (zeros, 0xFF, then random passes), syncing after
// each pass, truncates it, renames it to "del_<16 hex>.tmp" in its folder and
// removes it. Returns false (never throws) when the path is not a regular
// file or any step failed.
bool secure_shred_file(const std::filesystem::path& file_path,
                       int passes = SHRED_DEFAULT_PASSES) noexcept;

// Test seam: sees every chunk right after it was written (pass index and the
// bytes); throwing from it makes that write count as failed.
using ShredChunkObserver = std::function<void(int pass, ByteView chunk)>;
void set_shred_chunk_observer_for_testing(ShredChunkObserver observer);

}  // namespace ferrolume
