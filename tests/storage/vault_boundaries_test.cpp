// The vault never takes in or writes over its own files, and a creation that
// fails half-way leaves the folder as it was.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::read_file;
using testing_support::ScopedWriteFault;
using testing_support::write_file;

// The alias symlink gives the vault folder a second path that shares no text with the first, so a
// check that compares unresolved paths would let these cases through.
class VaultBoundaries : public testing_support::VaultSuite {
  protected:
    void SetUp() override {
        vault_ = unlocked_copy();
        std::filesystem::create_directory_symlink(vault_->vault_path(), dir_ / "alias");
    }
    std::unique_ptr<VaultManager> vault_;
};

TEST_F(VaultBoundaries, FilesInsideTheVaultFolderCannotBeStored) {
    write_file(vault_->vault_path() / "notas.txt", "x");
    const std::string header = read_file(vault_->meta_file());
    // The fourth source climbs back out of data through the symlink and reaches the same notas.txt
    // as the last one.
    for (const auto& source :
         {vault_->meta_file(), vault_->manifest_file(), dir_ / "alias/vault.meta",
          dir_ / "alias/data/../notas.txt", vault_->vault_path() / "notas.txt"}) {
        try {
            vault_->import_file(source, true);
            ADD_FAILURE() << "stored " << source;
        } catch (const InvalidArgumentError& error) {
            // The message is compared because InvalidArgumentError alone could come from another
            // refusal. An exception of any other type escapes the loop and fails the test.
            EXPECT_TRUE(
                std::string(error.what())
                    .starts_with("No se puede guardar en el baúl un archivo de su propia carpeta"))
                << error.what();
        }
    }
    EXPECT_EQ(read_file(vault_->meta_file()), header);
    EXPECT_TRUE(vault_->list_files().empty());
    // Unlocking again shows that the header still works after the refused imports.
    vault_->unlock(SecretText::copy_of(PASSWORD));
}

// Export writes under the stored name, here vault.meta, so an export into the vault folder would
// land on the real header.
TEST_F(VaultBoundaries, NothingIsExtractedIntoTheVaultFolder) {
    write_file(dir_ / "src/vault.meta", "no es una cabecera");
    const FileEntry entry = vault_->import_file(dir_ / "src/vault.meta");
    const std::string header = read_file(vault_->meta_file());
    for (const auto& folder : {vault_->vault_path(), vault_->data_dir(), dir_ / "alias",
                               dir_ / "alias/data/nueva", dir_ / "alias/."}) {
        EXPECT_THROW(vault_->export_file(entry.id, folder), InvalidArgumentError) << folder;
    }
    EXPECT_EQ(read_file(vault_->meta_file()), header);
    // The folder did not exist before, so the refusal has to come before the export creates its
    // target folder.
    EXPECT_FALSE(std::filesystem::exists(vault_->data_dir() / "nueva"));
    // A sibling whose name merely starts like the vault's is not inside.
    const auto sibling = vault_->vault_path().string() + "-copia";
    EXPECT_EQ(read_file(vault_->export_file(entry.id, sibling)), "no es una cabecera");
}

class FailedCreation : public testing_support::VaultSuite,
                       public ::testing::WithParamInterface<int> {};

// Occurrence 1 of "rename" is the header, 2 the manifest.
TEST_P(FailedCreation, RemovesWhatItWroteSoThatItCanBeRetried) {
    const auto parent = dir_ / "existente";
    write_file(parent / "ajeno.txt", "del usuario");
    // Two levels are missing here, nuevo and baul, and the listing of the parent below shows that
    // both are removed again.
    const auto folder = parent / "nuevo/baul";
    {
        // With 1 no header has been put in place yet; with 2 the header is already there and must
        // be taken away. The inner block lifts the fault before the retry.
        ScopedWriteFault fault("rename", GetParam());
        EXPECT_THROW(testing_support::create_cheap_vault_manager(folder, "Baúl", PASSWORD),
                     std::system_error);
    }
    EXPECT_EQ(names_in(parent), std::vector<std::string>{"ajeno.txt"});
    auto created = testing_support::create_cheap_vault_manager(folder, "Baúl", PASSWORD);
    // A second manager reads the retried vault from disk, so the check does not rest on what the
    // creating one holds in memory.
    VaultManager reopened(folder);
    EXPECT_NO_THROW(reopened.unlock(SecretText::copy_of(PASSWORD)));
}

// Here the folder was there first, so the clean-up may remove only what the creation added, and
// not the folder itself.
TEST_P(FailedCreation, InAnExistingFolderKeepsTheFolderAndItsFiles) {
    const auto folder = dir_ / "carpeta";
    write_file(folder / "ajeno.txt", "del usuario");
    {
        ScopedWriteFault fault("rename", GetParam());
        EXPECT_THROW(testing_support::create_cheap_vault_manager(folder, "Baúl", PASSWORD),
                     std::system_error);
    }
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"ajeno.txt"});
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedCreation, ::testing::Values(1, 2), [](const auto& info) {
    return std::string(info.param == 1 ? "header" : "manifest");
});

}  // namespace
}  // namespace ferrolume
