#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ferrolume {

using Json = nlohmann::ordered_json;

// The two byte-exact textual forms that vault files and the configuration
// use, so that vaults move between programs that follow the same format:
// ASCII-only (\uXXXX escapes in lower-case hex, surrogate pairs beyond
// U+FFFF, DEL and control characters escaped), keys in insertion order, no
// trailing newline.

// Bytes of a text that are not UTF-8 are written as \udc80-\udcff (the lone low
// surrogate U+DC00 plus the byte), the form POSIX-minded programs give file
// names in legacy encodings; the reader turns them back into those bytes.
inline constexpr unsigned RAW_BYTE_SURROGATE_BASE = 0xdc00;

// Deeper nesting is refused while reading: the formats need three levels, and
// a crafted file must not exhaust the stack of any code that walks the value.
inline constexpr int MAX_JSON_NESTING_DEPTH = 64;

// 2-space indentation, one member per line, ": " between key and value.
std::string dump_json_indented(const Json& value);

// One line, ", " between members and ": " between key and value.
std::string dump_json_line(const Json& value);

// Appends `text` as a JSON string in the form both writers above use, for
// code that writes a large document straight from its records.
void append_json_string(std::string& out, std::string_view text);

// Parses one JSON document (RFC 8259) from UTF-8 text. A UTF-8 byte-order
// mark at the very start is skipped, as the JSON library always did for the
// vault's files. \udc80-\udcff without a high surrogate before it reads as
// the raw byte it stands for; any other unpaired surrogate reads as U+FFFD.
// Throws InvalidArgumentError on malformed text, text that is not UTF-8, or
// nesting deeper than MAX_JSON_NESTING_DEPTH.
Json parse_json(std::string_view text);

}  // namespace ferrolume
