/*
 * Writes Json values as pure ASCII text, either on one line or indented. append_value recurses
 * through the tree: strings go to append_string, objects and arrays go to append_container, which
 * calls back for each item one level deeper, and the remaining kinds use the library's own text.
 * All of them append to the same output string. The escapes written for bytes that are not UTF-8
 * are those JsonCursor turns back into the bytes.
 */
#include "utils/json_text.h"

#include <cstdio>
#include <optional>

#include "utils/utf8.h"

namespace ferrolume {
namespace {

void append_u_escape(std::string& out, unsigned unit) {
    char buf[16];
    // The width pads but does not cap, so unit must be at most 0xffff to give four digits; larger
    // code points are split by the caller.
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

// Printable ASCII other than the quote and the backslash is written as it
// is; finding the end of such a run first lets it be copied in one go.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // 0x7f ends a run as well, so it is written as an escape.
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            break;
        ++i;
    }
    return i;
}

void append_string(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t run_end = plain_run_end(s, i);
        out.append(s.substr(i, run_end - i));
        i = run_end;
        if (i == s.size())
            break;
        // A successful decode moves i past the character, so the cases below can continue the loop
        // at once. After a failure the code relies on i still pointing at the bad byte and steps
        // over that one byte itself.
        const std::optional<char32_t> decoded = decode_utf8(s, i);
        if (!decoded) {
            // A byte that is not UTF-8 (a file name in a legacy encoding) is
            // written as the lone low surrogate that stands for it, as
            // POSIX-minded programs do, so the name reads back byte-exactly.
            append_u_escape(out, RAW_BYTE_SURROGATE_BASE + static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        const char32_t cp = *decoded;
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            default:
                break;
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
    // The indent must not be negative here, as the cast would make it a huge count;
    // append_container checks this before calling.
    out.append(static_cast<std::size_t>(layout.indent) * static_cast<std::size_t>(depth), ' ');
}

// append_item receives the iterator and not the value, because an object's key is reached through
// the iterator.
template <typename Items, typename AppendItem>
void append_container(std::string& out, char open, char close, const Items& items,
                      const Layout& layout, int depth, AppendItem append_item) {
    out.push_back(open);
    // Empty containers stay "{}" or "[]" in both layouts, with no line break inside.
    if (items.empty()) {
        out.push_back(close);
        return;
    }
    bool first = true;
    for (auto it = items.begin(); it != items.end(); ++it) {
        // When indenting, a line break follows the comma, so a space there would trail at the end
        // of the line.
        if (!first)
            out += layout.indent < 0 ? ", " : ",";
        first = false;
        if (layout.indent >= 0)
            append_newline(out, layout, depth + 1);
        append_item(it);
    }
    // The closing bracket lines up with the line that opened the container, one level less than
    // its items.
    if (layout.indent >= 0)
        append_newline(out, layout, depth);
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

void append_json_string(std::string& out, std::string_view text) {
    append_string(out, text);
}

// The text has no line break at its end; a caller that wants one adds it.
std::string dump_json_indented(const Json& value) {
    std::string out;
    append_value(out, value, Layout{2}, 0);
    return out;
}

// Only the sign of the -1 matters. Line breaks inside strings are escaped, so the result is a
// single line, such as {"a": [1, 2]}.
std::string dump_json_line(const Json& value) {
    std::string out;
    append_value(out, value, Layout{-1}, 0);
    return out;
}

}  // namespace ferrolume
