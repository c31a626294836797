// Unlisted payloads that can never be listed again, and their removal.
#include <system_error>

#include "crypto/exceptions.h"
#include "storage/payload_stream.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "storage/vault_write_lock.h"

namespace ferrolume {

std::vector<DamagedOrphan> VaultManager::find_damaged_orphans() const {
    _require_unlocked();
    std::vector<DamagedOrphan> damaged;
    for (const OrphanPayload& orphan : find_orphans()) {
        try {
            (void)authenticate_payload(payload_path_for(data_dir_, orphan.id), *dek_, orphan.id);
        } catch (const DataCorruptionError& error) {
            damaged.push_back({orphan.id, error.what()});
        } catch (const std::exception&) {
            // Unreadable now (no permission, an I/O error) is not proof of
            // damage: it may read again later.
        }
    }
    return damaged;
}

std::vector<DamagedOrphan> VaultManager::discard_damaged_orphans() {
    _require_unlocked();
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    std::vector<DamagedOrphan> discarded;
    // Examined again under the lock: a payload listed meanwhile by another
    // program is no orphan any more.
    for (DamagedOrphan& orphan : find_damaged_orphans()) {
        std::error_code error;
        // Only ciphertext, and no longer whole: a plain removal is enough.
        if (std::filesystem::remove(payload_path_for(data_dir_, orphan.id), error))
            discarded.push_back(std::move(orphan));
    }
    return discarded;
}

}  // namespace ferrolume
