#pragma once

#include <string>

#include "storage/vault_manager.h"

namespace ferrolume::cli {

// cat: writes the content of the file `operand` names to standard output,
// only once its tag and its SHA-256 have been checked; a damaged file writes
// nothing there. Returns the exit status.
int write_stored_file(const VaultManager& manager, const std::string& operand);

}  // namespace ferrolume::cli
