#pragma once

#include <chrono>

#include "crypto/secure_buffer.h"
#include "storage/vault_manager.h"

namespace ferrolume {

// What tests need from inside a VaultManager: the held DEK (to prove that
// locking wipes it, and to seal records as another device would), the bare
// manifest save (to fail or repeat it on its own), and short waits for
// another writer or a syncing file.
class VaultManagerTestAccess {
  public:
    // The held DEK, or null when locked.
    static const SecureBuffer* dek(const VaultManager& vault) noexcept { return vault.dek_.get(); }
    static void save_manifest(VaultManager& vault) { vault._save_manifest(); }
    // How long a change waits for another writer (VAULT_LOCK_WAIT by default).
    static void set_lock_wait(VaultManager& vault, std::chrono::milliseconds wait) noexcept {
        vault.lock_wait_ = wait;
    }
    // How long after its record arrived a file whose payload has not counts
    // as syncing rather than missing (SYNC_ARRIVAL_WINDOW by default).
    static void set_arrival_window(VaultManager& vault, std::chrono::seconds window) noexcept {
        vault.arrival_window_ = window;
    }
};

}  // namespace ferrolume
