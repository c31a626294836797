#pragma once

#include "crypto/exceptions.h"

namespace ferrolume {

inline constexpr const char* VAULT_LOCKED_MESSAGE =
    "La operaci\xc3\xb3n requiere que el ba\xc3\xbal est\xc3\xa9 desbloqueado.";

// An operation that needs the data key was asked of a locked vault; nothing
// was read or changed. Its own type, so a caller can tell it from damage.
class VaultLockedError : public FerrolumeCryptoError {
  public:
    VaultLockedError() : FerrolumeCryptoError(VAULT_LOCKED_MESSAGE) {}
};

}  // namespace ferrolume
