#pragma once

#include <string>
#include <string_view>

namespace ferrolume::cli {

// Text from a vault (file names, header members) made safe to print on a
// terminal: control characters, which could move the cursor or rewrite the
// screen, and line breaks, which would split one listing line in two, are
// shown as \xHH escapes. Everything else, UTF-8 included, passes unchanged.
std::string printable(std::string_view text);

}  // namespace ferrolume::cli
