#pragma once

#include <string>
#include <string_view>

#include "utils/json_text.h"

namespace ferrolume::cli {

// Text from a vault (file names, header members) made safe to print on a
// terminal: control characters, which could move the cursor or rewrite the
// screen, and line breaks, which would split one listing line in two, are
// shown as \xHH escapes, as are bytes that are not UTF-8; bidirectional
// embedding, override and isolate marks are shown as \uXXXX. Everything
// else, UTF-8 included, passes unchanged.
std::string printable(std::string_view text);

// JSON indented by 2 spaces for a terminal: controls (C0, DEL, C1), bidi
// marks and bytes that are not UTF-8 stay \u escapes; other characters are
// written as UTF-8.
std::string printable_json(const Json& value);

}  // namespace ferrolume::cli
