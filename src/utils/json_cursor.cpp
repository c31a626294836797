/*
 * Reads JSON strings and numbers from one forward position that all the methods share. A string is
 * read by turns: a run of plain ASCII is copied, then one closing quote, escape or multi-byte
 * character is dealt with. A number is first checked against the grammar as text and only then
 * converted, so number_value expects what read_number_text returned. Errors go through fail, which
 * throws and reports wherever pos_ stands at that moment.
 */
#include "utils/json_cursor.h"

#include <array>
#include <cstdint>
#include <string>

#include "utils/errors.h"
#include "utils/utf8.h"

namespace ferrolume {
namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xef\xbb\xbf";
constexpr char32_t REPLACEMENT_CHARACTER = 0xfffd;

bool is_high_surrogate(unsigned unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
}
bool is_low_surrogate(unsigned unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
}
bool stands_for_raw_byte(unsigned unit) {
    return unit >= RAW_BYTE_SURROGATE_BASE + 0x80 && unit <= RAW_BYTE_SURROGATE_BASE + 0xff;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The JSON library's value for an integer of a few digits (every size in
// a manifest), without the cost of starting its parser for each:
// unsigned when not negative, signed otherwise, as the library reads
// them. Anything else (fractions, exponents, long numbers) is left to it.
std::optional<Json> plain_integer(std::string_view number) {
    // The largest value is 999999999999999999, below 2^63, so neither the multiplication below nor
    // the negation can overflow.
    constexpr std::size_t SAFE_DIGITS = 18;  // always within 64 bits
    const bool negative = number.starts_with('-');
    const std::string_view digits = number.substr(negative ? 1 : 0);
    // A lone "-" has no digits and is left to the library too.
    if (digits.empty() || digits.size() > SAFE_DIGITS)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (negative)
        return Json(-static_cast<std::int64_t>(value));
    return Json(value);
}

}  // namespace

void JsonCursor::skip_byte_order_mark() {
    if (pos_ == 0 && text_.starts_with(UTF8_BYTE_ORDER_MARK))
        pos_ = UTF8_BYTE_ORDER_MARK.size();
}

void JsonCursor::fail(const std::string& what) const {
    throw InvalidArgumentError("JSON no válido en la posición " + std::to_string(pos_) + ": " +
                               what + ".");
}

void JsonCursor::expect(char c) {
    // At the end of the text peek gives '\0', so running out of text fails here like any other
    // mismatch.
    if (peek() != c)
        fail(std::string("se esperaba '") + c + "'");
    ++pos_;
}

void JsonCursor::skip_white_space() {
    while (!at_end()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++pos_;
    }
}

void JsonCursor::expect_word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" simply differs. What follows the
    // word is not examined here: "truex" leaves the x for the caller to meet.
    if (text_.substr(pos_, word.size()) != word)
        fail("valor no reconocido");
    pos_ += word.size();
}

void JsonCursor::skip_digits() {
    while (is_digit(peek()))
        ++pos_;
}

std::string_view JsonCursor::read_number_text() {
    const std::size_t start = pos_;
    if (peek() == '-')
        ++pos_;
    // A leading zero stands alone: "012" yields "0" and leaves "12" for the caller.
    if (peek() == '0') {
        ++pos_;
    } else if (is_digit(peek())) {
        skip_digits();
    } else {
        fail("número mal formado");
    }
    if (peek() == '.') {
        ++pos_;
        if (!is_digit(peek()))
            fail("número mal formado");
        skip_digits();
    }
    if (peek() == 'e' || peek() == 'E') {
        ++pos_;
        if (peek() == '+' || peek() == '-')
            ++pos_;
        if (!is_digit(peek()))
            fail("número mal formado");
        skip_digits();
    }
    // The result is a view into the cursor's text, so it is valid only as long as that text.
    return text_.substr(start, pos_ - start);
}

Json JsonCursor::number_value(std::string_view number) const {
    if (const std::optional<Json> integer = plain_integer(number))
        return *integer;
    try {
        // Fractions, exponents and long integers arrive here; a value such as 1e999 is valid
        // grammar but out of range, and the library's exception is turned into the cursor's own
        // error.
        return Json::parse(number);
    } catch (const Json::exception& error) {
        fail(std::string("número fuera de rango (") + error.what() + ")");
    }
}

