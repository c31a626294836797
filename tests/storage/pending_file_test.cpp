/*
 * Follows a file from its first write to its publication, both when it has no name until then and
 * when it carries a temporary one. The tests cover the length of temporary names, publishing with
 * and without replacing, removal when a signal ends the program, and writing in a folder that
 * cannot be listed. The kind of temporary is chosen by a process-wide switch that has to be set
 * before the file is made and put back afterwards. The signal cases run in a child process, so the
 * test program itself survives them.
 */
#include "storage/pending_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/atomic_write.h"
#include "storage/interrupt_cleanup.h"
#include "storage/named_temporaries_only.h"
#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using testing_support::bytes_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// 255 bytes each: the longest name a Linux file system takes.
std::string ascii_name() {
    return std::string(251, 'a') + ".txt";
}
std::string utf8_name() {
    std::string name;
    // Stops at 125 characters, 250 bytes, because one more would make 252. The single-byte "x"
    // then fills the odd byte, and ".txt" brings the name to 255.
    while (name.size() + 2 <= 251)
        name += "ñ";  // two bytes
    name += "x.txt";
    return name;  // 250 + 5
}

bool is_valid_utf8_prefix_cut(const std::string& text) {
    // A cut in the middle of a character would leave a lead byte without
    // all its continuation bytes at the end.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Takes the length from the lead byte: "ñ" starts with 0xC3, and 0xC3 >> 5 is 6, so it
        // needs two bytes. If the text ends right after that byte, i + 2 passes the size and the
        // cut is reported.
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                                       : 4;
        if (i + length > text.size())
            return false;
        i += length;
    }
    return true;
}

class LongNames : public ::testing::TestWithParam<std::string> {};

TEST_P(LongNames, TemporaryNameStaysWithinTheLimitAndCutsNoCharacter) {
    TempDir dir;
    ASSERT_EQ(GetParam().size(), 255u);
    const std::string temp = atomic_temp_path_for(dir / GetParam()).filename().string();
    EXPECT_LE(temp.size(), static_cast<std::size_t>(NAME_MAX));
    ASSERT_TRUE(temp.ends_with(".tmp"));
    // The last 37 bytes, ".tmp" included, are what the temporary name adds. A limit of 255 leaves
    // at most 218 bytes for the start of the original name.
    const std::string kept = temp.substr(0, temp.size() - 37);
    EXPECT_TRUE(GetParam().starts_with(kept));
    EXPECT_TRUE(is_valid_utf8_prefix_cut(kept)) << kept;
    // And a real file can be created under it.
    write_file(dir / temp, "x");
}

TEST_P(LongNames, StoredFileWithTheLongestNameExportsWithEitherKindOfTemporary) {
    TempDir dir;
    testing_support::create_cheap_vault(dir / "vault", "Baúl", testing_support::PASSWORD);
    VaultManager vault(dir / "vault");
    vault.unlock(SecretText::copy_of(testing_support::PASSWORD));
    write_file(dir / "src" / GetParam(), "contenido");
    const FileEntry entry = vault.import_file(dir / "src" / GetParam());
    for (const bool named : {false, true}) {
        set_unnamed_files_disabled(named);
        // Each kind exports into its own folder, so the second round does not find the file of the
        // first.
        const auto out = dir / (named ? "named" : "unnamed");
        EXPECT_EQ(read_file(vault.export_file(entry.id, out)), "contenido");
        // The second export must overwrite the first under the same name; a numbered copy would
        // show up in the listing below.
        EXPECT_EQ(read_file(vault.export_file(entry.id, out)), "contenido");  // replacing
        EXPECT_EQ(names_in(out), std::vector<std::string>{GetParam()});
    }
    set_unnamed_files_disabled(false);
}

INSTANTIATE_TEST_SUITE_P(Names, LongNames, ::testing::Values(ascii_name(), utf8_name()),
                         [](const auto& info) { return info.index == 0 ? "ascii" : "utf8"; });

