// Reconciling the index (manifest.enc) with what the data folder holds, so
// that work done on other devices and carried here by a sync engine becomes
// part of the vault without anyone resolving anything by hand.
//
// The files of a vault are what the entry records say; the index is a cache
// read first for speed and the file that programs knowing only the manifest
// use. For each file id, "listed" is the index, "record", "payload" and
// "tombstone" are <id>.entry/.dat/.deleted, "arriving" is a sync engine's
// temporary file for the payload or a record that arrived less than
// SYNC_ARRIVAL_WINDOW ago:
//
//   tombstone (authenticated)        -> deleted, whatever else is there: the
//                                       index drops it, and under the lock its
//                                       record goes and its payload is shredded
//   record, listed                   -> listed as it is (no decryption), unless
//                                       the listed entry is a "recuperado-…"
//                                       placeholder: the record's name and date
//                                       replace it when the SHA-256 matches
//   record, listed, copies or an     -> the record's name wins when the SHA-256
//   index copy naming it otherwise      matches (a rename made on another
//                                       device); where two devices renamed the
//                                       file, the record the sync engine kept
//                                       is the same everywhere, so every device
//                                       ends with the same name
//   record, not listed, payload      -> listed (added on another device)
//   record, not listed, arriving     -> listed, syncing
//   record, not listed, neither      -> not listed: deleted by a program that
//                                       knows only the index (it shreds the
//                                       payload); the record is left alone
//   no record, listed, payload       -> listed; given a record under the lock
//                                       (a vault from before records, or a file
//                                       added by an index-only program)
//   no record, listed, no payload    -> listed, syncing when arriving, else
//                                       missing
//   no record, not listed, payload   -> orphan, as before (recover lists it)
//   only a temporary file            -> nothing yet
//
// A record or tombstone that does not authenticate is never acted on (it is
// reported); nothing is ever deleted on a timer. Conflict copies of records
// and tombstones count as the record or tombstone; a copy of the index adds
// the entries whose payloads are here and is set aside once all it names
// are merged. Only records the index does not list, placeholders and ids with
// conflict copies are decrypted, so a vault whose index is current costs one
// listing of the data folder.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "crypto/exceptions.h"
#include "storage/data_folder_listing.h"
#include "storage/entry_record.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/sync_temporary_name.h"
#include "storage/vault_manager.h"
#include "storage/vault_write_lock.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr std::size_t PLACEHOLDER_ID_CHARACTERS = 8;
// Records given to entries that lack one, at most per change: converting a
// large vault from before records is spread over its next changes instead of
// making one of them wait for tens of thousands of writes.
constexpr std::size_t MAX_RECORDS_ADDED_PER_CHANGE = 1024;
constexpr std::chrono::milliseconds MERGE_LOCK_WAIT{500};

using Traces = DataFolderTraces;

bool is_placeholder(const FileEntry& entry) {
    return entry.original_name ==
           RECOVERED_NAME_PREFIX + entry.id.substr(0, PLACEHOLDER_ID_CHARACTERS);
}

bool arrived_recently(const std::filesystem::path& path, std::chrono::seconds window) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    const std::time_t now = std::time(nullptr);
    return status.st_ctime <= now + 1 && now - status.st_ctime < window.count();
}

std::filesystem::path set_aside(const std::filesystem::path& vault_path,
                                const std::filesystem::path& copy) {
    const std::filesystem::path folder = vault_path / MERGED_CONFLICTS_DIRNAME;
    create_private_directory(folder);
    std::filesystem::path destination = free_destination(folder, copy.filename().string());
    rename_or_throw(copy, destination);
    return destination;
}

// Reconcile of one listing; the manager's state is updated by the caller.
class Reconciler {
  public:
    Reconciler(OrderedMap<FileEntry>& files, std::filesystem::path data_dir, ByteView dek,
               std::string vault_id, std::chrono::seconds arrival_window)
        : files_(files),
          data_dir_(std::move(data_dir)),
          dek_(dek),
          vault_id_(std::move(vault_id)),
          arrival_window_(arrival_window) {
        traces_ = list_data_folder(data_dir_, files_.size());
    }

    void apply_tombstones() {
        std::vector<std::string> unlisted;
        for (auto& [file_id, traces] : traces_) {
            if (!traces.tombstone && traces.tombstone_copies.empty())
                continue;
            const bool anything_left = traces.payload || traces.record ||
                                       !traces.record_copies.empty() || files_.contains(file_id);
            if (!is_deleted(file_id, traces))
                continue;
            if (files_.contains(file_id))
                unlisted.push_back(file_id);
            if (anything_left)
                work.deleted_ids.push_back(file_id);
            for (const auto& copy : traces.record_copies)
                work.deleted_record_copies.push_back(copy);
        }
        work.removed = files_.erase_all(unlisted);
        work.index_changed = work.removed != 0;
    }

