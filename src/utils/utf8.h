#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolume {

// Decodes the well-formed UTF-8 sequence starting at `i` and moves `i` past
// it. A byte that does not start a well-formed sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate,
// a value beyond U+10FFFF) yields nothing and `i` is left where it was, so
// the caller decides what that single byte becomes.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ferrolume
