// Changes to a stored file that keep it listed: a new name, new content.
#include <system_error>

#include "storage/atomic_write.h"
#include "storage/data_folder.h"
#include "storage/durability_error.h"
#include "storage/entry_record.h"
#include "storage/mime_types.h"
#include "storage/payload_batch.h"
#include "storage/safe_names.h"
#include "storage/stored_name.h"
#include "storage/vault_manager.h"

namespace ferrolume {
namespace {

// Payloads never change under their id, so the name and the checksum say
// whether an entry is still the version someone opened.
bool same_version(const FileEntry& listed, const FileEntry& opened) {
    return listed.original_name == opened.original_name && listed.sha256 == opened.sha256 &&
           listed.original_size == opened.original_size;
}

// A stored replacement that no saved index lists: left behind it would only
// come back as a nameless orphan. The record goes first: a record without
// its payload would list the file as missing on every device.
void discard_unlisted(const std::filesystem::path& data_dir, const std::string& file_id) {
    std::error_code ignored;
    std::filesystem::remove(entry_record_path_for(data_dir, file_id), ignored);
    std::filesystem::remove(payload_path_for(data_dir, file_id), ignored);
}

}  // namespace

FileEntry VaultManager::rename_file(std::string_view file_id, std::string_view new_name) {
    require_stored_name(new_name);
    _require_unlocked();
    require_real_data_folder(data_dir_);
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    FileEntry renamed = require_entry(file_id);
    if (renamed.original_name == new_name)
        return renamed;
    renamed.original_name = std::string(new_name);
    renamed.mime_type = mime_type_for_name(renamed.original_name);
    bool confirmed = true;
    commit_locked_change({{}, {}, {renamed}}, confirmed);
    if (!confirmed) {
        throw DurabilityUnconfirmedError(
            "El archivo se renombró, pero no se pudo confirmar que el cambio esté en disco.");
    }
    return renamed;
}

ReplaceResult VaultManager::replace_file_content(std::string_view file_id,
                                                 const std::filesystem::path& source,
                                                 const ProgressCallback& progress) {
    _require_unlocked();
    return replace_content(require_entry(file_id), source, false, progress);
}

ReplaceResult VaultManager::replace_if_unchanged(const FileEntry& opened,
                                                 const std::filesystem::path& source,
                                                 const ProgressCallback& progress) {
    return replace_content(opened, source, true, progress);
}

// Sealed under a new id and durable, not listed yet; the stored file's name.
FileEntry VaultManager::seal_replacement(const FileEntry& opened,
                                         const std::filesystem::path& source,
                                         const ProgressCallback& progress) {
    PayloadBatch batch;
    FileEntry replacement = seal_source(source, batch, progress);
    batch.commit();
    replacement.original_name = opened.original_name;
    replacement.mime_type = mime_type_for_name(replacement.original_name);
    return replacement;
}

// New payload, then one index change (the new entry listed, the old one
// tombstoned and dropped), then the old payload shredded: a kill before the
// change leaves the old version listed and the new one an orphan recovery
// lists again; a kill after it leaves the new version listed and at most
// the old payload unlisted.
ReplaceResult VaultManager::replace_content(const FileEntry& opened,
                                            const std::filesystem::path& source,
                                            bool only_if_unchanged,
                                            const ProgressCallback& progress) {
    _require_unlocked();
    require_real_data_folder(data_dir_);
    ReplaceResult result;
    result.entry = seal_replacement(opened, source, progress);
    bool confirmed = true;
    try {
        const VaultWriteLock hold(vault_path_, lock_wait_);
        refresh_from_disk();
        const FileEntry* listed = manifest_->files.find(opened.id);
        const bool replaceable =
            listed != nullptr && (!only_if_unchanged || same_version(*listed, opened));
        ManifestChange change;
        if (replaceable) {
            // A rename made meanwhile (here or elsewhere) is kept.
            result.entry.original_name = listed->original_name;
            result.entry.mime_type = listed->mime_type;
            change.removed_ids.push_back(opened.id);
        }
        change.added.push_back(result.entry);
        result.kept_both = !replaceable;
        commit_locked_change(std::move(change), confirmed);
    } catch (...) {
        discard_unlisted(data_dir_, result.entry.id);
        throw;
    }
    result.durability_unconfirmed = !confirmed;
    // A save that might not survive a power cut keeps the old payload, which
    // recovery can list again.
    if (result.kept_both || !confirmed)
        return result;
    before_write_step("shred");
    result.old_payload_left = remove_payload(payload_path_for(data_dir_, opened.id));
    return result;
}

void VaultManager::keep_listed_renames(std::vector<FileEntry>& renamed) const {
    std::erase_if(renamed,
                  [this](const FileEntry& entry) { return !manifest_->files.contains(entry.id); });
}

}  // namespace ferrolume
