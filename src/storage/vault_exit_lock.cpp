#include <new>
#include <optional>
#include <utility>

#include "storage/vault_manager.h"

namespace ferrolume {
namespace {

// The entries left at exit stay reachable from here, so a leak checker
// counts them as kept, not lost. A program that (unusually) locks for exit
// more than once frees the earlier ones.
VaultManifest* entries_left_at_exit = nullptr;

}  // namespace

void VaultManager::lock_for_exit() noexcept {
    if (manifest_) {
        VaultManifest* const left = new (std::nothrow) VaultManifest(std::move(*manifest_));
        if (left != nullptr) {
            delete entries_left_at_exit;
            entries_left_at_exit = left;
        }
    }
    lock();
}

}  // namespace ferrolume
