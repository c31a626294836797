/*
 * Checks how a vault header is created, unlocked and moved to a new password, and how file
 * payloads are sealed under the data key that the header carries in wrapped form. Fixtures build
 * their headers once per suite and keep them in static pointers, so tests read that shared state
 * and alter copies of it. The parameterized rows damage a copy of a sound header, unlock it with
 * the right password, and compare the error's kind and text; rows with two faults show which check
 * runs first.
 */
#include "crypto/envelope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/caught_error.h"
#include "crypto/cipher.h"
#include "crypto/scoped_argon2_availability.h"
#include "utils/hex.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

using testing::catch_error;
using testing::CaughtError;
using testing::has_nested_cause;

const std::string PASSWORD = "clave-correcta";
const std::string WRONG_PASSWORD = "Clave-correcta";
// One text serves for a wrong password and for an edited header: unwrapping ends in the same
// failed authentication, which cannot tell the two apart.
const std::string WRONG_OR_ALTERED = "Contraseña incorrecta o cabecera del baúl alterada.";
const std::string BAD_FORMAT = "Formato de cabecera de baúl inválido o corrupto.";
const std::string NO_VAULT_ID = "Falta el identificador 'vault_id' en la cabecera.";
const std::string INCOMPLETE = "Parámetros criptográficos incompletos en la cabecera.";

// Small Argon2id costs: the envelope, not the derivation, is under test.
Json small_kdf(const std::string& salt_hex = "00112233445566778899aabbccddeeff") {
    // The keys stand in the order a stored record has, because tests compare the dumped text. The
    // default salt is 32 hex digits, hence 16 bytes, the shortest the derivation accepts, and 32
    // bytes of output is the length the AES key must have.
    return Json{{"algorithm", "argon2id"}, {"salt", salt_hex}, {"time_cost", 1},
                {"memory_cost", 256},      {"parallelism", 1}, {"length", 32}};
}

