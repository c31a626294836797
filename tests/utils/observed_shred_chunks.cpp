// Linked into test programs in place of the library's shred_chunk_written.cpp.
#include "utils/observed_shred_chunks.h"

#include <utility>

#include "utils/shred_chunk_written.h"

namespace ferrolume {
namespace {

ShredChunkObserver& chunk_observer() {
    static ShredChunkObserver observer;
    return observer;
}

}  // namespace

void set_shred_chunk_observer(ShredChunkObserver observer) {
    chunk_observer() = std::move(observer);
}

void after_shred_chunk_written(int pass, ByteView chunk) {
    if (chunk_observer())
        chunk_observer()(pass, chunk);
}

}  // namespace ferrolume