    void apply_records() {
        for (auto& [file_id, traces] : traces_) {
            if ((!traces.record && traces.record_copies.empty()) || deleted_.contains(file_id))
                continue;
            const FileEntry* listed = files_.find(file_id);
            if (listed != nullptr && !is_placeholder(*listed) && traces.record_copies.empty())
                continue;
            const std::optional<FileEntry> entry = best_record(file_id, traces);
            if (!entry)
                continue;
            if (listed != nullptr) {
                take_record(*listed, *entry);
            } else if (traces.payload || traces.in_transit ||
                       record_arrived_recently(file_id, traces)) {
                files_.insert_or_assign(file_id, *entry);
                work.index_changed = true;
                work.merged.push_back(*entry);
            }
            if (!traces.record && files_.contains(file_id))
                work.needing_records.push_back(*files_.find(file_id));
        }
    }

    // A copy of the index left by a sync engine: entries whose payloads are
    // here join the index; the copy is merged once nothing it names waits.
    void apply_index_copy(const std::filesystem::path& copy, const VaultManifest& other) {
        bool complete = true;
        for (const auto& [file_id, entry] : other.files) {
            if (entry.id != file_id || !is_canonical_uuid(file_id))
                continue;
            const auto traces = traces_.find(file_id);
            if (traces != traces_.end() && is_deleted(file_id, traces->second))
                continue;
            if (const FileEntry* listed = files_.find(file_id)) {
                if (is_placeholder(*listed))
                    take_real_name(*listed, entry);
                else if (listed->original_name != entry.original_name && traces != traces_.end())
                    follow_record(*listed, traces->second);
                continue;
            }
            if (traces != traces_.end() && traces->second.payload) {
                files_.insert_or_assign(file_id, entry);
                work.index_changed = true;
                work.merged.push_back(entry);
                continue;
            }
            complete = false;
        }
        if (complete)
            work.merged_copies.push_back(copy);
        else
            overview.unmerged_copies.push_back(copy);
    }

    void refuse_copy(const std::filesystem::path& copy, const std::string& reason) {
        overview.unmerged_copies.push_back(copy);
        refused.emplace_back(copy.filename().string(), reason);
    }

    // Payload states of listed files, and the listed files still lacking a
    // record.
    void survey_listed() {
        std::size_t without_record = work.needing_records.size();
        for (const auto& [file_id, entry] : files_) {
            const auto traces = traces_.find(file_id);
            const bool payload = traces != traces_.end() && traces->second.payload;
            const bool record = traces != traces_.end() && traces->second.record;
            if (payload && !record && traces->second.record_copies.empty() &&
                without_record < MAX_RECORDS_ADDED_PER_CHANGE) {
                work.needing_records.push_back(entry);
                ++without_record;
            }
            if (payload)
                continue;
            const bool arriving = traces != traces_.end() &&
                                  (traces->second.in_transit ||
                                   (record && record_arrived_recently(file_id, traces->second)));
            (arriving ? overview.syncing_ids : overview.missing_ids).push_back(file_id);
        }
    }

    VaultSyncWork work;
    SyncOverview overview;
    std::vector<std::pair<std::string, std::string>> refused;

  private:
    bool is_deleted(const std::string& file_id, StoredFileTraces& traces) {
        if (deleted_.contains(file_id))
            return true;
        if (checked_.contains(file_id))
            return false;
        checked_.insert(file_id);
        bool deleted = false;
        if (traces.tombstone) {
            const auto path = tombstone_path_for(data_dir_, file_id);
            if (tombstone_authenticates(path, dek_, vault_id_, file_id))
                deleted = true;
            else
                refused.emplace_back(path.filename().string(),
                                     "la marca de borrado no es de este baúl");
        }
        for (const auto& copy : traces.tombstone_copies) {
            if (tombstone_authenticates(copy, dek_, vault_id_, file_id)) {
                deleted = true;
                work.merged_copies.push_back(copy);
            } else {
                refuse_copy(copy, "la marca de borrado no es de este baúl");
            }
        }
        if (deleted)
            deleted_.insert(file_id);
        return deleted;
    }

