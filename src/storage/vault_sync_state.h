#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/models.h"

namespace ferrolume {

// A record whose payload has not arrived counts as syncing for this long
// after the record itself arrived (its ctime, which no sync engine carries
// over from another device). Longer transfers keep the engine's temporary
// file in the folder, which counts as syncing however long it takes.
inline constexpr std::chrono::minutes SYNC_ARRIVAL_WINDOW{15};

enum class FileState {
    available,  // its payload is here
    syncing,    // its payload is on its way from another device
    missing,    // its payload is gone and nothing is bringing it
};

// What merging the work of other devices changed, gathered until the
// caller takes it (VaultManager::take_sync_report) to tell the user.
struct SyncReport {
    std::vector<FileEntry> merged;  // files another device added, now listed
    std::size_t removed = 0;        // files another device deleted, now gone
    // Entries that took a name from another device: a recovered file's real
    // name, or a rename.
    std::size_t renamed = 0;
    std::vector<std::filesystem::path> moved_copies;  // merged conflict copies, set aside
    // Files that failed to authenticate (a record, tombstone or copy), with
    // the reason; never acted on, left in place.
    std::vector<std::pair<std::string, std::string>> refused;
    // Merging could not be saved; what it found is listed anyway and is
    // saved at the next change.
    std::optional<std::string> save_error;

    bool empty() const noexcept {
        return merged.empty() && removed == 0 && renamed == 0 && moved_copies.empty() &&
               refused.empty() && !save_error;
    }
};

// The standing state of the vault's files with respect to syncing, as of
// the last reconcile.
struct SyncOverview {
    std::vector<std::string> syncing_ids;
    std::vector<std::string> missing_ids;
    // Conflict copies left in place: not fully merged yet (some file they
    // name has not arrived), or not openable with this vault's key.
    std::vector<std::filesystem::path> unmerged_copies;
    // Conflict copies of vault.meta (a password changed on two devices).
    std::vector<std::filesystem::path> header_copies;
};

// Disk work that a reconcile found and that only a holder of the write lock
// may do. Kept until done.
struct VaultSyncWork {
    bool index_changed = false;
    std::vector<FileEntry> merged;
    std::size_t removed = 0;
    std::size_t renamed = 0;
    // Tombstoned files with something left to remove (record, copies, payload).
    std::vector<std::string> deleted_ids;
    std::vector<std::filesystem::path> deleted_record_copies;
    std::vector<std::filesystem::path> merged_copies;
    // Listed entries with a payload but no record yet (a vault from before
    // records, or an entry added by a program that knows only the index).
    std::vector<FileEntry> needing_records;

    // Work that merges another device's changes; records for entries that
    // lack one wait for the next change instead.
    bool has_merges() const noexcept {
        return index_changed || !deleted_ids.empty() || !deleted_record_copies.empty() ||
               !merged_copies.empty();
    }
    bool empty() const noexcept { return !has_merges() && needing_records.empty(); }
};

}  // namespace ferrolume