// Lists the keys in the order the object holds them, so comparing the result checks order as well
// as presence.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Makes an ordinary copy that can be compared and that outlives the buffer, which in the fixtures
// belongs to a local variable.
Bytes copy_bytes(const SecureBuffer& buffer) {
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// --- A header made once with small costs --------------------------------------

class SmallHeaderTest : public ::testing::Test {
  protected:
    // Runs once for each suite, and AlteredHeaderTest inherits it, so each of its instantiations
    // starts from a newly made header. A change in here therefore reaches the altered-header rows
    // too.
    static void SetUpTestSuite() {
        VaultHeaderWithDek created = create_vault_header(
            SecretText::copy_of(PASSWORD), "6f1c2a52-8a4e-4d2b-9c1e-0a9b8c7d6e5f", small_kdf());
        header_ = new Json(std::move(created.header));
        dek_ = new Bytes(copy_bytes(created.dek));
    }
    static void TearDownTestSuite() {
        delete header_;
        delete dek_;
    }
    // Indexing a non-const Json with a missing key inserts that key, so tests that want a
    // different header copy this one first.
    static Json* header_;
    static Bytes* dek_;
};

Json* SmallHeaderTest::header_ = nullptr;
Bytes* SmallHeaderTest::dek_ = nullptr;

// The key is derived again from the password and the stored record, and unwrapping with it must
// give back the bytes that creation handed out.
TEST_F(SmallHeaderTest, UnlockReturnsTheDekCreationReturned) {
    const SecureBuffer dek = unlock_vault_dek(*header_, SecretText::copy_of(PASSWORD));
    EXPECT_EQ(dek.size(), AES_KEY_SIZE);
    EXPECT_EQ(copy_bytes(dek), *dek_);
}

TEST_F(SmallHeaderTest, GivenIdAndRecordAreStoredUnchanged) {
    EXPECT_EQ((*header_)["vault_id"], "6f1c2a52-8a4e-4d2b-9c1e-0a9b8c7d6e5f");
    EXPECT_EQ((*header_)["kdf"].dump(), small_kdf().dump());
    EXPECT_EQ(keys_of(*header_),
              (std::vector<std::string>{"format", "vault_id", "created_at", "kdf", "wrapped_dek"}));
    EXPECT_EQ(keys_of((*header_)["wrapped_dek"]),
              (std::vector<std::string>{"nonce", "ciphertext", "tag"}));
}

// Uses plain try blocks rather than catch_error because the nested cause has to be rethrown from
// the exception object itself.
TEST_F(SmallHeaderTest, WrongPasswordIsReportedWithItsCause) {
    try {
        unlock_vault_dek(*header_, SecretText::copy_of(WRONG_PASSWORD));
        FAIL() << "unlocked";
    } catch (const InvalidPasswordError& error) {
        EXPECT_EQ(std::string(error.what()), WRONG_OR_ALTERED);
        try {
            // Throws the stored cause if there is one and otherwise returns, so the next line runs
            // only when no cause was attached. A cause of some other type passes the inner
            // handler, leaves the test body and is reported by GoogleTest as a failure.
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no cause";
        } catch (const DataCorruptionError&) {
        }
    }
}

struct HeaderCase {
    // Becomes part of the GoogleTest name, so it may hold only letters, digits and underscores and
    // must be unique within its instantiation.
    std::string name;
    std::function<Json(Json)> alter;
    std::string kind;
    std::string message;  // a prefix when it ends in "…"
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside HeaderCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const HeaderCase& row, std::ostream* out) {
    *out << row.name;
}

// SmallHeaderTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class AlteredHeaderTest : public SmallHeaderTest,
                          public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(AlteredHeaderTest, UnlockRaisesTheFirstFailingCheck) {
    const HeaderCase& row = GetParam();
    const Json altered = row.alter(*header_);
    const CaughtError error =
        catch_error([&] { unlock_vault_dek(altered, SecretText::copy_of(PASSWORD)); });
    EXPECT_EQ(error.kind, row.kind) << error;
    const std::string ellipsis = "…";
    if (row.message.ends_with(ellipsis)) {
        // The ellipsis is one character but three bytes in UTF-8, hence the 3. A message that is
        // only "…" leaves an empty prefix, which matches any text, so such a row checks the kind
        // alone.
        EXPECT_TRUE(error.message.starts_with(row.message.substr(0, row.message.size() - 3)))
            << error;
    } else {
        EXPECT_EQ(error.message, row.message);
    }
}

// Replaces an existing value in place or appends a new key. The captures are copies because the
// returned function runs after this call has ended.
std::function<Json(Json)> set(const std::string& key, Json value) {
    return [key, value](Json header) {
        header[key] = value;
        return header;
    };
}

std::function<Json(Json)> erase(const std::string& key) {
    return [key](Json header) {
        header.erase(key);
        return header;
    };
}

// The named member must itself be an object, as kdf and wrapped_dek are in the fixture's header;
// indexing a text or number by key would throw before unlock_vault_dek is reached.
std::function<Json(Json)> set_in(const std::string& object, const std::string& key, Json value) {
    return [object, key, value](Json header) {
        header[object][key] = value;
        return header;
    };
}

std::function<Json(Json)> erase_in(const std::string& object, const std::string& key) {
    return [object, key](Json header) {
        header[object].erase(key);
        return header;
    };
}

// Applies first, then second to its result. With two faults in one header, the error that comes
// back shows which of them is checked earlier.
std::function<Json(Json)> both(std::function<Json(Json)> first, std::function<Json(Json)> second) {
    return [first, second](Json header) { return second(first(std::move(header))); };
}

// The detail that follows is the quoted name of a missing key or the text of the hex error. Being
// a std::string, it lets the rows append that detail with +.
const std::string BAD_STRUCTURE = "Estructura de clave cifrada inválida: ";

// The header must be an object whose format is exactly the expected text, so lower case, a number
// and a missing key are refused alike. In the last row vault_id is missing as well, which alone
// would give NO_VAULT_ID; getting BAD_FORMAT shows that the format is judged first.
INSTANTIATE_TEST_SUITE_P(
    Format, AlteredHeaderTest,
    ::testing::Values(
        HeaderCase{"list_instead_of_header",
                   [](Json) {
                       return Json::array({1, 2});
                   },
                   "InvalidVaultHeaderError", BAD_FORMAT},
        HeaderCase{"text_instead_of_header", [](Json) { return Json("FERROLUME_VAULT_V1"); },
                   "InvalidVaultHeaderError", BAD_FORMAT},
        HeaderCase{"other_version", set("format", "FERROLUME_VAULT_V2"), "InvalidVaultHeaderError",
                   BAD_FORMAT},
        HeaderCase{"format_in_lower_case", set("format", "ferrolume_vault_v1"),
                   "InvalidVaultHeaderError", BAD_FORMAT},
        HeaderCase{"format_absent", erase("format"), "InvalidVaultHeaderError", BAD_FORMAT},
        HeaderCase{"format_not_text", set("format", 1), "InvalidVaultHeaderError", BAD_FORMAT},
        HeaderCase{"format_wins_over_missing_id", both(set("format", "X"), erase("vault_id")),
                   "InvalidVaultHeaderError", BAD_FORMAT}),
    [](const auto& info) { return info.param.name; });

// For vault_id, absent, null, 0, false and empty text, list or object count as missing, while 7 in
// the Authentication table passes this check. An absent or empty kdf or wrapped_dek shares one
// message. The row with an empty id and an empty kdf reports the id, so the id comes first.
INSTANTIATE_TEST_SUITE_P(
    Completeness, AlteredHeaderTest,
    ::testing::Values(
        HeaderCase{"vault_id_absent", erase("vault_id"), "InvalidVaultHeaderError", NO_VAULT_ID},
        HeaderCase{"vault_id_empty_text", set("vault_id", ""), "InvalidVaultHeaderError",
                   NO_VAULT_ID},
        HeaderCase{"vault_id_null", set("vault_id", nullptr), "InvalidVaultHeaderError",
                   NO_VAULT_ID},
        HeaderCase{"vault_id_zero", set("vault_id", 0), "InvalidVaultHeaderError", NO_VAULT_ID},
        HeaderCase{"vault_id_false", set("vault_id", false), "InvalidVaultHeaderError",
                   NO_VAULT_ID},
        HeaderCase{"vault_id_empty_list", set("vault_id", Json::array()), "InvalidVaultHeaderError",
                   NO_VAULT_ID},
        HeaderCase{"vault_id_empty_object", set("vault_id", Json::object()),
                   "InvalidVaultHeaderError", NO_VAULT_ID},
        HeaderCase{"id_wins_over_empty_kdf", both(set("vault_id", ""), set("kdf", Json::object())),
                   "InvalidVaultHeaderError", NO_VAULT_ID},
        HeaderCase{"kdf_empty_object", set("kdf", Json::object()), "InvalidVaultHeaderError",
                   INCOMPLETE},
        HeaderCase{"kdf_absent", erase("kdf"), "InvalidVaultHeaderError", INCOMPLETE},
        HeaderCase{"kdf_null", set("kdf", nullptr), "InvalidVaultHeaderError", INCOMPLETE},
        HeaderCase{"wrapped_dek_absent", erase("wrapped_dek"), "InvalidVaultHeaderError",
                   INCOMPLETE},
        HeaderCase{"wrapped_dek_empty", set("wrapped_dek", Json::object()),
                   "InvalidVaultHeaderError", INCOMPLETE}),
    [](const auto& info) { return info.param.name; });

// The wrapped key is decoded before anything is derived: with both tag and salt missing, the error
// names the tag. A bad nonce is likewise reported before a missing tag. A missing key or bad hex
// means a damaged header, but a value of the wrong JSON type raises InvalidArgumentError. Decoding
// does not judge length: a nonce of 22 digits, 11 bytes, fails only at unwrapping, as a wrong
// password would.
INSTANTIATE_TEST_SUITE_P(
    WrappedDek, AlteredHeaderTest,
    ::testing::Values(
        HeaderCase{"tag_missing", erase_in("wrapped_dek", "tag"), "InvalidVaultHeaderError",
                   BAD_STRUCTURE + "'tag'"},
        HeaderCase{"nonce_missing", erase_in("wrapped_dek", "nonce"), "InvalidVaultHeaderError",
                   BAD_STRUCTURE + "'nonce'"},
        HeaderCase{"nonce_with_odd_digit_count", set_in("wrapped_dek", "nonce", "abc"),
                   "InvalidVaultHeaderError",
                   BAD_STRUCTURE + "Texto hexadecimal no válido: número impar de dígitos."},
        HeaderCase{"ciphertext_not_hex", set_in("wrapped_dek", "ciphertext", "zz"),
                   "InvalidVaultHeaderError", BAD_STRUCTURE + "Texto hexadecimal no válido…"},
        HeaderCase{"nonce_checked_before_tag",
                   both(set_in("wrapped_dek", "nonce", "0"), erase_in("wrapped_dek", "tag")),
                   "InvalidVaultHeaderError", BAD_STRUCTURE + "Texto hexadecimal no válido…"},
        HeaderCase{"wrapped_dek_not_an_object", set("wrapped_dek", "00ff"), "InvalidArgumentError",
                   "…"},
        HeaderCase{"tag_not_text", set_in("wrapped_dek", "tag", 5), "InvalidArgumentError", "…"},
        HeaderCase{"structure_checked_before_derivation",
                   both(erase_in("wrapped_dek", "tag"), erase_in("kdf", "salt")),
                   "InvalidVaultHeaderError", BAD_STRUCTURE + "'tag'"},
        HeaderCase{"nonce_of_11_bytes_is_not_judged_by_length",
                   set_in("wrapped_dek", "nonce", "0102030405060708090a0b"), "InvalidPasswordError",
                   WRONG_OR_ALTERED}),
    [](const auto& info) { return info.param.name; });

// Derivation errors become InvalidPasswordError with a prefix, except for costs over the limits,
// which mean a damaged header. 1099511627776 is reported next to the maximum of 2097152;
// 18446744073709551615 does not fit a signed 64-bit integer and gets a wording without a maximum.
// A length of 16 lies within the derivation's range of 16 to 64, so a key is derived, and the AES
// step then refuses it because it needs 32 bytes.
INSTANTIATE_TEST_SUITE_P(
    Derivation, AlteredHeaderTest,
    ::testing::Values(
        HeaderCase{"kdf_without_salt", erase_in("kdf", "salt"), "InvalidPasswordError",
                   "Error al derivar la clave: 'salt'"},
        HeaderCase{"kdf_unsupported_algorithm", set_in("kdf", "algorithm", "SCRYPT"),
                   "InvalidPasswordError",
                   "Error al derivar la clave: Algoritmo KDF no soportado: 'scrypt'"},
        HeaderCase{"kdf_salt_not_hex", set_in("kdf", "salt", "xyz"), "InvalidPasswordError",
                   "Error al derivar la clave: Texto hexadecimal no válido…"},
        HeaderCase{"kdf_short_salt", set_in("kdf", "salt", "0011"), "InvalidPasswordError",
                   "Error al derivar la clave: El salt debe tener al menos 16 bytes."},
        HeaderCase{"kdf_not_an_object", set("kdf", "argon2id"), "InvalidPasswordError",
                   "Error al derivar la clave: …"},
        HeaderCase{"kdf_cost_null", set_in("kdf", "time_cost", nullptr), "InvalidPasswordError",
                   "Error al derivar la clave: Fallo en la derivación de clave Argon2id: …"},
        HeaderCase{"kdf_hostile_memory_is_a_damaged_header",
                   set_in("kdf", "memory_cost", 1099511627776), "InvalidVaultHeaderError",
                   "La cabecera del baúl está dañada o no es válida: Parámetros de derivación "
                   "Argon2id rechazados: 'memory_cost' vale 1099511627776 y el máximo admitido es "
                   "2097152."},
        HeaderCase{"kdf_cost_beyond_any_integer_is_a_damaged_header",
                   set_in("kdf", "time_cost", std::uint64_t{18446744073709551615u}),
                   "InvalidVaultHeaderError",
                   "La cabecera del baúl está dañada o no es válida: Parámetros de derivación "
                   "Argon2id rechazados: 'time_cost' vale 18446744073709551615, fuera de los "
                   "límites admitidos."},
        HeaderCase{"kdf_length_16_is_an_aes_key_error", set_in("kdf", "length", 16),
                   "InvalidArgumentError", "La clave AES debe ser de 32 bytes."}),
    [](const auto& info) { return info.param.name; });

// These headers pass the shape checks and yield a key, so the fault shows only when the wrapped
// key is authenticated. A changed salt, cost or algorithm gives a different key. The id plays no
// part in derive_kek, yet editing its last digit from f to 0 fails too, so the wrapping is bound
// to it. The pbkdf2 row also shows that a record naming no iterations still derives.
INSTANTIATE_TEST_SUITE_P(
    Authentication, AlteredHeaderTest,
    ::testing::Values(HeaderCase{"vault_id_edited",
                                 set("vault_id", "6f1c2a52-8a4e-4d2b-9c1e-0a9b8c7d6e50"),
                                 "InvalidPasswordError", WRONG_OR_ALTERED},
                      HeaderCase{"vault_id_of_another_kind", set("vault_id", 7),
                                 "InvalidPasswordError", WRONG_OR_ALTERED},
                      HeaderCase{"kdf_salt_changed",
                                 set_in("kdf", "salt", "ff112233445566778899aabbccddeeff"),
                                 "InvalidPasswordError", WRONG_OR_ALTERED},
                      HeaderCase{"kdf_time_cost_changed", set_in("kdf", "time_cost", 2),
                                 "InvalidPasswordError", WRONG_OR_ALTERED},
                      HeaderCase{"kdf_switched_to_pbkdf2", set_in("kdf", "algorithm", "pbkdf2"),
                                 "InvalidPasswordError", WRONG_OR_ALTERED},
                      HeaderCase{"format_check_passes_but_tag_altered",
                                 [](Json header) {
                                     std::string tag = header["wrapped_dek"]["tag"];
                                     // Guarantees a changed digit that is still valid hex: a
                                     // leading 0 becomes 1 and anything else becomes 0. Writing
                                     // one fixed digit would leave the tag intact whenever it
                                     // already began with it.
                                     tag[0] = tag[0] == '0' ? '1' : '0';
                                     header["wrapped_dek"]["tag"] = tag;
                                     return header;
                                 },
                                 "InvalidPasswordError", WRONG_OR_ALTERED}),
    [](const auto& info) { return info.param.name; });

TEST_F(SmallHeaderTest, DerivationFailureKeepsTheUnderlyingErrorAsCause) {
    Json altered = *header_;
    altered["kdf"].erase("salt");
    try {
        unlock_vault_dek(altered, SecretText::copy_of(PASSWORD));
        FAIL() << "unlocked";
    } catch (const InvalidPasswordError& error) {
        try {
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no cause";
        } catch (const KeyNotFoundError& cause) {
            EXPECT_EQ(cause.key(), "salt");
        }
    }
}

TEST_F(SmallHeaderTest, WithoutArgon2TheHeaderCannotBeDerived) {
    // Takes effect after the fixture made its Argon2id header and ends with the test. The stored
    // record names its algorithm, so unlocking cannot fall back to PBKDF2, and even the right
    // password fails.
    const ScopedArgon2Availability unavailable(false);
    const CaughtError error =
        catch_error([&] { unlock_vault_dek(*header_, SecretText::copy_of(PASSWORD)); });
    EXPECT_EQ(error.kind, "InvalidPasswordError");
    EXPECT_EQ(error.message,
              "Error al derivar la clave: La biblioteca libargon2 no está disponible en este "
              "entorno.");
}

TEST_F(SmallHeaderTest, OtherKeysInTheHeaderAreIgnored) {
    Json extended = *header_;
    // Keys the program does not know stay outside the authenticated data, otherwise this addition
    // would make unwrapping fail.
    extended["comment"] = "written by another program";
    EXPECT_EQ(copy_bytes(unlock_vault_dek(extended, SecretText::copy_of(PASSWORD))), *dek_);
}

// --- Creation -------------------------------------------------------------------

TEST(CreateVaultHeader, EmptyPasswordIsRefused) {
    // The record is sound, so the empty password is the one reason to refuse. derive_kek itself
    // accepts an empty password; the rule belongs to header creation.
    const CaughtError error = catch_error(
        [] { create_vault_header(SecretText::copy_of(""), std::nullopt, small_kdf()); });
    EXPECT_EQ(error.kind, "InvalidArgumentError");
    EXPECT_EQ(error.message, "La contraseña del baúl no puede estar vacía.");
}

TEST(CreateVaultHeader, DerivationErrorsPassUnchanged) {
    Json no_salt = small_kdf();
    no_salt.erase("salt");
    // Creation lets the derivation error through as it is; the same missing salt during unlocking
    // arrives wrapped in InvalidPasswordError.
    EXPECT_EQ(catch_error([&] {
                  create_vault_header(SecretText::copy_of("pw"), std::nullopt, no_salt);
              }).kind,
              "KeyNotFoundError");
    Json short_key = small_kdf();
    short_key["length"] = 16;
    const CaughtError error = catch_error(
        [&] { create_vault_header(SecretText::copy_of("pw"), std::nullopt, short_key); });
    EXPECT_EQ(error.kind, "InvalidArgumentError");
    EXPECT_EQ(error.message, "La clave AES debe ser de 32 bytes.");
}

TEST(CreateVaultHeader, EachHeaderHasItsOwnIdAndDek) {
    // Password, salt and costs are the same in both calls, so both headers wrap under the same
    // derived key. The differences below can come only from what creation draws for itself.
    const VaultHeaderWithDek first =
        create_vault_header(SecretText::copy_of("pw"), std::nullopt, small_kdf());
    const VaultHeaderWithDek second =
        create_vault_header(SecretText::copy_of("pw"), std::nullopt, small_kdf());
    EXPECT_TRUE(is_canonical_uuid(first.header["vault_id"].get<std::string>()));
    EXPECT_NE(first.header["vault_id"], second.header["vault_id"]);
    EXPECT_NE(copy_bytes(first.dek), copy_bytes(second.dek));
    // Matters most here: AES-GCM must not use a nonce twice under one key, and these two headers
    // share theirs.
    EXPECT_NE(first.header["wrapped_dek"]["nonce"], second.header["wrapped_dek"]["nonce"]);
}

// The shape every new vault gets, at the default costs: derived once.
class DefaultHeaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        VaultHeaderWithDek created = create_vault_header(SecretText::copy_of(PASSWORD));
        header_ = new Json(std::move(created.header));
        dek_ = new Bytes(copy_bytes(created.dek));
    }
    static void TearDownTestSuite() {
        delete header_;
        delete dek_;
    }
    static Json* header_;
    static Bytes* dek_;
};