    // The record, or a conflict copy of it where the record is missing or
    // does not authenticate; copies that open are merged.
    std::optional<FileEntry> best_record(const std::string& file_id,
                                         const StoredFileTraces& traces) {
        std::optional<FileEntry> best;
        if (traces.record) {
            try {
                best = read_entry_record(entry_record_path_for(data_dir_, file_id), dek_, vault_id_,
                                         file_id);
            } catch (const std::exception& error) {
                refused.emplace_back(file_id + ENTRY_RECORD_EXTENSION, error.what());
            }
        }
        // By name, so that every device, whatever order its folder lists
        // them in, takes the same copy where the record itself is gone.
        std::vector<std::filesystem::path> copies = traces.record_copies;
        std::sort(copies.begin(), copies.end());
        for (const auto& copy : copies) {
            try {
                FileEntry entry = read_entry_record(copy, dek_, vault_id_, file_id);
                if (!best || is_placeholder(*best))
                    best = std::move(entry);
                work.merged_copies.push_back(copy);
            } catch (const std::exception& error) {
                refuse_copy(copy, error.what());
            }
        }
        return best;
    }

    // A "recuperado-…" entry takes the real name and date of the same file.
    void take_real_name(const FileEntry& listed, const FileEntry& other) {
        if (!is_placeholder(listed) || is_placeholder(other) || listed.sha256 != other.sha256)
            return;
        files_.insert_or_assign(listed.id, other);
        work.index_changed = true;
        ++work.renamed;
    }

    // The record says a file's name: a listed entry that differs from it
    // (renamed on another device while this index was written here) takes
    // it. A record of other content under the same id is never ours to take.
    void take_record(const FileEntry& listed, const FileEntry& record) {
        if (is_placeholder(listed)) {
            take_real_name(listed, record);
            return;
        }
        if (record.sha256 != listed.sha256 || record.original_name == listed.original_name)
            return;
        files_.insert_or_assign(listed.id, record);
        work.index_changed = true;
        ++work.renamed;
    }

    // An index copy that names a listed file otherwise: one of the two was
    // renamed, and only the record says which name is current.
    void follow_record(const FileEntry& listed, const StoredFileTraces& traces) {
        if (!traces.record)
            return;
        try {
            take_record(listed, read_entry_record(entry_record_path_for(data_dir_, listed.id), dek_,
                                                  vault_id_, listed.id));
        } catch (const std::exception&) {
            // Reported where the record is read for the listing itself.
        }
    }

    bool record_arrived_recently(const std::string& file_id, const StoredFileTraces& traces) const {
        if (traces.record &&
            arrived_recently(entry_record_path_for(data_dir_, file_id), arrival_window_))
            return true;
        return std::any_of(traces.record_copies.begin(), traces.record_copies.end(),
                           [this](const std::filesystem::path& copy) {
                               return arrived_recently(copy, arrival_window_);
                           });
    }

    OrderedMap<FileEntry>& files_;
    std::filesystem::path data_dir_;
    ByteView dek_;
    std::string vault_id_;
    std::chrono::seconds arrival_window_;
    Traces traces_;
    std::unordered_set<std::string> deleted_;
    std::unordered_set<std::string> checked_;
};

}  // namespace

void VaultManager::reconcile_with_folder() {
    const RootConflictCopies roots = list_root_conflict_copies(vault_path_);
    Reconciler reconciler(manifest_->files, data_dir_, *dek_, header_vault_id_text(),
                          arrival_window_);
    reconciler.apply_tombstones();
    reconciler.apply_records();
    for (const std::filesystem::path& copy : roots.manifests) {
        try {
            const VaultManifest other = decrypt_manifest(
                read_small_file(copy, MAX_MANIFEST_FILE_SIZE), *dek_, header_vault_id_text());
            reconciler.apply_index_copy(copy, other);
        } catch (const std::exception& error) {
            reconciler.refuse_copy(copy, error.what());
        }
    }
    reconciler.survey_listed();
    reconciler.overview.header_copies = roots.headers;
    // Changes to the held index stay in it until saved, and a later
    // reconcile no longer finds them: what they were is carried over.
    VaultSyncWork& found = reconciler.work;
    found.index_changed = found.index_changed || sync_work_.index_changed;
    found.merged.insert(found.merged.begin(), sync_work_.merged.begin(), sync_work_.merged.end());
    found.removed += sync_work_.removed;
    found.renamed += sync_work_.renamed;
    sync_work_ = std::move(found);
    sync_overview_ = std::move(reconciler.overview);
    // Looked up once per row of a listing: a map, not the lists.
    payload_states_.clear();
    for (const std::string& file_id : sync_overview_.syncing_ids)
        payload_states_.emplace(file_id, FileState::syncing);
    for (const std::string& file_id : sync_overview_.missing_ids)
        payload_states_.emplace(file_id, FileState::missing);
    for (auto& refusal : reconciler.refused) {
        const bool known = std::find(sync_report_.refused.begin(), sync_report_.refused.end(),
                                     refusal) != sync_report_.refused.end();
        if (!known)
            sync_report_.refused.push_back(std::move(refusal));
    }
}

