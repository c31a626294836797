#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace ferrolume {

// A temporary file younger than this may belong to a writer that has just
// created it and not yet locked it, or to a writer that does not lock at all.
inline constexpr std::chrono::minutes LEFTOVER_GRACE_PERIOD{10};

// Removes the temporary files this program leaves in a vault folder when it
// is killed mid-write: "vault.meta.<32 hex>.tmp" and "manifest.enc.<32
// hex>.tmp" in the folder, "<id>.dat.<32 hex>.tmp" and "del_<16 hex>.tmp" in
// its data folder. A file is removed only when nobody owns it: its exclusive
// lock can be taken without waiting (every writer holds it while writing) and
// it was last written longer than `grace` ago. Anything else, including every
// name of another pattern, is left alone. Returns how many files went; never
// throws.
// Removes `path` when it is a regular file (not a link) that no writer holds
// locked and that has not been written for `grace`; true when it went.
bool remove_if_abandoned(const std::filesystem::path& path, std::chrono::seconds grace) noexcept;

std::size_t remove_stale_temporaries(const std::filesystem::path& vault_folder,
                                     std::chrono::seconds grace = LEFTOVER_GRACE_PERIOD) noexcept;

}  // namespace ferrolume
