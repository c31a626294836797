// Renaming a stored file and replacing its content.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_label_name.h"
#include "crypto/exceptions.h"
#include "storage/entry_record.h"
#include "storage/safe_names.h"
#include "storage/vault_manager_test_access.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class RenameFileTest : public UnlockedVaultSuite {};

// The name lives in the index and in the entry's record, so a rename rewrites those two and leaves
// the sealed payload byte for byte as it was.
TEST_F(RenameFileTest, ChangesTheEntryAndItsRecordButNeverThePayload) {
    const FileEntry stored = import_text("notas.txt", "contenido de las notas");
    const fs::path payload = payload_path_for(vault_->data_dir(), stored.id);
    const std::string sealed_before = read_file(payload);

    const FileEntry renamed = vault_->rename_file(stored.id, "acta de la reunión.pdf");

    EXPECT_EQ(renamed.id, stored.id);
    EXPECT_EQ(renamed.original_name, "acta de la reunión.pdf");
    // The type follows the new extension, not the content: the bytes are still plain text, yet
    // .pdf gives application/pdf.
    EXPECT_EQ(renamed.mime_type, "application/pdf");
    EXPECT_EQ(renamed.sha256, stored.sha256);
    EXPECT_EQ(read_file(payload), sealed_before);
    // Another program opening the vault, and another device reading the
    // record, both see the new name.
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(other.get_file_entry(stored.id)->original_name, "acta de la reunión.pdf");
    // Reading the record directly, with the DEK, the vault id and the entry id, leaves the index
    // out of the check. A rename that updated only the index would pass the check above and fail
    // here.
    const FileEntry record = read_entry_record(entry_record_path_for(vault_->data_dir(), stored.id),
                                               *VaultManagerTestAccess::dek(*vault_),
                                               vault_->vault_id().value(), stored.id);
    EXPECT_EQ(record.original_name, "acta de la reunión.pdf");
    const fs::path out = vault_->export_file(stored.id, dir_ / "fuera");
    EXPECT_EQ(out.filename(), "acta de la reunión.pdf");
    EXPECT_EQ(read_file(out), "contenido de las notas");
}

TEST_F(RenameFileTest, RefusesBadNamesAndUnknownIdsWritingNothing) {
    const FileEntry stored = import_text("notas.txt", "x");
    const std::string manifest_before = read_file(vault_->manifest_file());
    // The refused names are the empty one, the two directory names, one with a path separator and
    // one of 256 characters, one more than the 255 that common file systems allow.
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."),
                                   std::string("../fuera.txt"), std::string(256, 'n')}) {
        EXPECT_THROW(vault_->rename_file(stored.id, bad), InvalidArgumentError) << bad;
    }
    EXPECT_THROW(vault_->rename_file("00000000-0000-4000-8000-000000000000", "otro.txt"),
                 KeyNotFoundError);
    // Comparing the manifest's bytes also catches a save that would have written the same entries
    // again.
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    EXPECT_EQ(vault_->get_file_entry(stored.id)->original_name, "notas.txt");
}

// The record is written before the index; when the index cannot be saved
// the record is taken back, or other devices would take a name this one
// never kept.
TEST_F(RenameFileTest, AFailedSaveLeavesTheOldNameEverywhere) {
    const FileEntry stored = import_text("notas.txt", "x");
    {
        // The first rename succeeds, so when the second fails the record on disk already carries
        // nuevo.txt and has to be put back.
        const ScopedWriteFault fail("rename", 2);  // the record's rename is the first
        EXPECT_THROW(vault_->rename_file(stored.id, "nuevo.txt"), std::system_error);
    }
    // The old name is checked in three places that could disagree: this manager's memory, the
    // record file, and the index as a fresh manager reads it.
    EXPECT_EQ(vault_->get_file_entry(stored.id)->original_name, "notas.txt");
    const FileEntry record = read_entry_record(entry_record_path_for(vault_->data_dir(), stored.id),
                                               *VaultManagerTestAccess::dek(*vault_),
                                               vault_->vault_id().value(), stored.id);
    EXPECT_EQ(record.original_name, "notas.txt");
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(other.get_file_entry(stored.id)->original_name, "notas.txt");
}

class ReplaceContentTest : public UnlockedVaultSuite {
  protected:
    // The source's name differs from the stored one on purpose: a replacement that took its name
    // from the source would show up as otro-nombre.bin.
    fs::path new_content(const std::string& content) {
        const fs::path source = dir_ / "editado" / "otro-nombre.bin";
        write_file(source, content);
        return source;
    }
};

// A replacement is a new entry with a new id under the old name, and the old id is then deleted
// like any other. That is why the test looks for a tombstone as well as for the missing payload
// and record.
TEST_F(ReplaceContentTest, ExportGivesTheNewBytesUnderTheSameNameAndTheOldPayloadIsGone) {
    const FileEntry old = import_text("informe.txt", "versión 1");

    const ReplaceResult result =
        vault_->replace_file_content(old.id, new_content("versión 2, más larga"));

    EXPECT_FALSE(result.kept_both);
    EXPECT_FALSE(result.old_payload_left);
    EXPECT_NE(result.entry.id, old.id);
    EXPECT_EQ(result.entry.original_name, "informe.txt");
    ASSERT_EQ(vault_->list_files().size(), 1u);
    EXPECT_FALSE(vault_->get_file_entry(old.id));
    EXPECT_EQ(read_file(vault_->export_file(result.entry.id, dir_ / "fuera")),
              "versión 2, más larga");
    EXPECT_FALSE(fs::exists(payload_path_for(vault_->data_dir(), old.id)));
    EXPECT_FALSE(fs::exists(entry_record_path_for(vault_->data_dir(), old.id)));
    // The old version stays deleted on every device.
    EXPECT_TRUE(fs::exists(tombstone_path_for(vault_->data_dir(), old.id)));
    // A fresh manager must also count one file, which shows that the saved index dropped the old
    // entry and not just the one in memory.
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(other.list_files().size(), 1u);
}