// Where manifest.enc is gone (rclone bisync renames both sides of a
// conflict) the index starts from the vault's details in a copy that opens
// with this key; the reconcile that follows fills it from the copies and the
// records, and the next save writes manifest.enc again.
VaultManifest VaultManager::index_from_copies() {
    VaultManifest index;
    index.vault_id = header_vault_id_text();
    bool found = false;
    for (const std::filesystem::path& copy : list_root_conflict_copies(vault_path_).manifests) {
        try {
            const VaultManifest other = decrypt_manifest(
                read_small_file(copy, MAX_MANIFEST_FILE_SIZE), *dek_, header_vault_id_text());
            index.vault_name = other.vault_name;
            index.created_at = other.created_at;
            index.updated_at = other.updated_at;
            found = true;
            break;
        } catch (const std::exception&) {
        }
    }
    if (!found) {
        const Traces traces = list_data_folder(data_dir_);
        const bool has_records = std::any_of(traces.begin(), traces.end(), [](const auto& item) {
            return item.second.record || !item.second.record_copies.empty();
        });
        if (!has_records)
            throw DataCorruptionError("Falta el archivo de manifiesto manifest.enc");
    }
    manifest_fingerprint_.clear();
    return index;
}

// Saves what a reconcile found, under the write lock, when there is
// anything to save. A busy lock or a failed save loses nothing: the merged
// view stays in memory and the next change saves it. So opening a vault or
// following a change never waits long for a busy writer.
void VaultManager::merge_sync_work() {
    if (!sync_work_.has_merges())
        return;
    try {
        const VaultWriteLock hold(vault_path_, std::min(lock_wait_, MERGE_LOCK_WAIT));
        refresh_from_disk();
        finish_sync_work(false);
    } catch (const VaultBusyError&) {
    } catch (const std::filesystem::filesystem_error& error) {
        sync_report_.save_error = error.what();
    }
}

// Only with the write lock held, right after a reconcile. The index is saved
// before anything it no longer lists is removed, and merged copies are set
// aside only once the index that carries their entries is on disk.
void VaultManager::finish_sync_work(bool index_saved) {
    VaultSyncWork work = std::move(sync_work_);
    sync_work_ = {};
    if (!work.needing_records.empty()) {
        try {
            write_entry_records(data_dir_, work.needing_records, *dek_, header_vault_id_text());
        } catch (const std::exception&) {
            // A record that arrived meanwhile, or a full disk: the entry is
            // still listed, and the next change tries again.
        }
    }
    if (work.index_changed && !index_saved)
        write_manifest();
    for (const std::string& file_id : work.deleted_ids) {
        std::error_code ignored;
        std::filesystem::remove(entry_record_path_for(data_dir_, file_id), ignored);
        remove_payload(payload_path_for(data_dir_, file_id));
    }
    for (const std::filesystem::path& copy : work.deleted_record_copies) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
    for (const std::filesystem::path& copy : work.merged_copies) {
        try {
            sync_report_.moved_copies.push_back(set_aside(vault_path_, copy));
        } catch (const std::exception&) {
            // Still in place; merged again, harmlessly, next time.
        }
    }
    sync_report_.merged.insert(sync_report_.merged.end(), work.merged.begin(), work.merged.end());
    sync_report_.removed += work.removed;
    sync_report_.renamed += work.renamed;
}

SyncReport VaultManager::take_sync_report() {
    SyncReport report = std::move(sync_report_);
    sync_report_ = {};
    return report;
}

FileState VaultManager::file_state(std::string_view file_id) const {
    _require_unlocked();
    const auto it = payload_states_.find(std::string(file_id));
    return it == payload_states_.end() ? FileState::available : it->second;
}

// Looked at afresh when an export or a check finds no payload: a transfer
// may have started since the last reconcile.
bool VaultManager::payload_arriving(std::string_view file_id) const {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(data_dir_, error)) {
        const auto arriving = payload_id_in_transit(item.path().filename().string());
        if (arriving && *arriving == file_id)
            return true;
    }
    const std::filesystem::path record = entry_record_path_for(data_dir_, file_id);
    return !record.empty() && names_anything(record) && arrived_recently(record, arrival_window_);
}

}  // namespace ferrolume