unsigned JsonCursor::read_hex_unit() {
    // All four digits must be present, because the loop below indexes the text without checking
    // for its end.
    if (pos_ + 4 > text_.size())
        fail("escape \\u incompleto");
    unsigned unit = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = text_[pos_++];
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            unit |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            unit |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            fail("escape \\u con dígitos no hexadecimales");
        }
    }
    return unit;
}

// After "\u" and a high surrogate: the low half, when "\uDC00".."\uDFFF"
// follows; otherwise nothing is consumed.
std::optional<unsigned> JsonCursor::read_low_half() {
    if (text_.substr(pos_, 2) != "\\u")
        return std::nullopt;
    const std::size_t mark = pos_;
    pos_ += 2;
    const unsigned unit = read_hex_unit();
    if (is_low_surrogate(unit))
        return unit;
    pos_ = mark;
    return std::nullopt;
}

void JsonCursor::read_unicode_escape(std::string& out) {
    const unsigned unit = read_hex_unit();
    if (is_high_surrogate(unit)) {
        if (const auto low = read_low_half()) {
            append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (*low - 0xdc00));
        } else {
            append_utf8(out, REPLACEMENT_CHARACTER);
        }
    } else if (stands_for_raw_byte(unit)) {
        // The byte goes in as it is, so the resulting string need not be valid UTF-8. This case
        // has to come before the general low-surrogate one, which would replace the byte and lose
        // the name it belongs to.
        out.push_back(static_cast<char>(unit - RAW_BYTE_SURROGATE_BASE));
    } else if (is_low_surrogate(unit)) {
        append_utf8(out, REPLACEMENT_CHARACTER);
    } else {
        append_utf8(out, unit);
    }
}

void JsonCursor::read_escape(std::string& out) {
    if (at_end())
        fail("escape incompleto");
    const char c = text_[pos_++];
    switch (c) {
        case '"':
            out.push_back('"');
            return;
        case '\\':
            out.push_back('\\');
            return;
        case '/':
            out.push_back('/');
            return;
        case 'b':
            out.push_back('\b');
            return;
        case 'f':
            out.push_back('\f');
            return;
        case 'n':
            out.push_back('\n');
            return;
        case 'r':
            out.push_back('\r');
            return;
        case 't':
            out.push_back('\t');
            return;
        case 'u':
            read_unicode_escape(out);
            return;
        default:
            // Steps back so that the error reports the unknown character and not the one after it.
            --pos_;
            fail("escape desconocido");
    }
}

// Printable ASCII other than the quote and the backslash stands for
// itself: names, dates and hashes are mostly that, so it is taken a run
// at a time instead of a character at a time.
void JsonCursor::append_plain_run(std::string& out) {
    // One look-up per byte: this loop reads nearly every byte of a manifest.
    static constexpr std::array<bool, 256> PLAIN = [] {
        std::array<bool, 256> plain{};
        // 0x7f counts as plain, since JSON lets it stand unescaped. Bytes from 0x80 up stay false,
        // which sends them to the UTF-8 check in read_string.
        for (unsigned c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
        return plain;
    }();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && PLAIN[static_cast<unsigned char>(text_[pos_])])
        ++pos_;
    out.append(text_.substr(start, pos_ - start));
}

std::string JsonCursor::read_string() {
    expect('"');
    std::string out;
    while (true) {
        // The run may be empty, as it is between two escapes; the rest of the turn then finishes,
        // fails or consumes something, so the loop always ends.
        append_plain_run(out);
        if (at_end())
            fail("texto sin cerrar");
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return out;
        }
        if (c == '\\') {
            ++pos_;
            read_escape(out);
        } else if (c < 0x20) {
            fail("carácter de control sin escapar en un texto");
        } else {
            const std::size_t start = pos_;
            // decode_utf8 moves pos_ past the character, whose bytes are then copied from the text
            // without being encoded again.
            if (!decode_utf8(text_, pos_))
                fail("texto que no es UTF-8");
            out.append(text_.substr(start, pos_ - start));
        }
    }
}

}  // namespace ferrolume
