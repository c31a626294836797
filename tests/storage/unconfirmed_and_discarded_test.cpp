// Changes whose folder sync failed after the rename are reported as made;
// a failed batch save takes its payloads back; payloads are never
// overwritten through other hard links, and what rm could not destroy is
// said; damaged orphans can be told apart and discarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/durability_error.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::read_file;
using testing_support::rewrite_manifest;
using testing_support::ScopedWriteFault;
using testing_support::write_file;

constexpr const char* NEW_PASSWORD = "nueva-clave-456";

class UnconfirmedSaveTest : public testing_support::UnlockedVaultSuite {
  protected:
    // A second program's view of the folder: what is on disk, not in memory.
    std::vector<std::string> names_listed_on_disk() {
        VaultManager other(vault_->vault_path());
        other.unlock(SecretText::copy_of(PASSWORD));
        std::vector<std::string> names;
        for (const FileEntry& entry : other.list_files())
            names.push_back(entry.original_name);
        return names;
    }
};

TEST_F(UnconfirmedSaveTest, PasswordChangeIsMadeAndSaysSo) {
    {
        ScopedWriteFault fault("dirsync");
        EXPECT_THROW(vault_->change_password(SecretText::copy_of(PASSWORD),
                                             SecretText::copy_of(NEW_PASSWORD)),
                     DurabilityUnconfirmedError);
    }
    // Only the new password opens the vault now.
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(NEW_PASSWORD));
}

TEST_F(UnconfirmedSaveTest, DeletionIsMadeAndItsPayloadsAreStillShredded) {
    const FileEntry kept = import_text("queda.txt", "queda");
    const FileEntry gone = import_text("borrado.txt", "borrado");
    DeletionReport report;
    {
        ScopedWriteFault fault("dirsync");
        report = vault_->delete_files_reporting({gone.id});
    }
    EXPECT_EQ(report.removed, std::vector<std::string>{gone.id});
    EXPECT_TRUE(report.durability_unconfirmed);
    EXPECT_TRUE(report.payloads_left.empty());
    // The deleted file leaves only its tombstone.
    std::vector<std::string> expected{kept.id + ".dat", kept.id + ".entry", gone.id + ".deleted"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(vault_->data_dir()), expected);
    EXPECT_EQ(names_listed_on_disk(), std::vector<std::string>{"queda.txt"});
}

TEST_F(UnconfirmedSaveTest, ImportIsStoredAndTheOriginalKept) {
    write_file(dir_ / "src/doc.txt", "contenido");
    std::vector<FileImportResult> results;
    {
        // The payloads' folder sync is the first, the records' the second,
        // the manifest's the third.
        ScopedWriteFault fault("dirsync", 3);
        results = vault_->import_files({dir_ / "src/doc.txt"}, true);
    }
    ASSERT_EQ(results[0].status, ImportStatus::stored);
    EXPECT_TRUE(results[0].durability_unconfirmed);
    EXPECT_EQ(results[0].original, OriginalFate::kept_unconfirmed);
    EXPECT_FALSE(results[0].original_note.empty());
    EXPECT_EQ(read_file(dir_ / "src/doc.txt"), "contenido");
    EXPECT_EQ(names_listed_on_disk(), std::vector<std::string>{"doc.txt"});
    // Nothing waits in memory: the next save changes nothing on disk.
    EXPECT_EQ(vault_->list_files().size(), 1u);
}

TEST_F(UnconfirmedSaveTest, FailedBatchSaveRemovesItsPayloadsAndForgetsItsEntries) {
    const std::vector<fs::path> sources = {dir_ / "src/a.txt", dir_ / "src/b.txt"};
    write_file(sources[0], "a");
    write_file(sources[1], "b");
    {
        // Two payload renames, then the manifest's.
        ScopedWriteFault fault("rename", 3);
        EXPECT_THROW(vault_->import_files(sources, true), std::system_error);
    }
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    EXPECT_TRUE(vault_->list_files().empty());
    EXPECT_EQ(read_file(sources[0]), "a");
    EXPECT_EQ(read_file(sources[1]), "b");
    // A later save must not list entries whose payloads are gone.
    VaultManagerTestAccess::save_manifest(*vault_);
    EXPECT_TRUE(names_listed_on_disk().empty());
    EXPECT_TRUE(vault_->find_orphans().empty());
}

