/*
 * Checks that a whole-file write either puts the complete new bytes under the target name or
 * leaves the previous file alone. The tests work in a fresh TempDir and compare the folder listing
 * as well as the content, because a leftover temporary file shows up only in the listing. Faults
 * injected by step name have two outcomes: the parameterised suite expects the old target to
 * survive, while a failed "dirsync" comes too late for that and raises an error type of its own.
 */
#include "storage/atomic_write.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "storage/durability_error.h"
#include "storage/failing_write_steps.h"
#include "storage/storage_test_support.h"

namespace ferrolume {
namespace {

using testing_support::bytes_of;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::ScopedWriteFault;
using testing_support::TempDir;
using testing_support::write_file;

TEST(AtomicWriteTest, WritesExactBytesCreatingMissingFolders) {
    TempDir dir;
    const auto target = dir / "a/b/c/target.bin";
    // The explicit length (3 raw bytes, a space, 7 letters) keeps the leading zero byte; built
    // from the bare literal, the string would end there and be empty.
    const std::string content("\x00\x01\xff payload", 11);
    atomic_write_bytes(target, bytes_of(content));
    EXPECT_EQ(read_file(target), content);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"target.bin"});
}

TEST(AtomicWriteTest, ReplacesAnExistingTargetAndWritesEmptyFiles) {
    TempDir dir;
    const auto target = dir / "t.json";
    write_file(target, "old content");
    atomic_write_bytes(target, {});
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t.json"});
}

TEST(AtomicWriteTest, TemporaryNameIsTargetNameDotUuidHexDotTmp) {
    TempDir dir;
    const auto first = atomic_temp_path_for(dir / "manifest.enc");
    const auto second = atomic_temp_path_for(dir / "manifest.enc");
    // The temporary file sits beside its target because a rename replaces a file atomically only
    // within one file system.
    EXPECT_EQ(first.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(first.filename().string(),
                                 std::regex(R"(manifest\.enc\.[0-9a-f]{32}\.tmp)")))
        << first;
    // Two writes to the same target get different names, so neither can overwrite the other's
    // half-written temporary file.
    EXPECT_NE(first, second);
}

TEST(AtomicWriteTest, StepsRunInOrder) {
    TempDir dir;
    std::vector<std::string> steps;
    set_write_step_hook([&](const char* step) { steps.emplace_back(step); });
    atomic_write_bytes(dir / "t", bytes_of("x"));
    // The hook refers to the local vector, so it is removed before that vector goes away.
    set_write_step_hook({});
    // "fsync" precedes "rename" so that the target name never points at unsynced bytes; "dirsync"
    // comes last because it is the new name that it makes durable.
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "write", "fsync", "rename", "dirsync"}));
}

class AtomicWriteFault : public ::testing::TestWithParam<std::string> {};

TEST_P(AtomicWriteFault, LeavesThePreviousTargetAndNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "vault.meta";
    write_file(target, "previous");
    {
        ScopedWriteFault fault(GetParam());
        try {
            atomic_write_bytes(target, bytes_of("new content"));
            FAIL() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), EIO);  // passes unchanged
        }
    }
    EXPECT_EQ(read_file(target), "previous");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"vault.meta"});
}

// A "dirsync" fault could not pass these checks: by then the target already holds the new bytes,
// as the next test shows.
INSTANTIATE_TEST_SUITE_P(Steps, AtomicWriteFault,
                         ::testing::ValuesIn(testing_support::write_steps()));

// The file is in place: the failure says the change was made, unconfirmed,
// and still carries the sync's own error.
TEST(AtomicWriteTest, FailedFolderSyncIsReportedAsAChangeMadeButUnconfirmed) {
    TempDir dir;
    const auto target = dir / "t";
    write_file(target, "previous");
    {
        ScopedWriteFault fault("dirsync");
        try {
            atomic_write_bytes(target, bytes_of("new"));
            ADD_FAILURE() << "no error";
        } catch (const DurabilityUnconfirmedError& error) {
            // rethrow_if_nested does nothing when no exception is nested, so this also fails if
            // the sync's own error was lost.
            EXPECT_THROW(std::rethrow_if_nested(error), std::system_error);
        }
    }
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

TEST(AtomicWriteTest, RealRenameFailurePassesTheSystemErrorAndCleansUp) {
    TempDir dir;
    const auto target = dir / "occupied";
    write_file(target / "inside", "x");  // a non-empty folder cannot be replaced by a file
    try {
        atomic_write_bytes(target, bytes_of("data"));
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& error) {
        // Which of the two codes arrives depends on the platform's rename, so both are accepted.
        EXPECT_TRUE(error.code() == std::errc::is_a_directory ||
                    error.code() == std::errc::directory_not_empty)
            << error.what();
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"occupied"});
}

TEST(AtomicWriteTest, ParentThatIsAFileFailsBeforeAnythingIsWritten) {
    TempDir dir;
    write_file(dir / "file", "x");
    // The parent "file" is a regular file, so no folder can be made there and the write has
    // nowhere to put even its temporary file.
    EXPECT_THROW(atomic_write_bytes(dir / "file/child", bytes_of("data")),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"file"});
}

TEST(SyncDirectoryTest, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_THROW(sync_directory(dir / "missing"), std::filesystem::filesystem_error);
    EXPECT_NO_THROW(sync_directory(dir.path()));
}

}  // namespace
}  // namespace ferrolume
