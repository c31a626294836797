// A vault's data folder is used only when it is a real folder: a link
// planted in its place is refused at unlock and before any write, so no
// payload is written, or shredded, outside the vault folder.
#include "storage/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/exceptions.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class DataFolder : public UnlockedVaultSuite {
  protected:
    // Moves the data folder out of the vault and leaves a link in its place.
    fs::path replace_data_with_link() {
        const fs::path outside = dir_ / "fuera";
        fs::rename(vault_->data_dir(), outside);
        fs::create_directory_symlink(outside, vault_->data_dir());
        return outside;
    }
};

TEST_F(DataFolder, ALinkIsRefusedAtUnlock) {
    import_text("a.txt", "uno");
    replace_data_with_link();
    VaultManager again(vault_->vault_path());
    EXPECT_THROW(again.unlock(SecretText::copy_of(PASSWORD)), DataCorruptionError);
    EXPECT_FALSE(again.is_unlocked());
}

TEST_F(DataFolder, AFileIsRefusedAtUnlock) {
    fs::remove_all(vault_->data_dir());
    write_file(vault_->data_dir(), "no es una carpeta");
    VaultManager again(vault_->vault_path());
    EXPECT_THROW(again.unlock(SecretText::copy_of(PASSWORD)), DataCorruptionError);
}

TEST_F(DataFolder, AMissingFolderIsCreatedByTheNextImport) {
    fs::remove_all(vault_->data_dir());
    VaultManager again(vault_->vault_path());
    again.unlock(SecretText::copy_of(PASSWORD));
    write_file(dir_ / "src" / "b.txt", "dos");
    again.import_file(dir_ / "src" / "b.txt");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(again.data_dir())));
}

TEST_F(DataFolder, ALinkPlantedWhileUnlockedStopsImportAndDelete) {
    const FileEntry kept = import_text("a.txt", "uno");
    const fs::path outside = replace_data_with_link();
    const auto before = names_in(outside);

    write_file(dir_ / "src" / "b.txt", "dos");
    EXPECT_THROW(vault_->import_file(dir_ / "src" / "b.txt"), DataCorruptionError);
    EXPECT_THROW(vault_->delete_file(kept.id), DataCorruptionError);
    EXPECT_EQ(names_in(outside), before);
    EXPECT_EQ(read_file(outside / (kept.id + ".dat")).size(), std::size_t{3 + 28});
    EXPECT_TRUE(vault_->get_file_entry(kept.id).has_value());
}

}  // namespace
}  // namespace ferrolume
