#pragma once

#include <optional>
#include <string>

namespace ferrolume {

// What `ferrolume --help` or `ferrolume --version` prints before the program
// ends, without a window and without needing a display; nothing when the
// arguments ask for the window. Read before the toolkit starts, which would
// otherwise fail where no display is available.
std::optional<std::string> command_line_answer(int argc, const char* const* argv);

}  // namespace ferrolume
