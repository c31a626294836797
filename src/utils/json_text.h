#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ferrolume {

using Json = nlohmann::ordered_json;

// The two byte-exact textual forms that vault files and the configuration
// use, so that vaults move between programs that follow the same format:
// ASCII-only (\uXXXX escapes in lower-case hex, surrogate pairs beyond
// U+FFFF, DEL and control characters escaped), keys in insertion order, no
// trailing newline.

// 2-space indentation, one member per line, ": " between key and value.
std::string dump_json_indented(const Json& value);

// One line, ", " between members and ": " between key and value.
std::string dump_json_line(const Json& value);

// Parses UTF-8 JSON text; throws nlohmann::json::exception on malformed input.
Json parse_json(std::string_view text);

}  // namespace ferrolume
