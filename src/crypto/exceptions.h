#pragma once

#include <stdexcept>
#include <string>

namespace ferrolume {

// The family of cryptographic and integrity errors. `what()` is the Spanish
// message shown to the user, and nothing else. Where an error has a cause it
// is raised with std::throw_with_nested, so handlers that catch these types
// are unaffected and the cause can still be reached with std::rethrow_if_nested.
class FerrolumeCryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The password does not open the wrapped DEK, or the KEK could not be derived
// while unlocking.
class InvalidPasswordError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

// A payload or record was altered, is too short or missing, or a checksum differs.
class DataCorruptionError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

// The vault header is missing, unreadable, of another format or incomplete.
class InvalidVaultHeaderError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

// A key derivation failed, is unsupported, or its function is unavailable.
class KeyDerivationError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

// The user asked a long operation to stop. Raised from a progress callback
// at a chunk boundary; whatever the operation had half written is taken back
// as on any other failure, so the vault and the destination stay as they were.
class OperationCancelledError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

}  // namespace ferrolume
