/*
 * Checks the derivation of keys from a password and a JSON record, from the raw Argon2id and
 * PBKDF2 primitives up to derive_kek, which reads the record. Published vectors fix the
 * primitives; tables of records then compare either the derived key with that of a reference
 * record, or the error with its expected kind and text. Further tests cover default costs, upper
 * limits and the records written for new vaults. A scoped switch makes Argon2 look absent for one
 * test, which changes both what can be derived and which algorithm new records name.
 */
#include "crypto/kdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/caught_error.h"
#include "crypto/kdf_primitives.h"
#include "crypto/scoped_argon2_availability.h"
#include "utils/hex.h"

namespace ferrolume {
namespace {

using testing::catch_error;
using testing::CaughtError;

// 16 bytes, the minimum length, running from 00 to 0f without repeats, so a swapped or dropped
// byte would change the key.
const std::string SALT_HEX = "000102030405060708090a0b0c0d0e0f";
const std::string UNAVAILABLE = "La biblioteca libargon2 no está disponible en este entorno.";
const std::string SHORT_SALT = "El salt debe tener al menos 16 bytes.";

// Small Argon2id costs for every case where the costs are not the subject.
Json small_argon2_record() {
    // 256 KiB with one lane stays above Argon2's floor of 8 KiB per lane, so the base record
    // itself derives and a row's change is what fails.
    return Json{{"algorithm", "argon2id"}, {"salt", SALT_HEX}, {"time_cost", 1},
                {"memory_cost", 256},      {"parallelism", 1}, {"length", 32}};
}

// Takes the algorithm name as given, since the reader accepts several spellings of it.
Json pbkdf2_record(const std::string& algorithm) {
    return Json{{"algorithm", algorithm}, {"salt", SALT_HEX}, {"iterations", 1000}, {"length", 32}};
}

// Hex text outlives the key buffer and gives readable output when two keys differ.
std::string derive_hex(std::string_view password, const Json& record) {
    return to_hex(derive_kek(password, record));
}

// --- Published vectors -----------------------------------------------------

struct Argon2Vector {
    std::string name;
    std::uint32_t time_cost;
    // In KiB, as Argon2 counts it: 65536 is 64 MiB.
    std::uint32_t memory_cost;
    std::uint32_t parallelism;
    Bytes password;
    Bytes salt;
    std::string tag_hex;
};

// A literal passed as string_view loses its terminating zero, so the bytes are exactly the
// characters.
Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

class Argon2idVectorTest : public ::testing::TestWithParam<Argon2Vector> {};

// libargon2's own test program (argon2id_hash_raw, version 0x13) and the
// inputs of RFC 9106 section 5.3 without its secret and associated data.
TEST_P(Argon2idVectorTest, RawTagMatchesPublishedValue) {
    const Argon2Vector& v = GetParam();
    // Calls the primitive directly because the public function refuses salts under 16 bytes and
    // somesalt has 8.
    const SecureBuffer tag =
        detail::argon2id_raw(v.password, v.salt, v.time_cost, v.memory_cost, v.parallelism, 32);
    EXPECT_EQ(to_hex(tag), v.tag_hex);
}

// Starting from the first row, others change memory, passes, password or salt alone. The lane
// count is varied at 256 KiB, and the last row has 32 KiB for four lanes, exactly the 8 KiB per
// lane that Argon2 requires.
INSTANTIATE_TEST_SUITE_P(
    Published, Argon2idVectorTest,
    ::testing::Values(
        Argon2Vector{"t2_m64MiB_p1", 2, 65536, 1, text("password"), text("somesalt"),
                     "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7"},
        Argon2Vector{"t2_m256MiB_p1", 2, 262144, 1, text("password"), text("somesalt"),
                     "78fe1ec91fb3aa5657d72e710854e4c3d9b9198c742f9616c2f085bed95b2e8c"},
        Argon2Vector{"t2_m256KiB_p1", 2, 256, 1, text("password"), text("somesalt"),
                     "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe"},
        Argon2Vector{"t2_m256KiB_p2", 2, 256, 2, text("password"), text("somesalt"),
                     "6d093c501fd5999645e0ea3bf620d7b8be7fd2db59c20d9fff9539da2bf57037"},
        Argon2Vector{"t1_m64MiB_p1", 1, 65536, 1, text("password"), text("somesalt"),
                     "f6a5adc1ba723dddef9b5ac1d464e180fcd9dffc9d1cbf76cca2fed795d9ca98"},
        Argon2Vector{"t4_m64MiB_p1", 4, 65536, 1, text("password"), text("somesalt"),
                     "9025d48e68ef7395cca9079da4c4ec3affb3c8911fe4f86d1a2520856f63172c"},
        Argon2Vector{"different_password", 2, 65536, 1, text("differentpassword"), text("somesalt"),
                     "0b84d652cf6b0c4beaef0dfe278ba6a80df6696281d7e0d2891b817d8c458fde"},
        Argon2Vector{"different_salt", 2, 65536, 1, text("password"), text("diffsalt"),
                     "bdf32b05ccc42eb15d58fd19b1f856b113da1e9a5874fdcc544308565aa8141c"},
        Argon2Vector{"rfc9106_inputs_without_secret_and_ad", 3, 32, 4, Bytes(32, 0x01),
                     Bytes(16, 0x02),
                     "03aab965c12001c9d7d0d2de33192c0494b684bb148196d73c1df1acaf6d0c2e"}),
    [](const auto& info) { return info.param.name; });

// The public function runs the same primitive once its checks pass.
TEST(Argon2idPublicPath, MatchesRfc9106InputsThroughDeriveKeyArgon2id) {
    // Parentheses matter: this is 32 characters of value 1, whereas braces would make a string of
    // two characters.
    const std::string password(32, '\x01');
    const Bytes salt(16, 0x02);
    // The 16-byte salt satisfies the public check, so this one vector can go through both levels;
    // the arguments run passes, memory, lanes, length.
    EXPECT_EQ(to_hex(derive_key_argon2id(password, salt, 3, 32, 4, 32)),
              "03aab965c12001c9d7d0d2de33192c0494b684bb148196d73c1df1acaf6d0c2e");
}

struct Pbkdf2Vector {
    std::string name;
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    // In bytes, so key_hex has twice as many digits.
    std::uint32_t length;
    std::string key_hex;
};

class Pbkdf2VectorTest : public ::testing::TestWithParam<Pbkdf2Vector> {};

// RFC 7914 section 11 and the usual PBKDF2-HMAC-SHA256 known answers.
TEST_P(Pbkdf2VectorTest, KeyMatchesPublishedValue) {
    const Pbkdf2Vector& v = GetParam();
    const SecureBuffer key =
        detail::pbkdf2_sha256_raw(as_bytes(v.password), as_bytes(v.salt), v.iterations, v.length);
    EXPECT_EQ(to_hex(key), v.key_hex);
    // The public function refuses salts under 16 bytes. Only the last row, with 36 bytes, passes
    // this condition; the others, with four, stop at the primitive.
    if (v.salt.size() >= MIN_SALT_SIZE) {
        EXPECT_EQ(to_hex(derive_key_pbkdf2(v.password, as_bytes(v.salt), v.iterations, v.length)),
                  v.key_hex);
    }
}

// PBKDF2 with SHA-256 builds its output from 32-byte blocks. The rows of 64 and 40 bytes need a
// second block, the latter cut after 8 bytes, while the 32-byte rows use one.
INSTANTIATE_TEST_SUITE_P(
    Published, Pbkdf2VectorTest,
    ::testing::Values(
        Pbkdf2Vector{"rfc7914_1", "passwd", "salt", 1, 64,
                     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b"
                     "645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        Pbkdf2Vector{"rfc7914_2", "Password", "NaCl", 80000, 64,
                     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a12258"
                     "33549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        Pbkdf2Vector{"one_iteration", "password", "salt", 1, 32,
                     "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        Pbkdf2Vector{"4096_iterations", "password", "salt", 4096, 32,
                     "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        Pbkdf2Vector{"default_iterations", "password", "salt", 600000, 32,
                     "669cfe52482116fda1aa2cbe409b2f56c8e4563752b7a28f6eaab614ee005178"},
        Pbkdf2Vector{"long_password_and_salt", "passwordPASSWORDpassword",
                     "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
                     "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac"
                     "47e9"}),
    [](const auto& info) { return info.param.name; });

// --- Records that must derive the same key as a reference ------------------

struct EquivalentRecord {
    std::string name;
    Json reference;
    Json variant;
};

class EquivalentRecordTest : public ::testing::TestWithParam<EquivalentRecord> {};

TEST_P(EquivalentRecordTest, DerivesTheSameKey) {
    // Both sides go through derive_kek, so this shows only that the two records agree;
    // RecordKeyEqualsDirectDerivation ties a record to the values it holds.
    const std::string expected = derive_hex("correct horse", GetParam().reference);
    EXPECT_EQ(derive_hex("correct horse", GetParam().variant), expected);
}

// Works on its own copy: an existing key keeps its place and a new one goes to the end. Calls
// nest, as in the row that sets memory_cost and parallelism together.
Json with(Json record, const std::string& key, Json value) {
    record[key] = std::move(value);
    return record;
}

Json without(Json record, const std::string& key) {
    record.erase(key);
    return record;
}

Bytes salt_bytes() {
    return from_hex(SALT_HEX);
}

// What the reader tolerates: the algorithm in capitals, or absent and then Argon2id; the salt as
// hex in either case, as hex with blanks between byte pairs, as raw binary or as a list of
// numbers. In an Argon2id record, iterations holds text that could not be a count, which shows
// that the key is not used. Narrowing any of these would lock out records written that way.
INSTANTIATE_TEST_SUITE_P(
    Reader, EquivalentRecordTest,
    ::testing::Values(
        EquivalentRecord{"algorithm_in_capitals", small_argon2_record(),
                         with(small_argon2_record(), "algorithm", "ARGON2ID")},
        EquivalentRecord{"algorithm_with_capital_initial", small_argon2_record(),
                         with(small_argon2_record(), "algorithm", "Argon2id")},
        EquivalentRecord{"algorithm_absent_means_argon2id", small_argon2_record(),
                         without(small_argon2_record(), "algorithm")},
        EquivalentRecord{"salt_in_upper_case_hex", small_argon2_record(),
                         with(small_argon2_record(), "salt", "000102030405060708090A0B0C0D0E0F")},
        EquivalentRecord{
            "salt_with_blanks_between_pairs", small_argon2_record(),
            with(small_argon2_record(), "salt", " 00 01 02 03\t04 05 06 07\n08090a0b 0c0d0e0f ")},
        EquivalentRecord{"salt_as_raw_binary", small_argon2_record(),
                         with(small_argon2_record(), "salt", Json::binary(salt_bytes()))},
        EquivalentRecord{"salt_as_list_of_bytes", small_argon2_record(),
                         with(small_argon2_record(), "salt", Json(salt_bytes()))},
        EquivalentRecord{"other_algorithms_keys_ignored", small_argon2_record(),
                         with(small_argon2_record(), "iterations", "ignored")},
        EquivalentRecord{"pbkdf2_and_pbkdf2_sha256", pbkdf2_record("pbkdf2-sha256"),
                         pbkdf2_record("pbkdf2")},
        EquivalentRecord{"pbkdf2_in_capitals", pbkdf2_record("pbkdf2-sha256"),
                         pbkdf2_record("PBKDF2-SHA256")},
        EquivalentRecord{"pbkdf2_absent_length_is_32", pbkdf2_record("pbkdf2-sha256"),
                         without(pbkdf2_record("pbkdf2-sha256"), "length")}),
    [](const auto& info) { return info.param.name; });

TEST(DeriveKek, RecordKeyEqualsDirectDerivation) {
    // The direct call lists passes 1, memory 256, lanes 1 and length 32, so a reader that swapped
    // passes and memory would not arrive at the same key.
    EXPECT_EQ(derive_hex("pw", small_argon2_record()),
              to_hex(derive_key_argon2id("pw", salt_bytes(), 1, 256, 1, 32)));
    EXPECT_EQ(derive_hex("pw", pbkdf2_record("pbkdf2")),
              to_hex(derive_key_pbkdf2("pw", salt_bytes(), 1000, 32)));
}

TEST(DeriveKek, LengthSixteenYieldsSixteenBytes) {
    // 16 is the smallest length the derivation allows, and it gives no error here; needing 32
    // bytes is a rule of the AES step in the header tests.
    EXPECT_EQ(derive_kek("pw", with(small_argon2_record(), "length", 16)).size(), 16u);
    EXPECT_EQ(derive_kek("pw", with(pbkdf2_record("pbkdf2"), "length", 16)).size(), 16u);
}

TEST(DeriveKek, PasswordBytesAreUsedWithoutNormalisation) {
    // Both display as the same word, but one is 5 bytes and the other 6. Normalising the password
    // would make them equal and would change the key of a vault whose password was typed in the
    // other form.
    const std::string precomposed = "caf\xC3\xA9";  // é as one code point
    const std::string decomposed = "cafe\xCC\x81";  // e + combining acute accent
    EXPECT_NE(derive_hex(precomposed, small_argon2_record()),
              derive_hex(decomposed, small_argon2_record()));
    // Blanks are not trimmed, and an empty password is accepted at this level; create_vault_header
    // is what refuses it.
    EXPECT_NE(derive_hex("", small_argon2_record()), derive_hex(" ", small_argon2_record()));
}

TEST(DeriveKek, DifferentPasswordOrSaltGiveDifferentKeys) {
    const std::string reference = derive_hex("pw", small_argon2_record());
    EXPECT_NE(derive_hex("pW", small_argon2_record()), reference);
    // Only the first hex digit of the salt differs.
    EXPECT_NE(
        derive_hex("pw", with(small_argon2_record(), "salt", "100102030405060708090a0b0c0d0e0f")),
        reference);
}

// The default costs are what every vault stores; one derivation each, shared.
class DefaultCostsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The costs are written out as numbers rather than taken from the constants. Changing a
        // default in the code then fails the tests below, because a record without explicit costs
        // would derive a different key.
        explicit_key_ = new std::string(derive_hex("pw", Json{{"algorithm", "argon2id"},
                                                              {"salt", SALT_HEX},
                                                              {"time_cost", 3},
                                                              {"memory_cost", 65536},
                                                              {"parallelism", 4},
                                                              {"length", 32}}));
    }
    static void TearDownTestSuite() {
        delete explicit_key_;
        explicit_key_ = nullptr;
    }
    static std::string* explicit_key_;
};

