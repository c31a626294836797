// Payloads made durable together: none has a name before it is synced, a
// failure at any step of the commit leaves no payload at all, and a batch
// dropped without a commit leaves nothing either.
#include "storage/payload_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "crypto/cipher.h"
#include "storage/atomic_write.h"
#include "storage/failing_write_steps.h"
#include "storage/payload_stream.h"
#include "storage/storage_test_support.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::ScopedWriteFault;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// At least three ids are needed: the fault cases ask for a third "fsync" and a third "rename", and
// with fewer those steps would not come, so commit() would not throw.
const std::vector<std::string> FILE_IDS{"0f8fad5b-d9cb-469f-a165-70867728950e",
                                        "7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                        "16fd2706-8baf-433b-82eb-8c7fada847da"};

class PayloadBatchTest : public ::testing::Test {
  protected:
    // Declared before data_, which is built from it: members are initialised in this order.
    TempDir dir_;
    SecureBuffer dek_ = generate_key();
    fs::path data_ = dir_ / "data";

    void SetUp() override { fs::create_directories(data_); }

    fs::path payload_of(const std::string& id) const { return data_ / (id + ".dat"); }

    // Seals one small source per id into `batch`.
    void seal_all(PayloadBatch& batch) {
        for (const std::string& id : FILE_IDS) {
            // The sources lie in dir_, beside data_, so a listing of data_ shows nothing but what
            // the batch put there.
            write_file(dir_ / ("src-" + id), "contenido de " + id);
            seal_file_into_batch(dir_ / ("src-" + id), payload_of(id), dek_, id, batch);
        }
    }
};

TEST_F(PayloadBatchTest, NamesEveryPayloadOnlyOnceAllAreSynced) {
    PayloadBatch batch;
    seal_all(batch);
    EXPECT_TRUE(names_in(data_).empty());  // nothing has a name before the commit
    int syncs_seen = 0;
    int named_before_all_synced = 0;
    // Installed after sealing, so the counts cover the steps of commit() alone. If the commit
    // synced and named one payload at a time, the second "rename" would find a name in data_ with
    // two syncs seen, and since 2 < 3 the second counter would go up.
    set_write_step_hook([&](const char* step) {
        if (std::strcmp(step, "fsync") == 0)
            ++syncs_seen;
        else if (syncs_seen < static_cast<int>(FILE_IDS.size()) && !names_in(data_).empty())
            ++named_before_all_synced;
    });
    batch.commit();
    // The hook holds references to the locals above, so it must be gone before they are.
    set_write_step_hook({});
    EXPECT_EQ(syncs_seen, static_cast<int>(FILE_IDS.size()));
    EXPECT_EQ(named_before_all_synced, 0);
    EXPECT_EQ(batch.size(), 0u);
    for (const std::string& id : FILE_IDS)
        EXPECT_NO_THROW(authenticate_payload(payload_of(id), dek_, id)) << id;
}

TEST_F(PayloadBatchTest, DroppedWithoutCommitLeavesNothing) {
    {
        // The inner scope runs the destructor of the batch before data_ is listed.
        PayloadBatch batch;
        seal_all(batch);
    }
    EXPECT_TRUE(names_in(data_).empty());
}

struct CommitFault {
    const char* step;
    int occurrence;
};

class PayloadBatchFault : public PayloadBatchTest,
                          public ::testing::WithParamInterface<CommitFault> {};

TEST_P(PayloadBatchFault, LeavesNoPayloadOfTheBatch) {
    PayloadBatch batch;
    seal_all(batch);
    {
        // The fault ends with this scope, so the second commit below meets no failure.
        ScopedWriteFault fault(GetParam().step, GetParam().occurrence);
        EXPECT_THROW(batch.commit(), std::system_error);
    }
    // A failed commit empties the batch as well; otherwise the commit below would take up the
    // three old payloads again beside the new one.
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_TRUE(names_in(data_).empty());
    // The batch can be used again.
    write_file(dir_ / "again", "otra vez");
    seal_file_into_batch(dir_ / "again", payload_of(FILE_IDS[0]), dek_, FILE_IDS[0], batch);
    batch.commit();
    EXPECT_EQ(names_in(data_), std::vector<std::string>{FILE_IDS[0] + ".dat"});
}

// Three payloads: "fsync" and "rename" once each, then one "dirsync".
INSTANTIATE_TEST_SUITE_P(Steps, PayloadBatchFault,
                         ::testing::Values(CommitFault{"fsync", 1}, CommitFault{"fsync", 3},
                                           CommitFault{"rename", 1}, CommitFault{"rename", 3},
                                           CommitFault{"dirsync", 1}),
                         [](const auto& info) {
                             // gtest wants unique names of letters, digits and underscores here:
                             // "fsync" and 3 give "fsync_3".
                             return std::string(info.param.step) + "_" +
                                    std::to_string(info.param.occurrence);
                         });

}  // namespace
}  // namespace ferrolume
