#pragma once

#include <exception>

namespace ferrolume {

// What went wrong, as far as a person or a calling program needs to know:
// each kind calls for a different reaction (retype the password, restore a
// backup, wait for syncing, free the vault, fix the command line, ...).
enum class ErrorKind {
    wrong_password,    // InvalidPasswordError
    damaged,           // DataCorruptionError
    bad_header,        // InvalidVaultHeaderError
    key_derivation,    // KeyDerivationError
    locked,            // VaultLockedError: the vault is not unlocked
    cancelled,         // OperationCancelledError
    not_found,         // FileNotFoundError, StoredFileNotFoundError
    busy,              // VaultBusyError: another program holds the vault's lock
    file_system,       // std::filesystem::filesystem_error (FileSystemError too)
    syncing,           // FileStillSyncingError
    unconfirmed,       // DurabilityUnconfirmedError: done, not confirmed on disk
    invalid_argument,  // InvalidArgumentError: a value the operation refuses
    usage,             // UsageError: the request itself is malformed
    other,             // anything else, the bare family error included
};

// The kind of an error, from its type; a derived type is judged before its base.
ErrorKind error_kind(const std::exception& error) noexcept;
// The same for a failure carried between threads; `other` for what is not a
// std::exception.
ErrorKind error_kind(const std::exception_ptr& failure) noexcept;

}  // namespace ferrolume
