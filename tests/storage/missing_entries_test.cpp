#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using testing_support::PASSWORD;
using testing_support::write_file;

std::vector<std::string> listed_names(const VaultManager& vault) {
    std::vector<std::string> names;
    for (const FileEntry& entry : vault.list_files())
        names.push_back(entry.original_name);
    std::sort(names.begin(), names.end());
    return names;
}

class MissingEntriesTest : public testing_support::UnlockedVaultSuite {
  protected:
    void SetUp() override {
        UnlockedVaultSuite::SetUp();
        gone_ = import_text("perdido.txt", "uno").id;
        kept_ = import_text("intacto.txt", "dos").id;
        arriving_ = import_text("en camino.txt", "tres").id;
        // Gone for good: no fresh record makes it look still on its way.
        std::filesystem::remove(vault_->data_dir() / (gone_ + ".dat"));
        std::filesystem::remove(vault_->data_dir() / (gone_ + ".entry"));
        std::filesystem::remove(vault_->data_dir() / (arriving_ + ".dat"));
        // Another device is still sending this one.
        write_file(vault_->data_dir() / (".syncthing." + arriving_ + ".dat.tmp"), "a medias");
    }

    std::string gone_, kept_, arriving_;
};

// Asked for all three (as a stale check might), only the entry whose payload
// is still gone and not on its way leaves the list, and the change is saved.
TEST_F(MissingEntriesTest, RemovesOnlyEntriesWhosePayloadIsStillGone) {
    const DeletionReport report =
        vault_->remove_missing_entries({gone_, kept_, arriving_, "no-such-id"});
    EXPECT_EQ(report.removed, std::vector<std::string>{gone_});
    EXPECT_FALSE(report.durability_unconfirmed);
    EXPECT_TRUE(report.payloads_left.empty());
    EXPECT_EQ(listed_names(*vault_), (std::vector<std::string>{"en camino.txt", "intacto.txt"}));

    VaultManager reopened(vault_->vault_path());
    reopened.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(listed_names(reopened), (std::vector<std::string>{"en camino.txt", "intacto.txt"}));
    EXPECT_TRUE(std::filesystem::exists(vault_->data_dir() / (kept_ + ".dat")));
}

// The payload came back (a sync finished) between the check and the fix.
TEST_F(MissingEntriesTest, PayloadThatCameBackKeepsItsEntry) {
    std::filesystem::copy_file(vault_->data_dir() / (kept_ + ".dat"),
                               vault_->data_dir() / (gone_ + ".dat"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(vault_->remove_missing_entries({gone_}).removed.empty());
    EXPECT_EQ(listed_names(*vault_).size(), 3u);
}

// Another program saved the list meanwhile: its work is kept.
TEST_F(MissingEntriesTest, KeepsWhatAnotherWriterSavedMeanwhile) {
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    write_file(dir_ / "src" / "nuevo.txt", "cuatro");
    other.import_file(dir_ / "src" / "nuevo.txt");

    EXPECT_EQ(vault_->remove_missing_entries({gone_}).removed, std::vector<std::string>{gone_});
    EXPECT_EQ(listed_names(*vault_),
              (std::vector<std::string>{"en camino.txt", "intacto.txt", "nuevo.txt"}));
}

}  // namespace
}  // namespace ferrolume
