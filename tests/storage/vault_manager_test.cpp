/*
 * Takes a VaultManager through the life of a vault on real folders: creating, opening, locking,
 * changing the password, saving and renaming. Most tests start from a copy of a template vault,
 * either still locked or already unlocked, alter its files on disk, and then check the error
 * raised, the bytes left on disk and whether the manager still holds its key.
 * VaultManagerTestAccess supplies the held DEK and a bare manifest save where the public interface
 * is not enough. Saves use a fresh nonce, so an unchanged manifest file shows that nothing was
 * written, not merely that the contents are equal.
 */
#include "storage/vault_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/exceptions.h"
#include "storage/error_kind.h"
#include "storage/stored_file_not_found_error.h"
#include "storage/vault_locked_error.h"
#include "storage/vault_manager_test_access.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using testing_support::message_of;
using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::read_file;
using testing_support::ScopedWriteFault;
using testing_support::TempDir;
using testing_support::write_file;
using testing_support::write_manifest_plaintext;

// Compared with the whole message, so rewording the text in the manager breaks these tests. All
// operations refused on a locked vault must share this one sentence.
constexpr const char* LOCKED = "La operación requiere que el baúl esté desbloqueado.";
constexpr const char* AEAD_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";
// A prefix that ends in a colon and a space: the detail of the underlying error follows directly.
// Authentication failures and a missing manifest are expected without it.
constexpr const char* MANIFEST_ERROR = "Fallo al descifrar o interpretar el manifiesto del baúl: ";

class VaultManagerTest : public testing_support::VaultSuite {};

TEST_F(VaultManagerTest, NewManagerIsLockedAndTouchesNothing) {
    // Neither "sub" nor the vault folder is created by this test, so the path has to be normalised
    // without relying on either being there. The trailing slash matters too: the last component of
    // the raw path is empty, yet the name must come out as "no-vault-yet".
    const auto folder = dir_ / "sub/../no-vault-yet/";
    VaultManager manager(folder);
    EXPECT_FALSE(manager.is_unlocked());
    EXPECT_FALSE(manager.vault_id().has_value());
    EXPECT_EQ(manager.vault_name(), "no-vault-yet");
    EXPECT_EQ(manager.vault_path(), dir_ / "no-vault-yet");
    EXPECT_EQ(manager.meta_file(), dir_ / "no-vault-yet/vault.meta");
    EXPECT_EQ(manager.data_dir(), dir_ / "no-vault-yet/data");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no-vault-yet"));
}

// Whichever spelling of a folder the caller uses, the manager reports the target of the link. The
// comparison also relies on dir_ itself being free of links, since the expected path is built from
// it unresolved.
TEST_F(VaultManagerTest, PathsAreResolvedThroughLinks) {
    std::filesystem::create_directory(dir_ / "real");
    std::filesystem::create_directory_symlink(dir_ / "real", dir_ / "alias");
    EXPECT_EQ(VaultManager(dir_ / "alias").vault_path(), dir_ / "real");
}

