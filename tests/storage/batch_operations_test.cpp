// Importing and deleting many files at once: one manifest save for the
// whole batch, a failing file skipped and reported, a cancelled batch that
// keeps what it finished and leaves nothing of the file it was sealing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "storage/atomic_write.h"
#include "storage/failing_write_steps.h"
#include "storage/payload_batch.h"
#include "storage/payload_stream.h"
#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::payload_names_in;
using testing_support::read_file;
using testing_support::ScopedWriteFault;
using testing_support::write_file;
namespace fs = std::filesystem;

// Counts how often a write step is reached; every file put in place (a
// payload, the manifest) passes "rename" once.
class ScopedStepCount {
  public:
    // The hook captures `this`, so the counter has to stay at one address and outlive the writes
    // it observes. The step name is kept as a pointer, not copied; the callers pass string
    // literals.
    explicit ScopedStepCount(const char* step) : step_(step) {
        set_write_step_hook([this](const char* reached) {
            if (std::strcmp(reached, step_) == 0)
                ++count_;
        });
    }
    // Removes the hook before the object it points to is gone; a later write would otherwise
    // increment a dead counter.
    ~ScopedStepCount() { set_write_step_hook({}); }
    // A copy would not be the object the hook counts into, and its destructor would remove the
    // hook while the first counter is still in use.
    ScopedStepCount(const ScopedStepCount&) = delete;
    ScopedStepCount& operator=(const ScopedStepCount&) = delete;
    int count() const { return count_; }

  private:
    const char* step_;
    int count_ = 0;
};

// Keeps the order of the entries, so comparisons against it check the order of the listing as well
// as its content.
std::vector<std::string> listed_names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries)
        names.push_back(entry.original_name);
    return names;
}

// Unlocks a second manager on the same folder, so the names come from what was saved and not from
// the memory of the manager under test.
std::vector<std::string> names_on_disk(const fs::path& vault) {
    VaultManager other(vault);
    other.unlock(SecretText::copy_of(PASSWORD));
    return listed_names(other.list_files());
}

// Deliberately unrelated to std::exception: a batch has to treat whatever its progress callback
// throws as a request to stop, without recognising the type.
struct Cancelled {};

class BatchOperationsTest : public testing_support::UnlockedVaultSuite {
  protected:
    // Writes the sources of a batch: a small file, one of several chunks,
    // another small one.
    std::vector<fs::path> three_sources() {
        write_file(dir_ / "src/a.txt", "primero");
        // Two full chunks and 5 bytes more, so sealing this file takes three chunks and can be
        // interrupted between them.
        write_file(dir_ / "src/b.bin", std::string(PAYLOAD_CHUNK_SIZE * 2 + 5, 'b'));
        write_file(dir_ / "src/c.txt", "tercero");
        return {dir_ / "src/a.txt", dir_ / "src/b.bin", dir_ / "src/c.txt"};
    }
};

TEST_F(BatchOperationsTest, StoresEverySourceInOrderWithOneManifestSave) {
    std::vector<fs::path> sources = three_sources();
    // The batch becomes a.txt, no-existe, b.bin, c.txt and, after the next line, the vault header:
    // one failure in the middle and one at the end, to show that the files after a failure are
    // still stored.
    sources.insert(sources.begin() + 1, dir_ / "src/no-existe");
    sources.push_back(vault_->meta_file());  // the vault's own header
    std::vector<FileImportResult> results;
    {
        const ScopedStepCount renames("rename");
        results = vault_->import_files(sources);
        // Saving the manifest once per stored file would give 3 + 3 + 3 = 9 renames instead of 7.
        // The two failing sources add none.
        EXPECT_EQ(renames.count(), 3 + 3 + 1);  // three payloads, their records, one manifest
    }
    ASSERT_EQ(results.size(), 5u);
    const std::vector<ImportStatus> statuses{ImportStatus::stored, ImportStatus::failed,
                                             ImportStatus::stored, ImportStatus::stored,
                                             ImportStatus::failed};
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].source, sources[i]);
        EXPECT_EQ(results[i].status, statuses[i]) << i;
        // An entry is present exactly when the file was stored, and an error exactly when it was
        // not; callers can rely on either one.
        EXPECT_EQ(results[i].entry.has_value(), statuses[i] == ImportStatus::stored) << i;
        EXPECT_EQ(results[i].error == nullptr, statuses[i] == ImportStatus::stored) << i;
    }
    EXPECT_THROW(std::rethrow_exception(results[1].error), FileNotFoundError);
    EXPECT_THROW(std::rethrow_exception(results[4].error), InvalidArgumentError);

    const std::vector<std::string> expected{"a.txt", "b.bin", "c.txt"};
    EXPECT_EQ(listed_names(vault_->list_files()), expected);
    EXPECT_EQ(names_on_disk(vault_->vault_path()), expected);
    EXPECT_EQ(payload_names_in(vault_->data_dir()).size(), 3u);
    // Index 2 is b.bin, the source of several chunks, so the round trip also covers putting the
    // chunks back together.
    const FileEntry& large = *results[2].entry;
    EXPECT_EQ(read_file(vault_->export_file(large.id, dir_ / "out")), read_file(sources[2]));
    EXPECT_TRUE(fs::exists(sources[0]));  // no shredding unless asked
}

