/*
 * Runs two writers against one vault and checks that the changes of both survive and that a writer
 * shut out by the lock leaves the vault as it was. The parameterised tests fork two processes,
 * each with its own manager, release them through a pipe and learn from their exit statuses
 * whether they succeeded; a fresh manager then compares the vault with a computed list of names.
 * Other tests put two unlocked managers on one folder in a single process, so each has to take in
 * what the other wrote. The last holds the write lock itself and tries the writing operations
 * against it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "storage/vault_test_support.h"
#include "storage/vault_write_lock.h"

namespace ferrolume {
namespace {

using testing_support::message_of;
using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::payload_names_in;
using testing_support::read_file;
using testing_support::write_file;

// SetUp, work and expected_names all divide the files by this number: SetUp imports twice as many,
// 40, and writer 1's share starts at index 20.
constexpr int FILES_PER_WRITER = 20;
constexpr const char* NEW_PASSWORD = "otra-clave-456";

// Being a set, the result ignores listing order, and two entries with the same name count as one.
std::set<std::string> names_listed(const VaultManager& vault) {
    std::set<std::string> names;
    for (const FileEntry& entry : vault.list_files())
        names.insert(entry.original_name);
    return names;
}

// What one process does to the shared vault.
enum class Work { add, remove, change_password };

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. Writer 0 does the first work and writer 1 the second.
struct WritersCase {
    const char* name;
    Work first;
    Work second;
};

class ConcurrentWriters : public testing_support::VaultSuite,
                          public ::testing::WithParamInterface<WritersCase> {
  protected:
    void SetUp() override {
        vault_ = unlocked_copy();
        // Files the removing writers take away: writer 0 the first 20, writer 1 the rest.
        for (int i = 0; i < 2 * FILES_PER_WRITER; ++i) {
            const std::string name = "previo-" + std::to_string(i) + ".txt";
            write_file(dir_ / "src" / name, name);
            // The ids stay in import order, so index i belongs to previo-i.txt; work picks what to
            // delete by that index and expected_names works out the same names.
            existing_ids_.push_back(vault_->import_file(dir_ / "src" / name).id);
        }
    }

    // Runs in a child process; the exit status tells the parent whether
    // every step succeeded.
    bool work(Work work, int writer) {
        // Only the path is taken from the inherited manager. The child opens and unlocks one of
        // its own, as a separate program would.
        VaultManager vault(vault_->vault_path());
        vault.unlock(SecretText::copy_of(PASSWORD));
        for (int i = 0; i < FILES_PER_WRITER; ++i) {
            switch (work) {
                case Work::add: {
                    const auto source = dir_ / "src" / added_name(writer, i);
                    write_file(source, added_name(writer, i));
                    vault.import_file(source);
                    break;
                }
                case Work::remove:
                    // Writer 1 at i = 3 deletes index 1 * 20 + 3 = 23, previo-23.txt. The two
                    // ranges never overlap, so even when both writers remove, a delete that finds
                    // nothing is a failure.
                    if (!vault.delete_file(existing_ids_[writer * FILES_PER_WRITER + i]))
                        return false;
                    break;
                // Done in the first round only; the other rounds do nothing, because PASSWORD is
                // no longer the current password after the change.
                case Work::change_password:
                    // Cheap parameters: with the default ones the change
                    // holds the lock for as long as the derivation takes,
                    // and on a slow or busy machine the other writer gives
                    // up waiting for it.
                    if (i == 0)
                        vault.change_password(SecretText::copy_of(PASSWORD),
                                              SecretText::copy_of(NEW_PASSWORD),
                                              testing_support::cheap_kdf_params());
                    break;
            }
        }
        return true;
    }

    // The writer's number keeps the names of two adding writers apart: writer 1 at i = 4 gives
    // nuevo-1-4.txt.
    static std::string added_name(int writer, int i) {
        return "nuevo-" + std::to_string(writer) + "-" + std::to_string(i) + ".txt";
    }

    // Both writers start together, released by the closing of one pipe.
    void run_together(Work first, Work second) {
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int writer = 0; writer < 2; ++writer) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                char byte;
                // Nothing is ever written to the pipe. The read returns at end of file, which
                // comes only when no process holds the write end any more, so each child has to
                // close its inherited copy first or it would wait forever.
                [[maybe_unused]] const ssize_t released = ::read(gate[0], &byte, 1);
                bool done = false;
                // An exception leaves done false and so becomes exit status 1. The child must
                // leave through _exit, since returning from here would make it run the parent's
                // assertions as well.
                try {
                    done = work(writer == 0 ? first : second, writer);
                } catch (...) {
                }
                ::_exit(done ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t child : children) {
            int status = 0;
            // Both children are waited for before the test opens the vault, so it looks at a
            // finished state.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child ended by a signal counts as failed too, not just one with a nonzero status.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }

    // The earlier files of a writer stay unless its work is remove, and an adding writer
    // contributes its new ones. For add and remove that is previo-0 to previo-19 plus nuevo-0-0 to
    // nuevo-0-19, 40 names; for two removers it is none.
    std::set<std::string> expected_names(Work first, Work second) const {
        std::set<std::string> names;
        for (int i = 0; i < 2 * FILES_PER_WRITER; ++i) {
            // Integer division gives the file's writer: 19 / 20 is 0 and 20 / 20 is 1.
            const int writer = i / FILES_PER_WRITER;
            if ((writer == 0 ? first : second) != Work::remove)
                names.insert("previo-" + std::to_string(i) + ".txt");
        }
        for (int writer = 0; writer < 2; ++writer) {
            if ((writer == 0 ? first : second) != Work::add)
                continue;
            for (int i = 0; i < FILES_PER_WRITER; ++i)
                names.insert(added_name(writer, i));
        }
        return names;
    }

    std::unique_ptr<VaultManager> vault_;
    std::vector<std::string> existing_ids_;
};

TEST_P(ConcurrentWriters, EveryChangeOfBothWritersIsKept) {
    const WritersCase& c = GetParam();
    run_together(c.first, c.second);
    const bool password_changed =
        c.first == Work::change_password || c.second == Work::change_password;
    // A new manager has to read everything from the folder, so the checks do not lean on what
    // vault_ remembers from before the fork.
    VaultManager reader(vault_->vault_path());
    reader.unlock(SecretText::copy_of(password_changed ? NEW_PASSWORD : PASSWORD));
    EXPECT_EQ(names_listed(reader), expected_names(c.first, c.second));
    EXPECT_TRUE(reader.find_orphans().empty());
    EXPECT_EQ(payload_names_in(reader.data_dir()).size(), reader.list_files().size());
    // The manager that was open all along follows the others' changes.
    write_file(dir_ / "tarde.txt", "tarde");
    vault_->import_file(dir_ / "tarde.txt");
    std::set<std::string> expected = expected_names(c.first, c.second);
    expected.insert("tarde.txt");
    EXPECT_EQ(names_listed(*vault_), expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentWriters,
                         ::testing::Values(WritersCase{"add_add", Work::add, Work::add},
                                           WritersCase{"add_rm", Work::add, Work::remove},
                                           WritersCase{"rm_rm", Work::remove, Work::remove},
                                           WritersCase{"add_passwd", Work::add,
                                                       Work::change_password}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both managers are unlocked before a test changes anything, so each starts from the same view and
// can only learn of the other's writes from the folder.
class TwoManagers : public testing_support::VaultSuite {
  protected:
    void SetUp() override {
        a_ = unlocked_copy();
        b_ = std::make_unique<VaultManager>(a_->vault_path());
        b_->unlock(SecretText::copy_of(PASSWORD));
        write_file(dir_ / "a.txt", "de A");
        write_file(dir_ / "b.txt", "de B");
    }
    std::unique_ptr<VaultManager> a_;
    std::unique_ptr<VaultManager> b_;
};

TEST_F(TwoManagers, AddsThroughEitherAreBothListed) {
    const FileEntry from_b = b_->import_file(dir_ / "b.txt");
    // a_ has not reloaded since b_ imported, so its own import must keep b_'s entry instead of
    // writing a list without it.
    const FileEntry from_a = a_->import_file(dir_ / "a.txt");
    EXPECT_EQ(names_listed(*a_), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read_file(a_->export_file(from_b.id, dir_ / "out")), "de B");
    EXPECT_TRUE(b_->reload_if_changed());
    // The first reload took in a_'s import; nothing was written in between, so the second has
    // nothing to report.
    EXPECT_FALSE(b_->reload_if_changed());
    EXPECT_EQ(read_file(b_->export_file(from_a.id, dir_ / "out")), "de A");
}

TEST_F(TwoManagers, DeletingWhatTheOtherDeletedIsNotFound) {
    const FileEntry entry = a_->import_file(dir_ / "a.txt");
    const FileEntry kept = a_->import_file(dir_ / "b.txt");
    ASSERT_TRUE(b_->reload_if_changed());
    EXPECT_TRUE(b_->delete_file(entry.id));
    // Taken after b_'s delete, so the comparison below shows that a delete which finds nothing
    // leaves the manifest untouched.
    const std::string manifest = read_file(a_->manifest_file());
    EXPECT_FALSE(a_->delete_file(entry.id));
    EXPECT_EQ(read_file(a_->manifest_file()), manifest);
    EXPECT_FALSE(a_->get_file_entry(entry.id).has_value());
    EXPECT_EQ(a_->list_files().size(), 1u);
    EXPECT_EQ(read_file(a_->export_file(kept.id, dir_ / "out")), "de B");
}

TEST_F(TwoManagers, PasswordChangedElsewhereKeepsTheOpenVaultWorking) {
    b_->change_password(SecretText::copy_of(PASSWORD), SecretText::copy_of(NEW_PASSWORD));
    // a_ was unlocked with the old password and is not unlocked again, yet what it stores now must
    // be readable under the new one.
    const FileEntry entry = a_->import_file(dir_ / "a.txt");
    VaultManager fresh(a_->vault_path());
    fresh.unlock(SecretText::copy_of(NEW_PASSWORD));
    EXPECT_EQ(read_file(fresh.export_file(entry.id, dir_ / "out")), "de A");
}

TEST_F(TwoManagers, AnotherVaultMovedIntoTheFolderLocksTheOpenOne) {
    const std::string manifest = read_file(a_->manifest_file());
    // Only the header is replaced; the manifest in the folder still belongs to the first vault.
    std::filesystem::copy_file(template_path("vault_b") / META_FILENAME,
                               a_->vault_path() / META_FILENAME,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(message_of([&] { a_->import_file(dir_ / "a.txt"); }),
              "La carpeta contiene ahora otro baúl; se ha bloqueado. Vuelva a desbloquearlo.");
    EXPECT_FALSE(a_->is_unlocked());
    EXPECT_EQ(read_file(a_->manifest_file()), manifest);
    EXPECT_TRUE(names_in(a_->data_dir()).empty());
    // a_ met the foreign header while writing; b_ meets it on a plain reload and must lock as
    // well.
    EXPECT_THROW(b_->reload_if_changed(), InvalidVaultHeaderError);
    EXPECT_FALSE(b_->is_unlocked());
}

class HeldLock : public testing_support::VaultSuite {};

TEST_F(HeldLock, AWriterThatWaitsTooLongFailsAndChangesNothing) {
    auto vault = unlocked_copy();
    write_file(dir_ / "a.txt", "a");
    const FileEntry stored = vault->import_file(dir_ / "a.txt");
    write_file(dir_ / "b.txt", "b");
    // Each of the five writes below runs twice and waits in full, so 50 ms keeps the total near
    // half a second.
    VaultManagerTestAccess::set_lock_wait(*vault, std::chrono::milliseconds(50));
    const std::string header = read_file(vault->meta_file());
    const std::string manifest = read_file(vault->manifest_file());
    const std::vector<std::string> payloads = names_in(vault->data_dir());

    // Held until the end of the test, so the reads at the bottom also run while the lock is taken.
    const VaultWriteLock other_program(vault->vault_path(), VAULT_LOCK_WAIT);
    const std::vector<std::function<void()>> writes = {
        [&] { vault->import_file(dir_ / "b.txt", true); },
        [&] { vault->delete_file(stored.id); },
        [&] {
            vault->change_password(SecretText::copy_of(PASSWORD),
                                   SecretText::copy_of(NEW_PASSWORD));
        },
        [&] { VaultManagerTestAccess::save_manifest(*vault); },
        [&] { vault->recover_orphans(); },
    };
    for (const auto& write : writes) {
        // Each write runs once for its message and once more for its exception type.
        EXPECT_EQ(message_of(write),
                  "El baúl está en uso por otro programa; espere a que termine e inténtelo de "
                  "nuevo.");
        EXPECT_THROW(write(), VaultBusyError);
    }
    EXPECT_EQ(read_file(vault->meta_file()), header);
    EXPECT_EQ(read_file(vault->manifest_file()), manifest);
    EXPECT_EQ(names_in(vault->data_dir()), payloads);
    // The refused import was asked to shred its source, which must survive because nothing was
    // stored.
    EXPECT_EQ(read_file(dir_ / "b.txt"), "b");
    EXPECT_EQ(vault->list_files().size(), 1u);
    // Readers take no lock.
    EXPECT_EQ(read_file(vault->export_file(stored.id, dir_ / "out")), "a");
    EXPECT_NO_THROW(vault->verify_file(stored.id));
}

}  // namespace
}  // namespace ferrolume