TEST_F(VaultManagerTest, CreatedVaultIsUnlockedEmptyAndOpensInASecondManager) {
    const auto folder = dir_ / "nuevo";
    // Goes through create_new_vault itself because the derivation costs it writes into the header
    // are checked further down.
    auto created = VaultManager::create_new_vault(folder, "Mi Baúl", SecretText::copy_of(PASSWORD));
    ASSERT_TRUE(created->is_unlocked());
    EXPECT_TRUE(created->list_files().empty());
    const VaultStats stats = created->get_stats();
    EXPECT_EQ(stats.total_files, 0);
    EXPECT_EQ(stats.total_original_bytes, 0);
    EXPECT_EQ(stats.total_encrypted_bytes, 0);
    EXPECT_EQ(created->vault_name(), "Mi Baúl");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data"));

    // vault.meta: the header, indented; manifest.enc: one line of JSON under
    // the DEK and "MANIFEST:" + vault id, with updated_at equal to created_at.
    const std::string meta = read_file(folder / "vault.meta");
    // Parsing and dumping again must reproduce the file byte for byte, which fixes the layout
    // completely, including the absence of stray whitespace at the end. The next check fixes the
    // indentation: a brace, a newline and two spaces are the first four characters.
    EXPECT_EQ(meta, dump_json_indented(Json::parse(meta)));
    EXPECT_EQ(meta.substr(0, 4), "{\n  ");
    const std::string vault_id = created->vault_id().value();
    EXPECT_EQ(Json::parse(meta).at("vault_id"), vault_id);
    // Users always get the full default derivation costs.
    const Json kdf = Json::parse(meta).at("kdf");
    EXPECT_EQ(kdf.at("time_cost"), ARGON2_DEFAULT_TIME_COST);
    EXPECT_EQ(kdf.at("memory_cost"), ARGON2_DEFAULT_MEMORY_COST);
    EXPECT_EQ(kdf.at("parallelism"), ARGON2_DEFAULT_PARALLELISM);
    // Decrypting outside the manager checks the stored format independently of the manager's own
    // reader. AES-GCM accepts the payload only if both the key and the associated data match those
    // used for sealing, so a change to either the "MANIFEST:" prefix or the id makes this throw.
    const Bytes plaintext =
        decrypt_aes_gcm(*VaultManagerTestAccess::dek(*created),
                        testing_support::bytes_of(read_file(folder / "manifest.enc")),
                        as_bytes("MANIFEST:" + vault_id));
    const std::string text(plaintext.begin(), plaintext.end());
    const Json manifest = Json::parse(text);
    EXPECT_EQ(text, dump_json_line(manifest));
    EXPECT_EQ(manifest.at("vault_id"), vault_id);
    EXPECT_EQ(manifest.at("vault_name"), "Mi Baúl");
    EXPECT_EQ(manifest.at("created_at"), manifest.at("updated_at"));
    EXPECT_EQ(manifest.at("files"), Json::object());

    // The first manager is still open here. A separate one must get everything it needs from the
    // folder and the password, including the display name, which comes from the decrypted
    // manifest.
    VaultManager second(folder);
    second.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_TRUE(second.is_unlocked());
    EXPECT_EQ(second.vault_id(), vault_id);
    EXPECT_EQ(second.vault_name(), "Mi Baúl");
    EXPECT_TRUE(second.list_files().empty());
}

TEST_F(VaultManagerTest, CreatingOverAnExistingVaultIsRefused) {
    auto existing = copy_of("vault_a");
    const std::string meta_before = read_file(existing->meta_file());
    const std::string manifest_before = read_file(existing->manifest_file());
    // The creation is attempted twice, once for the message and once for the exception type. Both
    // attempts must be refused before anything is written, which the byte comparisons below
    // confirm for the header and the manifest.
    EXPECT_EQ(message_of([&] {
                  testing_support::create_cheap_vault(existing->vault_path(), "Otro", PASSWORD);
              }),
              "Ya existe un baúl en la ruta especificada: " + existing->vault_path().string());
    EXPECT_THROW(testing_support::create_cheap_vault(existing->vault_path(), "Otro", PASSWORD),
                 InvalidArgumentError);
    EXPECT_EQ(read_file(existing->meta_file()), meta_before);
    EXPECT_EQ(read_file(existing->manifest_file()), manifest_before);
}

TEST_F(VaultManagerTest, LoadHeaderMakesTheIdKnownWithoutUnlocking) {
    auto manager = copy_of("vault_a");
    // Constructing a manager does not read the header, so the id is unknown even though vault.meta
    // already exists. It becomes known through load_header, which needs no password.
    EXPECT_FALSE(manager->vault_id().has_value());
    const Json& header = manager->load_header();
    EXPECT_EQ(manager->vault_id(), header.at("vault_id").get<std::string>());
    EXPECT_FALSE(manager->is_unlocked());
}

