#pragma once

#include <chrono>
#include <filesystem>

#include "crypto/exceptions.h"

namespace ferrolume {

// How long a writer waits for another program to finish its change before it
// gives up: long enough for any manifest save, short enough that a stuck
// peer is reported instead of freezing the caller.
inline constexpr std::chrono::milliseconds VAULT_LOCK_WAIT{5000};

inline constexpr const char* VAULT_BUSY_MESSAGE =
    "El ba\xc3\xbal est\xc3\xa1 en uso por otro programa; espere a que termine e "
    "int\xc3\xa9ntelo de nuevo.";

// Another program kept the vault's write lock beyond the wait; nothing was changed.
class VaultBusyError : public FerrolumeCryptoError {
  public:
    VaultBusyError() : FerrolumeCryptoError(VAULT_BUSY_MESSAGE) {}
};

// An exclusive advisory lock (flock) on the vault folder itself, so that no
// new file appears in the folder and peers that do not know the lock still
// read the vault. Held for one read-modify-write of the vault's files;
// released when destroyed. Two holders conflict even inside one process,
// because each opens the folder anew.
class VaultWriteLock {
  public:
    // Raises VaultBusyError when the lock is still taken after `wait`, and
    // the file system's error when the folder cannot be opened.
    VaultWriteLock(const std::filesystem::path& vault_path, std::chrono::milliseconds wait);
    ~VaultWriteLock();
    VaultWriteLock(const VaultWriteLock&) = delete;
    VaultWriteLock& operator=(const VaultWriteLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace ferrolume
