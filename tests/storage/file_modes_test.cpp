// Under the usual umask (022) everything the program writes is private: only
// the user can read a vault or an exported file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "storage/app_config.h"
#include "storage/named_temporaries_only.h"
#include "storage/pending_file.h"
#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using testing_support::PASSWORD;
using testing_support::write_file;

// If stat fails, the expectation is recorded but the function goes on and returns 0 from the
// zeroed struct, so the caller's comparison fails as well.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: a regular
    // file's 0100600 becomes 0600.
    return info.st_mode & 07777;
}

// The parameter says whether unnamed temporary files are disabled, so each test runs over both
// ways of writing.
class FileModes : public testing_support::VaultSuite, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        // The umask belongs to the whole process, and umask returns the old value, kept here for
        // TearDown. With 022, a folder created with 0777 ends up as 0755.
        previous_umask_ = ::umask(022);
        set_unnamed_files_disabled(GetParam());
    }
    void TearDown() override {
        // Both settings are process-wide and would otherwise leak into later tests.
        set_unnamed_files_disabled(false);
        ::umask(previous_umask_);
    }

  private:
    mode_t previous_umask_ = 022;
};

TEST_P(FileModes, NewVaultFoldersAndFilesArePrivate) {
    const auto folder = dir_ / "nuevo/baul";
    auto vault = testing_support::create_cheap_vault_manager(folder, "Privado", PASSWORD);
    write_file(dir_ / "src/a.txt", "secreto");
    const FileEntry entry = vault->import_file(dir_ / "src/a.txt");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "data"), 0700u);
    EXPECT_EQ(mode_of(folder / "vault.meta"), 0600u);
    EXPECT_EQ(mode_of(folder / "manifest.enc"), 0600u);
    EXPECT_EQ(mode_of(folder / "data" / (entry.id + ".dat")), 0600u);
    // Only the vault folder itself is private; the folders above are the user's.
    EXPECT_EQ(mode_of(dir_ / "nuevo"), 0755u);
}

TEST_P(FileModes, ExportedFilesArePrivateWhateverTheSourceWas) {
    auto vault = unlocked_copy();
    write_file(dir_ / "src/a.txt", "secreto");
    // Set explicitly so that a 0600 result cannot have been copied from the source.
    std::filesystem::permissions(dir_ / "src/a.txt", std::filesystem::perms(0644));
    const FileEntry entry = vault->import_file(dir_ / "src/a.txt");
    write_file(dir_ / "out/a.txt", "anterior");  // replaced
    EXPECT_EQ(mode_of(vault->export_file(entry.id, dir_ / "out")), 0600u);
    EXPECT_EQ(mode_of(vault->export_file(entry.id, dir_ / "out", std::nullopt, false)), 0600u);
    // This destination folder does not exist beforehand, unlike the one used above.
    EXPECT_EQ(mode_of(vault->export_file(entry.id, dir_ / "nueva")), 0600u);
}

TEST_P(FileModes, ExistingVaultKeepsItsModesExceptForRewrittenFiles) {
    auto vault = copy_of("vault_a");
    // Modes are loosened before unlocking, so any tightening by unlock or import would show up
    // below.
    std::filesystem::permissions(vault->vault_path(), std::filesystem::perms(0755));
    std::filesystem::permissions(vault->data_dir(), std::filesystem::perms(0755));
    std::filesystem::permissions(vault->manifest_file(), std::filesystem::perms(0644));
    std::filesystem::permissions(vault->meta_file(), std::filesystem::perms(0644));
    vault->unlock(SecretText::copy_of(PASSWORD));
    write_file(dir_ / "src/a.txt", "x");
    vault->import_file(dir_ / "src/a.txt");
    EXPECT_EQ(mode_of(vault->vault_path()), 0755u);
    EXPECT_EQ(mode_of(vault->data_dir()), 0755u);
    EXPECT_EQ(mode_of(vault->meta_file()), 0644u);
    // Importing rewrites the manifest, which goes from 0644 to 0600, while vault.meta is left
    // alone and stays 0644.
    EXPECT_EQ(mode_of(vault->manifest_file()), 0600u);  // rewritten
}

TEST_P(FileModes, ConfigurationIsPrivate) {
    AppConfig config(dir_ / "config");
    config.save();
    EXPECT_EQ(mode_of(dir_ / "config"), 0700u);
    EXPECT_EQ(mode_of(dir_ / "config/config.json"), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FileModes, ::testing::Values(false, true),
                         [](const auto& info) {
                             // Names each run by how temporaries are made, so a failure shows
                             // which write path broke.
                             return std::string(info.param ? "named" : "unnamed");
                         });

}  // namespace
}  // namespace ferrolume
