#include "cli/display_text.h"

#include <cstdio>

namespace ferrolume::cli {
namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// U+0080 to U+009F in UTF-8: C1 controls, which some terminals obey (CSI).
bool starts_c1_control(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xc2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

void append_escape(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (starts_c1_control(text, i)) {
            append_escape(out, byte);
            append_escape(out, static_cast<unsigned char>(text[++i]));
        } else if (is_control(byte)) {
            append_escape(out, byte);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace ferrolume::cli
