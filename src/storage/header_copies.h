#pragma once

#include <filesystem>

#include "utils/json_text.h"

namespace ferrolume {

// Reads a header copy as JSON (refused beyond 1 MiB, or when it is a link);
// raises InvalidVaultHeaderError when it cannot be read.
Json read_header_copy(const std::filesystem::path& copy);

// Makes `copy` the vault's header in one atomic rename. The header it
// replaces is set aside first in the merged-copies folder (linked there, so
// the vault is never without a header), never deleted. Returns where the
// old header went.
std::filesystem::path put_header_copy_in_place(const std::filesystem::path& vault_dir,
                                               const std::filesystem::path& copy);

}  // namespace ferrolume
