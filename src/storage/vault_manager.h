#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crypto/kdf.h"
#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "storage/models.h"
#include "storage/original_file.h"
#include "storage/vault_sync_state.h"
#include "storage/vault_write_lock.h"
#include "utils/json_text.h"

namespace ferrolume {

class PayloadBatch;

inline constexpr const char* META_FILENAME = "vault.meta";
inline constexpr const char* MANIFEST_FILENAME = "manifest.enc";
inline constexpr const char* DATA_DIRNAME = "data";
// Where recovery moves the manifest copies it has merged.
inline constexpr const char* MERGED_CONFLICTS_DIRNAME = "conflicts-merged";
// Prefix of the name given to a recovered file that no manifest named.
inline constexpr const char* RECOVERED_NAME_PREFIX = "recuperado-";

struct VaultStats {
    std::int64_t total_files = 0;
    std::int64_t total_original_bytes = 0;
    std::int64_t total_encrypted_bytes = 0;
};

// Manifests are read whole and refused beyond this size instead of
// exhausting memory; real manifests stay far below it.
inline constexpr std::uint64_t MAX_MANIFEST_FILE_SIZE = std::uint64_t{512} << 20;

// Opens a manifest payload sealed with `dek` for the vault `vault_id`.
// Raises DataCorruptionError for a payload that does not authenticate and for
// any other failure to read the manifest from it.
VaultManifest decrypt_manifest(ByteView payload, ByteView dek, const std::string& vault_id);

// A payload in the data folder that no manifest entry lists.
struct OrphanPayload {
    std::string id;
    std::uint64_t payload_size = 0;
};

// What recover_orphans did.
struct RecoveryReport {
    std::vector<FileEntry> merged;     // entries taken from manifest copies
    std::vector<FileEntry> recovered;  // orphans listed again under a new name
    // Orphans that failed authentication, with the reason; left untouched.
    std::vector<std::pair<std::string, std::string>> refused;
    std::vector<std::filesystem::path> moved_copies;  // merged copies, now set aside
    // Copies left in place: of another key, or naming files not arrived yet.
    std::vector<std::filesystem::path> foreign_copies;
};

// Reports bytes processed so far out of the total, for long imports/exports.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Where a batch import stands, for its progress callback: the file at
// `index` (0-based) of `count`, its name, and its bytes done out of total.
struct ImportProgress {
    std::size_t index = 0;
    std::size_t count = 0;
    std::string file_name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Called at the start of each file and as its bytes are sealed. Throwing
// from it cancels the batch (see import_files).
using ImportProgressCallback = std::function<void(const ImportProgress& progress)>;

enum class ImportStatus {
    stored,     // listed in the saved manifest
    failed,     // skipped; `error` says why
    cancelled,  // the progress callback stopped the batch at or before it
};

// What became of one source of a batch import.
struct FileImportResult {
    std::filesystem::path source;
    ImportStatus status = ImportStatus::cancelled;
    std::optional<FileEntry> entry;  // when stored
    // When failed: what import_file would have raised for it. For the file
    // being sealed when the batch was cancelled: what the callback threw.
    std::exception_ptr error;
    // When stored with shredding asked for: what became of the original, and
    // (unless it was shredded) the words that say so.
    OriginalFate original = OriginalFate::not_asked;
    std::string original_note;
    // Stored and listed, but syncing the vault folder after the manifest
    // save failed (DurabilityUnconfirmedError); the original is then kept.
    bool durability_unconfirmed = false;
};

// What delete_files_reporting did.
struct DeletionReport {
    std::vector<std::string> removed;  // ids no longer listed, in the order given
    // Removed ids whose payload could not be destroyed, with what is left.
    std::vector<std::pair<std::string, std::string>> payloads_left;
    // The removal is saved, but syncing the vault folder afterwards failed.
    bool durability_unconfirmed = false;
};

// What a replacement of a stored file's content did.
struct ReplaceResult {
    // The new content's entry: a new id (a payload never changes under its
    // id), the stored file's name.
    FileEntry entry;
    // The entry being replaced had changed or was gone when the change was
    // made: nothing was removed, and both versions are listed.
    bool kept_both = false;
    // The old payload could not be destroyed: what is left of it.
    std::optional<std::string> old_payload_left;
    // Saved, but syncing the vault folder afterwards failed; the old
    // payload is then kept (unlisted) rather than destroyed.
    bool durability_unconfirmed = false;
};

// An unlisted payload that does not authenticate (cut, overwritten, or of
// another key): recovery can never list it again.
struct DamagedOrphan {
    std::string id;
    std::string reason;
};

// One vault folder, locked or unlocked. While unlocked it holds the DEK (in a
// wipeable buffer) and the decrypted manifest; locking wipes the DEK.
//
// Other programs may change the same folder. Every change runs under the
// folder's write lock, re-reads the manifest first when another program has
// saved it since this manager last read or wrote it, and applies only its own
// change to that fresh copy; so no writer undoes another's work.
class VaultManager {
  public:
    explicit VaultManager(const std::filesystem::path& vault_path);
    ~VaultManager();  // locks (wipes the DEK)
    VaultManager(const VaultManager&) = delete;
    VaultManager& operator=(const VaultManager&) = delete;

