/*
 * Checks a move-only holder for secret text: it grows as characters arrive, zeroes what is
 * removed, counts bytes and UTF-8 characters separately and compares by content. The zeroing tests
 * take a raw pointer into the storage before the removal and read through it afterwards, so they
 * depend on pop_back() and clear() keeping the same allocation.
 */
#include "crypto/secret_text.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace ferrolume {
namespace {

static_assert(!std::is_copy_constructible_v<SecretText>, "a secret is never copied by accident");
static_assert(!std::is_copy_assignable_v<SecretText>);
static_assert(std::is_nothrow_move_constructible_v<SecretText>);

TEST(SecretText, GrowsWithoutLosingWhatWasTyped) {
    // Longer than the first allocation, so it moves to a larger buffer twice.
    std::string expected;
    SecretText typed;
    for (int i = 0; i < 700; ++i) {
        // Cycles through a to z, so index 26 is 'a' again; a lost or shifted byte shows up in the
        // comparison below.
        const char c = static_cast<char>('a' + i % 26);
        typed.push_back(c);
        expected.push_back(c);
    }
    EXPECT_EQ(typed.view(), expected);
    typed.append("-fin");
    EXPECT_EQ(typed.view(), expected + "-fin");
    EXPECT_EQ(typed.size(), expected.size() + 4);
}

TEST(SecretText, PopBackZeroesTheRemovedByte) {
    SecretText typed = SecretText::copy_of("clave\r");
    // For "clave\r" the size is 6, so this points at index 5, which view() no longer covers after
    // the pop.
    const char* last = typed.view().data() + typed.size() - 1;
    typed.pop_back();
    EXPECT_EQ(typed.view(), "clave");
    EXPECT_EQ(*last, '\0');
    SecretText empty;
    empty.pop_back();  // nothing to remove is harmless
    EXPECT_TRUE(empty.empty());
}

TEST(SecretText, ClearZeroesTheText) {
    SecretText secret = SecretText::copy_of("secreto-largo");
    const char* first = secret.view().data();
    // Saved first, because size() is 0 after clear() and the comparison would then cover no bytes.
    const std::size_t size = secret.size();
    secret.clear();
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(std::string(first, size), std::string(size, '\0'));
}

struct CountCase {
    const char* text;
    std::size_t bytes;
    std::size_t characters;
};

class SecretTextCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SecretTextCount, CountsCharactersNotBytes) {
    const SecretText secret = SecretText::copy_of(GetParam().text);
    EXPECT_EQ(secret.size(), GetParam().bytes);
    EXPECT_EQ(secret.character_count(), GetParam().characters);
}

// In "ñandú" the ñ and the ú take two bytes each, so 4 + 3 = 7 bytes make 5 characters; the last
// case is one four-byte character plus x.
INSTANTIATE_TEST_SUITE_P(Texts, SecretTextCount,
                         ::testing::Values(CountCase{"", 0, 0}, CountCase{"abcdef", 6, 6},
                                           CountCase{"ñandú", 7, 5},
                                           CountCase{"\xe2\x82\xac\xe2\x82\xac", 6, 2},
                                           CountCase{"\xf0\x9f\x94\x90x", 5, 2}));

TEST(SecretText, EqualityComparesEveryByte) {
    EXPECT_TRUE(SecretText::copy_of("clave") == SecretText::copy_of("clave"));
    EXPECT_FALSE(SecretText::copy_of("clave") == SecretText::copy_of("clavE"));
    EXPECT_FALSE(SecretText::copy_of("clave") == SecretText::copy_of("clave "));
    EXPECT_TRUE(SecretText() == SecretText::copy_of(""));
}

}  // namespace
}  // namespace ferrolume
