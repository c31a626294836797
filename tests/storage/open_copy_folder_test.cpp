#include "storage/open_copy_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/storage_test_support.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::TempDir;
using testing_support::write_file;

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A runtime folder as the session manager makes it: ours, closed to others,
// in memory (/dev/shm is tmpfs wherever this runs; if it is not, the cases
// that expect a usable folder fail).
class RuntimeFolder : public ::testing::Test {
  protected:
    RuntimeFolder() { fs::permissions(dir_.path(), fs::perms::owner_all); }
    const fs::path& runtime() const { return dir_.path(); }

    TempDir dir_{"/dev/shm"};
};

// A private folder of ours on a disk: the build tree the tests run in.
std::string private_folder_on_disk(const fs::path&) {
    static const TempDir on_disk(fs::current_path());
    fs::permissions(on_disk.path(), fs::perms::owner_all);
    return on_disk.path().string();
}

struct RuntimeCase {
    const char* name;
    // Makes the value of XDG_RUNTIME_DIR from a fresh folder; empty for unset.
    std::string (*value)(const fs::path& folder);
    bool usable;
};

class RuntimeFolderCheckTest : public RuntimeFolder,
                               public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(RuntimeFolderCheckTest, AcceptsOnlyAPrivateFolderOfOurs) {
    const std::string value = GetParam().value(runtime());
    const RuntimeFolderCheck check =
        private_runtime_folder(std::string(GetParam().name) == "unset" ? nullptr : value.c_str());
    EXPECT_EQ(check.folder.has_value(), GetParam().usable);
    EXPECT_EQ(check.problem.empty(), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RuntimeFolderCheckTest,
    ::testing::Values(
        RuntimeCase{"unset", [](const fs::path&) { return std::string(); }, false},
        RuntimeCase{"empty", [](const fs::path&) { return std::string(); }, false},
        RuntimeCase{"relative", [](const fs::path&) { return std::string("run/user"); }, false},
        RuntimeCase{"missing",
                    [](const fs::path& folder) { return (folder / "no-existe").string(); }, false},
        RuntimeCase{"a_file",
                    [](const fs::path& folder) {
                        write_file(folder / "archivo", "x");
                        return (folder / "archivo").string();
                    },
                    false},
        RuntimeCase{"open_to_the_group",
                    [](const fs::path& folder) {
                        fs::create_directory(folder / "compartida");
                        fs::permissions(folder / "compartida", fs::perms::owner_all |
                                                                   fs::perms::group_read |
                                                                   fs::perms::group_exec);
                        return (folder / "compartida").string();
                    },
                    false},
        RuntimeCase{"on_disk", private_folder_on_disk, false},
        RuntimeCase{"private", [](const fs::path& folder) { return folder.string(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeFolder, CreatesAPrivateFolderEvenUnderAWideUmaskAndShredsEverythingInIt) {
    const mode_t old_umask = ::umask(0);
    std::unique_ptr<OpenCopyFolder> folder = OpenCopyFolder::create(runtime());
    ::umask(old_umask);
    const fs::path path = folder->path();
    EXPECT_EQ(path.parent_path(), runtime());
    EXPECT_EQ(path.filename().string().rfind(OPEN_COPY_FOLDER_PREFIX, 0), 0u);
    EXPECT_EQ(mode_of(path), 0700u);

    // What another program leaves beside the copy goes too.
    write_file(path / "informe.txt", "secreto");
    fs::create_directory(path / ".respaldo");
    write_file(path / ".respaldo" / "informe.txt~", "secreto anterior");
    EXPECT_TRUE(folder->remove());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(folder->remove());  // twice is harmless
}

TEST_F(RuntimeFolder, FailsWhereTheFolderCannotBeCreated) {
    EXPECT_THROW((void)OpenCopyFolder::create(runtime() / "no-existe"), fs::filesystem_error);
}

// A program holding a copy open is killed: the folder survives while it
// lives and goes with the next cleaning after its death; folders of this
// program and names that are not ours are never touched.
TEST_F(RuntimeFolder, CleaningRemovesOnlyFoldersWhoseProgramIsDead) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            std::unique_ptr<OpenCopyFolder> folder = OpenCopyFolder::create(runtime());
            write_file(folder->path() / "informe.txt", "secreto");
            const std::string name = folder->path().filename().string();
            (void)!::write(ready[1], name.data(), name.size());
            folder.release();  // held until the kill
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(1);
        }
    }
    ::close(ready[1]);
    char name[128] = {};
    const ssize_t got = ::read(ready[0], name, sizeof name - 1);
    ::close(ready[0]);
    ASSERT_GT(got, 0) << "the child could not make its folder";
    const fs::path childs = runtime() / std::string(name, static_cast<std::size_t>(got));

    std::unique_ptr<OpenCopyFolder> ours = OpenCopyFolder::create(runtime());
    fs::create_directory(runtime() / "ferrolume-notas");
    fs::create_directory(runtime() / "otra-cosa");

    EXPECT_EQ(remove_abandoned_open_copy_folders(runtime()), 0u);
    EXPECT_TRUE(fs::exists(childs / "informe.txt"));

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(remove_abandoned_open_copy_folders(runtime()), 1u);
    EXPECT_FALSE(fs::exists(childs));
    EXPECT_TRUE(fs::exists(ours->path()));
    EXPECT_TRUE(fs::exists(runtime() / "ferrolume-notas"));
    EXPECT_TRUE(fs::exists(runtime() / "otra-cosa"));
}

}  // namespace
}  // namespace ferrolume
