/*
 * Checks format_bytes and format_iso_date against exact expected strings. Two tables of labelled
 * rows feed one parameterised test body each, and the row's label becomes the last part of the
 * test name. The closing test changes the process-wide locale, formats two sizes, and puts the
 * earlier locale back before it compares anything.
 */
#include "utils/formatting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ferrolume {
namespace {

struct BytesCase {
    // gtest accepts only letters, digits and underscores in a test name, and the names must differ
    // within a suite, so a new label has to keep to both rules.
    const char* label;
    std::optional<double> size;
    const char* expected;
};

class FormatBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytesTest, ShowsSizeInLargestWholeUnit) {
    EXPECT_EQ(format_bytes(GetParam().size), GetParam().expected);
}

constexpr double KIB = 1024.0;

// The unit is chosen from the unrounded size: 1048575 bytes is under a megabyte, and 1048575 /
// 1024 = 1023.999 then prints as 1024.00 KB. TB is the largest unit, so larger sizes grow the
// number instead. The double nearest to 1.005 lies slightly below it, which is why that row rounds
// down to 1.00. NaN compares false with every number, so a plain test for negative sizes would not
// catch it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FormatBytesTest,
    ::testing::Values(
        BytesCase{"absent", std::nullopt, "0 B"}, BytesCase{"minus_one", -1.0, "0 B"},
        BytesCase{"large_negative", -5e12, "0 B"},
        BytesCase{"not_a_number", std::numeric_limits<double>::quiet_NaN(), "0 B"},
        BytesCase{"zero", 0.0, "0 B"}, BytesCase{"one_below_a_kilobyte", 1023.0, "1023 B"},
        BytesCase{"fraction_dropped_in_bytes", 2.5, "2 B"},
        BytesCase{"fraction_just_below_a_kilobyte", 1023.999, "1023 B"},
        BytesCase{"one_kilobyte", KIB, "1.00 KB"},
        BytesCase{"kilobyte_and_a_half", 1536.0, "1.50 KB"},
        BytesCase{"one_below_a_megabyte_stays_in_kb", KIB* KIB - 1, "1024.00 KB"},
        BytesCase{"one_megabyte", KIB* KIB, "1.00 MB"},
        BytesCase{"one_gigabyte", KIB* KIB* KIB, "1.00 GB"},
        BytesCase{"one_terabyte", KIB* KIB* KIB* KIB, "1.00 TB"},
        BytesCase{"terabytes_never_grow_a_unit", KIB* KIB* KIB* KIB* KIB, "1024.00 TB"},
        BytesCase{"far_beyond_terabytes", KIB* KIB* KIB* KIB* KIB* KIB, "1048576.00 TB"},
        BytesCase{"rounds_to_nearest_hundredth", 1024.0 * 1.005, "1.00 KB"},
        BytesCase{"rounds_up", 1024.0 * 2.999, "3.00 KB"}),
    [](const auto& info) { return std::string(info.param.label); });

struct DateCase {
    const char* label;
    // The row owns its text, so the view taken in the test body stays valid while the test runs.
    std::optional<std::string> text;
    const char* expected;
};

class FormatIsoDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatIsoDateTest, ShowsWrittenWallTimeOrFallback) {
    const auto& text = GetParam().text;
    // The conversion is spelled out so that an absent text stays nullopt, while an empty one
    // arrives as a present view of length zero.
    const std::optional<std::string_view> argument =
        text ? std::optional<std::string_view>(*text) : std::nullopt;
    EXPECT_EQ(format_iso_date(argument), GetParam().expected);
}

// Text that does not parse falls back to its first 16 characters, the length of
// "2024-13-45T10:00". In the accented row six two-byte letters and ten plain ones make those 16
// characters, 22 bytes in all; cutting at 16 bytes would keep only four plain letters. An offset
// never shifts the time shown, yet it must be in range, so +25:00 sends the row to the fallback.
INSTANTIATE_TEST_SUITE_P(
    Timestamps, FormatIsoDateTest,
    ::testing::Values(
        DateCase{"program_form_with_micros", "2024-03-05T14:07:09.123456+00:00",
                 "05/03/2024 14:07"},
        DateCase{"program_form_without_fraction", "2024-03-05T14:07:09+00:00", "05/03/2024 14:07"},
        DateCase{"zulu", "2024-03-05T14:07:09Z", "05/03/2024 14:07"},
        DateCase{"negative_offset_not_converted", "2024-03-05T14:07:09-05:00", "05/03/2024 14:07"},
        DateCase{"positive_offset_not_converted", "2024-03-05T23:59:59+09:30", "05/03/2024 23:59"},
        DateCase{"offset_across_midnight_not_converted", "2024-12-31T23:30:00-02:00",
                 "31/12/2024 23:30"},
        DateCase{"seconds_dropped_not_rounded", "2024-03-05T14:07:59.999999+00:00",
                 "05/03/2024 14:07"},
        DateCase{"date_alone", "2024-03-05", "05/03/2024 00:00"},
        DateCase{"blank_separator", "2024-03-05 08:09", "05/03/2024 08:09"},
        DateCase{"hours_only", "2024-03-05T08", "05/03/2024 08:00"},
        DateCase{"single_digit_fraction", "2024-03-05T08:09:10.5", "05/03/2024 08:09"},
        DateCase{"leap_day", "2024-02-29T12:00:00", "29/02/2024 12:00"},
        DateCase{"early_year_padded", "0099-01-02T03:04:05", "02/01/0099 03:04"},
        DateCase{"month_out_of_range", "2024-13-45T10:00:00", "2024-13-45T10:00"},
        DateCase{"not_a_leap_day", "2023-02-29T12:00:00", "2023-02-29T12:00"},
        DateCase{"hour_out_of_range", "2024-03-05T24:00:00", "2024-03-05T24:00"},
        DateCase{"offset_out_of_range", "2024-03-05T10:00:00+25:00", "2024-03-05T10:00"},
        DateCase{"fraction_without_digits", "2024-03-05T10:00:00.", "2024-03-05T10:00"},
        DateCase{"trailing_text", "2024-03-05T10:00:00 UTC", "2024-03-05T10:00"},
        DateCase{"double_zulu", "2024-03-05T10:00:00ZZ", "2024-03-05T10:00"},
        DateCase{"not_a_date", "not a date", "not a date"},
        DateCase{"fallback_counts_characters_not_bytes",
                 "\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xb1"
                 "abcdefghijklmnop",
                 "\xc3\xa1\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xb1"
                 "abcdefghij"},
        DateCase{"empty", std::string(), "-"}, DateCase{"absent", std::nullopt, "-"}),
    [](const auto& info) { return std::string(info.param.label); });

// The Spanish locale the interface is written for has a decimal comma; it
// must not leak into the sizes. scripts/install_deps.sh generates it.
TEST(FormatBytesLocaleTest, UsesFullStopWhateverTheLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so stopping here needs no restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr)
        << "the es_ES.UTF-8 locale is missing: run scripts/install_deps.sh";
    const std::string bytes = format_bytes(1536.0 * 1024.0 * 1024.0);
    const std::string kilobytes = format_bytes(1234567.0);
    // Restored before the comparisons so that the tests that follow in this process run under the
    // earlier locale. The second size is 1234567 / 1048576 = 1.177, shown as 1.18.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(bytes, "1.50 GB");
    EXPECT_EQ(kilobytes, "1.18 MB");
}

}  // namespace
}  // namespace ferrolume
