/*
 * Turns a password and a JSON record into a key, and builds new default records. derive_kek joins
 * the two halves: read_kdf_parameters converts the record to typed values, and derive_key sends
 * them to the function for their algorithm. Reading checks types and the salt but leaves the cost
 * ceilings to the derivation functions, so a record can be read and tested with within_kdf_caps
 * before any work is done. Those functions check everything again before calling the primitives,
 * which apply no bounds of their own.
 */
#include "crypto/kdf.h"

#include <algorithm>
#include <limits>
#include <string>

#include "crypto/exceptions.h"
#include "crypto/kdf_primitives.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

constexpr std::string_view ARGON2_LIBRARY_NAME = "libargon2";
constexpr std::string_view ALGORITHM_ARGON2ID = "argon2id";
constexpr std::string_view ALGORITHM_PBKDF2 = "pbkdf2";
constexpr std::string_view ALGORITHM_PBKDF2_SHA256 = "pbkdf2-sha256";

const std::string ARGON2_FAILURE = "Fallo en la derivación de clave Argon2id: ";
const std::string PBKDF2_FAILURE = "Fallo en la derivación de clave PBKDF2: ";

// Counts decoded bytes, not hex digits: 16 bytes pass, 15 do not.
void require_min_salt(ByteView salt) {
    if (salt.size() < MIN_SALT_SIZE) {
        throw KeyDerivationError("El salt debe tener al menos 16 bytes.");
    }
}

// Takes the value as a signed 64-bit number so that the message shows what was asked for, before
// any clamping or narrowing. `allowed` is the clause that ends the sentence after "y".
[[noreturn]] void refuse_cost(std::string_view algorithm, std::string_view name, std::int64_t value,
                              const std::string& allowed) {
    throw KeyDerivationError("Parámetros de derivación " + std::string(algorithm) +
                             " rechazados: '" + std::string(name) + "' vale " +
                             std::to_string(value) + " y " + allowed + ".");
}

// The maximum itself is accepted: a memory_cost of 2097152 passes and 2097153 is refused. Zero and
// negative values pass too, and are left to as_primitive_cost.
void require_at_most(std::string_view algorithm, std::string_view name, std::int64_t value,
                     std::int64_t maximum) {
    if (value > maximum) {
        refuse_cost(algorithm, name, value, "el máximo admitido es " + std::to_string(maximum));
    }
}

// Checked at both ends, unlike the costs, because the length sizes the output buffer. 16 and 64
// are accepted.
void require_key_length(std::string_view algorithm, std::int64_t length) {
    if (length < MIN_DERIVED_KEY_LENGTH || length > MAX_DERIVED_KEY_LENGTH) {
        refuse_cost(algorithm, "length", length,
                    "debe estar entre " + std::to_string(MIN_DERIVED_KEY_LENGTH) + " y " +
                        std::to_string(MAX_DERIVED_KEY_LENGTH));
    }
}

// Values below the primitive's minimum reach it as 0 so that it reports them
// in its own words; values above the bounds never reach it.
std::uint32_t as_primitive_cost(std::int64_t value) {
    // Without the clamp, -1 would wrap to 4294967295 and become an enormous cost. The narrowing
    // loses nothing only because callers have applied the upper bounds first; the largest of them,
    // 10000000, fits in 32 bits.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(value, 0));
}

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 sequence stay intact and an
// unsupported name can still be quoted in the error.
std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// Only an absent field means Argon2id; a null one is not text and throws. An unknown name is
// returned as it is, in lower case, for the caller to refuse.
std::string read_algorithm(const KdfParams& params) {
    const auto it = params.find("algorithm");
    if (it == params.end())
        return std::string(ALGORITHM_ARGON2ID);
    if (!it->is_string()) {
        throw InvalidArgumentError("El campo 'algorithm' del registro KDF debe ser texto, no " +
                                   std::string(it->type_name()) + ".");
    }
    return ascii_lower(it->get<std::string>());
}

