#pragma once

#include "utils/bytes.h"

namespace ferrolume {

// Called right after each chunk of an overwrite pass reached the file (pass
// index and the bytes written); throwing from it makes that write count as
// failed. The programs link the definition in shred_chunk_written.cpp, which
// does nothing. Test programs link one that lets a test see or fail each
// chunk, so that the passes' patterns and a failure half-way are shown; the
// linker then never takes this file's object from the library.
void after_shred_chunk_written(int pass, ByteView chunk);

}  // namespace ferrolume