// One row is a change made by a second manager between opening and saving. names_after is compared
// without sorting, so it must follow the order of list_files.
struct MeanwhileCase {
    const char* label;
    // What another program does to the opened entry before the save.
    std::function<void(VaultManager& other, const FileEntry& opened)> change;
    bool kept_both;
    std::vector<std::string> names_after;
};

// GoogleTest finds this overload through the type's namespace and prints the label in failure
// messages instead of the object's raw bytes.
void PrintTo(const MeanwhileCase& row, std::ostream* out) {
    *out << row.label;
}

class ReplaceIfUnchangedTest : public VaultSuite,
                               public ::testing::WithParamInterface<MeanwhileCase> {};

// The first manager opens the entry, the second changes the vault on disk, and the first then
// saves without having been told. The decision therefore cannot rest on the index the first one
// held in memory.
TEST_P(ReplaceIfUnchangedTest, ReplacesOnlyTheVersionThatWasOpened) {
    const MeanwhileCase& row = GetParam();
    auto vault = unlocked_copy();
    write_file(dir_ / "src" / "carta.txt", "versión abierta");
    const FileEntry opened = vault->import_file(dir_ / "src" / "carta.txt");
    VaultManager other(vault->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    row.change(other, opened);
    write_file(dir_ / "editado" / "carta.txt", "versión editada");

    // The whole entry is passed, not just its id, so there is an opened state to compare with the
    // current one.
    const ReplaceResult result =
        vault->replace_if_unchanged(opened, dir_ / "editado" / "carta.txt");

    EXPECT_EQ(result.kept_both, row.kept_both);
    std::vector<std::string> names;
    for (const FileEntry& entry : vault->list_files())
        names.push_back(entry.original_name);
    EXPECT_EQ(names, row.names_after);
    // Whichever way the case goes, result.entry is the one that holds the edited bytes.
    EXPECT_EQ(read_file(vault->export_file(result.entry.id, dir_ / "fuera")), "versión editada");
    // Whatever was kept still extracts.
    for (const FileEntry& entry : vault->list_files())
        EXPECT_NO_THROW(vault->verify_file(entry.id)) << entry.original_name;
}

// kept_both means that the opened version was not replaced, not that two files remain. After a
// deletion elsewhere it is true with a single name: the deletion leaves none and the edit adds
// carta.txt.
INSTANTIATE_TEST_SUITE_P(
    Meanwhile, ReplaceIfUnchangedTest,
    ::testing::Values(
        MeanwhileCase{
            "nothing changed", [](VaultManager&, const FileEntry&) {}, false, {"carta.txt"}},
        MeanwhileCase{"renamed elsewhere",
                      [](VaultManager& other, const FileEntry& opened) {
                          // A rename keeps the id and the content hash, yet it counts as a change,
                          // so comparing those two alone would not be enough.
                          other.rename_file(opened.id, "carta vieja.txt");
                      },
                      true,
                      {"carta vieja.txt", "carta.txt"}},
        MeanwhileCase{
            "deleted elsewhere",
            [](VaultManager& other, const FileEntry& opened) { other.delete_file(opened.id); },
            true,
            {"carta.txt"}},
        MeanwhileCase{"replaced elsewhere",
                      [](VaultManager& other, const FileEntry& opened) {
                          // The source sits beside the vault folder because files inside it cannot
                          // be stored.
                          const fs::path source = other.vault_path().parent_path() / "otra.txt";
                          write_file(source, "la otra edición");
                          // This gives the other edition a new id under the same name. The opened
                          // id is gone by the time of the save, so the edit is added next to it
                          // and carta.txt is listed twice.
                          other.replace_file_content(opened.id, source);
                      },
                      true,
                      {"carta.txt", "carta.txt"}}),
    testing_support::CaseLabelName());

// Each failure leaves the old version listed and intact and nothing of the
// new one behind.
TEST_F(ReplaceContentTest, AFailureKeepsTheOldVersionAndLeavesNothingNew) {
    const FileEntry old = import_text("informe.txt", "versión 1");
    // This listing is the reference for all three failures below; a leftover payload, record or
    // tombstone would make the final comparison differ.
    const std::vector<std::string> data_before = names_in(vault_->data_dir());
    const fs::path source = new_content("versión 2");

    EXPECT_THROW(vault_->replace_file_content(old.id, dir_ / "no-existe.txt"), FileNotFoundError);
    EXPECT_THROW(vault_->replace_file_content("00000000-0000-4000-8000-000000000000", source),
                 KeyNotFoundError);
    {
        // The last rename of the change is the index's.
        const ScopedWriteFault fail("rename", 4);
        // Three renames have succeeded by now, so the undo has to take finished files back, not
        // just drop a temporary one.
        EXPECT_THROW(vault_->replace_file_content(old.id, source), std::system_error);
    }

    EXPECT_EQ(names_in(vault_->data_dir()), data_before);
    ASSERT_EQ(vault_->list_files().size(), 1u);
    EXPECT_EQ(read_file(vault_->export_file(old.id, dir_ / "fuera")), "versión 1");
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    // The second export goes to its own folder, so it does not meet the informe.txt written by the
    // first.
    EXPECT_EQ(read_file(other.export_file(old.id, dir_ / "fuera2")), "versión 1");
}

}  // namespace
}  // namespace ferrolume