// Text is hex; a record built in memory may carry the raw bytes instead, as a
// JSON binary value or a list of byte values.
Bytes read_salt(const KdfParams& params) {
    const auto it = params.find("salt");
    if (it == params.end())
        throw KeyNotFoundError("salt");
    if (it->is_string())
        return from_hex(it->get_ref<const std::string&>());
    if (it->is_binary())
        return Bytes(it->get_binary().begin(), it->get_binary().end());
    if (it->is_array()) {
        Bytes salt;
        salt.reserve(it->size());
        for (const auto& element : *it) {
            // Floating-point elements such as 1.0 are refused, not rounded. The range is tested
            // before the cast to a byte, which would otherwise turn 256 into 0.
            if (!element.is_number_integer() || element.get<std::int64_t>() < 0 ||
                element.get<std::int64_t>() > 255) {
                // Emptying the salt makes the size comparison below fail: [1, 2, 300] leaves 0
                // bytes against 3 elements and ends in the error. An empty list compares equal and
                // returns an empty salt, which require_min_salt then refuses.
                salt.clear();
                break;
            }
            salt.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
        }
        if (salt.size() == it->size())
            return salt;
    }
    throw InvalidArgumentError(
        "El campo 'salt' del registro KDF debe ser texto hexadecimal o una secuencia de bytes.");
}

// Reads the integer costs of one record. It holds references, so it must not outlive the record or
// the prefix.
struct CostReader {
    const KdfParams& params;
    std::string_view algorithm;  // as named in the bounds messages
    const std::string& failure_prefix;

    // An absent cost takes its default; a present one must be an integer,
    // which is passed on unchanged to the bounds checks.
    std::int64_t read(const char* name, std::int64_t fallback) const {
        const auto it = params.find(name);
        if (it == params.end())
            return fallback;
        // Tested before is_number_integer, which is also true for unsigned values. Converted
        // directly, 9223372036854775808 would turn negative, pass the upper bound and reach the
        // primitive as 0.
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            constexpr auto kMax =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            if (value > kMax) {
                throw KeyDerivationError(
                    "Parámetros de derivación " + std::string(algorithm) + " rechazados: '" + name +
                    "' vale " + std::to_string(value) + ", fuera de los límites admitidos.");
            }
            return static_cast<std::int64_t>(value);
        }
        if (it->is_number_integer())
            return it->get<std::int64_t>();
        // Numbers with a fraction part, even 3.0, end here, as do text, booleans and null.
        throw KeyDerivationError(failure_prefix + "el parámetro '" + name +
                                 "' debe ser un número entero, no " + std::string(it->type_name()) +
                                 ".");
    }
};

}  // namespace

// Throws instead of falling back to PBKDF2, which would give a different key for the same
// password.
void require_argon2() {
    if (!HAS_ARGON2()) {
        throw KeyDerivationError("La biblioteca " + std::string(ARGON2_LIBRARY_NAME) +
                                 " no está disponible en este entorno.");
    }
}

Bytes generate_salt(std::size_t size) {
    return secure_random_bytes(size);
}

// Every bound is checked before the primitive allocates its working memory. The order decides
// which error a caller sees when several values are wrong.
SecureBuffer derive_key_argon2id(std::string_view password, ByteView salt, std::int64_t time_cost,
                                 std::int64_t memory_cost, std::int64_t parallelism,
                                 std::int64_t length) {
    require_argon2();
    require_min_salt(salt);
    require_at_most("Argon2id", "memory_cost", memory_cost, ARGON2_MAX_MEMORY_COST);
    require_at_most("Argon2id", "time_cost", time_cost, ARGON2_MAX_TIME_COST);
    require_at_most("Argon2id", "parallelism", parallelism, ARGON2_MAX_PARALLELISM);
    require_key_length("Argon2id", length);
    return detail::argon2id_raw(as_bytes(password), salt, as_primitive_cost(time_cost),
                                as_primitive_cost(memory_cost), as_primitive_cost(parallelism),
                                as_primitive_cost(length));
}

SecureBuffer derive_key_pbkdf2(std::string_view password, ByteView salt, std::int64_t iterations,
                               std::int64_t length) {
    require_min_salt(salt);
    require_at_most("PBKDF2", "iterations", iterations, PBKDF2_MAX_ITERATIONS);
    require_key_length("PBKDF2", length);
    return detail::pbkdf2_sha256_raw(as_bytes(password), salt, as_primitive_cost(iterations),
                                     as_primitive_cost(length));
}

