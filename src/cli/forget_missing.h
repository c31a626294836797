#pragma once

#include "cli/command_line.h"

namespace ferrolume {
class VaultManager;
}

namespace ferrolume::cli {

// For "recover --forget-missing": takes off the list, once the user has said
// yes (or gave --yes), the files whose encrypted copy is gone, one line
// "QUITADO" each. True when none is left listed without its copy.
bool forget_missing(VaultManager& manager, const CommandLine& line);

}  // namespace ferrolume::cli
