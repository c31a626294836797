/*
 * Turns byte counts and ISO 8601 timestamps into short display text. A size is divided down until
 * it fits its unit and then printed. A date has its 'Z' rewritten as an offset, and one IsoReader
 * then walks through date, time and offset in that order, leaving the fields in a CalendarDateTime
 * for printing. Text that fails at some step is shown as a prefix of the original instead of
 * raising an error.
 */
#include "utils/formatting.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace ferrolume {
namespace {

constexpr std::array<const char*, 5> SIZE_UNITS = {"B", "KB", "MB", "GB", "TB"};
constexpr double UNIT_STEP = 1024.0;
constexpr std::size_t DATE_FALLBACK_CHARACTERS = 16;
constexpr const char* EMPTY_DATE_TEXT = "-";

// std::to_chars never consults the locale, so the decimal separator is always
// a full stop and no thousands separator appears.
std::string fixed_two_decimals(double value) {
    // The largest finite double has 309 digits before the point, so with the point and two
    // decimals it still fits here.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    return std::string(buffer.data(), result.ptr);
}

// Hour and minute keep their 0 when the text does not give them: "2024-03-05" prints as
// "05/03/2024 00:00".
struct CalendarDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// A cursor over ISO 8601 text that reads fixed-width fields.
class IsoReader {
  public:
    explicit IsoReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    bool peek_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // A failed take leaves the position alone, so callers can use it to probe for optional parts.
    bool take(char c) {
        if (!peek_is(c))
            return false;
        ++pos_;
        return true;
    }

    bool take_any_of(std::string_view choices, char& taken) {
        if (pos_ >= text_.size() || choices.find(text_[pos_]) == std::string_view::npos) {
            return false;
        }
        taken = text_[pos_++];
        return true;
    }

    bool take_digits(std::size_t count, int& value) {
        // pos_ never passes the end of the text, so this subtraction cannot wrap round.
        if (text_.size() - pos_ < count)
            return false;
        int result = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9')
                return false;
            result = result * 10 + (c - '0');
        }
        // The position and the caller's value change only after all the digits have been accepted.
        pos_ += count;
        value = result;
        return true;
    }

    // One or more digits, value ignored (fractions of a second are dropped).
    bool skip_digit_run() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to lie in 1..12, because it indexes the table.
int days_in_month(int year, int month) {
    constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year))
        return 29;
    return DAYS[static_cast<std::size_t>(month - 1)];
}

bool read_date(IsoReader& reader, CalendarDateTime& out) {
    if (!reader.take_digits(4, out.year) || !reader.take('-') ||
        !reader.take_digits(2, out.month) || !reader.take('-') || !reader.take_digits(2, out.day)) {
        return false;
    }
    // The month's range is tested before days_in_month is called, which would otherwise index
    // outside its table. Year 0000 is refused.
    return out.year >= 1 && out.month >= 1 && out.month <= 12 && out.day >= 1 &&
           out.day <= days_in_month(out.year, out.month);
}

// HH, HH:MM, HH:MM:SS or HH:MM:SS.f+ ; seconds and fractions are checked, then dropped.
bool read_time(IsoReader& reader, CalendarDateTime& out) {
    if (!reader.take_digits(2, out.hour) || out.hour > 23)
        return false;
    // The time may stop after the hour or the minute; what follows is left for read_offset and the
    // final end check.
    if (!reader.take(':'))
        return true;
    if (!reader.take_digits(2, out.minute) || out.minute > 59)
        return false;
    if (!reader.take(':'))
        return true;
    int second = 0;
    if (!reader.take_digits(2, second) || second > 59)
        return false;
    if (reader.take('.'))
        return reader.skip_digit_run();
    return true;
}

// +HH:MM or -HH:MM, optionally with :SS; only validated, never applied.
bool read_offset(IsoReader& reader) {
    char sign = 0;
    // A missing offset counts as success and consumes nothing.
    if (!reader.take_any_of("+-", sign))
        return true;
    int hours = 0;
    int minutes = 0;
    if (!reader.take_digits(2, hours) || hours > 23 || !reader.take(':') ||
        !reader.take_digits(2, minutes) || minutes > 59) {
        return false;
    }
    if (!reader.take(':'))
        return true;
    int seconds = 0;
    return reader.take_digits(2, seconds) && seconds <= 59;
}

// When this returns false, out may already hold some of the fields, so it is to be used only after
// true.
bool parse_iso_date_time(std::string_view text, CalendarDateTime& out) {
    IsoReader reader(text);
    if (!read_date(reader, out))
        return false;
    if (reader.at_end())
        return true;
    char separator = 0;
    if (!reader.take_any_of("T ", separator))
        return false;
    if (!read_time(reader, out) || !read_offset(reader))
        return false;
    // Leftover text makes the whole reading fail, even after a valid date and time.
    return reader.at_end();
}

// Every 'Z' is replaced, wherever it stands: "10:20Z" becomes "10:20+00:00", a form read_offset
// accepts. A date followed directly by 'Z' is still refused, since a time must come before the
// offset.
std::string replace_zulu(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == 'Z') {
            result += "+00:00";
        } else {
            result.push_back(c);
        }
    }
    return result;
}

// Counts characters, not bytes, so a multi-byte UTF-8 character is never cut.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
        const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
        // The cut falls where character number count + 1 begins, so with a count of 16 a text of
        // exactly 16 characters comes back whole.
        if (starts_character && seen++ == count)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

void append_two_digits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

std::string day_month_year_hour_minute(const CalendarDateTime& when) {
    std::string out;
    append_two_digits(out, when.day);
    out.push_back('/');
    append_two_digits(out, when.month);
    out.push_back('/');
    append_two_digits(out, when.year / 100);
    append_two_digits(out, when.year % 100);
    out.push_back(' ');
    append_two_digits(out, when.hour);
    out.push_back(':');
    append_two_digits(out, when.minute);
    return out;
}

}  // namespace

std::string format_bytes(std::optional<double> size) {
    // NaN compares false with everything, so it is caught here with negatives.
    if (!size || !(*size >= 0.0))
        return "0 B";
    double value = *size;
    std::size_t unit = 0;
    // The second condition stops at the last unit, so larger sizes just give a larger number of
    // TB. 1536 is divided once and prints as "1.50 KB". Rounding comes after the unit is chosen,
    // so 1048575 prints as "1024.00 KB".
    while (value >= UNIT_STEP && unit + 1 < SIZE_UNITS.size()) {
        value /= UNIT_STEP;
        ++unit;
    }
    // Plain bytes have no decimals, and a fraction is cut off: 1023.9 gives "1023 B".
    if (unit == 0) {
        return std::to_string(static_cast<std::int64_t>(value)) + " " + SIZE_UNITS[unit];
    }
    return fixed_two_decimals(value) + " " + SIZE_UNITS[unit];
}

std::string format_iso_date(std::optional<std::string_view> iso_str) {
    if (!iso_str || iso_str->empty())
        return EMPTY_DATE_TEXT;
    CalendarDateTime when;
    // The rewritten copy lives until this condition has been evaluated, so the reader's view of it
    // stays valid. The fallback below uses the original text, where a 'Z' is still a 'Z'.
    if (parse_iso_date_time(replace_zulu(*iso_str), when))
        return day_month_year_hour_minute(when);
    return first_characters(*iso_str, DATE_FALLBACK_CHARACTERS);
}

}  // namespace ferrolume
