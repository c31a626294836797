#pragma once

#include "crypto/gcm_context.h"

namespace ferrolume::detail {

// The one look inside a GcmContext that tests need: where OpenSSL's context
// was allocated.
class GcmContextTestAccess {
  public:
    static const EVP_CIPHER_CTX* context(const GcmContext& gcm) noexcept { return gcm.ctx_; }
};

}  // namespace ferrolume::detail
