// What interrupted writers leave behind is cleaned by the next change, and an
// interrupted delete never leaves a listed file whose payload is damaged.
#include "storage/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/atomic_write.h"
#include "storage/failing_write_steps.h"
#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"
#include "utils/observed_shred_chunks.h"
#include "utils/shredder.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::read_file;
using testing_support::write_file;

// Thirty-two lower-case hex digits, the random part that a matching temporary name carries in the
// test below. The names that must survive bend this shape: upper-case digits, or one digit too
// many.
constexpr const char* HEX32 = "0123456789abcdef0123456789abcdef";
constexpr const char* AN_ID = "123e4567-e89b-42d3-a456-426614174000";

// Sets both the access and the modification time one hour back, so that age alone cannot be what
// saves a file. It has to run after the file is written, because writing brings the modification
// time back to now. The assertion ends just this helper on failure; the calling test runs on.
void make_old(const std::filesystem::path& path) {
    const timespec an_hour_ago{::time(nullptr) - 3600, 0};
    const timespec times[2] = {an_hour_ago, an_hour_ago};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Leftovers : public testing_support::VaultSuite {};

TEST_F(Leftovers, AChangeRemovesOnlyAbandonedTemporariesOfOurOwnPatterns) {
    auto vault = copy_of("vault_a");
    const auto& root = vault->vault_path();
    const auto& data = vault->data_dir();
    // One name for each pattern the cleaning must recognise: a temporary of the manifest, one of
    // the metadata file, one of a payload named by its id, and a del_ name with sixteen hex
    // digits.
    const std::vector<std::filesystem::path> abandoned = {
        root / (std::string("manifest.enc.") + HEX32 + ".tmp"),
        root / (std::string("vault.meta.") + HEX32 + ".tmp"),
        data / (std::string(AN_ID) + ".dat." + HEX32 + ".tmp"),
        data / "del_0123456789abcdef.tmp",
    };
    // Near misses, aged like the abandoned ones, so that nothing but the name can spare them. The
    // entry with "../" lands in the vault root rather than in the data directory, and the one
    // starting 123e4567_ breaks the id with an underscore where a hyphen belongs.
    const std::vector<std::filesystem::path> kept_old = {
        root / "notas.txt",                                     // the user's
        root / (std::string("otro.") + HEX32 + ".tmp"),         // not our target
        data / (std::string(AN_ID) + ".dat"),                   // a payload
        data / (std::string("../") + AN_ID + ".dat." + HEX32),  // no .tmp
        data / (std::string(AN_ID) + ".dat.0123456789ABCDEF0123456789ABCDEF.tmp"),
        data / (std::string(AN_ID) + ".dat." + HEX32 + "0.tmp"),
        data / (std::string("123e4567_e89b-42d3-a456-426614174000.dat.") + HEX32 + ".tmp"),
        data / "del_0123456789abcdef0.tmp",
        data / "del_0123456789abcdef.tmp.tmp",
        root / (std::string("vault.meta.") + HEX32 + ".tmp.x"),
        root / (std::string("xvault.meta.") + HEX32 + ".tmp"),
    };
    for (const auto& path : abandoned) {
        write_file(path, "resto");
        make_old(path);
    }
    for (const auto& path : kept_old) {
        write_file(path, "ajeno");
        make_old(path);
    }
    // Young, or still held by a writer: not abandoned.
    const auto young = data / (std::string(AN_ID) + ".dat.fedcba9876543210fedcba9876543210.tmp");
    // The name fits the payload pattern, so its fresh modification time is the one thing that
    // keeps this file.
    write_file(young, "en curso");
    const auto held = root / "manifest.enc.ffffffffffffffffffffffffffffffff.tmp";
    write_file(held, "en curso");
    // Aged past the limit on purpose: with a matching name and an old date, the lock taken below
    // is all that protects this file.
    make_old(held);
    const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // A flock lock belongs to the open file description, so it also blocks a second open of the
    // same file within this process. It lasts until writer is closed.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    // Opening only reads: a read-only command never writes to the vault.
    vault->unlock(SecretText::copy_of(PASSWORD));
    for (const auto& path : abandoned)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;

    write_file(dir_ / "src/nuevo.txt", "nuevo");
    // The import is the change that sets off the cleaning.
    vault->import_file(dir_ / "src/nuevo.txt");

    for (const auto& path : abandoned)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : kept_old)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(young));
    EXPECT_TRUE(std::filesystem::exists(held));
    ::close(writer);
    // Closing the descriptor dropped the lock, so the held file now counts as abandoned. The
    // result is 1 and not 2 because the young file is still too fresh.
    EXPECT_EQ(vault->remove_leftovers(), 1u);  // the writer is gone now
    EXPECT_FALSE(std::filesystem::exists(held));
}

