// Entries whose payload is gone: the one fix a health check offers for them.
#include "storage/data_folder.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "storage/vault_write_lock.h"

namespace ferrolume {

DeletionReport VaultManager::remove_missing_entries(const std::vector<std::string>& file_ids) {
    _require_unlocked();
    require_real_data_folder(data_dir_);
    const VaultWriteLock hold(vault_path_, lock_wait_);
    // Decided on the freshest list and folder: the check that found them may
    // be minutes old, and a sync engine may have brought a payload since.
    refresh_from_disk();
    std::vector<std::string> gone;
    for (const std::string& file_id : file_ids) {
        if (!manifest_->files.contains(file_id))
            continue;
        const std::filesystem::path payload = payload_path_for(data_dir_, file_id);
        if (payload.empty() || names_anything(payload) || payload_arriving(file_id))
            continue;
        gone.push_back(file_id);
    }
    DeletionReport report;
    bool confirmed = true;
    report.removed = commit_locked_change({{}, gone, {}}, confirmed);
    report.durability_unconfirmed = !confirmed;
    return report;
}

}  // namespace ferrolume
