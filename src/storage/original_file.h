#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "utils/file_identity.h"

namespace ferrolume {

// The path of an import's source as the user named it: absolute, its
// folders resolved, but its last component kept even when it is a symbolic
// link, so that a link is stored under its own name and never taken for the
// file it reaches.
std::filesystem::path named_source_path(const std::filesystem::path& path);

// An original as it was before it was read, for deciding afterwards whether
// shredding it would destroy only what the vault now holds.
struct NamedOriginal {
    std::filesystem::path path;                        // named_source_path
    std::optional<std::filesystem::path> link_target;  // when `path` is a symbolic link
    std::optional<FileIdentity> identity;              // of the regular file under `path`
};

// Taken before the source is opened: any change after this moment, even
// while it is being read, shows in its times or its inode.
NamedOriginal note_original(const std::filesystem::path& source);

// What became of an original whose shredding was asked for.
enum class OriginalFate {
    not_asked,
    shredded,
    kept_link,         // a link: neither it nor the file it reaches was touched
    kept_changed,      // changed or replaced since it was read: left as it is now
    other_links,       // its name was removed; other hard links keep the data
    not_destroyed,     // shredding failed; the plaintext may remain on the disk
    kept_unconfirmed,  // the vault's save could not be confirmed on disk
};

// Shreds the original only when it is still the very file that was read,
// unchanged; never through a link, never a file with other hard links.
OriginalFate shred_original(const NamedOriginal& original) noexcept;

// For the user, after the original's name: what happened instead of its
// destruction. Empty when it was shredded (or shredding was not asked for).
std::string original_fate_text(OriginalFate fate, const NamedOriginal& original);

}  // namespace ferrolume