std::string* DefaultCostsTest::explicit_key_ = nullptr;

TEST_F(DefaultCostsTest, AbsentCostsTakeTheDefaults) {
    // Only the salt is given; algorithm, costs and length come from the reader's defaults.
    EXPECT_EQ(derive_hex("pw", Json{{"salt", SALT_HEX}}), *explicit_key_);
}

TEST_F(DefaultCostsTest, DefaultArgumentsMatchTheRecordDefaults) {
    // The default arguments of the C++ function must agree with what the reader fills in for an
    // absent key.
    EXPECT_EQ(to_hex(derive_key_argon2id("pw", salt_bytes())), *explicit_key_);
}

// --- Salt length ----------------------------------------------------------

TEST(SaltLength, FifteenBytesRefusedSixteenAndThirtyTwoAccepted) {
    const Bytes salt15(15, 0xAA), salt16(16, 0xAA), salt32(32, 0xAA);
    // The costs are valid and small, so the salt's length is the only reason for the refusal.
    EXPECT_EQ(catch_error([&] { derive_key_argon2id("pw", salt15, 1, 256, 1); }).message,
              SHORT_SALT);
    EXPECT_EQ(catch_error([&] { derive_key_pbkdf2("pw", salt15, 1000); }).message, SHORT_SALT);
    EXPECT_EQ(catch_error([&] { derive_key_pbkdf2("pw", salt15, 1000); }).kind,
              "KeyDerivationError");
    EXPECT_EQ(derive_key_argon2id("pw", salt16, 1, 256, 1).size(), 32u);
    EXPECT_EQ(derive_key_argon2id("pw", salt32, 1, 256, 1).size(), 32u);
    EXPECT_EQ(derive_key_pbkdf2("pw", salt16, 1000).size(), 32u);
    EXPECT_EQ(derive_key_pbkdf2("pw", salt32, 1000).size(), 32u);
}