// Locking for exit leaves the entries' memory behind, never the key.
TEST_F(VaultManagerTest, BothLocksDropKeyAndManifestButKeepTheHeader) {
    // Lambdas without captures convert to plain function pointers, which lets both ways of locking
    // share one table. Each label is also the folder name given to copy_of: in the first round the
    // vault is called "Baúl A" while unlocked and "lock" afterwards, because the stored name went
    // away with the manifest.
    for (const auto& [name, locks] :
         {std::pair<const char*, void (*)(VaultManager&)>{"lock",
                                                          [](VaultManager& m) { m.lock(); }},
          {"lock_for_exit", [](VaultManager& m) { m.lock_for_exit(); }}}) {
        SCOPED_TRACE(name);
        auto manager = copy_of("vault_a", name);
        manager->unlock(SecretText::copy_of(PASSWORD));
        const auto vault_id = manager->vault_id();
        ASSERT_NE(VaultManagerTestAccess::dek(*manager), nullptr);
        EXPECT_EQ(manager->vault_name(), "Baúl A");
        locks(*manager);
        EXPECT_FALSE(manager->is_unlocked());
        // The buffer is wiped and released (SecureBuffer zeroes on release),
        // so no key bytes stay reachable from the manager.
        EXPECT_EQ(VaultManagerTestAccess::dek(*manager), nullptr);
        EXPECT_EQ(manager->vault_id(), vault_id);
        EXPECT_EQ(manager->vault_name(), name);  // locked: the folder's name
        locks(*manager);                         // locking twice does nothing
        EXPECT_EQ(manager->vault_id(), vault_id);
    }
}

TEST_F(VaultManagerTest, EveryVaultOperationNeedsTheVaultUnlocked) {
    auto manager = copy_of("vault_a");
    write_file(dir_ / "source.txt", "x");
    // The id "x" belongs to no file, so the lock has to be checked before the lookup; otherwise
    // some of these calls would report an unknown file instead of a locked vault.
    const std::vector<std::function<void()>> operations{
        [&] { manager->list_files(); },
        [&] { manager->get_file_entry("x"); },
        [&] { manager->get_stats(); },
        [&] { VaultManagerTestAccess::save_manifest(*manager); },
        [&] { manager->import_file(dir_ / "source.txt"); },
        [&] { manager->export_file("x", dir_ / "out"); },
        [&] { manager->verify_file("x"); },
        [&] { manager->delete_file("x"); },
    };
    for (const auto& operation : operations) {
        EXPECT_EQ(message_of(operation), LOCKED);
        EXPECT_THROW(operation(), FerrolumeCryptoError);
    }
    // Each operation has run twice by now. The source of the refused import must still be there,
    // and the refused export must not have created its destination.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "source.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

// A caller tells "locked" and "no such file" from damage by type, not by text.
TEST_F(VaultManagerTest, LockedVaultAndUnknownIdRaiseTheirOwnKinds) {
    auto manager = copy_of("vault_a");
    // The test above expects the same call to throw FerrolumeCryptoError, so the locked kind has
    // to stay derived from it; handlers for the broader type depend on that.
    EXPECT_THROW(manager->list_files(), VaultLockedError);
    EXPECT_THROW(manager->export_file("x", dir_ / "out"), VaultLockedError);
    manager->unlock(SecretText::copy_of(PASSWORD));
    const std::vector<std::function<void()>> lookups{
        [&] { manager->export_file("no-existe", dir_ / "out"); },
        [&] { manager->verify_file("no-existe"); },
    };
    for (const auto& lookup : lookups) {
        // A try block is used because the key and the kind carried by the exception are checked as
        // well as its type. ADD_FAILURE does not return, so the second lookup still runs if the
        // first one is wrongly accepted.
        try {
            lookup();
            ADD_FAILURE() << "an unknown id was accepted";
        } catch (const StoredFileNotFoundError& missing) {
            EXPECT_EQ(missing.key(), "no-existe");
            EXPECT_EQ(error_kind(missing), ErrorKind::not_found);
        }
    }
}

TEST_F(VaultManagerTest, WrongPasswordLeavesTheManagerLockedWithItsHeader) {
    auto manager = copy_of("vault_a");
    EXPECT_THROW(manager->unlock(SecretText::copy_of("incorrecta")), InvalidPasswordError);
    EXPECT_FALSE(manager->is_unlocked());
    // The header is read before the password is tried, so the id stays known after the refusal.
    EXPECT_TRUE(manager->vault_id().has_value());
}

// A wrong password costs an open manager its key, whereas an unreadable header leaves it open, as
// HeaderErrorsLeaveTheStateAsItWas requires. Unlocking therefore has to read the header first and
// give up the old state only after that has succeeded.
TEST_F(VaultManagerTest, FailedUnlockOfAnUnlockedManagerEndsLocked) {
    auto manager = unlocked_copy();
    EXPECT_THROW(manager->unlock(SecretText::copy_of("incorrecta")), InvalidPasswordError);
    EXPECT_FALSE(manager->is_unlocked());
}

TEST_F(VaultManagerTest, MissingManifestIsReportedAndLeavesTheVaultLocked) {
    auto manager = copy_of("vault_a");
    // The header and the password are both good here, so the attempt gets as far as looking for
    // the manifest. Its absence counts as corruption of the vault, not as a wrong password or a
    // bad header.
    std::filesystem::remove(manager->manifest_file());
    EXPECT_EQ(message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); }),
              "Falta el archivo de manifiesto manifest.enc");
    EXPECT_THROW(manager->unlock(SecretText::copy_of(PASSWORD)), DataCorruptionError);
    EXPECT_FALSE(manager->is_unlocked());
}

