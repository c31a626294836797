#pragma once

#include <cstdint>

#include "crypto/secure_buffer.h"
#include "utils/bytes.h"

namespace ferrolume::detail {

// The bare primitives under derive_key_argon2id and derive_key_pbkdf2: no
// availability, salt-length or cost-bound checks, so that published vectors
// with short salts can reach the very code that derives vault keys.
// Failures raise KeyDerivationError "Fallo en la derivación de clave ...: {detail}".

// Raw Argon2id, version 0x13, no secret and no associated data. libargon2 is
// asked to wipe its copy of the password and its working memory.
SecureBuffer argon2id_raw(ByteView password, ByteView salt, std::uint32_t time_cost,
                          std::uint32_t memory_cost_kib, std::uint32_t parallelism,
                          std::uint32_t length);

// PBKDF2 (PKCS #5) with HMAC-SHA256.
SecureBuffer pbkdf2_sha256_raw(ByteView password, ByteView salt, std::uint32_t iterations,
                               std::uint32_t length);

}  // namespace ferrolume::detail
