// Stand-ins for the two key-derivation primitives, linked into the fuzz
// targets in place of the real ones: a fuzzer that paid for Argon2id or
// 600 000 PBKDF2 rounds on every input would explore almost nothing. Every
// check in front of the primitives (record shape, salt, cost bounds) still
// runs; only the expensive mixing is replaced by one SHA-256.
#include "crypto/exceptions.h"
#include "crypto/kdf_primitives.h"
#include "crypto/sha256_stream.h"

namespace ferrolume::detail {
namespace {

SecureBuffer cheap_key(ByteView password, ByteView salt, std::uint32_t length) {
    Sha256Stream hash;
    hash.update(password);
    hash.update(salt);
    const auto digest = hash.finish();
    SecureBuffer key(length);
    for (std::uint32_t i = 0; i < length; ++i)
        key.data()[i] = digest[i % digest.size()];
    return key;
}

}  // namespace

// The same lower limits libargon2 enforces, so records it would refuse are
// refused here too.
SecureBuffer argon2id_raw(ByteView password, ByteView salt, std::uint32_t time_cost,
                          std::uint32_t memory_cost_kib, std::uint32_t parallelism,
                          std::uint32_t length) {
    if (time_cost < 1 || parallelism < 1 || memory_cost_kib < 8 * parallelism || length < 4 ||
        salt.size() < 8) {
        throw KeyDerivationError("Fallo en la derivación de clave Argon2id: parámetros inválidos");
    }
    return cheap_key(password, salt, length);
}

SecureBuffer pbkdf2_sha256_raw(ByteView password, ByteView salt, std::uint32_t iterations,
                               std::uint32_t length) {
    if (iterations < 1 || length < 1)
        throw KeyDerivationError("Fallo en la derivación de clave PBKDF2: parámetros inválidos");
    return cheap_key(password, salt, length);
}

}  // namespace ferrolume::detail