class FlippedManifestByte : public VaultManagerTest, public ::testing::WithParamInterface<int> {};

// The authentication error must come through bare, without the manifest prefix, so damaged
// ciphertext can be told from a manifest that decrypts but makes no sense.
TEST_P(FlippedManifestByte, FailsAuthenticationUnchanged) {
    auto manager = copy_of("vault_a");
    std::string payload = read_file(manager->manifest_file());
    // Negative parameters count from the end: with a payload of 300 bytes, -1 becomes 299, the
    // last byte of the tag. Offset 20 lies past the 12-byte nonce, within the ciphertext.
    const int position =
        GetParam() >= 0 ? GetParam() : static_cast<int>(payload.size()) + GetParam();
    // Flipping one bit guarantees a different byte, whereas storing a fixed value could happen to
    // match what was already there.
    payload[static_cast<std::size_t>(position)] ^= 0x40;
    write_file(manager->manifest_file(), payload);
    EXPECT_EQ(message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); }), AEAD_FAILURE);
    EXPECT_FALSE(manager->is_unlocked());
}

// Nonce, ciphertext, tag.
INSTANTIATE_TEST_SUITE_P(Positions, FlippedManifestByte, ::testing::Values(0, 20, -1));

// The manifest is bound to the DEK and the vault id rather than to the password, so sharing a
// password does not make manifests interchangeable. The copy needs overwrite_existing because the
// target already has a manifest.
TEST_F(VaultManagerTest, ManifestCopiedFromAnotherVaultFailsEvenWithTheSamePassword) {
    auto manager = copy_of("vault_a");
    std::filesystem::copy_file(template_path("vault_b") / MANIFEST_FILENAME,
                               manager->manifest_file(),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); }), AEAD_FAILURE);
    EXPECT_FALSE(manager->is_unlocked());
}

TEST_F(VaultManagerTest, TruncatedManifestIsTooShort) {
    auto manager = copy_of("vault_a");
    // The minimum of 28 bytes is a 12-byte nonce plus a 16-byte tag, with no ciphertext at all.
    // Five bytes cannot be split that way, so the length is reported before authentication is
    // tried.
    write_file(manager->manifest_file(), std::string(5, 'x'));
    EXPECT_EQ(message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); }),
              "El payload cifrado es demasiado corto (5 bytes). Mínimo esperado: 28 bytes.");
}

// The name becomes the test's suffix, so it must be unique and consist of letters, digits and
// underscores, as GoogleTest requires.
struct BadManifestCase {
    const char* name;
    std::string plaintext;
    const char* detail;  // expected text after the prefix; empty: any
};