// What a power cut could leave, watched at every write step of a batch
// larger than one group of waiting payloads: a payload gets its name only
// after it has been synced, and the manifest changes only once the names of
// all the payloads it lists have had their folder synced.
TEST_F(BatchOperationsTest, ListsOnlyPayloadsWhoseBytesAndNamesAreSynced) {
    std::vector<fs::path> sources;
    // Fills one group completely and leaves two files for a second one, so the hook sees the
    // passage from one group to the next.
    for (std::size_t i = 0; i < PayloadBatch::MAX_WAITING + 2; ++i) {
        sources.push_back(dir_ / "src" / ("f" + std::to_string(i) + ".txt"));
        write_file(sources.back(), "archivo " + std::to_string(i));
    }
    const std::string manifest_before = read_file(vault_->manifest_file());
    std::size_t synced = 0;
    std::size_t named_at_folder_sync = 0;
    std::vector<std::string> problems;
    set_write_step_hook([&](const char* step) {
        // Counts the files that have their final name at this moment; the checks below compare it
        // with the syncs seen so far.
        const std::size_t named = names_in(vault_->data_dir()).size();
        // With one file named and no sync counted yet, 1 > 0 reports a problem. The check stands
        // before the increment below, so a sync being reached now cannot excuse a name that was
        // already there.
        if (named > synced)
            problems.push_back("a payload is named before it was synced");
        if (std::strcmp(step, "fsync") == 0)
            ++synced;
        // From the first step at which the manifest differs, the last folder sync must have seen
        // as many names as there are now. If 3 names were present at that sync and 4 are present
        // here, the manifest could list a file whose name a power cut would lose.
        if (read_file(vault_->manifest_file()) != manifest_before &&
            named_at_folder_sync != named) {
            problems.push_back("the manifest changed before the payloads' folder was synced");
        }
        // Recorded after the check above, so that a folder sync that comes too late does not hide
        // the manifest change it should have preceded.
        if (std::strcmp(step, "dirsync") == 0)
            named_at_folder_sync = named;
    });
    const std::vector<FileImportResult> results = vault_->import_files(sources);
    // The hook refers to locals of this test and reads the vault at each step, so it is removed
    // before the final checks.
    set_write_step_hook({});
    EXPECT_EQ(problems, std::vector<std::string>{});
    for (const FileImportResult& result : results)
        EXPECT_EQ(result.status, ImportStatus::stored) << result.source;
    EXPECT_EQ(payload_names_in(vault_->data_dir()).size(), sources.size());
    EXPECT_EQ(names_on_disk(vault_->vault_path()).size(), sources.size());
    // Proves that the manifest did change; had it stayed the same, the ordering check in the hook
    // would have passed without testing anything.
    EXPECT_NE(read_file(vault_->manifest_file()), manifest_before);
}

// A group whose payloads cannot be made durable fails as a whole and leaves
// nothing; the groups before it are stored.
TEST_F(BatchOperationsTest, AGroupThatCannotBeSyncedIsReportedAndLeavesNothing) {
    std::vector<fs::path> sources;
    for (std::size_t i = 0; i < PayloadBatch::MAX_WAITING + 2; ++i) {
        sources.push_back(dir_ / "src" / ("f" + std::to_string(i) + ".txt"));
        write_file(sources.back(), "archivo " + std::to_string(i));
    }
    std::vector<FileImportResult> results;
    {
        // The first "fsync" of the second group.
        ScopedWriteFault fault("fsync", static_cast<int>(PayloadBatch::MAX_WAITING) + 1);
        results = vault_->import_files(sources, true);
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Indexes below MAX_WAITING form the first group; the last two files make up the second,
        // where the fault strikes.
        const bool first_group = i < PayloadBatch::MAX_WAITING;
        EXPECT_EQ(results[i].status, first_group ? ImportStatus::stored : ImportStatus::failed);
        EXPECT_EQ(fs::exists(sources[i]), !first_group) << i;  // shredded only once saved
    }
    EXPECT_THROW(std::rethrow_exception(results.back().error), std::system_error);
    // Counted on disk as well as in the manifest: a payload left over from the failed group would
    // be missing from the listing but still show up here.
    EXPECT_EQ(payload_names_in(vault_->data_dir()).size(), PayloadBatch::MAX_WAITING);
    EXPECT_EQ(names_on_disk(vault_->vault_path()).size(), PayloadBatch::MAX_WAITING);
}

