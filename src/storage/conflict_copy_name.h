#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrolume {

// How a sync engine named the losing side of a conflict.
enum class ConflictScheme {
    syncthing,           // "manifest.sync-conflict-20240131-120000-ABCDEF7.enc"
    conflicted_copy,     // Dropbox, Nextcloud, ownCloud: "manifest (… conflicted copy …).enc"
    unison,              // "manifest.enc (conflict_on_…)" / "(conflict on …)"
    rclone_bisync,       // "manifest.enc..path1", "manifest.enc..path2"
    onedrive,            // "manifest-LAPTOP.enc": the device's name after the stem
    numbered_duplicate,  // "manifest (1).enc"
};

struct ConflictCopyName {
    std::string original;  // the name the copy stands for, e.g. "manifest.enc"
    ConflictScheme scheme = ConflictScheme::syncthing;
};

// The names a vault shares between devices that can be in conflict:
// "manifest.enc", "vault.meta", "<uuid>.entry" and "<uuid>.deleted".
bool is_shared_vault_name(std::string_view name);

// Recognises a sync engine's conflict copy of one of the shared vault names
// (a copy of a copy too). Anything else, the shared names themselves
// included, gives nothing: only our own names are matched, which is what
// makes the loose schemes (OneDrive's device suffix, numbered duplicates)
// safe to recognise.
std::optional<ConflictCopyName> recognise_conflict_copy(std::string_view name);

}  // namespace ferrolume
