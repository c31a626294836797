/*
 * Checks a move-only buffer for key bytes: it starts zeroed, can be wiped in place, hands its
 * storage over when moved and can be released early. Wiping and releasing differ: the first zeroes
 * the contents and keeps the size, the second leaves size 0 and a null data pointer.
 */
#include "crypto/secure_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace ferrolume {
namespace {

static_assert(!std::is_copy_constructible_v<SecureBuffer>, "keys are never copied by accident");
static_assert(!std::is_copy_assignable_v<SecureBuffer>);
static_assert(std::is_nothrow_move_constructible_v<SecureBuffer>);

// Also true for an empty buffer, so the tests check size() separately.
bool all_zero(const SecureBuffer& buffer) {
    return std::all_of(buffer.data(), buffer.data() + buffer.size(),
                       [](std::uint8_t b) { return b == 0; });
}

TEST(SecureBuffer, StartsZeroedAndCopiesBytesIn) {
    const SecureBuffer zeroed(40);
    EXPECT_EQ(zeroed.size(), 40u);
    EXPECT_TRUE(all_zero(zeroed));
    const Bytes source = {1, 2, 3, 4};
    const SecureBuffer copy = SecureBuffer::copy_of(source);
    // With both end iterators given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(source.begin(), source.end(), copy.view().begin(), copy.view().end()));
}

TEST(SecureBuffer, WipeZeroesButKeepsTheSize) {
    SecureBuffer buffer = SecureBuffer::copy_of(Bytes(32, 0xAB));
    buffer.wipe();
    EXPECT_EQ(buffer.size(), 32u);
    EXPECT_TRUE(all_zero(buffer));
}

TEST(SecureBuffer, MoveLeavesTheSourceEmpty) {
    SecureBuffer source = SecureBuffer::copy_of(Bytes(16, 0x11));
    // Kept to show that the move passes on the same allocation instead of copying the bytes.
    const std::uint8_t* bytes = source.data();
    SecureBuffer target = std::move(source);
    EXPECT_EQ(target.data(), bytes);
    EXPECT_EQ(target.size(), 16u);
    EXPECT_TRUE(
        source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the subject
    // Starts with 8 bytes of its own, which the 16 moved in must replace.
    SecureBuffer assigned(8);
    assigned = std::move(target);
    EXPECT_EQ(assigned.size(), 16u);
    EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(SecureBuffer, ReleaseEmptiesTheBuffer) {
    SecureBuffer buffer = SecureBuffer::copy_of(Bytes(5000, 0x22));  // spans two pages
    buffer.release();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.release();  // twice is harmless
    const SecureBuffer empty;
    EXPECT_TRUE(empty.view().empty());
}

}  // namespace
}  // namespace ferrolume