class BadManifestPlaintext : public VaultManagerTest,
                             public ::testing::WithParamInterface<BadManifestCase> {};

TEST_P(BadManifestPlaintext, IsWrappedIntoAManifestError) {
    auto manager = unlocked_copy();
    // These plaintexts are properly sealed, so decryption succeeds and the failure arises while
    // parsing or reading fields. The deeply nested case is well-formed JSON: it has to be refused
    // for its depth, since recursing through 100,000 levels could exhaust the stack.
    write_manifest_plaintext(*manager, GetParam().plaintext);
    try {
        manager->unlock(SecretText::copy_of(PASSWORD));
        FAIL() << "no error";
    } catch (const DataCorruptionError& error) {
        const std::string message = error.what();
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a test for a prefix. For "missing_vault_id" the whole message is then compared: the
        // prefix followed by 'vault_id' in quotes.
        EXPECT_EQ(message.rfind(MANIFEST_ERROR, 0), 0u) << message;
        if (*GetParam().detail != '\0') {
            EXPECT_EQ(message, MANIFEST_ERROR + std::string(GetParam().detail));
        }
        // The underlying error stays reachable as the cause.
        EXPECT_ANY_THROW(std::rethrow_if_nested(error));
    }
    EXPECT_FALSE(manager->is_unlocked());
}

INSTANTIATE_TEST_SUITE_P(
    Plaintexts, BadManifestPlaintext,
    ::testing::Values(BadManifestCase{"missing_vault_id", R"({"vault_name": "x"})", "'vault_id'"},
                      BadManifestCase{"not_json", "no es json", ""},
                      BadManifestCase{"not_utf8", "{\"vault_id\": \"\xff\"}", ""},
                      BadManifestCase{"wrong_type", R"({"vault_id": 7})", ""},
                      BadManifestCase{"array", "[]", ""},
                      BadManifestCase{"nested_100000_deep",
                                      R"({"vault_id": "x", "extra": )" + std::string(100000, '[') +
                                          std::string(100000, ']') + "}",
                                      ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VaultManagerTest, AbsurdlyLargeManifestIsRefusedWithoutReadingIt) {
    auto manager = copy_of("vault_a");
    // One byte over 512 MiB, or 536,870,913 bytes. Growing the file with resize_file avoids
    // building that much data in the test. The refusal carries the manifest prefix, unlike the
    // error for a manifest that is too short.
    std::filesystem::resize_file(manager->manifest_file(), (std::uint64_t{512} << 20) + 1);
    const std::string message = message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); });
    EXPECT_EQ(message.rfind(MANIFEST_ERROR, 0), 0u) << message;
    EXPECT_FALSE(manager->is_unlocked());
}

TEST_F(VaultManagerTest, HeaderErrorsLeaveTheStateAsItWas) {
    // Starts unlocked on purpose: a missing, an unparsable and an oversized header must each be
    // refused while the key and the manifest are still held.
    auto manager = unlocked_copy();
    const std::string meta = read_file(manager->meta_file());
    std::filesystem::remove(manager->meta_file());
    EXPECT_EQ(message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); }),
              "No se encontró el archivo vault.meta en " + manager->vault_path().string());
    EXPECT_THROW(manager->load_header(), InvalidVaultHeaderError);
    EXPECT_TRUE(manager->is_unlocked());

    write_file(manager->meta_file(), "{no es json");
    const std::string message = message_of([&] { manager->unlock(SecretText::copy_of(PASSWORD)); });
    EXPECT_EQ(message.rfind("Error al leer la cabecera vault.meta: ", 0), 0u) << message;
    EXPECT_TRUE(manager->is_unlocked());

    // Trailing spaces are legal after a JSON value, so this header would still parse. Only the
    // size limit can refuse it.
    write_file(manager->meta_file(), meta + std::string(1 << 20, ' '));
    EXPECT_THROW(manager->load_header(), InvalidVaultHeaderError);
    EXPECT_TRUE(manager->is_unlocked());
    EXPECT_TRUE(manager->vault_id().has_value());
}