// The costs returned are integers but may still be out of bounds; derive_key or within_kdf_caps
// must judge them.
KdfParameters read_kdf_parameters(const KdfParams& record) {
    if (!record.is_object()) {
        throw InvalidArgumentError("El registro KDF debe ser un objeto JSON, no " +
                                   std::string(record.type_name()) + ".");
    }
    const std::string algorithm = read_algorithm(record);
    KdfParameters parameters;
    // The salt is read before the algorithm is judged, so a record lacking it
    // reports the missing salt whatever it names.
    parameters.salt = read_salt(record);
    if (algorithm == ALGORITHM_ARGON2ID) {
        // The same order as derive_key_argon2id: availability, then the salt,
        // and only then the costs.
        require_argon2();
        require_min_salt(parameters.salt);
        const CostReader costs{record, "Argon2id", ARGON2_FAILURE};
        parameters.algorithm = KdfAlgorithm::Argon2id;
        parameters.time_cost = costs.read("time_cost", ARGON2_DEFAULT_TIME_COST);
        parameters.memory_cost = costs.read("memory_cost", ARGON2_DEFAULT_MEMORY_COST);
        parameters.parallelism = costs.read("parallelism", ARGON2_DEFAULT_PARALLELISM);
        parameters.length = costs.read("length", DERIVED_KEY_LENGTH);
        return parameters;
    }
    // Both names select the same derivation with SHA-256. The Argon2 costs keep their defaults in
    // the result and are not used.
    if (algorithm == ALGORITHM_PBKDF2 || algorithm == ALGORITHM_PBKDF2_SHA256) {
        require_min_salt(parameters.salt);
        const CostReader costs{record, "PBKDF2", PBKDF2_FAILURE};
        parameters.algorithm = KdfAlgorithm::Pbkdf2Sha256;
        parameters.iterations = costs.read("iterations", PBKDF2_DEFAULT_ITERATIONS);
        parameters.length = costs.read("length", DERIVED_KEY_LENGTH);
        return parameters;
    }
    throw KeyDerivationError("Algoritmo KDF no soportado: '" + algorithm + "'");
}

// Parameters filled in by hand are as well checked as those read from a record, since the
// functions called here repeat the salt and bounds checks.
SecureBuffer derive_key(std::string_view password, const KdfParameters& parameters) {
    if (parameters.algorithm == KdfAlgorithm::Argon2id) {
        return derive_key_argon2id(password, parameters.salt, parameters.time_cost,
                                   parameters.memory_cost, parameters.parallelism,
                                   parameters.length);
    }
    return derive_key_pbkdf2(password, parameters.salt, parameters.iterations, parameters.length);
}

// Repeats the limits of the derive_key_* functions without throwing, so the two must change
// together. True does not promise success: the salt is not examined, and a cost of 0 or less
// passes here although the primitive may refuse it.
bool within_kdf_caps(const KdfParameters& parameters) noexcept {
    const bool length_ok =
        parameters.length >= MIN_DERIVED_KEY_LENGTH && parameters.length <= MAX_DERIVED_KEY_LENGTH;
    if (parameters.algorithm == KdfAlgorithm::Argon2id) {
        return length_ok && parameters.memory_cost <= ARGON2_MAX_MEMORY_COST &&
               parameters.time_cost <= ARGON2_MAX_TIME_COST &&
               parameters.parallelism <= ARGON2_MAX_PARALLELISM;
    }
    return length_ok && parameters.iterations <= PBKDF2_MAX_ITERATIONS;
}

SecureBuffer derive_kek(std::string_view password, const KdfParams& kdf_params) {
    return derive_key(password, read_kdf_parameters(kdf_params));
}

// Writes the costs out even though they are the defaults, so that a stored record keeps giving the
// same key if the defaults change. The 16-byte salt becomes 32 hex digits, the form read_salt
// expects.
KdfParams create_default_kdf_params() {
    const Bytes salt = generate_salt(DEFAULT_SALT_SIZE);
    KdfParams params;
    // The record names the algorithm chosen here, so one made without libargon2 is still read as
    // PBKDF2 where the library is present.
    if (HAS_ARGON2()) {
        params["algorithm"] = ALGORITHM_ARGON2ID;
        params["salt"] = to_hex(salt);
        params["time_cost"] = ARGON2_DEFAULT_TIME_COST;
        params["memory_cost"] = ARGON2_DEFAULT_MEMORY_COST;
        params["parallelism"] = ARGON2_DEFAULT_PARALLELISM;
    } else {
        params["algorithm"] = ALGORITHM_PBKDF2_SHA256;
        params["salt"] = to_hex(salt);
        params["iterations"] = PBKDF2_DEFAULT_ITERATIONS;
    }
    params["length"] = DERIVED_KEY_LENGTH;
    return params;
}

}  // namespace ferrolume
