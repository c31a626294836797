#pragma once

#include <string>

namespace ferrolume::cli {

// Asks `question` on standard error and reads one line of standard input
// (a terminal or not, as passwords are read): true only for an explicit
// yes ("s", "sí", "si", "y", "yes", in any case). An empty line or the end
// of the input is a no, so that nothing is ever destroyed by default.
bool confirm(const std::string& question);

}  // namespace ferrolume::cli
