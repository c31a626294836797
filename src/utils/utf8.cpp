/*
 * Converts between UTF-8 bytes and code points, one character at a time.
 */
#include "utils/utf8.h"

namespace ferrolume {

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t extra = 0;
    char32_t code_point = 0;
    // The lowest value that needs this sequence length; anything below it is an overlong form, as
    // C0 AF is for 0x2f.
    char32_t smallest = 0;
    if ((lead & 0xe0) == 0xc0) {
        extra = 1, code_point = lead & 0x1f, smallest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        extra = 2, code_point = lead & 0x0f, smallest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        extra = 3, code_point = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // i + extra is the index of the last byte needed: E2 82 at the end of a text needs index 2 of
    // size 2 and is refused.
    if (i + extra >= text.size())
        return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        code_point = (code_point << 6) | (next & 0x3f);
    }
    if (code_point < smallest || code_point > 0x10ffff ||
        (code_point >= 0xd800 && code_point <= 0xdfff)) {
        return std::nullopt;
    }
    // The position moves only after all checks have passed, which keeps it in place on failure.
    i += extra + 1;
    return code_point;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC. The value is not checked here.
void append_utf8(std::string& out, char32_t code_point) {
    const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xc0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        put(0xe0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3f));
        put(0x80 | (code_point & 0x3f));
    } else {
        put(0xf0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3f));
        put(0x80 | ((code_point >> 6) & 0x3f));
        put(0x80 | (code_point & 0x3f));
    }
}

}  // namespace ferrolume