// Delete stopped at each step, by an error or by the process being killed
// there: afterwards every listed file is intact.
struct DeleteStep {
    const char* name;
    const char* step;  // a write step of the manifest save, or "shred"
    // True: the deletion runs in a forked child that exits at the step. False: it runs in this
    // process and the step throws.
    bool killed;
};

class InterruptedDelete : public testing_support::VaultSuite,
                          public ::testing::WithParamInterface<DeleteStep> {};

TEST_P(InterruptedDelete, NeverLeavesAListedDamagedFile) {
    const DeleteStep& c = GetParam();
    auto vault = unlocked_copy();
    // Large enough for a shredding pass to take several chunks, so that a stop at the first chunk
    // reported for a pass comes before that pass is complete.
    write_file(dir_ / "src/a.txt", std::string(3 * SHRED_CHUNK_SIZE, 'a'));
    write_file(dir_ / "src/b.txt", "b");
    const FileEntry doomed = vault->import_file(dir_ / "src/a.txt");
    vault->import_file(dir_ / "src/b.txt");

    const std::string step = c.step;
    // Without a kill there is no fork and the 0 sends this process itself down the child's branch,
    // so both kinds of case share the same code. A failed fork gives -1 and ends the test.
    const pid_t child = c.killed ? ::fork() : 0;
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto stop = [&] {
            // _exit skips destructors and handlers, so the vault cannot tidy up after itself, much
            // as in a real kill. Status 0 tells the parent that the step was reached.
            if (c.killed)
                ::_exit(0);
            throw std::system_error(EIO, std::generic_category(), "fallo inyectado");
        };
        set_write_step_hook([&](const char* s) {
            if (step == s)
                stop();
        });
        // Stopping in the middle of the second overwriting pass.
        set_shred_chunk_observer([&](int pass, ByteView) {
            // Passes count from 0, so 1 is the second one.
            if (step == "shred_pass" && pass == 1)
                stop();
        });
        try {
            // Whether the error comes out of the deletion or is absorbed there is left open; the
            // checks after the branch judge the resulting state.
            vault->delete_file(doomed.id);
        } catch (const std::system_error&) {
        }
        // Both hooks capture locals by reference, so they must be gone before this scope ends, and
        // before the reopened vault below does its work.
        set_write_step_hook({});
        set_shred_chunk_observer({});
        if (c.killed)
            ::_exit(1);  // the step was never reached
    } else {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step not reached";
    }

    // A second manager knows just what is on disk, which is what a program started after the
    // interruption would see.
    VaultManager reopened(vault->vault_path());
    reopened.unlock(SecretText::copy_of(PASSWORD));
    for (const FileEntry& entry : reopened.list_files())
        EXPECT_NO_THROW(reopened.verify_file(entry.id)) << entry.original_name;
    // Keeps the loop above from passing on an empty list: b.txt was never deleted.
    EXPECT_GE(reopened.list_files().size(), 1u);
    // After a kill the comparison would mean nothing, since the deletion happened in the child's
    // memory and this process still holds the list from before it.
    if (!c.killed) {
        // In memory too: listed exactly when the manifest on disk lists it.
        EXPECT_EQ(vault->get_file_entry(doomed.id).has_value(),
                  reopened.get_file_entry(doomed.id).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedDelete,
                         ::testing::Values(DeleteStep{"failed_create", "create", false},
                                           DeleteStep{"failed_write", "write", false},
                                           DeleteStep{"failed_fsync", "fsync", false},
                                           DeleteStep{"failed_rename", "rename", false},
                                           DeleteStep{"failed_shred_pass", "shred_pass", false},
                                           DeleteStep{"killed_create", "create", true},
                                           DeleteStep{"killed_write", "write", true},
                                           DeleteStep{"killed_fsync", "fsync", true},
                                           DeleteStep{"killed_rename", "rename", true},
                                           DeleteStep{"killed_dirsync", "dirsync", true},
                                           DeleteStep{"killed_before_shred", "shred", true},
                                           DeleteStep{"killed_shred_pass", "shred_pass", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
