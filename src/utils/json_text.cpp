#include "utils/json_text.h"

#include <cstdio>

namespace ferrolume {
namespace {

void append_u_escape(std::string& out, unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

// Decodes one UTF-8 sequence at `i`; malformed bytes decode to U+FFFD so that a
// file name in a legacy encoding never makes a save fail.
char32_t next_code_point(const std::string& s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xe0) == 0xc0) {
        extra = 1, cp = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        extra = 2, cp = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xfffd;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xfffd;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++i;
        return 0xfffd;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void append_string(std::string& out, const std::string& s) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp < 0x7f) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000) {
            append_u_escape(out, static_cast<unsigned>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            append_u_escape(out, static_cast<unsigned>(0xd800 + (v >> 10)));
            append_u_escape(out, static_cast<unsigned>(0xdc00 + (v & 0x3ff)));
        }
    }
    out.push_back('"');
}

struct Layout {
    int indent;  // < 0: one line
};

void append_value(std::string& out, const Json& v, const Layout& layout, int depth);

void append_newline(std::string& out, const Layout& layout, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(layout.indent * depth), ' ');
}

template <typename Items, typename AppendItem>
void append_container(std::string& out, char open, char close, const Items& items,
                      const Layout& layout, int depth, AppendItem append_item) {
    out.push_back(open);
    if (items.empty()) {
        out.push_back(close);
        return;
    }
    bool first = true;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!first) out += layout.indent < 0 ? ", " : ",";
        first = false;
        if (layout.indent >= 0) append_newline(out, layout, depth + 1);
        append_item(it);
    }
    if (layout.indent >= 0) append_newline(out, layout, depth);
    out.push_back(close);
}

void append_value(std::string& out, const Json& v, const Layout& layout, int depth) {
    switch (v.type()) {
        case Json::value_t::object:
            append_container(out, '{', '}', v, layout, depth, [&](auto it) {
                append_string(out, it.key());
                out += ": ";
                append_value(out, it.value(), layout, depth + 1);
            });
            return;
        case Json::value_t::array:
            append_container(out, '[', ']', v, layout, depth,
                             [&](auto it) { append_value(out, *it, layout, depth + 1); });
            return;
        case Json::value_t::string:
            append_string(out, v.get_ref<const std::string&>());
            return;
        default:
            // null, booleans and numbers: the library's own text matches the format.
            out += v.dump();
            return;
    }
}

}  // namespace

std::string dump_json_indented(const Json& value) {
    std::string out;
    append_value(out, value, Layout{2}, 0);
    return out;
}

std::string dump_json_line(const Json& value) {
    std::string out;
    append_value(out, value, Layout{-1}, 0);
    return out;
}

Json parse_json(std::string_view text) { return Json::parse(text.begin(), text.end()); }

}  // namespace ferrolume