    // `kdf_params` replaces the default key-derivation record (as
    // create_vault_header takes it); users always get the default.
    static std::unique_ptr<VaultManager> create_new_vault(
        const std::filesystem::path& vault_path, std::string_view vault_name,
        const SecretText& master_password, std::optional<KdfParams> kdf_params = std::nullopt);

    const Json& load_header();
    // Reads the header; the notice to show before unlocking when its key
    // derivation is expected to take long, or nothing.
    std::optional<std::string> costly_unlock_notice();
    void unlock(const SecretText& master_password);
    void lock() noexcept;
    // As lock() (the DEK is wiped), for a program that exits right after:
    // the held entries are left for the operating system to reclaim, since
    // freeing hundreds of thousands of them one by one is a good part of a
    // short command on a large vault. They hold names and sizes, never key
    // material. Not for a manager a program goes on using.
    void lock_for_exit() noexcept;
    // `kdf_params` as for create_new_vault: users always get the default.
    void change_password(const SecretText& old_password, const SecretText& new_password,
                         std::optional<KdfParams> kdf_params = std::nullopt);
    // Stores `new_name` (trimmed of blanks, not empty) as the vault's display
    // name in the manifest, under the write lock; the held name stays as it
    // was when the save fails.
    void rename_vault(std::string_view new_name);

    std::vector<FileEntry> list_files() const;
    // Hands each listed entry to `visit` in order, without copying the list
    // (for callers that only read it once, such as a long listing).
    void for_each_file(const std::function<void(const FileEntry&)>& visit) const;
    std::optional<FileEntry> get_file_entry(std::string_view file_id) const;
    VaultStats get_stats() const;

    // Stores one file; raises what makes it fail (import_files, for one).
    FileEntry import_file(const std::filesystem::path& source_path, bool shred_original = false,
                          const ProgressCallback& progress = {});
    // Stores many files with one manifest save: each source is sealed into
    // its payload in turn, the payloads are made durable together (a group
    // at a time, PayloadBatch), then every stored entry is added under the write
    // lock to the freshest manifest in a single save, and only after that
    // save are originals shredded (when asked). A source that cannot be
    // stored is skipped and reported, not fatal to the rest. A progress
    // callback that throws cancels: the file being sealed leaves nothing,
    // the files finished before it are saved, and the call returns normally.
    // One result per source, in order. Raises only when the manifest save
    // itself fails: then the payloads of the batch are removed again (the
    // originals are all still there). When only the folder sync after that
    // save fails, the files are stored and say so (durability_unconfirmed),
    // and no original is shredded.
    std::vector<FileImportResult> import_files(const std::vector<std::filesystem::path>& sources,
                                               bool shred_originals = false,
                                               const ImportProgressCallback& progress = {});
    std::filesystem::path export_file(std::string_view file_id,
                                      const std::filesystem::path& destination_dir,
                                      std::optional<std::string> custom_name = std::nullopt,
                                      bool overwrite = true, const ProgressCallback& progress = {});
    // False when no entry has that id, also when another program deleted it first.
    bool delete_file(std::string_view file_id);
    // Removes many entries with one manifest save, then their payloads.
    // Returns the ids that were listed and are now removed, in the order
    // given; ids not listed (or given twice) are left out.
    std::vector<std::string> delete_files(const std::vector<std::string>& file_ids);
    // The same, saying also which payloads could not be destroyed and
    // whether the save is confirmed on disk (then it does not raise: the
    // entries are gone, and their payloads are shredded all the same). A
    // payload with other hard links (a snapshot made with "cp -al") is only
    // unlinked, never overwritten.
    DeletionReport delete_files_reporting(const std::vector<std::string>& file_ids);

