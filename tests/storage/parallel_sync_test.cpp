// Files synced together from several threads: a failure on any of them,
// wherever it falls among the threads, reaches the caller.
#include "storage/parallel_sync.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/storage_test_support.h"

namespace ferrolume {
namespace {

class SyncFilesTogether : public ::testing::TestWithParam<std::size_t> {
  protected:
    testing_support::TempDir dir_;
};

TEST_P(SyncFilesTogether, RaisesTheFailureOfAnyFile) {
    const std::size_t count = PARALLEL_SYNCS * 2 + 1;
    std::vector<PosixFile> files;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back(PosixFile::create_truncated(dir_ / ("f" + std::to_string(i))));
        files.back().write_all(as_bytes("datos"));
    }
    std::vector<PosixFile*> all;
    for (PosixFile& file : files)
        all.push_back(&file);
    EXPECT_NO_THROW(sync_files_together(all));

    files[GetParam()].close();  // fsync of a closed file fails
    EXPECT_THROW(sync_files_together(all), std::filesystem::filesystem_error);
}

INSTANTIATE_TEST_SUITE_P(FailingFile, SyncFilesTogether,
                         ::testing::Values(0, PARALLEL_SYNCS, PARALLEL_SYNCS * 2));

}  // namespace
}  // namespace ferrolume
