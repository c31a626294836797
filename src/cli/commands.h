#pragma once

#include "cli/command_line.h"

namespace ferrolume::cli {

// Runs one parsed command against a vault folder and returns its exit
// status. Errors that end the whole command are thrown; errors about one of
// several files (add, rm, verify) are reported and the command goes on.
int run_command(const CommandLine& line);

}  // namespace ferrolume::cli
