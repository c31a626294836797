#include "storage/chunk_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/sha256_stream.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

struct DigestCase {
    const char* name;
    std::size_t slots;
    std::size_t slot_size;
    bool threaded;
    std::size_t total;
};

class ChunkDigestTest : public ::testing::TestWithParam<DigestCase> {};

// Whatever the slots and the cut into chunks, the digest is the one of the
// whole stream; the caller reads each slot while the thread hashes it.
TEST_P(ChunkDigestTest, DigestIsThatOfTheWholeStream) {
    const DigestCase& c = GetParam();
    const Bytes data = secure_random_bytes(c.total);
    ChunkDigest digest(c.slots, c.slot_size, c.threaded);
    std::size_t done = 0;
    Bytes echoed;
    while (done < data.size()) {
        std::uint8_t* slot = digest.next_slot();
        const std::size_t length = std::min(c.slot_size, data.size() - done);
        std::memcpy(slot, data.data() + done, length);
        digest.submit(length);
        echoed.insert(echoed.end(), slot, slot + length);
        done += length;
    }
    Sha256Stream whole;
    whole.update(data);
    EXPECT_EQ(digest.finish_hex(), whole.finish_hex());
    EXPECT_EQ(echoed, data);
}

INSTANTIATE_TEST_SUITE_P(Streams, ChunkDigestTest,
                         ::testing::Values(DigestCase{"empty", 3, 64, true, 0},
                                           DigestCase{"one_slot_many_chunks", 1, 64, true, 1000},
                                           DigestCase{"wraps_round_the_slots", 3, 4096, true,
                                                      4096 * 10 + 17},
                                           DigestCase{"unthreaded", 3, 100, false, 1001}),
                         [](const auto& info) { return std::string(info.param.name); });

// An operation that fails half-way drops the digest unfinished; that must
// neither hang nor hash what it abandoned.
TEST(ChunkDigestAbandoned, EndsWithoutFinishing) {
    for (int round = 0; round < 50; ++round) {
        ChunkDigest digest(2, 1 << 16, true);
        for (int i = 0; i < 2; ++i) {
            std::memset(digest.next_slot(), i, 1 << 16);
            digest.submit(1 << 16);
        }
    }
}

}  // namespace
}  // namespace ferrolume