// The same text, nested 100,000 deep, in place of a valid header's extra
// member: refused while parsing, before anything walks the value.
TEST_F(VaultManagerTest, DeeplyNestedHeaderIsAHeaderError) {
    auto manager = copy_of("vault_a");
    Json header = Json::parse(read_file(manager->meta_file()));
    header["extra"] = "DEEP";
    std::string text = dump_json_indented(header);
    // The placeholder with its quotes is 6 characters long. Replacing it in the finished text
    // avoids building and dumping a deeply nested value in the test itself. The 200,000 brackets
    // stay well below the 1 MiB limit on headers, so size is not what gets it refused.
    text.replace(text.find("\"DEEP\""), 6, std::string(100000, '[') + std::string(100000, ']'));
    write_file(manager->meta_file(), text);
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { manager->load_header(); },
             [&] { manager->unlock(SecretText::copy_of(PASSWORD)); }}) {
        try {
            action();
            FAIL() << "no error";
        } catch (const InvalidVaultHeaderError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Error al leer la cabecera vault.meta: ", 0),
                      0u)
                << error.what();
        }
    }
    EXPECT_FALSE(manager->is_unlocked());
}

// One rule for every reader: a UTF-8 byte-order mark before the JSON text is
// skipped (the configuration's reader is tested beside it).
TEST_F(VaultManagerTest, ByteOrderMarkIsSkippedInHeaderAndManifest) {
    auto manager = unlocked_copy();
    const std::string bom = "\xef\xbb\xbf";
    // Also shows how little a manifest needs: with only vault_id present the vault opens and lists
    // no files, whereas leaving vault_id out is an error.
    write_manifest_plaintext(*manager, bom + dump_json_line(Json::parse(R"({"vault_id": "x"})")));
    write_file(manager->meta_file(), bom + read_file(manager->meta_file()));
    manager->lock();
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_TRUE(manager->is_unlocked());
    EXPECT_TRUE(manager->list_files().empty());
}

TEST_F(VaultManagerTest, NullManifestDatesAreAccepted) {
    auto manager = unlocked_copy();
    write_manifest_plaintext(
        *manager,
        R"({"vault_id": "x", "vault_name": "n", "created_at": null, "updated_at": null, "files": {}})");
    // Unlocking a manager that is already open reads the manifest from disk again, which is how
    // the edited plaintext takes effect without locking first.
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(manager->vault_name(), "n");
    VaultManagerTestAccess::save_manifest(
        *manager);  // written back: created_at stays null, updated_at is now
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_TRUE(manager->is_unlocked());
}

// A header just under the reader's 1 MiB limit grows by `updated_at` when the
// password changes: the change must fail before the readable header is lost.
TEST_F(VaultManagerTest, ChangePasswordNeverWritesAHeaderTooLargeToRead) {
    auto manager = copy_of("vault_a");
    Json header = Json::parse(read_file(manager->meta_file()));
    const std::size_t size = dump_json_indented(header).size();
    // Adding the member costs 15 characters besides its value: a comma, a newline, two spaces, the
    // quoted key, a colon, a space and the value's two quotes. The header thus ends up 15 bytes
    // short of 1,048,576, and an added updated_at member needs 20 even before its value.
    header["extra"] = std::string((std::size_t{1} << 20) - size - 30, 'x');
    const std::string meta = dump_json_indented(header);
    // Must hold before going on: a header already over the limit would make change_password fail
    // while reading, and the test would pass without reaching the write it is about.
    ASSERT_LE(meta.size(), std::size_t{1} << 20);
    write_file(manager->meta_file(), meta);

    EXPECT_THROW(manager->change_password(SecretText::copy_of(PASSWORD),
                                          SecretText::copy_of("nueva-clave-456")),
                 InvalidVaultHeaderError);
    EXPECT_EQ(read_file(manager->meta_file()), meta);
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_TRUE(manager->is_unlocked());
}