    // Gives a stored file another name (trimmed of nothing: the name is taken
    // as typed) under the write lock. Only the entry and its record change,
    // never the payload, so other devices take the new name from the record.
    // Raises InvalidArgumentError for a name that no imported file could
    // have (stored_name_problem) and KeyNotFoundError when no entry has that
    // id. Returns the renamed entry.
    FileEntry rename_file(std::string_view file_id, std::string_view new_name);
    // Stores `source` as the new content of a stored file, keeping its name.
    // The new payload is durable before the entry changes, and the old
    // payload is shredded only after the change is saved, so a kill at any
    // step leaves one version or both listed, never neither. When the entry
    // was deleted meanwhile the new content is listed all the same.
    ReplaceResult replace_file_content(std::string_view file_id,
                                       const std::filesystem::path& source,
                                       const ProgressCallback& progress = {});
    // The same for content edited from a copy of `opened`: the old entry is
    // replaced only when, under the write lock, it is still listed as
    // `opened` (same name and content); otherwise both are kept (kept_both).
    ReplaceResult replace_if_unchanged(const FileEntry& opened, const std::filesystem::path& source,
                                       const ProgressCallback& progress = {});

    // Hands the content of a stored file to `sink` once its tag and its
    // SHA-256 have been checked (open_payload_to_sink); throws as export_file
    // does for a damaged or missing payload, having handed on nothing.
    void read_verified(std::string_view file_id,
                       const std::function<void(ByteView plaintext_chunk)>& sink) const;

    // Authenticates a stored payload and checks its SHA-256 without writing
    // anything; throws as export_file does for a damaged or missing payload.
    void verify_file(std::string_view file_id, const ProgressCallback& progress = {}) const;

    // Removes temporary files that interrupted writers left in the vault
    // folder and that nobody owns any more (remove_stale_temporaries); every
    // change does it under the write lock. Returns how many went.
    std::size_t remove_leftovers() noexcept;

    // Payloads in the data folder that the manifest does not list, by id.
    std::vector<OrphanPayload> find_orphans() const;
    // Under the write lock: merges what sync engines left (as every change
    // does: conflict copies of the index, records and tombstones), then lists
    // each remaining orphan that authenticates as "recuperado-<first 8
    // characters of its id>". Deletes nothing but deleted files' payloads.
    RecoveryReport recover_orphans();
    // Orphans whose payload fails authentication, by id; unreadable ones
    // (an I/O error, no permission) are not among them.
    std::vector<DamagedOrphan> find_damaged_orphans() const;
    // Under the write lock: removes every orphan that still fails
    // authentication. Returns those removed; one that cannot be removed is
    // left out and stays.
    std::vector<DamagedOrphan> discard_damaged_orphans();
    // Under the write lock, in one manifest change: takes off the list those
    // of `file_ids` that are still listed and whose payload is still gone,
    // with nothing arriving for it from another device. An entry whose
    // payload came back (or is on its way) since it was found missing stays.
    // Nothing else on disk is touched. Returns the ids removed.
    DeletionReport remove_missing_entries(const std::vector<std::string>& file_ids);

    // Takes in a manifest that another program saved since this manager last
    // read or wrote it, and reconciles with the data folder (merging, under
    // the write lock, what sync engines brought); true when the held list or
    // a file's syncing state changed. Raises, and locks
    // the manager, when the folder now holds another vault.
    bool reload_if_changed();

