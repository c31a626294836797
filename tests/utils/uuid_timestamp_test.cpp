/*
 * Checks the shape and uniqueness of generated ids, which ids is_canonical_uuid refuses, and the
 * exact text of UTC timestamps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "utils/timestamp.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

TEST(Uuid4, IsCanonicalVersion4AndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = uuid4();
        ASSERT_TRUE(is_canonical_uuid(id)) << id;
        // Position 14 holds the version digit. Position 19 holds the variant, whose top bits are
        // 10, leaving only 8, 9, a or b.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(Uuid4, CanonicalFormRejectsPathLikeAndNonCanonicalIds) {
    // Apart from the empty and path-like texts, the rows lack hyphens, use upper case, end in a
    // slash, use underscores, or run one digit too long at 37 characters.
    for (const char* bad :
         {"", "../../etc/passwd", "0123456789abcdef0123456789abcdef",
          "ABCDEF01-2345-4678-9abc-def012345678", "abcdef01-2345-4678-9abc-def01234567/",
          "abcdef01_2345_4678_9abc_def012345678", "abcdef01-2345-4678-9abc-def0123456789"}) {
        EXPECT_FALSE(is_canonical_uuid(bad)) << bad;
    }
    EXPECT_TRUE(is_canonical_uuid("abcdef01-2345-4678-9abc-def012345678"));
}

TEST(Timestamp, UtcFormWithAndWithoutMicroseconds) {
    using namespace std::chrono;
    const sys_days day = year{2024} / March / 5;
    EXPECT_EQ(format_utc_timestamp(day + hours{14} + minutes{7} + seconds{9}),
              "2024-03-05T14:07:09+00:00");
    EXPECT_EQ(
        format_utc_timestamp(day + hours{14} + minutes{7} + seconds{9} + microseconds{123456}),
        "2024-03-05T14:07:09.123456+00:00");
    // The fraction is padded to six digits, so 50 microseconds is .000050; unpadded it would read
    // as half a second.
    EXPECT_EQ(format_utc_timestamp(day + microseconds{50}), "2024-03-05T00:00:00.000050+00:00");
}

TEST(Timestamp, NowHasTheUtcForm) {
    const std::string now = utc_now_iso();
    EXPECT_EQ(now.substr(now.size() - 6), "+00:00");
    EXPECT_EQ(now[10], 'T');
}

}  // namespace
}  // namespace ferrolume
