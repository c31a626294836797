/*
 * Runs a vault's file operations (import, list, verify, export, delete) against a real folder on
 * disk and checks both the result and what is left behind. A typical test imports a small text
 * through the fixture's unlocked manager, then damages a payload, rewrites the manifest or makes a
 * write step fail, and looks at the error, the folder contents and the entry list. Where
 * persistence matters, a second manager is opened on the same folder, because the first one could
 * answer from memory. Injected faults live in a scope that must end before the test writes
 * normally again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/sha256_stream.h"
#include "storage/payload_stream.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using testing_support::bytes_of;
using testing_support::message_of;
using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::payload_names_in;
using testing_support::read_file;
using testing_support::rewrite_manifest;
using testing_support::ScopedWriteFault;
using testing_support::write_file;

// Compared with the whole error text, so rewording the message in the program means changing it
// here too. It lets tests tell a failed authentication from a checksum mismatch, since both arrive
// as DataCorruptionError.
constexpr const char* AEAD_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";

// Feeds the text in a single update. A SHA-256 digest does not depend on how its input is split,
// so the result can be compared with the checksum of a file processed in several chunks.
std::string sha256_hex_of(const std::string& text) {
    Sha256Stream digest;
    digest.update(as_bytes(text));
    return digest.finish_hex();
}

// Adds only the payload path to the inherited suite; the temporary folder dir_, the unlocked
// vault_ and import_text come from the base.
class FileOperationsTest : public testing_support::UnlockedVaultSuite {
  protected:
    // Payloads are named after the entry's id, not the original file name, so two files both
    // called "notas" do not collide. Tests use this path to damage, swap or remove a payload
    // behind the manager's back.
    std::filesystem::path payload_of(const FileEntry& entry) const {
        return vault_->data_dir() / (entry.id + ".dat");
    }
};

// The parameter is the length of the imported content in bytes.
class ImportSizes : public FileOperationsTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ImportSizes, EntryAndPayloadDescribeTheFileAndItExportsBack) {
    const std::string content(GetParam(), 'k');
    const FileEntry entry = import_text("informe.pdf", content);
    EXPECT_EQ(entry.original_name, "informe.pdf");
    EXPECT_EQ(entry.original_size, static_cast<std::int64_t>(content.size()));
    // Sealing adds 28 bytes for the nonce and the tag together, whatever the length: an empty file
    // takes 28 bytes, a one-byte file 29.
    EXPECT_EQ(entry.encrypted_size, static_cast<std::int64_t>(content.size() + 28));
    EXPECT_EQ(entry.sha256, sha256_hex_of(content));
    // The type follows from the .pdf extension, since the content is just repeated letters.
    EXPECT_EQ(entry.mime_type, std::optional<std::string>("application/pdf"));
    EXPECT_EQ(std::filesystem::file_size(payload_of(entry)), content.size() + 28);
    // The payload is exactly what whole-file sealing produces for this id.
    EXPECT_EQ(decrypt_file_payload(*VaultManagerTestAccess::dek(*vault_),
                                   bytes_of(read_file(payload_of(entry))), entry.id),
              bytes_of(content));
    // Closes the round trip: the bytes are read back from the path that export_file returns, not
    // from a path the test works out itself.
    const auto exported = vault_->export_file(entry.id, dir_ / "out");
    EXPECT_EQ(read_file(exported), content);
}

// Covers an empty file, the smallest non-empty one, and one that spills a single byte into a
// second chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, ImportSizes, ::testing::Values(0, 1, PAYLOAD_CHUNK_SIZE + 1));

TEST_F(FileOperationsTest, ImportedFilesSurviveASecondManagerInOrder) {
    const FileEntry first = import_text("notas", "uno");
    const FileEntry second = import_text("notas", "uno");  // not de-duplicated
    EXPECT_NE(first.id, second.id);
    // A name without an extension falls back to the generic binary type.
    EXPECT_EQ(first.mime_type, std::optional<std::string>("application/octet-stream"));
    const VaultStats stats = vault_->get_stats();
    EXPECT_EQ(stats.total_files, 2);
    EXPECT_EQ(stats.total_original_bytes, 6);
    // Each copy holds 3 bytes and grows by 28 when sealed, so two copies give 2 * 31 = 62.
    EXPECT_EQ(stats.total_encrypted_bytes, 62);

    // Starts with nothing in memory, so what it lists must have come from the saved manifest.
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    const auto files = other.list_files();
    // ASSERT rather than EXPECT: the lines below index the vector and would read past its end if
    // entries were missing. Order is then checked by id, as both entries have the same name and
    // content.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].id, first.id);
    EXPECT_EQ(files[1].id, second.id);
    EXPECT_EQ(other.get_file_entry(first.id)->sha256, first.sha256);
    EXPECT_FALSE(other.get_file_entry("otro").has_value());
}

// Names in a legacy encoding (here Latin-1) are bytes, not UTF-8: they are
// stored, listed and exported byte-exactly.
TEST_F(FileOperationsTest, NameThatIsNotUtf8RoundTripsByteExactly) {
    // The hex escape ends at the dot, which is not a hex digit, so the string holds the single
    // byte 0xE9 between "caf" and ".txt". On its own that byte is not valid UTF-8.
    const std::string name = "caf\xe9.txt";
    const FileEntry entry = import_text(name, "contenido");
    EXPECT_EQ(entry.original_name, name);

    VaultManager second(vault_->vault_path());
    second.unlock(SecretText::copy_of(PASSWORD));
    ASSERT_EQ(second.list_files().size(), 1u);
    EXPECT_EQ(second.list_files()[0].original_name, name);
    const auto exported = second.export_file(entry.id, dir_ / "out");
    EXPECT_EQ(exported.filename().string(), name);
    // Looks at the directory itself as well as the returned path, so a name converted only on its
    // way to disk would be noticed.
    EXPECT_EQ(names_in(dir_ / "out"), std::vector<std::string>{name});
    EXPECT_EQ(read_file(dir_ / "out" / name), "contenido");
}

// Another program wrote the raw byte as the lone surrogate that stands for it.
TEST_F(FileOperationsTest, PeerWrittenRawByteEscapeOpensAndExports) {
    const FileEntry entry = import_text("cafe.txt", "de otro programa");
    VaultManager& vault = *vault_;
    // The manifest is sealed with the vault's id as associated data. Decryption authenticates only
    // if this string matches byte for byte.
    const std::string associated_data = "MANIFEST:" + vault.vault_id().value();
    const Bytes plaintext =
        decrypt_aes_gcm(*VaultManagerTestAccess::dek(vault),
                        bytes_of(read_file(vault.manifest_file())), as_bytes(associated_data));
    std::string text(as_text(plaintext));
    text.replace(text.find("\"cafe.txt\""), 10, "\"caf\\udce9.txt\"");
    testing_support::write_manifest_plaintext(vault, text);
    // Unlocks once more so that the checks below see entries parsed from the rewritten manifest.
    vault.unlock(SecretText::copy_of(PASSWORD));

    ASSERT_EQ(vault.list_files().size(), 1u);
    EXPECT_EQ(vault.list_files()[0].original_name, "caf\xe9.txt");
    vault.export_file(entry.id, dir_ / "out");
    EXPECT_EQ(read_file(dir_ / "out" / "caf\xe9.txt"), "de otro programa");
}

// An entry that names another entry's id: the map key decides, so each
// payload is checked once under its own id and listed once.
TEST_F(FileOperationsTest, EntryNamingAnotherIdIsCheckedUnderItsOwnKey) {
    const FileEntry first = import_text("a.txt", "primero");
    const FileEntry second = import_text("b.txt", "segundo");
    rewrite_manifest(*vault_,
                     [&](Json& manifest) { manifest.at("files").at(second.id)["id"] = first.id; });
    std::string payload = read_file(payload_of(second));
    // XOR with 1 is certain to change the byte, whereas writing a fixed value could match what is
    // already there. For "segundo" the payload is 7 + 28 = 35 bytes, so index 17 is hit.
    payload[payload.size() / 2] ^= 0x01;
    write_file(payload_of(second), payload);

    std::vector<std::string> ids;
    std::vector<std::string> damaged;
    // If the stored "id" field won over the map key, both rounds would check the first, intact
    // payload: ids would hold first.id twice and the damage to the second file would go unseen.
    for (const FileEntry& entry : vault_->list_files()) {
        ids.push_back(entry.id);
        try {
            vault_->verify_file(entry.id);
        } catch (const DataCorruptionError&) {
            damaged.push_back(entry.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{first.id, second.id}));
    EXPECT_EQ(damaged, std::vector<std::string>{second.id});
    EXPECT_EQ(vault_->get_file_entry(second.id)->id, second.id);
}

TEST_F(FileOperationsTest, ShreddingTheSourceOnlyWhenAsked) {
    import_text("keep.txt", "a");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "src/keep.txt"));
    write_file(dir_ / "src/gone.txt", "b");
    // The second argument asks for the source to be shredded after the import; the import of
    // keep.txt above leaves its source in place.
    vault_->import_file(dir_ / "src/gone.txt", true);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "src/gone.txt"));
}

TEST_F(FileOperationsTest, ImportThroughALinkStoresTheTargetUnderTheLinksNameAndShredsNothing) {
    write_file(dir_ / "src/target.txt", "contenido real");
    std::filesystem::create_symlink(dir_ / "src/target.txt", dir_ / "link.txt");
    // Shredding is requested on purpose: the request must have no effect through a link, neither
    // on the target's bytes nor on the link itself.
    const FileEntry entry = vault_->import_file(dir_ / "link.txt", true);
    EXPECT_EQ(entry.original_name, "link.txt");
    EXPECT_EQ(entry.sha256, sha256_hex_of("contenido real"));
    EXPECT_EQ(read_file(dir_ / "src/target.txt"), "contenido real");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.txt"));
}

// Three ways of not being a regular file: a directory, a link whose target does not exist, and a
// name with nothing behind it. They share one message and one error type.
TEST_F(FileOperationsTest, SourcesThatAreNotRegularFilesAreNotFound) {
    std::filesystem::create_directories(dir_ / "folder");
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const std::string manifest_before = read_file(vault_->manifest_file());
    for (const char* name : {"folder", "dangling", "missing"}) {
        // Named as given: a link is not followed for its name.
        const auto resolved = std::filesystem::weakly_canonical(dir_.path()) / name;
        EXPECT_EQ(message_of([&] { vault_->import_file(dir_ / name); }),
                  "Archivo de origen no encontrado: " + resolved.string());
        EXPECT_THROW(vault_->import_file(dir_ / name), FileNotFoundError);
    }
    // The refusal comes before anything is stored, so the data folder holds no payload, record or
    // temporary.
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
}

TEST_F(FileOperationsTest, FileTooLargeForOneSealingIsRefusedBeforeWriting) {
    const auto huge = dir_ / "huge.bin";
    // resize_file works only on an existing file, so one is created first.
    write_file(huge, "");
    std::filesystem::resize_file(huge, MAX_PAYLOAD_PLAINTEXT_SIZE + 1);  // sparse
    const std::string manifest_before = read_file(vault_->manifest_file());
    // The size is one byte over the limit. Shredding is requested as well, so the size check at
    // the end also shows that a refused import leaves its source alone.
    EXPECT_THROW(vault_->import_file(huge, true), InvalidArgumentError);
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    EXPECT_TRUE(vault_->list_files().empty());
    EXPECT_EQ(std::filesystem::file_size(huge), MAX_PAYLOAD_PLAINTEXT_SIZE + 1);
}

// One injected failure: which write step breaks, and at which time that step is reached during a
// single import.
struct ImportFaultCase {
    const char* name;
    const char* step;
    // Counts from 1 over the whole import, across the files it writes. For "fsync", 1 is the
    // payload, 2 its record and 3 the manifest. A change in the number or order of writes shifts
    // these counts, and the cases must follow.
    int occurrence;
    // Also false for the steps of the payload's record. When true, the test goes on to save the
    // manifest again and reopen the vault.
    bool manifest_save_failed;  // else the payload write failed
};

class ImportFault : public FileOperationsTest,
                    public ::testing::WithParamInterface<ImportFaultCase> {};

TEST_P(ImportFault, LosesNothingAndNeverShredsTheSource) {
    const ImportFaultCase& c = GetParam();
    write_file(dir_ / "src/doc.txt", "contenido");
    const std::string manifest_before = read_file(vault_->manifest_file());
    {
        // Confined to this block so that the fault is gone before the manifest is saved again
        // further down.
        ScopedWriteFault fault(c.step, c.occurrence);
        EXPECT_THROW(vault_->import_file(dir_ / "src/doc.txt", true), std::system_error);
    }
    EXPECT_EQ(read_file(dir_ / "src/doc.txt"), "contenido");
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    // An exact list, so a temporary left beside the manifest by a failed save would also fail the
    // test.
    EXPECT_EQ(names_in(vault_->vault_path()),
              (std::vector<std::string>{"data", "manifest.enc", "vault.meta"}));
    // Either way nothing is left: a payload whose save failed would only
    // come back as a nameless orphan, and the original is still there.
    EXPECT_TRUE(vault_->list_files().empty());
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    if (c.manifest_save_failed) {
        // A save that succeeds later writes whatever the manager still holds in memory. If the
        // failed import had left its entry there, this save would publish a file whose payload is
        // gone, and the fresh manager below would list it.
        VaultManagerTestAccess::save_manifest(*vault_);
        VaultManager other(vault_->vault_path());
        other.unlock(SecretText::copy_of(PASSWORD));
        EXPECT_TRUE(other.list_files().empty());
    }
}

// A one-chunk file: the payload writer reaches "create" once and "write"
// three times (nonce, chunk, tag); its record's "fsync", "rename" and
// "dirsync" come next, the manifest save last.
INSTANTIATE_TEST_SUITE_P(Steps, ImportFault,
                         ::testing::Values(ImportFaultCase{"payload_create", "create", 1, false},
                                           ImportFaultCase{"payload_write", "write", 2, false},
                                           ImportFaultCase{"payload_fsync", "fsync", 1, false},
                                           ImportFaultCase{"payload_rename", "rename", 1, false},
                                           ImportFaultCase{"payload_dirsync", "dirsync", 1, false},
                                           ImportFaultCase{"record_fsync", "fsync", 2, false},
                                           ImportFaultCase{"record_rename", "rename", 2, false},
                                           ImportFaultCase{"record_dirsync", "dirsync", 2, false},
                                           ImportFaultCase{"manifest_create", "create", 2, true},
                                           ImportFaultCase{"manifest_write", "write", 4, true},
                                           ImportFaultCase{"manifest_fsync", "fsync", 3, true},
                                           ImportFaultCase{"manifest_rename", "rename", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOperationsTest, ExportCreatesTheFolderAndNeverChangesTheVault) {
    const FileEntry entry = import_text("informe.pdf", "pdf");
    const std::string manifest_before = read_file(vault_->manifest_file());
    // The folders do not exist yet, and the path contains a ".." step to be resolved.
    const auto exported = vault_->export_file(entry.id, dir_ / "a/b/../c");
    // Path comparison goes element by element and does not resolve "..", so this holds only if
    // export_file returns the normalised path: a/b/../c becomes a/c.
    EXPECT_EQ(exported, dir_ / "a/c/informe.pdf");
    EXPECT_EQ(read_file(exported), "pdf");
    // Exporting leaves no trace in the manifest; even a re-encryption of the same entries would
    // show up as different bytes.
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    EXPECT_EQ(vault_->get_file_entry(entry.id)->added_at, entry.added_at);
}

// A stored name and the names its second and third copies get when overwriting is off.
struct CollisionCase {
    const char* original;
    const char* second;
    const char* third;
};

class ExportCollisions : public FileOperationsTest,
                         public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(ExportCollisions, NumbersNewCopiesOrOverwrites) {
    const CollisionCase& c = GetParam();
    const FileEntry entry = import_text(c.original, "datos");
    const auto out = dir_ / "out";
    // The four exports depend on each other: each numbered name is chosen because the earlier ones
    // are already in the folder.
    EXPECT_EQ(vault_->export_file(entry.id, out, std::nullopt, false), out / c.original);
    EXPECT_EQ(vault_->export_file(entry.id, out, std::nullopt, false), out / c.second);
    EXPECT_EQ(vault_->export_file(entry.id, out, std::nullopt, false), out / c.third);
    EXPECT_EQ(vault_->export_file(entry.id, out), out / c.original);  // overwrite
    // Still three files after four exports, so the last one replaced the first copy instead of
    // adding another.
    EXPECT_EQ(names_in(out).size(), 3u);
}

// The number goes before the last extension only, so copia.tar.gz becomes copia.tar_1.gz. A name
// with no extension gets it at the end, and so does .env, whose leading dot does not start an
// extension.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportCollisions,
    ::testing::Values(CollisionCase{"informe.pdf", "informe_1.pdf", "informe_2.pdf"},
                      CollisionCase{"copia.tar.gz", "copia.tar_1.gz", "copia.tar_2.gz"},
                      CollisionCase{"notas", "notas_1", "notas_2"},
                      CollisionCase{".env", ".env_1", ".env_2"}));

TEST_F(FileOperationsTest, CustomNamesAreReducedToOnePlainName) {
    const FileEntry entry = import_text("a.txt", "x");
    const auto out = dir_ / "out";
    EXPECT_EQ(vault_->export_file(entry.id, out, "b.txt"), out / "b.txt");
    EXPECT_EQ(vault_->export_file(entry.id, out, ""), out / "a.txt");
    // Only the last component of a given path is used, so the folders in front of it cannot steer
    // the export elsewhere.
    EXPECT_EQ(vault_->export_file(entry.id, out, "../../escape.txt"), out / "escape.txt");
    // Nothing usable as a file name remains of "..", so a fixed name takes its place.
    EXPECT_EQ(vault_->export_file(entry.id, out, ".."), out / "archivo_exportado");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
}

TEST_F(FileOperationsTest, ExportProgressIsOnePass) {
    // One byte more than a chunk makes two chunks, the second holding a single byte.
    const FileEntry entry = import_text("big.bin", std::string(PAYLOAD_CHUNK_SIZE + 1, 'b'));
    std::vector<std::uint64_t> done;
    std::uint64_t total = 0;
    vault_->export_file(entry.id, dir_ / "out", std::nullopt, true,
                        [&](std::uint64_t d, std::uint64_t t) {
                            done.push_back(d);
                            total = t;
                        });
    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), total);
    // A separate verification pass that also reported its progress would bring this to four calls.
    EXPECT_EQ(done.size(), 2u);  // two chunks, read once
}

TEST_F(FileOperationsTest, FlippedPayloadByteFailsAuthenticationAndWritesNothing) {
    const FileEntry entry = import_text("a.txt", std::string(1000, 'a'));
    std::string payload = read_file(payload_of(entry));
    // The payload is 1000 + 28 bytes long, so index 500 lies well inside it, and the XOR
    // guarantees a change.
    payload[500] ^= 0x01;
    write_file(payload_of(entry), payload);
    EXPECT_EQ(message_of([&] { vault_->export_file(entry.id, dir_ / "out"); }), AEAD_FAILURE);
    EXPECT_THROW(vault_->verify_file(entry.id), DataCorruptionError);
    // Not even the destination folder remains after the refusal.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(FileOperationsTest, PayloadMovedToAnotherIdFailsAuthentication) {
    const FileEntry first = import_text("a.txt", "mismo contenido");
    // Same content on purpose: size and checksum of the swapped payload fit the second entry
    // perfectly, so only the binding of the sealed data to its id can reveal the swap.
    const FileEntry second = import_text("b.txt", "mismo contenido");
    std::filesystem::copy_file(payload_of(first), payload_of(second),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(message_of([&] { vault_->export_file(second.id, dir_ / "out"); }), AEAD_FAILURE);
    EXPECT_NO_THROW(vault_->verify_file(first.id));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(FileOperationsTest, ChangedChecksumIsAnIntegrityError) {
    const FileEntry entry = import_text("informe.pdf", "pdf");
    // The payload stays untouched and still authenticates; only the recorded checksum is wrong.
    // The failure therefore has to come from the later hash comparison, which names the file in
    // its message.
    rewrite_manifest(*vault_, [&](Json& manifest) {
        manifest["files"][entry.id]["sha256"] = sha256_hex_of("otro");
    });
    EXPECT_EQ(message_of([&] { vault_->export_file(entry.id, dir_ / "out"); }),
              "Error de integridad en informe.pdf: El hash SHA-256 no coincide.");
    EXPECT_THROW(vault_->verify_file(entry.id), DataCorruptionError);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

TEST_F(FileOperationsTest, MissingEntryOrPayloadIsReported) {
    // The single quotes are part of the message itself.
    EXPECT_EQ(message_of([&] { vault_->export_file("no-existe", dir_ / "out"); }),
              "'No se encontró el archivo con ID no-existe en el baúl.'");
    EXPECT_THROW(vault_->export_file("no-existe", dir_ / "out"), KeyNotFoundError);
    const FileEntry entry = import_text("a.txt", "x");
    std::filesystem::remove(payload_of(entry));
    // Past the window in which a payload may still be on its way.
    VaultManagerTestAccess::set_arrival_window(*vault_, std::chrono::seconds(0));
    EXPECT_EQ(message_of([&] { vault_->export_file(entry.id, dir_ / "out"); }),
              "Archivo cifrado no existe en disco: " + payload_of(entry).string());
    EXPECT_THROW(vault_->verify_file(entry.id), FileNotFoundError);
}

TEST_F(FileOperationsTest, ExportFaultKeepsTheExistingDestination) {
    const FileEntry entry = import_text("a.txt", "nuevo");
    write_file(dir_ / "out/a.txt", "anterior");
    // Breaks one write step after another while a file of that name already exists. The old
    // content must survive whichever step fails, and no temporary may stay beside it.
    for (const std::string& step : testing_support::write_steps()) {
        // Lives for one round of the loop, so each step fails on its own and the fault is lifted
        // before the next.
        ScopedWriteFault fault(step);
        EXPECT_THROW(vault_->export_file(entry.id, dir_ / "out"), std::system_error) << step;
        EXPECT_EQ(read_file(dir_ / "out/a.txt"), "anterior");
        EXPECT_EQ(names_in(dir_ / "out"), std::vector<std::string>{"a.txt"});
    }
}

// A manifest from someone else's vault may carry crafted ids and names.
TEST_F(FileOperationsTest, CraftedIdsNeverBecomePaths) {
    write_file(dir_ / "victim.dat", "no tocar");
    const FileEntry entry = import_text("a.txt", "x");
    // Joined to the data folder as it stands, this id would climb out of data and then out of the
    // vault folder.
    const std::string crafted = "../../victim";
    rewrite_manifest(*vault_, [&](Json& manifest) {
        // Copies a genuine entry so that its other fields are valid and the id is the only thing
        // left to object to. The crafted id is used as the map key too, because the key is what
        // decides.
        Json stolen = manifest["files"][entry.id];
        stolen["id"] = crafted;
        manifest["files"][crafted] = stolen;
    });
    EXPECT_THROW(vault_->export_file(crafted, dir_ / "out"), DataCorruptionError);
    EXPECT_THROW(vault_->verify_file(crafted), DataCorruptionError);
    // Deleting still succeeds, so the user can get rid of such an entry, but it only drops the
    // entry: the file outside must keep its content.
    EXPECT_TRUE(vault_->delete_file(crafted));
    EXPECT_EQ(read_file(dir_ / "victim.dat"), "no tocar");
    EXPECT_FALSE(vault_->get_file_entry(crafted).has_value());
    EXPECT_TRUE(vault_->get_file_entry(entry.id).has_value());
}

TEST_F(FileOperationsTest, CraftedNamesStayInsideTheExportFolder) {
    const FileEntry entry = import_text("a.txt", "x");
    rewrite_manifest(*vault_, [&](Json& manifest) {
        // The name comes from the manifest here instead of the caller, and is reduced to its last
        // component in the same way.
        manifest["files"][entry.id]["original_name"] = "../../fuera.txt";
    });
    EXPECT_EQ(vault_->export_file(entry.id, dir_ / "out"), dir_ / "out/fuera.txt");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "fuera.txt"));
}

TEST_F(FileOperationsTest, DeleteShredsThePayloadAndSavesTheManifest) {
    const FileEntry kept = import_text("a.txt", "a");
    const FileEntry removed = import_text("b.txt", "b");
    EXPECT_TRUE(vault_->delete_file(removed.id));
    // Looks at payloads only, because a deletion leaves a .deleted record in the same folder.
    EXPECT_EQ(payload_names_in(vault_->data_dir()), std::vector<std::string>{kept.id + ".dat"});
    EXPECT_EQ(vault_->get_stats().total_files, 1);
    // Reopening from disk shows that the deletion was saved and not just applied in memory.
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(other.list_files().size(), 1u);
}

TEST_F(FileOperationsTest, DeletingAnUnknownIdWritesNothing) {
    const std::string before = read_file(vault_->manifest_file());
    // The time is compared along with the content, so a rewrite with identical bytes would still
    // be noticed.
    const auto mtime = std::filesystem::last_write_time(vault_->manifest_file());
    EXPECT_FALSE(vault_->delete_file("no-existe"));
    EXPECT_EQ(read_file(vault_->manifest_file()), before);
    EXPECT_EQ(std::filesystem::last_write_time(vault_->manifest_file()), mtime);
}

TEST_F(FileOperationsTest, DeleteOfAMissingPayloadStillRemovesTheEntry) {
    const FileEntry entry = import_text("a.txt", "a");
    // The payload is already gone, so there is nothing to shred; that must not keep the entry in
    // the list for ever.
    std::filesystem::remove(payload_of(entry));
    EXPECT_TRUE(vault_->delete_file(entry.id));
    EXPECT_TRUE(vault_->list_files().empty());
}

TEST_F(FileOperationsTest, DeleteRemovesAPlantedLinkWithoutShreddingItsTarget) {
    const FileEntry entry = import_text("a.txt", "a");
    write_file(dir_ / "personal.doc", "importante");
    // The real payload has to go first, since create_symlink fails if the path is taken.
    std::filesystem::remove(payload_of(entry));
    std::filesystem::create_symlink(dir_ / "personal.doc", payload_of(entry));
    EXPECT_TRUE(vault_->delete_file(entry.id));
    EXPECT_EQ(read_file(dir_ / "personal.doc"), "importante");
    // The link itself is removed, while the file it pointed to was just shown to be intact.
    EXPECT_TRUE(payload_names_in(vault_->data_dir()).empty());
}

TEST_F(FileOperationsTest, DeleteWhoseSaveFailsKeepsTheFileListedAndIntact) {
    const FileEntry entry = import_text("a.txt", "a");
    {
        // Makes the deletion fail at a rename, while it is still writing its changes.
        ScopedWriteFault fault("rename");
        EXPECT_THROW(vault_->delete_file(entry.id), std::system_error);
    }
    ASSERT_EQ(vault_->list_files().size(), 1u);
    // The payload can still be exported, so it must not be shredded before the deletion is safely
    // recorded. The opposite order would leave a listed file with no content.
    EXPECT_EQ(read_file(vault_->export_file(entry.id, dir_ / "out")), "a");
    // The checks above used the list in memory; unlocking again shows that the manifest on disk
    // still holds the entry too.
    vault_->unlock(SecretText::copy_of(PASSWORD));
    ASSERT_EQ(vault_->list_files().size(), 1u);
    // With the fault gone the same deletion goes through, so the failed attempt left nothing that
    // blocks a retry.
    EXPECT_TRUE(vault_->delete_file(entry.id));
    EXPECT_TRUE(vault_->list_files().empty());
    // Only the tombstone that keeps the file deleted on every device stays.
    EXPECT_EQ(names_in(vault_->data_dir()), std::vector<std::string>{entry.id + ".deleted"});
}

}  // namespace
}  // namespace ferrolume