// --- Records that fail ----------------------------------------------------

struct FailingRecord {
    std::string name;
    Json record;
    std::string kind;
    std::string message;  // a prefix when it ends in "…"
};

class FailingRecordTest : public ::testing::TestWithParam<FailingRecord> {};

TEST_P(FailingRecordTest, RaisesTheExpectedError) {
    const FailingRecord& row = GetParam();
    const CaughtError error = catch_error([&] { derive_kek("pw", row.record); });
    EXPECT_EQ(error.kind, row.kind) << error;
    const std::string ellipsis = "…";
    if (row.message.ends_with(ellipsis)) {
        // Subtracting the size in bytes removes the whole three-byte character. A row of "…" alone
        // leaves an empty prefix and checks only the kind.
        const std::string prefix = row.message.substr(0, row.message.size() - ellipsis.size());
        EXPECT_TRUE(error.message.starts_with(prefix)) << error;
    } else {
        EXPECT_EQ(error.message, row.message);
    }
}

// Stands before the detail when a cost has the wrong type or is too low; costs over a limit use
// the texts of the HostileCosts table instead.
const std::string ARGON2_FAILURE = "Fallo en la derivación de clave Argon2id: ";
const std::string PBKDF2_FAILURE = "Fallo en la derivación de clave PBKDF2: ";

