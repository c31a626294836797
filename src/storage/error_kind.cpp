/*
 * Classifies an exception by its run-time type, never by its message. An error of the
 * FerrolumeCryptoError family is judged by family_kind alone; the tests after it serve types
 * outside the family. The exception_ptr form rethrows to get the object back and passes it to the
 * other form. The first match wins, so the order of the tests is part of the result.
 */
#include "storage/error_kind.h"

#include <filesystem>

#include "crypto/exceptions.h"
#include "storage/durability_error.h"
#include "storage/file_syncing_error.h"
#include "storage/stored_file_not_found_error.h"
#include "storage/vault_locked_error.h"
#include "storage/vault_write_lock.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

template <typename Kind>
bool is(const std::exception& error) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, and it also
    // matches types derived from Kind.
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

ErrorKind family_kind(const FerrolumeCryptoError& error) {
    if (is<InvalidPasswordError>(error))
        return ErrorKind::wrong_password;
    if (is<DataCorruptionError>(error))
        return ErrorKind::damaged;
    if (is<InvalidVaultHeaderError>(error))
        return ErrorKind::bad_header;
    if (is<KeyDerivationError>(error))
        return ErrorKind::key_derivation;
    if (is<VaultLockedError>(error))
        return ErrorKind::locked;
    if (is<OperationCancelledError>(error))
        return ErrorKind::cancelled;
    if (is<VaultBusyError>(error))
        return ErrorKind::busy;
    if (is<FileStillSyncingError>(error))
        return ErrorKind::syncing;
    if (is<DurabilityUnconfirmedError>(error))
        return ErrorKind::unconfirmed;
    // The bare family error and any derived type without a test above end here, so a new family
    // type needs its own line.
    return ErrorKind::other;
}

}  // namespace

ErrorKind error_kind(const std::exception& error) noexcept {
    if (const auto* family = dynamic_cast<const FerrolumeCryptoError*>(&error))
        return family_kind(*family);
    // A missing JSON member is a KeyNotFoundError too, but names no file.
    if (is<FileNotFoundError>(error) || is<StoredFileNotFoundError>(error))
        return ErrorKind::not_found;
    // Comes after the not_found test, so an error that is both is reported as not found.
    if (is<std::filesystem::filesystem_error>(error))
        return ErrorKind::file_system;
    if (is<InvalidArgumentError>(error))
        return ErrorKind::invalid_argument;
    if (is<UsageError>(error))
        return ErrorKind::usage;
    return ErrorKind::other;
}

ErrorKind error_kind(const std::exception_ptr& failure) noexcept {
    try {
        // Needs a non-null `failure`: rethrow_exception has no defined result for an empty
        // pointer.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error_kind(error);
    } catch (...) {
        return ErrorKind::other;
    }
}

}  // namespace ferrolume
