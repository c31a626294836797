#pragma once

#include <cstddef>

#include "utils/bytes.h"

namespace ferrolume {

// Fills `out` from the operating system's cryptographically secure source
// (OpenSSL's DRBG seeded by the kernel). Throws std::runtime_error if the
// source fails: a key drawn from a broken source must never be used.
void secure_random_fill(std::uint8_t* out, std::size_t size);

Bytes secure_random_bytes(std::size_t size);

}  // namespace ferrolume