// The parameter is true for named temporaries and false for unnamed files.
class PendingFileKinds : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { set_unnamed_files_disabled(GetParam()); }
    // Runs even when the test body fails, so the switch does not leak into later tests.
    void TearDown() override { set_unnamed_files_disabled(false); }
    TempDir dir_;
};

TEST_P(PendingFileKinds, NothingIsVisibleUnlessPublished) {
    {
        // Leaves scope without being published, which must discard the content and take the file
        // off the list kept for interrupts.
        PendingFile pending(dir_ / "a.txt");
        pending.file().write_all(bytes_of("abandonado"));
        EXPECT_EQ(pending.is_unnamed(), !GetParam());
    }
    EXPECT_TRUE(names_in(dir_.path()).empty());
    EXPECT_EQ(registered_file_count(), 0u);
}

TEST_P(PendingFileKinds, PublishNewNeverReplacesAndPublishReplacingDoes) {
    write_file(dir_ / "a.txt", "anterior");
    {
        PendingFile pending(dir_ / "a.txt");
        pending.file().write_all(bytes_of("nuevo"));
        // Caught by hand because EXPECT_THROW checks only the type, and the error code has to be
        // file_exists.
        try {
            pending.publish_new(dir_ / "a.txt");
            ADD_FAILURE() << "replaced";
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
        }
        EXPECT_EQ(read_file(dir_ / "a.txt"), "anterior");
        // The refused attempt above must leave the pending file usable, content included.
        pending.publish_replacing(dir_ / "a.txt");
    }
    EXPECT_EQ(read_file(dir_ / "a.txt"), "nuevo");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(registered_file_count(), 0u);
}

TEST_P(PendingFileKinds, InterruptedProgramLeavesNothing) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Installed in the child alone, so the signal handling of the test program does not
            // change.
            remove_registered_files_on_interrupt();
            PendingFile pending(dir_ / "secreto.bin");
            // If the signal did not end the child, _exit(0) would, and the WIFSIGNALED check would
            // fail. Neither way out runs the destructor of pending, so the clean-up has to come
            // from the signal handler.
            pending.file().write_all(bytes_of("texto en claro"));
            ::raise(signal_number);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the signal itself: a handler that cleaned up and then exited
        // normally would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_TRUE(names_in(dir_.path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PendingFileKinds, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "named" : "unnamed");
                         });

// Runs as an ordinary user while in scope, so that permissions apply even
// when the suite runs as root.
class OrdinaryUser {
  public:
    explicit OrdinaryUser(const std::filesystem::path& owned_folder) {
        if (::geteuid() != 0)
            return;
        constexpr uid_t NOBODY = 65534;
        EXPECT_EQ(::chown(owned_folder.c_str(), NOBODY, NOBODY), 0);
        // The group goes before the user, because once the user is no longer root the group cannot
        // be changed. On the way back the user comes first for the same reason.
        EXPECT_EQ(::setegid(NOBODY), 0);
        EXPECT_EQ(::seteuid(NOBODY), 0);
        switched_ = true;
    }
    ~OrdinaryUser() {
        if (switched_) {
            // Back to root for the rest of the suite; failing here would run
            // every later test as the wrong user.
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                std::abort();
        }
    }

  private:
    bool switched_ = false;
};

TEST(FolderSync, WriteOnlyFolderTakesTheWriteWithoutAnError) {
    TempDir dir;
    const auto folder = dir / "solo-escritura";
    std::filesystem::create_directory(folder);
    // The other user must be able to pass through the parent to reach the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    {
        OrdinaryUser user(folder);
        // Owner may write and enter but not list, so the folder cannot be opened for reading, as
        // syncing it would need.
        ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
        EXPECT_NO_THROW(atomic_write_bytes(folder / "manifest.enc", bytes_of("datos")));
        EXPECT_NO_THROW(sync_directory(folder));
        // Restored while still its owner, so that the folder can be listed and removed at the end.
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
    EXPECT_EQ(read_file(folder / "manifest.enc"), "datos");
}

}  // namespace
}  // namespace ferrolume