class PayloadRemovalTest : public testing_support::UnlockedVaultSuite {};

// Snapshots made with "cp -al" or rsync --link-dest share the payload's inode.
TEST_F(PayloadRemovalTest, HardLinkedPayloadIsUnlinkedNeverOverwritten) {
    const FileEntry entry = import_text("foto.jpg", "imagen");
    const fs::path payload = vault_->data_dir() / (entry.id + ".dat");
    const std::string before = read_file(payload);
    const fs::path snapshot = dir_ / "snap" / (entry.id + ".dat");
    fs::create_directories(snapshot.parent_path());
    fs::create_hard_link(payload, snapshot);
    const DeletionReport report = vault_->delete_files_reporting({entry.id});
    EXPECT_EQ(report.removed, std::vector<std::string>{entry.id});
    EXPECT_TRUE(report.payloads_left.empty());
    EXPECT_FALSE(fs::exists(payload));
    EXPECT_EQ(read_file(snapshot), before);
}

TEST_F(PayloadRemovalTest, APayloadThatCannotBeDestroyedIsReported) {
    const FileEntry entry = import_text("foto.jpg", "imagen");
    const fs::path payload = vault_->data_dir() / (entry.id + ".dat");
    // Something that is not a file, and that nothing may remove, sits there.
    fs::remove(payload);
    write_file(payload / "dentro", "x");
    const DeletionReport report = vault_->delete_files_reporting({entry.id});
    EXPECT_EQ(report.removed, std::vector<std::string>{entry.id});
    ASSERT_EQ(report.payloads_left.size(), 1u);
    EXPECT_EQ(report.payloads_left[0].first, entry.id);
    EXPECT_NE(report.payloads_left[0].second.find("no se pudo destruir"), std::string::npos);
}

class DamagedOrphanTest : public testing_support::UnlockedVaultSuite {
  protected:
    std::string orphan_of(const std::string& name, const std::string& content) {
        const FileEntry entry = import_text(name, content);
        // As in a vault from before records: nothing else names the payload.
        fs::remove(vault_->data_dir() / (entry.id + ".entry"));
        rewrite_manifest(*vault_, [&](Json& manifest) { manifest["files"].erase(entry.id); });
        return entry.id;
    }
    fs::path payload_of(const std::string& id) { return vault_->data_dir() / (id + ".dat"); }
};

TEST_F(DamagedOrphanTest, OnlyOrphansThatFailAuthenticationAreDiscarded) {
    const FileEntry listed = import_text("listado.txt", "sigue listado");
    const std::string intact = orphan_of("intacto.txt", "recuperable");
    const std::string cut = orphan_of("cortado.txt", std::string(4096, 'c'));
    const std::string emptied = orphan_of("vaciado.txt", "vaciado");
    fs::resize_file(payload_of(cut), 100);
    fs::resize_file(payload_of(emptied), 0);
    // A listed payload that is damaged is damage, never an orphan to discard.
    fs::resize_file(payload_of(listed.id), 10);

    std::vector<std::string> damaged;
    for (const DamagedOrphan& orphan : vault_->find_damaged_orphans())
        damaged.push_back(orphan.id);
    std::sort(damaged.begin(), damaged.end());
    std::vector<std::string> expected = {cut, emptied};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(damaged, expected);

    const std::vector<DamagedOrphan> discarded = vault_->discard_damaged_orphans();
    EXPECT_EQ(discarded.size(), 2u);
    EXPECT_FALSE(fs::exists(payload_of(cut)));
    EXPECT_FALSE(fs::exists(payload_of(emptied)));
    EXPECT_TRUE(fs::exists(payload_of(listed.id)));
    ASSERT_EQ(vault_->find_orphans().size(), 1u);
    EXPECT_EQ(vault_->find_orphans()[0].id, intact);
    EXPECT_EQ(vault_->recover_orphans().recovered.size(), 1u);
    EXPECT_TRUE(vault_->recover_orphans().refused.empty());
}

}  // namespace
}  // namespace ferrolume
