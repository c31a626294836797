// Stopping a long operation from its progress callback: whatever chunk the
// request arrives at, the vault and the destination are left as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/named_temporaries_only.h"
#include "storage/payload_stream.h"
#include "storage/pending_file.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::write_file;

// Three and a half chunks, so that there are first, middle and last chunks.
const std::size_t LARGE_SIZE = 3 * PAYLOAD_CHUNK_SIZE + PAYLOAD_CHUNK_SIZE / 2;

// Byte i is i * 131 modulo 251, so the content starts 0, 131, 11, 142. As 251 is prime, the
// sequence repeats only after 251 bytes, which makes shifted or missing bytes visible in a
// comparison.
std::string large_content() {
    std::string content(LARGE_SIZE, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131) % 251);
    return content;
}

// A progress callback that asks to stop on its `at_call`-th call (1-based).
ProgressCallback cancel_at(int at_call, int& calls) {
    // The counter is held by reference so that the test can read it afterwards; it must outlive
    // the callback.
    return [at_call, &calls](std::uint64_t, std::uint64_t) {
        if (++calls == at_call)
            throw OperationCancelledError("Operación cancelada.");
    };
}

struct CancelCase {
    const char* name;
    int at_call;
    bool named_temporaries;  // a file system without unnamed files
};

class CancelSuite : public testing_support::UnlockedVaultSuite,
                    public ::testing::WithParamInterface<CancelCase> {
  protected:
    void SetUp() override {
        UnlockedVaultSuite::SetUp();
        // Set before each test from its parameter, so the same checks run both with unnamed
        // temporary files and with named ones, which have to be deleted explicitly after a stop.
        set_unnamed_files_disabled(GetParam().named_temporaries);
    }
    // The setting is not part of the fixture and would carry over into later tests in the same
    // process.
    void TearDown() override { set_unnamed_files_disabled(false); }
};

TEST_P(CancelSuite, ImportLeavesNoPayloadNoEntryAndTheSourceIntact) {
    const fs::path source = dir_ / "src" / "grande.bin";
    const std::string content = large_content();
    write_file(source, content);
    const std::vector<std::string> vault_before = names_in(vault_->vault_path());
    int calls = 0;

    // Shredding is requested here, so the check of the source below shows that the original is not
    // touched before the import has succeeded.
    EXPECT_THROW(vault_->import_file(source, true, cancel_at(GetParam().at_call, calls)),
                 OperationCancelledError);

    // Equality also shows that the callback is not called again once it has thrown.
    EXPECT_EQ(calls, GetParam().at_call);
    EXPECT_TRUE(vault_->list_files().empty());
    EXPECT_TRUE(names_in(vault_->data_dir()).empty());
    EXPECT_EQ(names_in(vault_->vault_path()), vault_before);
    EXPECT_EQ(read_file(source), content);  // never shredded
    // A fresh manager reads the saved state, in case an entry had reached the manifest but not the
    // list in memory.
    VaultManager reopened(vault_->vault_path());
    reopened.unlock(SecretText::copy_of(testing_support::PASSWORD));
    EXPECT_TRUE(reopened.list_files().empty());
}

TEST_P(CancelSuite, ExportLeavesNothingInTheDestination) {
    const fs::path source = dir_ / "src" / "grande.bin";
    write_file(source, large_content());
    const FileEntry entry = vault_->import_file(source);
    // One folder the export would create, one that exists and already holds
    // a file of the same name, which must not be touched.
    const fs::path created = dir_ / "nueva" / "sub";
    const fs::path existing = dir_ / "existente";
    write_file(existing / "grande.bin", "lo de antes");

    for (const fs::path& folder : {created, existing}) {
        // Restarted for each folder; with a running count, the second export would never hit its
        // at_call.
        int calls = 0;
        EXPECT_THROW(vault_->export_file(entry.id, folder, std::nullopt, true,
                                         cancel_at(GetParam().at_call, calls)),
                     OperationCancelledError);
        EXPECT_EQ(calls, GetParam().at_call);
    }
    // Looks at the upper of the two missing levels: both "sub" and "nueva" have to be gone, not
    // just the innermost folder.
    EXPECT_FALSE(fs::exists(dir_ / "nueva"));
    // One name only: neither a temporary file nor a renamed second copy stays beside the old file.
    EXPECT_EQ(names_in(existing), std::vector<std::string>{"grande.bin"});
    EXPECT_EQ(read_file(existing / "grande.bin"), "lo de antes");
    EXPECT_EQ(vault_->list_files().size(), 1U);
}

TEST_P(CancelSuite, VerifyStopsAsCancelledNotAsDamage) {
    const fs::path source = dir_ / "src" / "grande.bin";
    write_file(source, large_content());
    const FileEntry entry = vault_->import_file(source);
    int calls = 0;
    // Verification has to let the callback's exception through; turned into a damage error, it
    // would report an intact file as corrupt.
    EXPECT_THROW(vault_->verify_file(entry.id, cancel_at(GetParam().at_call, calls)),
                 OperationCancelledError);
    // A complete run afterwards passes, so the stopped one left no mark on the file.
    EXPECT_NO_THROW(vault_->verify_file(entry.id));
}

// LARGE_SIZE spans four chunks, the last one half full, so a stop at call 4 comes when almost all
// the work is done and there is most to undo.
INSTANTIATE_TEST_SUITE_P(Chunks, CancelSuite,
                         ::testing::Values(CancelCase{"first_chunk", 1, false},
                                           CancelCase{"middle_chunk", 2, false},
                                           CancelCase{"last_chunk", 4, false},
                                           CancelCase{"first_chunk_named_temporary", 1, true},
                                           CancelCase{"last_chunk_named_temporary", 4, true}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ferrolume
