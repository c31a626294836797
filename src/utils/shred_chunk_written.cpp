// Alone in its file: test programs replace this object at link time, which
// works only while nothing else here is needed.
#include "utils/shred_chunk_written.h"

namespace ferrolume {

void after_shred_chunk_written(int /*pass*/, ByteView /*chunk*/) {}

}  // namespace ferrolume
