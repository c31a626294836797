#pragma once

#include <filesystem>

#include "storage/vault_manager.h"

namespace ferrolume::cli {

// extract --all: every stored file into `destination`, printing each path
// written. Files that share a name never replace one another (the later ones
// get numbered names); an existing file of the folder is replaced unless
// `overwrite` is false. A file that fails is reported and the rest go on;
// returns the status of the first failure, or success.
int extract_every_file(VaultManager& manager, const std::filesystem::path& destination,
                       bool overwrite, const ProgressCallback& progress);

}  // namespace ferrolume::cli
