#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "crypto/kdf_testing.h"

namespace ferrolume::fuzzing {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A broken property is a finding: abort so that libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

// The stand-in primitives (cheap_kdf_primitives.cpp) fail the start-up
// self-test of libargon2, which would make every Argon2id record stop at
// the availability check; the fuzzers want the checks behind it exercised.
inline void treat_argon2_as_available() {
    static const ScopedArgon2Availability available(true);
}

}  // namespace ferrolume::fuzzing
