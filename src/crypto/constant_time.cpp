/*
 * Settles unequal and empty inputs first, then leaves the contents to CRYPTO_memcmp, which has no
 * early exit.
 */
#include "crypto/constant_time.h"

#include <openssl/crypto.h>

namespace ferrolume {

bool constant_time_equals(ByteView a, ByteView b) noexcept {
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ferrolume