TEST_F(BatchOperationsTest, ShredsOriginalsOnlyOnceTheirEntriesAreSaved) {
    const std::vector<fs::path> sources = three_sources();
    const std::string manifest_before = read_file(vault_->manifest_file());
    {
        // Occurrences 1-3 are the payloads, 4-6 their records, 7 the manifest.
        ScopedWriteFault fault("rename", 7);
        // A failed manifest save concerns the whole batch, so it is thrown to the caller; the
        // failure of a single source is only recorded in that source's result.
        EXPECT_THROW(vault_->import_files(sources, true), std::system_error);
    }
    for (const fs::path& source : sources)
        EXPECT_TRUE(fs::exists(source)) << source;
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    // The payloads are taken back: the originals are all still there.
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    // The list in memory is rolled back too; otherwise it would show entries whose payloads no
    // longer exist.
    EXPECT_TRUE(vault_->list_files().empty());

    // The same manager repeats the batch with the same sources, which shows that the failed save
    // left it usable and the originals readable.
    const std::vector<FileImportResult> results = vault_->import_files(sources, true);
    for (const FileImportResult& result : results) {
        EXPECT_EQ(result.status, ImportStatus::stored);
        EXPECT_EQ(result.original, OriginalFate::shredded);
        EXPECT_FALSE(fs::exists(result.source));
    }
    EXPECT_EQ(names_on_disk(vault_->vault_path()),
              (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));
}

TEST_F(BatchOperationsTest, ReportsEachFileAsItGoes) {
    const std::vector<fs::path> sources = three_sources();
    std::vector<ImportProgress> steps;
    vault_->import_files(sources, false,
                         [&](const ImportProgress& step) { steps.push_back(step); });
    const std::uint64_t large = PAYLOAD_CHUNK_SIZE * 2 + 5;
    std::vector<std::tuple<std::size_t, std::string, std::uint64_t, std::uint64_t>> seen;
    for (const ImportProgress& step : steps) {
        EXPECT_EQ(step.count, 3u);
        // Flattened into tuples so that one comparison covers the values, their order and the
        // number of calls.
        seen.emplace_back(step.index, step.file_name, step.done, step.total);
    }
    // Each file gets one call with nothing done, then one per chunk: b.bin has two full chunks and
    // 5 bytes, hence four calls, while the 7-byte files have two. The total is the size of the
    // source.
    const decltype(seen) expected{
        {0, "a.txt", 0, 7},
        {0, "a.txt", 7, 7},
        {1, "b.bin", 0, large},
        {1, "b.bin", PAYLOAD_CHUNK_SIZE, large},
        {1, "b.bin", PAYLOAD_CHUNK_SIZE * 2, large},
        {1, "b.bin", large, large},
        {2, "c.txt", 0, 7},
        {2, "c.txt", 7, 7},
    };
    EXPECT_EQ(seen, expected);
}

struct CancelCase {
    const char* name;
    std::size_t index;        // the file whose progress throws
    bool before_first_chunk;  // at its start-of-file call, else after its first chunk
};

class BatchCancel : public BatchOperationsTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(BatchCancel, KeepsFinishedFilesAndLeavesNothingOfTheRest) {
    const CancelCase& c = GetParam();
    const std::vector<fs::path> sources = three_sources();
    const std::string manifest_before = read_file(vault_->manifest_file());
    // The exception thrown by the callback does not leave import_files: the batch returns a result
    // for each source, so the caller can tell what was kept.
    const std::vector<FileImportResult> results =
        vault_->import_files(sources, true, [&](const ImportProgress& step) {
            // For index 1 and `false`, the call with done == 0 compares true with false and
            // passes; the next one, after the first chunk, compares false with false and throws.
            if (step.index == c.index && (step.done == 0) == c.before_first_chunk)
                throw Cancelled{};
        });
    ASSERT_EQ(results.size(), 3u);
    std::vector<std::string> finished;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Files before the cancelled one were complete when the stop came, so they are saved and
        // their originals shredded, as without a cancellation.
        if (i < c.index) {
            EXPECT_EQ(results[i].status, ImportStatus::stored);
            EXPECT_FALSE(fs::exists(sources[i]));  // shredded once saved
            finished.push_back(sources[i].filename().string());
            continue;
        }
        EXPECT_EQ(results[i].status, ImportStatus::cancelled);
        EXPECT_FALSE(results[i].entry);
        // Only the file that was being handled carries the exception; those after it were not
        // started and are marked cancelled without an error.
        EXPECT_EQ(results[i].error != nullptr, i == c.index);
        EXPECT_TRUE(fs::exists(sources[i]));
    }
    EXPECT_THROW(std::rethrow_exception(results[c.index].error), Cancelled);
    EXPECT_EQ(listed_names(vault_->list_files()), finished);
    EXPECT_EQ(names_on_disk(vault_->vault_path()), finished);
    EXPECT_EQ(payload_names_in(vault_->data_dir()).size(), finished.size());
    // A temporary file left in the vault folder would appear as a fourth name.
    EXPECT_EQ(names_in(vault_->vault_path()),
              (std::vector<std::string>{"data", "manifest.enc", "vault.meta"}));
    // With nothing finished there is nothing to save, so the manifest has to be the same byte for
    // byte.
    if (finished.empty()) {
        EXPECT_EQ(read_file(vault_->manifest_file()), manifest_before);
    }
}

