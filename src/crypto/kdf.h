#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/secure_buffer.h"
#include "utils/bytes.h"
#include "utils/json_text.h"

namespace ferrolume {

inline constexpr std::size_t DEFAULT_SALT_SIZE = 16;
inline constexpr std::size_t MIN_SALT_SIZE = 16;
inline constexpr std::int64_t DERIVED_KEY_LENGTH = 32;
inline constexpr std::int64_t ARGON2_DEFAULT_TIME_COST = 3;
inline constexpr std::int64_t ARGON2_DEFAULT_MEMORY_COST = 65536;  // KiB
inline constexpr std::int64_t ARGON2_DEFAULT_PARALLELISM = 4;
inline constexpr std::int64_t PBKDF2_DEFAULT_ITERATIONS = 600000;

// A KDF record is read from a vault folder before anything in it can be
// authenticated, so costs far beyond any real vault are refused before any
// memory is allocated: a crafted header must not freeze or kill the program.
// The bounds are what a desktop can bear (minutes at most, never more memory
// than it has) while still above what this program and common peers write:
// RFC 9106's 2 GiB single pass, password managers' up to 1 GiB and 10 passes,
// PBKDF2 at several million iterations.
inline constexpr std::int64_t ARGON2_MAX_MEMORY_COST = 2097152;  // KiB (2 GiB)
inline constexpr std::int64_t ARGON2_MAX_TIME_COST = 16;
inline constexpr std::int64_t ARGON2_MAX_PARALLELISM = 64;
inline constexpr std::int64_t PBKDF2_MAX_ITERATIONS = 10000000;
inline constexpr std::int64_t MIN_DERIVED_KEY_LENGTH = 16;
inline constexpr std::int64_t MAX_DERIVED_KEY_LENGTH = 64;

// A KDF parameter record: {"algorithm", "salt", costs..., "length"}.
using KdfParams = Json;

// HAS_ARGON2: settled once, at start-up, by probing libargon2. Nothing in the
// program changes it afterwards. Its definition is alone in
// argon2_availability.cpp, so that test programs can link a switchable one
// in its place and show the behaviour without libargon2.
bool HAS_ARGON2();

Bytes generate_salt(std::size_t size = DEFAULT_SALT_SIZE);

// Passwords are UTF-8 bytes, used as they are (no normalisation).
SecureBuffer derive_key_argon2id(std::string_view password, ByteView salt,
                                 std::int64_t time_cost = ARGON2_DEFAULT_TIME_COST,
                                 std::int64_t memory_cost = ARGON2_DEFAULT_MEMORY_COST,
                                 std::int64_t parallelism = ARGON2_DEFAULT_PARALLELISM,
                                 std::int64_t length = DERIVED_KEY_LENGTH);

SecureBuffer derive_key_pbkdf2(std::string_view password, ByteView salt,
                               std::int64_t iterations = PBKDF2_DEFAULT_ITERATIONS,
                               std::int64_t length = DERIVED_KEY_LENGTH);

enum class KdfAlgorithm { Argon2id, Pbkdf2Sha256 };

// A KDF parameter record read once into typed values; absent costs hold
// their defaults. Only the members of `algorithm` are meaningful.
struct KdfParameters {
    KdfAlgorithm algorithm = KdfAlgorithm::Argon2id;
    Bytes salt;
    std::int64_t time_cost = ARGON2_DEFAULT_TIME_COST;
    std::int64_t memory_cost = ARGON2_DEFAULT_MEMORY_COST;  // KiB
    std::int64_t parallelism = ARGON2_DEFAULT_PARALLELISM;
    std::int64_t iterations = PBKDF2_DEFAULT_ITERATIONS;
    std::int64_t length = DERIVED_KEY_LENGTH;
};

// Reads a record with every check that precedes the derivation itself, in
// the order derive_kek reports them: not an object or `algorithm` not text
// (InvalidArgumentError), no `salt` (KeyNotFoundError), salt not hex
// (InvalidArgumentError), Argon2 unavailable, salt too short, unsupported
// algorithm or a cost that is not an integer (KeyDerivationError).
KdfParameters read_kdf_parameters(const KdfParams& record);

// Derives with typed parameters; the costs are bounded as in the derive_key_*
// functions.
SecureBuffer derive_key(std::string_view password, const KdfParameters& parameters);

// Whether every cost is within the bounds above, so a derivation is tried.
bool within_kdf_caps(const KdfParameters& parameters) noexcept;

// Raises KeyDerivationError when libargon2 cannot be used.
void require_argon2();

// Derives the key a record describes (the KEK of a vault header).
SecureBuffer derive_kek(std::string_view password, const KdfParams& kdf_params);

// A new record of the current default shape, with a fresh salt.
KdfParams create_default_kdf_params();

}  // namespace ferrolume