Json* DefaultHeaderTest::header_ = nullptr;
Bytes* DefaultHeaderTest::dek_ = nullptr;

TEST_F(DefaultHeaderTest, HasTheHeaderShape) {
    const Json& header = *header_;
    EXPECT_EQ(keys_of(header),
              (std::vector<std::string>{"format", "vault_id", "created_at", "kdf", "wrapped_dek"}));
    EXPECT_EQ(header["format"], "FERROLUME_VAULT_V1");
    EXPECT_TRUE(is_canonical_uuid(header["vault_id"].get<std::string>()));
    EXPECT_TRUE(header["created_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(keys_of(header["kdf"]),
              (std::vector<std::string>{"algorithm", "salt", "time_cost", "memory_cost",
                                        "parallelism", "length"}));
    const Json& wrapped = header["wrapped_dek"];
    EXPECT_EQ(keys_of(wrapped), (std::vector<std::string>{"nonce", "ciphertext", "tag"}));
    // Two hex digits per byte: 24 for a 12-byte nonce, 64 for the 32-byte key, since GCM does not
    // lengthen its input, and 32 for a 16-byte tag.
    EXPECT_EQ(wrapped["nonce"].get<std::string>().size(), 24u);
    EXPECT_EQ(wrapped["ciphertext"].get<std::string>().size(), 64u);
    EXPECT_EQ(wrapped["tag"].get<std::string>().size(), 32u);
    // from_hex accepts either case and to_hex writes lower case, so an upper-case digit in the
    // stored tag would not survive the round trip.
    EXPECT_EQ(to_hex(from_hex(wrapped["tag"].get<std::string>())), wrapped["tag"]);  // lower case
    EXPECT_EQ(dek_->size(), AES_KEY_SIZE);
}

TEST_F(DefaultHeaderTest, UnlocksToTheSameDek) {
    EXPECT_EQ(copy_bytes(unlock_vault_dek(*header_, SecretText::copy_of(PASSWORD))), *dek_);
}

// --- Password change ----------------------------------------------------------------

class PasswordChangeTest : public ::testing::Test {
  protected:
    // Builds a chain of three headers around one data key: original_ opens with PASSWORD, first_
    // with segunda and second_ with tercera. Each change writes a record at the default costs, so
    // the slow derivations of the chain happen here once instead of in each test.
    static void SetUpTestSuite() {
        VaultHeaderWithDek created =
            create_vault_header(SecretText::copy_of(PASSWORD), std::nullopt, small_kdf());
        original_ = new Json(std::move(created.header));
        (*original_)["comment"] = "kept";
        original_copy_ = new Json(*original_);
        dek_ = new Bytes(copy_bytes(created.dek));
        // Sealed before the changes, to show later that stored files need no new encryption.
        sealed_before_ = new Bytes(encrypt_file_payload(*dek_, as_bytes("contenido"), "file-1"));
        first_ = new Json(change_vault_password(*original_, SecretText::copy_of(PASSWORD),
                                                SecretText::copy_of("segunda")));
        second_ = new Json(change_vault_password(*first_, SecretText::copy_of("segunda"),
                                                 SecretText::copy_of("tercera")));
    }
    static void TearDownTestSuite() {
        for (Json* json : {original_, original_copy_, first_, second_})
            delete json;
        delete dek_;
        delete sealed_before_;
    }
    static Json* original_;
    static Json* original_copy_;
    static Json* first_;
    static Json* second_;
    static Bytes* dek_;
    static Bytes* sealed_before_;
};

Json* PasswordChangeTest::original_ = nullptr;
Json* PasswordChangeTest::original_copy_ = nullptr;
Json* PasswordChangeTest::first_ = nullptr;
Json* PasswordChangeTest::second_ = nullptr;
Bytes* PasswordChangeTest::dek_ = nullptr;
Bytes* PasswordChangeTest::sealed_before_ = nullptr;

TEST_F(PasswordChangeTest, NewPasswordOpensTheSameDekAndOldPayloads) {
    const SecureBuffer dek = unlock_vault_dek(*second_, SecretText::copy_of("tercera"));
    EXPECT_EQ(copy_bytes(dek), *dek_);
    const Bytes opened = decrypt_file_payload(dek, *sealed_before_, "file-1");
    EXPECT_EQ(as_text(opened), "contenido");
}

TEST_F(PasswordChangeTest, OldPasswordNoLongerOpens) {
    const CaughtError error =
        catch_error([] { unlock_vault_dek(*first_, SecretText::copy_of(PASSWORD)); });
    EXPECT_EQ(error.kind, "InvalidPasswordError");
    EXPECT_EQ(error.message, WRONG_OR_ALTERED);
}

// kdf and wrapped_dek are replaced where they stand, while updated_at, which creation does not
// write, is appended after comment by the first change.
TEST_F(PasswordChangeTest, KeysKeepTheirPositionsAndUpdatedAtComesLast) {
    const std::vector<std::string> expected = {"format",      "vault_id", "created_at", "kdf",
                                               "wrapped_dek", "comment",  "updated_at"};
    EXPECT_EQ(keys_of(*first_), expected);
    EXPECT_EQ(keys_of(*second_), expected);  // the second change updates in place
    for (const char* key : {"format", "vault_id", "created_at", "comment"}) {
        EXPECT_EQ((*second_)[key], (*original_)[key]) << key;
    }
    // Text comparison follows time as long as both stamps share one layout and offset. Equality is
    // allowed because both changes may fall within the clock's resolution.
    EXPECT_GE((*second_)["updated_at"].get<std::string>(),
              (*first_)["updated_at"].get<std::string>());
}

TEST_F(PasswordChangeTest, NewRecordIsTheDefaultShapeWithAFreshSalt) {
    EXPECT_EQ(keys_of((*first_)["kdf"]),
              (std::vector<std::string>{"algorithm", "salt", "time_cost", "memory_cost",
                                        "parallelism", "length"}));
    // The original record had 256, so a change does not carry old costs over but moves the vault
    // to the defaults.
    EXPECT_EQ((*first_)["kdf"]["memory_cost"], 65536);
    EXPECT_NE((*first_)["kdf"]["salt"], (*second_)["kdf"]["salt"]);
    EXPECT_NE((*first_)["wrapped_dek"]["nonce"], (*second_)["wrapped_dek"]["nonce"]);
}

TEST_F(PasswordChangeTest, GivenHeaderIsNotModified) {
    EXPECT_EQ(original_->dump(), original_copy_->dump());
}

// Both arguments are bad here; the error about the new password shows that it is checked before
// the old one is tried.
TEST_F(PasswordChangeTest, EmptyNewPasswordIsJudgedBeforeTheOldOne) {
    const CaughtError error = catch_error([] {
        change_vault_password(*original_, SecretText::copy_of(WRONG_PASSWORD),
                              SecretText::copy_of(""));
    });
    EXPECT_EQ(error.kind, "InvalidArgumentError");
    EXPECT_EQ(error.message, "La nueva contraseña no puede estar vacía.");
}

TEST_F(PasswordChangeTest, WrongOldPasswordFailsAsUnlockDoes) {
    const CaughtError error = catch_error([] {
        change_vault_password(*original_, SecretText::copy_of(WRONG_PASSWORD),
                              SecretText::copy_of("otra"));
    });
    EXPECT_EQ(error.kind, "InvalidPasswordError");
    EXPECT_EQ(error.message, WRONG_OR_ALTERED);
}

TEST(PasswordChangeWithoutArgon2, RewrapsUnderAPbkdf2Record) {
    const ScopedArgon2Availability unavailable(false);
    const Json pbkdf2_kdf = {{"algorithm", "pbkdf2-sha256"},
                             {"salt", "00112233445566778899aabbccddeeff"},
                             {"iterations", 1000},
                             {"length", 32}};
    const VaultHeaderWithDek created =
        create_vault_header(SecretText::copy_of(PASSWORD), std::nullopt, pbkdf2_kdf);
    const Json changed = change_vault_password(created.header, SecretText::copy_of(PASSWORD),
                                               SecretText::copy_of("nueva"));
    EXPECT_EQ(keys_of(changed["kdf"]),
              (std::vector<std::string>{"algorithm", "salt", "iterations", "length"}));
    EXPECT_EQ(changed["kdf"]["iterations"], 600000);
    EXPECT_EQ(copy_bytes(unlock_vault_dek(changed, SecretText::copy_of("nueva"))),
              copy_bytes(created.dek));
}

// --- File payloads ---------------------------------------------------------------------

TEST(FilePayload, BoundToItsFileId) {
    const SecureBuffer dek = generate_key();
    const Bytes data(100, 0x7E);
    const Bytes payload = encrypt_file_payload(dek, data, "id-a");
    // 12 bytes of nonce and 16 of tag on top of the 100 bytes of data.
    EXPECT_EQ(payload.size(), 128u);
    EXPECT_EQ(decrypt_file_payload(dek, payload, "id-a"), data);
    // Opens the same payload through the plain cipher to pin the exact associated data. If that
    // prefix changed, payloads already stored could no longer be opened.
    EXPECT_EQ(decrypt_aes_gcm(dek, payload, as_bytes("FILE:id-a")), data);
    // Key and bytes are right and only the id differs, so a payload moved to another file is
    // rejected by its tag.
    const CaughtError error = catch_error([&] { decrypt_file_payload(dek, payload, "id-b"); });
    EXPECT_EQ(error.kind, "DataCorruptionError");
    EXPECT_EQ(error.message,
              "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
              "alterados/corrompidos.");
}

TEST(FilePayload, ErrorsAreThoseOfTheCipher) {
    const SecureBuffer dek = generate_key();
    // 28 is nonce plus tag, the payload of an empty file; 27 is the longest length that cannot
    // hold both.
    EXPECT_EQ(catch_error([&] { decrypt_file_payload(dek, Bytes(27, 0), "id"); }).message,
              "El payload cifrado es demasiado corto (27 bytes). Mínimo esperado: 28 bytes.");
    EXPECT_EQ(catch_error([] { encrypt_file_payload(Bytes(16, 0), Bytes{}, "id"); }).message,
              "La clave AES debe ser de 32 bytes (256 bits). Recibido: 16");
    EXPECT_EQ(file_payload_associated_data("abc"), "FILE:abc");
}

}  // namespace
}  // namespace ferrolume
