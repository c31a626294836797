#pragma once

#include <filesystem>

namespace ferrolume {

// Raises DataCorruptionError when the vault's data folder is anything but a
// real folder: a link planted there would send new payloads out of the
// vault folder, and shredding into someone else's files. A missing folder
// passes: the first import creates it.
void require_real_data_folder(const std::filesystem::path& data_dir);

}  // namespace ferrolume