// A missing salt raises KeyNotFoundError and comes first: scrypt without a salt complains about
// the salt. A salt or algorithm that cannot be read raises InvalidArgumentError, such as 31 hex
// digits or a list holding 256, which is no byte. A readable record with an unusable value raises
// KeyDerivationError: a cost of the wrong type is not converted, so the text 256 and the boolean
// true are refused, and 16 KiB is too little for four lanes, which need 32.
INSTANTIATE_TEST_SUITE_P(
    Reader, FailingRecordTest,
    ::testing::Values(
        FailingRecord{"unsupported_algorithm_without_salt", Json{{"algorithm", "scrypt"}},
                      "KeyNotFoundError", "'salt'"},
        FailingRecord{"argon2id_without_salt", without(small_argon2_record(), "salt"),
                      "KeyNotFoundError", "'salt'"},
        FailingRecord{"unsupported_algorithm", Json{{"algorithm", "scrypt"}, {"salt", SALT_HEX}},
                      "KeyDerivationError", "Algoritmo KDF no soportado: 'scrypt'"},
        FailingRecord{"unsupported_algorithm_named_lower_case",
                      Json{{"algorithm", "SCrypt"}, {"salt", SALT_HEX}}, "KeyDerivationError",
                      "Algoritmo KDF no soportado: 'scrypt'"},
        FailingRecord{"salt_with_31_hex_digits",
                      with(small_argon2_record(), "salt", SALT_HEX.substr(0, 31)),
                      "InvalidArgumentError", "…"},
        FailingRecord{"salt_with_non_hex_character",
                      with(small_argon2_record(), "salt", "zz0102030405060708090a0b0c0d0e0f"),
                      "InvalidArgumentError", "…"},
        FailingRecord{"salt_of_wrong_kind", with(small_argon2_record(), "salt", 42),
                      "InvalidArgumentError", "…"},
        FailingRecord{"salt_list_with_non_byte", with(small_argon2_record(), "salt", Json{1, 256}),
                      "InvalidArgumentError", "…"},
        FailingRecord{"algorithm_not_text", with(small_argon2_record(), "algorithm", 2),
                      "InvalidArgumentError", "…"},
        FailingRecord{"algorithm_null", with(small_argon2_record(), "algorithm", nullptr),
                      "InvalidArgumentError", "…"},
        FailingRecord{"record_not_an_object", Json::array({1, 2}), "InvalidArgumentError", "…"},
        FailingRecord{"short_salt_through_record",
                      with(small_argon2_record(), "salt", "000102030405060708090a0b0c0d0e"),
                      "KeyDerivationError", SHORT_SALT},
        FailingRecord{"time_cost_null", with(small_argon2_record(), "time_cost", nullptr),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"memory_cost_as_text", with(small_argon2_record(), "memory_cost", "256"),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"parallelism_as_fraction", with(small_argon2_record(), "parallelism", 1.5),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"length_as_boolean", with(small_argon2_record(), "length", true),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"time_cost_zero", with(small_argon2_record(), "time_cost", 0),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"time_cost_negative", with(small_argon2_record(), "time_cost", -3),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"memory_below_library_minimum", with(small_argon2_record(), "memory_cost", 7),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"memory_below_eight_blocks_per_lane",
                      with(with(small_argon2_record(), "memory_cost", 16), "parallelism", 4),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"parallelism_zero", with(small_argon2_record(), "parallelism", 0),
                      "KeyDerivationError", ARGON2_FAILURE + "…"},
        FailingRecord{"pbkdf2_iterations_null",
                      with(pbkdf2_record("pbkdf2"), "iterations", nullptr), "KeyDerivationError",
                      PBKDF2_FAILURE + "…"},
        FailingRecord{"pbkdf2_iterations_zero", with(pbkdf2_record("pbkdf2"), "iterations", 0),
                      "KeyDerivationError", PBKDF2_FAILURE + "…"},
        FailingRecord{"pbkdf2_length_as_text", with(pbkdf2_record("pbkdf2"), "length", "32"),
                      "KeyDerivationError", PBKDF2_FAILURE + "…"}),
    [](const auto& info) { return info.param.name; });