    // Where a listed file's payload stands: here, on its way from another
    // device, or missing (as of the last reconcile with the data folder).
    FileState file_state(std::string_view file_id) const;
    // What merging other devices' work changed since the last call (for a
    // notice such as "Se incorporaron N archivos cambiados en otro equipo.");
    // empty when nothing did. Merging happens on unlock, on reload and before
    // every change, under the write lock.
    SyncReport take_sync_report();
    // Syncing and missing files, unmerged conflict copies and header copies.
    const SyncOverview& sync_overview() const noexcept { return sync_overview_; }
    // Conflict copies of vault.meta in the folder; needs no password.
    std::vector<std::filesystem::path> header_copies() const;
    // The header copy whose password opened the vault when vault.meta's did
    // not: the password comes from a change made on another device.
    const std::optional<std::filesystem::path>& unlocked_with_header_copy() const noexcept {
        return header_copy_unlock_;
    }
    // Makes that copy the vault's header, so that the password just typed
    // stays the vault's password; the other header is set aside in
    // conflicts-merged/, never deleted.
    void keep_header_copy_password();

    bool is_unlocked() const noexcept;
    std::optional<std::string> vault_id() const;
    std::string vault_name() const;

    const std::filesystem::path& vault_path() const noexcept { return vault_path_; }
    const std::filesystem::path& meta_file() const noexcept { return meta_file_; }
    const std::filesystem::path& manifest_file() const noexcept { return manifest_file_; }
    const std::filesystem::path& data_dir() const noexcept { return data_dir_; }

  private:
    // Tests reach the DEK, the bare manifest save and the waits through it.
    friend class VaultManagerTestAccess;

    // One manifest change of one operation, kept until it is saved so that it
    // can be applied again to a manifest re-read from disk.
    struct ManifestChange {
        std::vector<FileEntry> added;
        std::vector<std::string> removed_ids;
        std::vector<FileEntry> renamed;  // listed entries under a new name
    };

    void _require_unlocked() const;
    void _save_manifest();
    void reload_header_for_change();
    SecureBuffer unwrap_dek(const Json& header, const SecretText& master_password);
    Json header_for_unlock();
    VaultManifest index_from_copies();
    void reconcile_with_folder();
    void merge_sync_work();
    void finish_sync_work(bool index_saved);
    void write_removal_tombstones(const std::vector<std::string>& file_ids);
    void remove_tombstones(const std::vector<std::string>& file_ids) const;
    bool payload_arriving(std::string_view file_id) const;
    void refresh_from_disk();
    void stage_change(ManifestChange change);
    std::vector<std::string> commit_change(ManifestChange change, bool& durability_confirmed);
    std::vector<std::string> commit_locked_change(ManifestChange change,
                                                  bool& durability_confirmed);
    void keep_listed_renames(std::vector<FileEntry>& renamed) const;
    ReplaceResult replace_content(const FileEntry& opened, const std::filesystem::path& source,
                                  bool only_if_unchanged, const ProgressCallback& progress);
    FileEntry seal_replacement(const FileEntry& opened, const std::filesystem::path& source,
                               const ProgressCallback& progress);
    FileEntry seal_source(const std::filesystem::path& source_path, PayloadBatch& batch,
                          const ProgressCallback& progress);
    void write_manifest();
    std::string header_vault_id_text() const;
    FileEntry require_entry(std::string_view file_id) const;
    std::filesystem::path existing_payload_path(std::string_view file_id) const;
    void check_payload(const FileEntry& entry, const std::filesystem::path& payload,
                       std::string_view file_id, const ProgressCallback& progress) const;
    static std::optional<std::string> remove_payload(const std::filesystem::path& payload);

    std::filesystem::path vault_path_;
    std::filesystem::path meta_file_;
    std::filesystem::path manifest_file_;
    std::filesystem::path data_dir_;
    std::unique_ptr<SecureBuffer> dek_;
    std::optional<VaultManifest> manifest_;
    std::optional<Json> header_;
    // Which save of manifest.enc this manager last read or wrote (its size,
    // nonce and tag).
    std::string manifest_fingerprint_;
    std::vector<ManifestChange> unsaved_changes_;
    std::chrono::milliseconds lock_wait_ = VAULT_LOCK_WAIT;
    std::chrono::seconds arrival_window_ = SYNC_ARRIVAL_WINDOW;
    VaultSyncWork sync_work_;
    SyncReport sync_report_;
    SyncOverview sync_overview_;
    std::unordered_map<std::string, FileState> payload_states_;
    std::optional<std::filesystem::path> header_copy_unlock_;
};

}  // namespace ferrolume
