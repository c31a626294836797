#include "crypto/argon2_probe.h"

#include <exception>

#include "crypto/kdf_primitives.h"
#include "utils/hex.h"

namespace ferrolume::detail {

// A known answer from libargon2's own test program (t=2, m=256 KiB, p=1).
bool argon2_passes_known_answer() noexcept {
    try {
        const SecureBuffer tag =
            argon2id_raw(as_bytes("password"), as_bytes("somesalt"), 2, 256, 1, 32);
        return to_hex(tag) == "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe";
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ferrolume::detail
