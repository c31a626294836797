#include "cli/display_text.h"

#include <cstdio>

#include "utils/utf8.h"

namespace ferrolume::cli {
namespace {

// C0 controls, DEL and the C1 controls U+0080 to U+009F (CSI and OSC among
// them, which some terminals obey).
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Embedding, override and isolate marks reorder what follows them, so a
// listed name could show another extension or hide the columns after it.
bool is_bidi_control(char32_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void append_byte_escape(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

void append_code_point_escape(std::string& out, char32_t c) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
    out += escaped;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII, most of any listing, goes out as it is in runs.
        const std::size_t run = i;
        while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7f)
            ++i;
        out.append(text.substr(run, i - run));
        if (i == text.size())
            break;
        const std::size_t start = i;
        const std::optional<char32_t> c = decode_utf8(text, i);
        if (!c) {
            // Not UTF-8: a lone 0x9b would be CSI to an 8-bit terminal.
            append_byte_escape(out, static_cast<unsigned char>(text[i++]));
        } else if (is_control(*c)) {
            for (std::size_t k = start; k < i; ++k)
                append_byte_escape(out, static_cast<unsigned char>(text[k]));
        } else if (is_bidi_control(*c)) {
            append_code_point_escape(out, *c);
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace ferrolume::cli

namespace ferrolume::cli {
namespace {

unsigned hex_unit(std::string_view text) {
    return static_cast<unsigned>(std::stoul(std::string(text), nullptr, 16));
}

}  // namespace

std::string printable_json(const Json& value) {
    // The ASCII-only form escapes everything; characters that are safe on a
    // terminal are then written back as UTF-8, so names stay readable.
    const std::string ascii = dump_json_indented(value);
    std::string out;
    out.reserve(ascii.size());
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (ascii[i] != '\\') {
            out.push_back(ascii[i]);
            continue;
        }
        if (ascii.compare(i, 2, "\\u") != 0) {
            out.append(ascii, i, 2);  // \" \\ \n ...: kept as written
            ++i;
            continue;
        }
        char32_t c = hex_unit(std::string_view(ascii).substr(i + 2, 4));
        std::size_t length = 6;
        if (c >= 0xd800 && c <= 0xdbff && ascii.compare(i + 6, 2, "\\u") == 0) {
            const unsigned low = hex_unit(std::string_view(ascii).substr(i + 8, 4));
            if (low >= 0xdc00 && low <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                length = 12;
            }
        }
        if (c < 0xa0 || (c >= 0xd800 && c <= 0xdfff) || is_bidi_control(c)) {
            out.append(ascii, i, length);
        } else {
            append_utf8(out, c);
        }
        i += length - 1;
    }
    return out;
}

}  // namespace ferrolume::cli
