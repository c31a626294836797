#include <atomic>
#include <exception>

#include "crypto/kdf.h"
#include "crypto/kdf_primitives.h"
#include "crypto/kdf_testing.h"
#include "utils/hex.h"

namespace ferrolume {
namespace {

// A known answer from libargon2's own test program (t=2, m=256 KiB, p=1): the
// library counts as usable only when it loads and computes Argon2id 0x13
// correctly, since a wrong derivation would lock users out of their vaults.
bool probe_argon2() noexcept {
    try {
        const SecureBuffer tag =
            detail::argon2id_raw(as_bytes("password"), as_bytes("somesalt"), 2, 256, 1, 32);
        return to_hex(tag) == "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe";
    } catch (const std::exception&) {
        return false;
    }
}

// -1: no override; 0 or 1: the value a test asked for.
std::atomic<int> g_override{-1};

}  // namespace

bool HAS_ARGON2() {
    const int forced = g_override.load();
    if (forced >= 0)
        return forced == 1;
    static const bool probed = probe_argon2();
    return probed;
}

ScopedArgon2Availability::ScopedArgon2Availability(bool available) : previous_(HAS_ARGON2()) {
    g_override.store(available ? 1 : 0);
}

ScopedArgon2Availability::~ScopedArgon2Availability() {
    g_override.store(previous_ ? 1 : 0);
}

}  // namespace ferrolume
