/*
 * Seals entry records and tombstones under freshly generated keys and checks that they open only
 * with the key, vault id and file id they were sealed for. A record that does not match throws
 * DataCorruptionError, while a tombstone that does not match just yields false. The early tests
 * work on bytes in memory, the later ones go through files in a temporary folder, and the last
 * checks how ids become paths.
 */
#include "storage/entry_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crypto/cipher.h"
#include "crypto/exceptions.h"
#include "storage_test_support.h"

namespace ferrolume {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// All three ids have the same shape, so OTHER_ID can serve as a different file in one case and as
// a different vault in another.
constexpr const char* VAULT = "9b2f1d7e-1c3a-4b5d-8e6f-7a8b9c0d1e2f";
constexpr const char* FILE_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* OTHER_ID = "1e2d3c4b-5a69-4788-9aab-bccddeeff001";

// Everything but the id is fixed, so two calls with the same id give equal entries, which lets a
// test compare an opened record with a new sample.
FileEntry sample_entry(const std::string& id = FILE_ID) {
    FileEntry entry;
    entry.id = id;
    entry.original_name = "informe.pdf";
    entry.original_size = 1234;
    entry.encrypted_size = 1234 + GCM_OVERHEAD;
    entry.sha256 = std::string(64, 'a');
    entry.added_at = "2024-01-31T12:05:01+00:00";
    entry.mime_type = "application/pdf";
    return entry;
}

class EntryRecordTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so no key outlives its test.
    SecureBuffer dek_ = generate_key();
    SecureBuffer other_dek_ = generate_key();
};

TEST_F(EntryRecordTest, ARecordOpensAsTheEntryItSealed) {
    const Bytes sealed = seal_entry_record(sample_entry(), dek_.view(), VAULT);
    const FileEntry opened = open_entry_record(sealed, dek_.view(), VAULT, FILE_ID);
    EXPECT_EQ(opened.to_dict(), sample_entry().to_dict());
}

// Each row opens a record that must be refused: moved to another file or
// vault, sealed with another key, altered, or naming another id inside.
TEST_F(EntryRecordTest, ARecordThatIsNotThisFilesIsRefused) {
    const Bytes sealed = seal_entry_record(sample_entry(), dek_.view(), VAULT);
    Bytes altered = sealed;
    // XOR with 1 changes the byte whatever its value, while assigning a constant could by chance
    // leave the record intact.
    altered[GCM_NONCE_SIZE] ^= 0x01;
    // Sealed for FILE_ID's slot but saying it is another file.
    const Bytes lying =
        encrypt_aes_gcm(dek_.view(), as_bytes(dump_json_line(sample_entry(OTHER_ID).to_dict())),
                        as_bytes(std::string("ENTRY:") + VAULT + ":" + FILE_ID));
    // The first three rows change one argument each. The last record is sealed with the right key
    // and context, so decryption succeeds and only comparing the id inside with the requested one
    // can refuse it.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"moved to another id", [&] { open_entry_record(sealed, dek_.view(), VAULT, OTHER_ID); }},
        {"from another vault", [&] { open_entry_record(sealed, dek_.view(), OTHER_ID, FILE_ID); }},
        {"another key", [&] { open_entry_record(sealed, other_dek_.view(), VAULT, FILE_ID); }},
        {"altered", [&] { open_entry_record(altered, dek_.view(), VAULT, FILE_ID); }},
        {"names another id", [&] { open_entry_record(lying, dek_.view(), VAULT, FILE_ID); }},
    };
    for (const auto& [label, open] : cases)
        EXPECT_THROW(open(), DataCorruptionError) << label;
}

TEST_F(EntryRecordTest, OnlyAnAuthenticTombstoneCounts) {
    TempDir dir;
    const auto path = tombstone_path_for(dir.path(), FILE_ID);
    write_file(path, std::string(as_text(seal_tombstone(FILE_ID, dek_.view(), VAULT))));
    EXPECT_TRUE(tombstone_authenticates(path, dek_.view(), VAULT, FILE_ID));
    // The path still carries FILE_ID, so the id passed in decides, not just the file name.
    EXPECT_FALSE(tombstone_authenticates(path, dek_.view(), VAULT, OTHER_ID));
    EXPECT_FALSE(tombstone_authenticates(path, other_dek_.view(), VAULT, FILE_ID));
    // A tombstone is no record, and a record no tombstone.
    write_file(path, std::string(as_text(seal_entry_record(sample_entry(), dek_.view(), VAULT))));
    EXPECT_FALSE(tombstone_authenticates(path, dek_.view(), VAULT, FILE_ID));
    write_file(path, "planted by someone without the key");
    EXPECT_FALSE(tombstone_authenticates(path, dek_.view(), VAULT, FILE_ID));
}

TEST_F(EntryRecordTest, OversizedOrLinkedRecordFilesAreRefusedUnread) {
    TempDir dir;
    const auto record = entry_record_path_for(dir.path(), FILE_ID);
    write_file(record, std::string(MAX_RECORD_FILE_SIZE + 1, 'x'));
    EXPECT_THROW(read_entry_record(record, dek_.view(), VAULT, FILE_ID), DataCorruptionError);
    // The link's target is a valid record for this key, vault and id, so only its being a link can
    // cause the refusal.
    write_file(dir / "real",
               std::string(as_text(seal_entry_record(sample_entry(), dek_.view(), VAULT))));
    // Creating a symlink fails if the name is taken, so the oversized file has to go first.
    std::filesystem::remove(record);
    std::filesystem::create_symlink(dir / "real", record);
    EXPECT_THROW(read_entry_record(record, dek_.view(), VAULT, FILE_ID), DataCorruptionError);
}

TEST_F(EntryRecordTest, PathsExistOnlyForCanonicalIds) {
    EXPECT_EQ(entry_record_path_for("/v/data", FILE_ID),
              std::filesystem::path("/v/data") / (std::string(FILE_ID) + ".entry"));
    // Joined naively, this id would give /v/data/../manifest.entry, which lies outside the data
    // folder. An empty path is the refusal.
    EXPECT_TRUE(entry_record_path_for("/v/data", "../manifest").empty());
    EXPECT_TRUE(tombstone_path_for("/v/data", "../../etc/passwd").empty());
}

}  // namespace
}  // namespace ferrolume
