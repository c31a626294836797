#pragma once

#include <string>

#include "storage/vault_manager.h"

namespace ferrolume::cli {

// rename: gives the file `operand` names the name `new_name`; prints its id
// and new name. Returns the exit status.
int rename_stored_file(VaultManager& manager, const std::string& operand,
                       const std::string& new_name);

}  // namespace ferrolume::cli