// Changing the password must touch vault.meta alone. The DEK stays the same, so the manifest and
// the payloads keep their bytes and still decrypt; sealing either again would show up as different
// bytes because of the new nonce.
TEST_F(VaultManagerTest, ChangePasswordKeepsManifestAndPayloadsReadable) {
    auto manager = unlocked_copy();
    write_file(dir_ / "informe.pdf", "contenido del informe");
    const FileEntry entry = manager->import_file(dir_ / "informe.pdf");
    const std::string manifest_before = read_file(manager->manifest_file());
    const auto payload = manager->data_dir() / (entry.id + ".dat");
    const std::string payload_before = read_file(payload);

    manager->change_password(SecretText::copy_of(PASSWORD), SecretText::copy_of("nueva-clave-456"));
    EXPECT_TRUE(manager->is_unlocked());
    EXPECT_EQ(read_file(manager->manifest_file()), manifest_before);
    EXPECT_EQ(read_file(payload), payload_before);
    const std::string meta = read_file(manager->meta_file());
    EXPECT_EQ(meta, dump_json_indented(Json::parse(meta)));

    // The manager stays open across the change, so it has to be locked and opened again to prove
    // that the header on disk now answers to the new password and not to the old one.
    manager->lock();
    EXPECT_THROW(manager->unlock(SecretText::copy_of(PASSWORD)), InvalidPasswordError);
    manager->unlock(SecretText::copy_of("nueva-clave-456"));
    // An ASSERT, because indexing the first entry of an empty list on the next line would be
    // undefined behaviour.
    ASSERT_EQ(manager->list_files().size(), 1u);
    EXPECT_EQ(manager->list_files()[0].sha256, entry.sha256);
    const auto exported = manager->export_file(entry.id, dir_ / "out");
    EXPECT_EQ(read_file(exported), "contenido del informe");
}

TEST_F(VaultManagerTest, ChangePasswordWithTheWrongOldPasswordWritesNothing) {
    auto manager = copy_of("vault_a");
    const std::string meta_before = read_file(manager->meta_file());
    EXPECT_THROW(manager->change_password(SecretText::copy_of("incorrecta"),
                                          SecretText::copy_of("nueva-clave-456")),
                 InvalidPasswordError);
    EXPECT_THROW(manager->change_password(SecretText::copy_of(PASSWORD), SecretText::copy_of("")),
                 InvalidArgumentError);
    EXPECT_EQ(read_file(manager->meta_file()), meta_before);
    // The manager began locked, and checking the old password must not leave it open when the
    // change is refused.
    EXPECT_FALSE(manager->is_unlocked());
}

class ManifestSaveFault : public VaultManagerTest,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(ManifestSaveFault, KeepsManifestOnDiskAndTheChangeInMemory) {
    auto manager = unlocked_copy();
    const std::string before = read_file(manager->manifest_file());
    {
        // The inner block limits the fault to this one save; the later save has to run without it.
        // The error surfaces as std::system_error, not wrapped in one of the vault's own types.
        ScopedWriteFault fault(GetParam());
        EXPECT_THROW(VaultManagerTestAccess::save_manifest(*manager), std::system_error);
    }
    EXPECT_EQ(read_file(manager->manifest_file()), before);
    // The listing is compared exactly, so a temporary file left behind by the interrupted write
    // would appear as a fourth name and fail the test.
    EXPECT_EQ(names_in(manager->vault_path()),
              (std::vector<std::string>{"data", "manifest.enc", "vault.meta"}));
    EXPECT_TRUE(manager->is_unlocked());
    VaultManagerTestAccess::save_manifest(*manager);  // the next save succeeds and reopens
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(manager->vault_name(), "Baúl A");
}

INSTANTIATE_TEST_SUITE_P(Steps, ManifestSaveFault,
                         ::testing::ValuesIn(testing_support::write_steps()));

