/*
 * Pins to_hex to its exact output, and from_hex both to the forms it reads and to those it refuses
 * with InvalidArgumentError.
 */
#include "utils/hex.h"

#include <gtest/gtest.h>

#include "utils/errors.h"

namespace ferrolume {
namespace {

TEST(Hex, WritesLowerCaseTwoDigitsPerByte) {
    // 0x00 and 0x0f need their leading zero; without padding the digits could not be split back
    // into bytes.
    const Bytes bytes{0x00, 0x0f, 0xab, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fabff");
    EXPECT_EQ(to_hex(Bytes{}), "");
}

struct LenientCase {
    const char* name;
    const char* text;
    Bytes expected;
};

class HexLenientRead : public ::testing::TestWithParam<LenientCase> {};

TEST_P(HexLenientRead, Accepts) {
    EXPECT_EQ(from_hex(GetParam().text), GetParam().expected);
}

// Blanks are allowed around whole pairs, and text with no digits gives an empty result rather than
// an error.
INSTANTIATE_TEST_SUITE_P(
    Forms, HexLenientRead,
    ::testing::Values(LenientCase{"lower", "00abff", {0x00, 0xab, 0xff}},
                      LenientCase{"upper", "00ABFF", {0x00, 0xab, 0xff}},
                      LenientCase{"mixed", "aB", {0xab}},
                      LenientCase{"blanks_between_pairs", " 00 ab\tff\n", {0x00, 0xab, 0xff}},
                      LenientCase{"empty", "", {}}, LenientCase{"only_blanks", "  \n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class HexRejects : public ::testing::TestWithParam<const char*> {};

TEST_P(HexRejects, WithInvalidArgument) {
    EXPECT_THROW(from_hex(GetParam()), InvalidArgumentError);
}

// "a b" has two valid digits, but the blank splits a pair. The last row has 31 digits, so one is
// left without a partner.
INSTANTIATE_TEST_SUITE_P(Bad, HexRejects,
                         ::testing::Values("abc", "0g", "zz", "a b", "0x00",
                                           "0123456789abcdef0123456789abcde"));

}  // namespace
}  // namespace ferrolume
