#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "crypto/scoped_argon2_availability.h"
#include "utils/errors.h"
#include "utils/json_text.h"

namespace ferrolume::fuzzing {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input as a JSON document, or nothing when the reader refuses it with
// either of the refusals it may raise for malformed text.
inline std::optional<Json> parsed_or_refused(const std::uint8_t* data, std::size_t size) {
    try {
        return parse_json(text_of(data, size));
    } catch (const Json::exception&) {
        return std::nullopt;
    } catch (const InvalidArgumentError&) {
        return std::nullopt;
    }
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