// These stop with zero, one and one finished files. The last two share index 1 and differ in
// whether part of b.bin has been sealed by then.
INSTANTIATE_TEST_SUITE_P(Moments, BatchCancel,
                         ::testing::Values(CancelCase{"before_anything", 0, true},
                                           CancelCase{"at_the_start_of_a_file", 1, true},
                                           CancelCase{"inside_a_file", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A single import has no result list in which to record the stop, so the callback's exception
// reaches the caller unchanged, and the unfinished payload is still removed.
TEST_F(BatchOperationsTest, SingleImportStillRaisesWhatItsProgressThrows) {
    write_file(dir_ / "src/b.bin", std::string(PAYLOAD_CHUNK_SIZE + 1, 'b'));
    EXPECT_THROW(vault_->import_file(dir_ / "src/b.bin", false,
                                     [](std::uint64_t, std::uint64_t) { throw Cancelled{}; }),
                 Cancelled);
    EXPECT_TRUE(vault_->list_files().empty());
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
}

TEST_F(BatchOperationsTest, AddsToWhatAnotherProgramSavedMeanwhile) {
    const std::vector<fs::path> sources = three_sources();
    VaultManager other(vault_->vault_path());
    other.unlock(SecretText::copy_of(PASSWORD));
    // Saved after vault_ was unlocked, so the list vault_ holds in memory does not contain a.txt
    // yet.
    other.import_file(sources[0]);
    // The batch has to add to the manifest as it now is on disk; writing back the older list plus
    // two entries would drop a.txt.
    vault_->import_files({sources[1], sources[2]});
    const std::vector<std::string> expected{"a.txt", "b.bin", "c.txt"};
    EXPECT_EQ(listed_names(vault_->list_files()), expected);
    EXPECT_EQ(names_on_disk(vault_->vault_path()), expected);
}

TEST_F(BatchOperationsTest, DeletesManyWithOneManifestSave) {
    const std::vector<FileImportResult> stored = vault_->import_files(three_sources());
    const std::string a = stored[0].entry->id;
    const std::string b = stored[1].entry->id;
    const std::string c = stored[2].entry->id;
    std::vector<std::string> removed;
    {
        const ScopedStepCount renames("rename");
        // One id is unknown and one is given twice. Neither is an error, and both are left out of
        // the result, which follows the order of the request: c, then a.
        removed = vault_->delete_files({c, "desconocido", a, c});
        // A manifest save per deleted file would give 2 + 2 = 4 renames instead of 3.
        EXPECT_EQ(renames.count(), 2 + 1);  // two tombstones, one manifest
    }
    EXPECT_EQ(removed, (std::vector<std::string>{c, a}));
    EXPECT_EQ(payload_names_in(vault_->data_dir()), std::vector<std::string>{b + ".dat"});
    EXPECT_EQ(names_on_disk(vault_->vault_path()), std::vector<std::string>{"b.bin"});
    // An id already deleted counts as unknown: the result is empty and nothing is thrown.
    EXPECT_TRUE(vault_->delete_files({a, "desconocido"}).empty());
}

TEST_F(BatchOperationsTest, DeleteWhoseSaveFailsKeepsEveryFileListedAndIntact) {
    const std::vector<FileImportResult> stored = vault_->import_files(three_sources());
    {
        ScopedWriteFault fault("rename");
        EXPECT_THROW(vault_->delete_files({stored[0].entry->id, stored[2].entry->id}),
                     std::system_error);
    }
    EXPECT_EQ(listed_names(vault_->list_files()),
              (std::vector<std::string>{"a.txt", "b.bin", "c.txt"}));
    // Exporting every file shows that no payload was removed ahead of the save; a listed entry
    // whose payload is gone would fail here.
    for (const FileImportResult& result : stored) {
        EXPECT_EQ(read_file(vault_->export_file(result.entry->id, dir_ / "out")),
                  read_file(result.source));
    }
}

}  // namespace
}  // namespace ferrolume