// Hostile records: costs far beyond any real vault are refused before any
// memory is allocated (a 1 TiB request would otherwise freeze the machine).
INSTANTIATE_TEST_SUITE_P(
    HostileCosts, FailingRecordTest,
    ::testing::Values(
        FailingRecord{"memory_just_above_2GiB", with(small_argon2_record(), "memory_cost", 2097153),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'memory_cost' vale 2097153 y "
                      "el máximo admitido es 2097152."},
        FailingRecord{"memory_4GiB", with(small_argon2_record(), "memory_cost", 4194304),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'memory_cost' vale 4194304 y "
                      "el máximo admitido es 2097152."},
        FailingRecord{"memory_one_TiB",
                      with(small_argon2_record(), "memory_cost", std::int64_t{1} << 30),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'memory_cost' vale "
                      "1073741824 y el máximo admitido es 2097152."},
        FailingRecord{"memory_beyond_64_bits",
                      with(small_argon2_record(), "memory_cost", UINT64_MAX), "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'memory_cost' vale "
                      "18446744073709551615, fuera de los límites admitidos."},
        FailingRecord{"time_cost_17", with(small_argon2_record(), "time_cost", 17),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'time_cost' vale 17 y el "
                      "máximo admitido es 16."},
        FailingRecord{"time_cost_64", with(small_argon2_record(), "time_cost", 64),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'time_cost' vale 64 y el "
                      "máximo admitido es 16."},
        FailingRecord{"time_cost_years", with(small_argon2_record(), "time_cost", 4294967295u),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'time_cost' vale…"},
        FailingRecord{"parallelism_65", with(small_argon2_record(), "parallelism", 65),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'parallelism' vale 65 y el "
                      "máximo admitido es 64."},
        FailingRecord{"argon2_length_15", with(small_argon2_record(), "length", 15),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'length' vale 15 y debe "
                      "estar entre 16 y 64."},
        FailingRecord{"argon2_length_65", with(small_argon2_record(), "length", 65),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'length' vale 65 y debe "
                      "estar entre 16 y 64."},
        FailingRecord{"argon2_length_huge", with(small_argon2_record(), "length", 4000000000u),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'length' vale 4000000000 y "
                      "debe estar entre 16 y 64."},
        FailingRecord{"argon2_length_negative", with(small_argon2_record(), "length", -1),
                      "KeyDerivationError",
                      "Parámetros de derivación Argon2id rechazados: 'length' vale -1 y debe "
                      "estar entre 16 y 64."},
        FailingRecord{"pbkdf2_iterations_above_10_million",
                      with(pbkdf2_record("pbkdf2"), "iterations", 10000001), "KeyDerivationError",
                      "Parámetros de derivación PBKDF2 rechazados: 'iterations' vale 10000001 y "
                      "el máximo admitido es 10000000."},
        FailingRecord{"pbkdf2_iterations_100_million",
                      with(pbkdf2_record("pbkdf2"), "iterations", 100000000), "KeyDerivationError",
                      "Parámetros de derivación PBKDF2 rechazados: 'iterations' vale 100000000 y "
                      "el máximo admitido es 10000000."},
        FailingRecord{"pbkdf2_length_65", with(pbkdf2_record("pbkdf2"), "length", 65),
                      "KeyDerivationError",
                      "Parámetros de derivación PBKDF2 rechazados: 'length' vale 65 y debe estar "
                      "entre 16 y 64."},
        FailingRecord{"pbkdf2_length_zero", with(pbkdf2_record("pbkdf2"), "length", 0),
                      "KeyDerivationError",
                      "Parámetros de derivación PBKDF2 rechazados: 'length' vale 0 y debe estar "
                      "entre 16 y 64."}),
    [](const auto& info) { return info.param.name; });

// The limits are inclusive. The 16 passes run at 8 KiB, the least memory that one lane may have.
// The memory and iteration caps are not derived here; the next test compares them only as numbers.
TEST(HostileCosts, ValuesAtTheBoundsStillDerive) {
    // Each bound on its own, with the other costs kept small.
    EXPECT_EQ(derive_key_argon2id("pw", salt_bytes(), ARGON2_MAX_TIME_COST, 8, 1, 32).size(), 32u);
    // Memory has to grow with the lanes: 64 lanes at 8 KiB each need 512 KiB, and less would fail
    // for that reason instead of testing the lane limit.
    EXPECT_EQ(derive_key_argon2id("pw", salt_bytes(), 1, 8 * ARGON2_MAX_PARALLELISM,
                                  ARGON2_MAX_PARALLELISM, 32)
                  .size(),
              32u);
    EXPECT_EQ(derive_key_argon2id("pw", salt_bytes(), 1, 256, 1, MAX_DERIVED_KEY_LENGTH).size(),
              64u);
    // 64 and 16 are the ends of the allowed range; one iteration is enough to test them.
    EXPECT_EQ(derive_key_pbkdf2("pw", salt_bytes(), 1, MAX_DERIVED_KEY_LENGTH).size(), 64u);
    EXPECT_EQ(derive_key_pbkdf2("pw", salt_bytes(), 1, MIN_DERIVED_KEY_LENGTH).size(), 16u);
}

TEST(HostileCosts, CostsOfRealVaultsStayWithinBounds) {
    // 65536 times 4 is 262144 KiB, an eighth of the 2097152 allowed.
    EXPECT_LE(ARGON2_DEFAULT_MEMORY_COST * 4, ARGON2_MAX_MEMORY_COST);  // 256 MiB vectors too
    // The largest memory among the published vectors above, written out so that the check holds
    // even if the default changes.
    EXPECT_LE(262144, ARGON2_MAX_MEMORY_COST);
    EXPECT_LE(ARGON2_DEFAULT_TIME_COST, ARGON2_MAX_TIME_COST);
    EXPECT_LE(ARGON2_DEFAULT_PARALLELISM, ARGON2_MAX_PARALLELISM);
    EXPECT_LE(PBKDF2_DEFAULT_ITERATIONS, PBKDF2_MAX_ITERATIONS);
}

// --- Default records --------------------------------------------------------

bool is_lower_hex(const std::string& text) {
    // True for empty text too, so the caller checks the length separately.
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(CreateDefaultKdfParams, ArgonShapeWithFreshSalt) {
    // Without libargon2 the default record is a PBKDF2 one and the comparisons below would make no
    // sense, so the test stops here.
    ASSERT_TRUE(HAS_ARGON2());
    const Json first = create_default_kdf_params();
    const Json second = create_default_kdf_params();
    // The salt is random and is therefore copied from the record under test; its form is checked
    // separately below. Everything else must match the numbers written here.
    const Json expected_shape = {{"algorithm", "argon2id"}, {"salt", first["salt"]},
                                 {"time_cost", 3},          {"memory_cost", 65536},
                                 {"parallelism", 4},        {"length", 32}};
    EXPECT_EQ(first.dump(), expected_shape.dump());  // keys in this order
    const std::string salt = first["salt"].get<std::string>();
    EXPECT_EQ(salt.size(), 32u);
    EXPECT_TRUE(is_lower_hex(salt));
    // Each record must draw its own salt, or equal passwords would give equal keys in different
    // vaults.
    EXPECT_NE(second["salt"], first["salt"]);
}

TEST(GenerateSalt, DrawsTheRequestedSize) {
    EXPECT_EQ(generate_salt().size(), DEFAULT_SALT_SIZE);
    EXPECT_EQ(generate_salt(32).size(), 32u);
    // Two independent draws coincide with negligible chance, so equal salts would mean that the
    // source is not random.
    EXPECT_NE(generate_salt(), generate_salt());
}

// --- Without libargon2 --------------------------------------------------------

TEST(Argon2Unavailable, ReportsUnavailabilityBeforeAnythingElse) {
    const ScopedArgon2Availability unavailable(false);
    ASSERT_FALSE(HAS_ARGON2());
    // Too short on purpose: with the library present this salt gives SHORT_SALT, so getting
    // UNAVAILABLE shows that availability is checked before the arguments.
    const Bytes salt15(15, 0xAA);
    const CaughtError error = catch_error([&] { derive_key_argon2id("pw", salt15); });
    EXPECT_EQ(error.kind, "KeyDerivationError");
    EXPECT_EQ(error.message, UNAVAILABLE);
    EXPECT_EQ(catch_error([] { derive_kek("pw", Json{{"salt", SALT_HEX}}); }).message, UNAVAILABLE);
    EXPECT_EQ(catch_error([] {
                  // With the library present, this value is refused as out of range and the null
                  // cost below as a wrong type. Here both must report the missing library, which
                  // is the obstacle that correcting the record would not remove.
                  derive_kek("pw", with(small_argon2_record(), "memory_cost", UINT64_MAX));
              }).message,
              UNAVAILABLE);
    EXPECT_EQ(catch_error([] {
                  derive_kek("pw", with(small_argon2_record(), "time_cost", nullptr));
              }).message,
              UNAVAILABLE);
}

TEST(Argon2Unavailable, Pbkdf2RecordsStillDeriveAndNewRecordsUseIt) {
    // Derived before the switch goes off, as the reference for the same record without Argon2.
    const std::string key_with_argon2 = derive_hex("pw", pbkdf2_record("pbkdf2"));
    const ScopedArgon2Availability unavailable(false);
    EXPECT_EQ(derive_hex("pw", pbkdf2_record("pbkdf2")), key_with_argon2);
    // New records fall back to PBKDF2, so a vault can still be created. The algorithm is stored in
    // the record, so such a vault derives the same way once libargon2 is back.
    const Json record = create_default_kdf_params();
    const Json expected_shape = {{"algorithm", "pbkdf2-sha256"},
                                 {"salt", record["salt"]},
                                 {"iterations", 600000},
                                 {"length", 32}};
    EXPECT_EQ(record.dump(), expected_shape.dump());
}

TEST(Argon2Unavailable, ScopeRestoresTheProbedValue) {
    const bool probed = HAS_ARGON2();
    EXPECT_TRUE(probed);  // libargon2 is a build dependency of this program
    {
        const ScopedArgon2Availability unavailable(false);
        {
            // When this inner guard ends it must give back the false set by the outer one.
            // Restoring the probed value instead would work for a single scope but fail the check
            // after this block.
            const ScopedArgon2Availability available(true);
            EXPECT_TRUE(HAS_ARGON2());
        }
        EXPECT_FALSE(HAS_ARGON2());
    }
    // A switch left off would carry over into later tests of the same process, which expect
    // Argon2id to work.
    EXPECT_EQ(HAS_ARGON2(), probed);
}

}  // namespace
}  // namespace ferrolume
