#pragma once

#include <filesystem>
#include <optional>

#include "utils/bytes.h"
#include "utils/file_identity.h"

namespace ferrolume {

inline constexpr int SHRED_DEFAULT_PASSES = 3;
inline constexpr std::size_t SHRED_CHUNK_SIZE = 65536;

// Overwrites a file in place (zeros, 0xFF, then random passes), syncing after
// each pass, truncates it, renames it to "del_<16 hex>.tmp" in its folder and
// removes it. Returns false (never throws) when the path is not a regular
// file or any step failed.
bool secure_shred_file(const std::filesystem::path& file_path,
                       int passes = SHRED_DEFAULT_PASSES) noexcept;

// What shred_named_file did.
enum class ShredOutcome {
    destroyed,       // overwritten, synced, truncated and removed
    left_untouched,  // a link, not a regular file, gone, or not the file expected
    name_removed,    // other hard links reach the data: only this name went
    emptied_kept,    // overwritten and emptied, but the name could not be removed
    not_destroyed,   // a step failed before the data was overwritten everywhere
};

// Shreds the regular file under `file_path` itself: a link is never
// followed, and with `expected` a file that is no longer that version (it was
// written to or replaced) is left alone. A file with other hard links is
// never overwritten, since those links are other copies (backups made with
// "cp -al" or rsync --link-dest): only this name is removed. A failure before
// any byte was overwritten leaves the file as it was; a failure part-way
// through the passes removes the name, as secure_shred_file does; either way
// the result is not_destroyed. Never throws.
ShredOutcome shred_named_file(const std::filesystem::path& file_path,
                              const std::optional<FileIdentity>& expected = std::nullopt,
                              int passes = SHRED_DEFAULT_PASSES) noexcept;

}  // namespace ferrolume
