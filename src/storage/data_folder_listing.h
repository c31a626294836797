#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace ferrolume {

// What one listing of a vault's data folder says about one file id.
struct StoredFileTraces {
    bool payload = false;     // "<id>.dat"
    bool record = false;      // "<id>.entry"
    bool tombstone = false;   // "<id>.deleted"
    bool in_transit = false;  // a sync engine's temporary file for "<id>.dat"
    // Sync engines' conflict copies of "<id>.entry" and "<id>.deleted".
    std::vector<std::filesystem::path> record_copies;
    std::vector<std::filesystem::path> tombstone_copies;
};

// One pass over the data folder (no file is opened or stat'ed), keyed by
// file id. Names that are none of the above are left out; links never count
// as records or tombstones (they are refused when read).
std::unordered_map<std::string, StoredFileTraces> list_data_folder(
    const std::filesystem::path& data_dir);

// Sync engines' conflict copies of "manifest.enc" and of "vault.meta" in the
// vault folder, each sorted by name.
struct RootConflictCopies {
    std::vector<std::filesystem::path> manifests;
    std::vector<std::filesystem::path> headers;
};
RootConflictCopies list_root_conflict_copies(const std::filesystem::path& vault_dir);

}  // namespace ferrolume
