#pragma once

#include "crypto/exceptions.h"

namespace ferrolume {

// The change is in place (the new file has its name), but syncing its folder
// afterwards failed, so nobody can promise it would survive a power cut.
// Raised instead of the sync's own error so that no caller reports a change
// that was made as one that failed; the cause is nested.
class DurabilityUnconfirmedError : public FerrolumeCryptoError {
  public:
    using FerrolumeCryptoError::FerrolumeCryptoError;
};

}  // namespace ferrolume