TEST_F(VaultManagerTest, SaveRefreshesUpdatedAt) {
    auto manager = unlocked_copy();
    const std::string first = read_file(manager->manifest_file());
    VaultManagerTestAccess::save_manifest(*manager);
    EXPECT_NE(read_file(manager->manifest_file()), first);  // fresh nonce
    // rewrite_manifest is used here just to look at the decrypted JSON, as the callback changes
    // nothing. A new vault has equal dates, so a difference shows that saving moved updated_at and
    // left created_at behind.
    testing_support::rewrite_manifest(*manager, [](Json& manifest) {
        EXPECT_NE(manifest.at("updated_at"), manifest.at("created_at"));
    });
}

// A null name in an open vault gives the same result as a locked one: the folder's name, here
// "vault". No unlock follows the rewrite, so the helper must leave the manager holding the edited
// manifest.
TEST_F(VaultManagerTest, NullVaultNameFallsBackToTheFolderName) {
    auto manager = unlocked_copy();
    testing_support::rewrite_manifest(*manager,
                                      [](Json& manifest) { manifest["vault_name"] = nullptr; });
    EXPECT_EQ(manager->vault_name(), "vault");
}

TEST_F(VaultManagerTest, RenameStoresTheTrimmedNameAndKeepsAnotherProgramsFile) {
    auto manager = unlocked_copy();
    // From the import on, the first manager's copy of the manifest is out of date. A rename that
    // simply saved that copy would drop nota.txt from the index, so it has to take in what is on
    // disk first.
    VaultManager other(manager->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    write_file(dir_ / "nota.txt", "de otro programa");
    other.import_file(dir_ / "nota.txt");

    // Only the outer whitespace goes, including the newline; the inner space and the markup are
    // stored exactly as given.
    manager->rename_vault("  Fotos <b>familia</b> \n");
    EXPECT_EQ(manager->vault_name(), "Fotos <b>familia</b>");
    // The renaming manager must itself know the imported file now, without having been unlocked
    // again.
    EXPECT_EQ(manager->list_files().size(), 1u);

    VaultManager reopened(manager->vault_path());
    reopened.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(reopened.vault_name(), "Fotos <b>familia</b>");
    ASSERT_EQ(reopened.list_files().size(), 1u);
    EXPECT_EQ(reopened.list_files()[0].original_name, "nota.txt");
}

TEST_F(VaultManagerTest, RenameRefusesBlankNamesAndLockedVaults) {
    auto manager = unlocked_copy();
    const std::string before = read_file(manager->manifest_file());
    EXPECT_THROW(manager->rename_vault(""), InvalidArgumentError);
    // This name is not empty as given, only after trimming, so the check has to come after the
    // trim.
    EXPECT_THROW(manager->rename_vault(" \t "), InvalidArgumentError);
    manager->lock();
    EXPECT_THROW(manager->rename_vault("Otro"), FerrolumeCryptoError);
    EXPECT_EQ(read_file(manager->manifest_file()), before);
}

class RenameSaveFault : public VaultManagerTest,
                        public ::testing::WithParamInterface<std::string> {};

// Stricter than the bare save: when the write fails, rename_vault has to put the old name back in
// memory as well.
TEST_P(RenameSaveFault, KeepsTheOldNameOnDiskAndInMemory) {
    auto manager = unlocked_copy();
    const std::string before = read_file(manager->manifest_file());
    {
        ScopedWriteFault fault(GetParam());
        EXPECT_THROW(manager->rename_vault("Nuevo"), std::system_error);
    }
    EXPECT_EQ(read_file(manager->manifest_file()), before);
    EXPECT_EQ(manager->vault_name(), "Baúl A");
    // Writes out whatever the manager still holds and reads it back. Had "Nuevo" stayed in memory,
    // this save would have completed the failed rename unnoticed.
    VaultManagerTestAccess::save_manifest(*manager);
    manager->unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(manager->vault_name(), "Baúl A");
}

INSTANTIATE_TEST_SUITE_P(Steps, RenameSaveFault,
                         ::testing::ValuesIn(testing_support::write_steps()));

}  // namespace
}  // namespace ferrolume
