#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "storage/leftovers.h"

namespace ferrolume {

// The temporary name an extraction gives the plaintext beside its target
// when it needs one (a file system without unnamed files, or the moment
// between linking and renaming over an existing file):
// "<name>.ferrolume-<32 hex>.tmp", the name shortened (at a character
// boundary) as far as the file-name limit needs. Its shape tells our
// leftovers apart from anyone else's files.
std::filesystem::path export_temp_path_for(const std::filesystem::path& target_path);

// Removes from `folder` the extraction temporaries that a killed extraction
// left (see remove_if_abandoned: unlocked, unwritten for `grace`). Returns
// how many went; never throws. Other names are never touched.
std::size_t remove_stale_export_temporaries(
    const std::filesystem::path& folder,
    std::chrono::seconds grace = LEFTOVER_GRACE_PERIOD) noexcept;

// As remove_stale_export_temporaries, at most once per folder in this
// process: a batch into one folder reads the folder once, not once per file.
void remove_stale_export_temporaries_once(const std::filesystem::path& folder) noexcept;

}  // namespace ferrolume
