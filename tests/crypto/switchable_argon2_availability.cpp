// Linked into test programs in place of the library's argon2_availability.cpp:
// the same probed answer, unless a ScopedArgon2Availability says otherwise.
#include <atomic>

#include "crypto/argon2_probe.h"
#include "crypto/kdf.h"
#include "crypto/scoped_argon2_availability.h"

namespace ferrolume {
namespace {

// -1: no override; 0 or 1: the value a test asked for.
std::atomic<int> g_override{-1};

}  // namespace

bool HAS_ARGON2() {
    const int forced = g_override.load();
    if (forced >= 0)
        return forced == 1;
    static const bool probed = detail::argon2_passes_known_answer();
    return probed;
}

ScopedArgon2Availability::ScopedArgon2Availability(bool available) : previous_(HAS_ARGON2()) {
    g_override.store(available ? 1 : 0);
}

ScopedArgon2Availability::~ScopedArgon2Availability() {
    g_override.store(previous_ ? 1 : 0);
}

}  // namespace ferrolume
