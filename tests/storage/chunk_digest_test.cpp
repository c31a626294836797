#include "storage/chunk_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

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

// An operation that fails half-way drops the digest unfinished: with nothing
// queued (the thread waits for a chunk), with one chunk queued, and with every
// slot queued (the thread busy). Each drop must end, however the thread and
// the caller interleave; the rounds run on a thread of their own so that a
// hang fails here, within a bound, instead of stalling the suite.
TEST(ChunkDigestAbandoned, EndsWithoutFinishing) {
    constexpr std::size_t SLOT_SIZE = 1 << 16;
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> rounds_ended = ended->get_future();
    std::thread([ended] {
        for (int round = 0; round < 60; ++round) {
            ChunkDigest digest(2, SLOT_SIZE, true);
            for (int queued = 0; queued < round % 3; ++queued) {
                std::memset(digest.next_slot(), queued, SLOT_SIZE);
                digest.submit(SLOT_SIZE);
            }
        }
        ended->set_value();
    }).detach();
    ASSERT_EQ(rounds_ended.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "dropping an unfinished digest did not return";
}

}  // namespace
}  // namespace ferrolume
