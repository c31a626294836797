// An extraction killed at any of its write steps, on a file system with
// unnamed files and on one without them, never leaves plaintext that has not
// proven authentic in the destination folder; what it may leave (a
// temporary holding a verified start of the file) is ours by its name and
// goes at the next extraction into that folder.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/atomic_write.h"
#include "storage/failing_write_steps.h"
#include "storage/named_temporaries_only.h"
#include "storage/payload_stream.h"
#include "storage/pending_file.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr const char* NAME = "grande.bin";
constexpr const char* EARLIER_CONTENT = "la versión que ya estaba";

const std::string& plaintext() {
    static const std::string text = [] {
        std::mt19937 random(11);
        std::string bytes(PAYLOAD_CHUNK_SIZE * 2 + PAYLOAD_CHUNK_SIZE / 3, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xff);
        return bytes;
    }();
    return text;
}

bool is_export_temporary(const fs::path& path) {
    static const std::regex pattern(R"(.*\.ferrolume-[0-9a-f]{32}\.tmp)");
    return std::regex_match(path.filename().string(), pattern);
}

struct InterruptionCase {
    const char* name;
    bool unnamed_files;  // false stands for vfat, exFAT, NFS, CIFS, FUSE
    bool tampered;       // the payload's tag was changed
    bool replacing;      // a file of that name is already in the destination
};

void PrintTo(const InterruptionCase& c, std::ostream* out) {
    *out << c.name;
}

class InterruptedExport : public UnlockedVaultSuite,
                          public ::testing::WithParamInterface<InterruptionCase> {
  protected:
    void SetUp() override {
        UnlockedVaultSuite::SetUp();
        set_unnamed_files_disabled(!GetParam().unnamed_files);
        write_file(dir_ / "src" / NAME, plaintext());
        id_ = vault_->import_file(dir_ / "src" / NAME).id;
        if (GetParam().tampered) {
            const fs::path payload = vault_->data_dir() / (id_ + ".dat");
            // Flipped, not overwritten: a fixed value matches the tag's
            // random last byte once in 256 vaults.
            std::string sealed = read_file(payload);
            sealed.back() ^= 0x01;
            write_file(payload, sealed);
        }
    }
    void TearDown() override {
        set_write_step_hook({});
        set_unnamed_files_disabled(false);
    }

    fs::path fresh_destination(const std::string& label) {
        const fs::path folder = dir_ / label;
        fs::create_directories(folder);
        if (GetParam().replacing)
            write_file(folder / NAME, EARLIER_CONTENT);
        return folder;
    }

    void export_into(const fs::path& folder) {
        vault_->export_file(id_, folder, std::nullopt, true);
    }

    // Write steps of one whole extraction, counted in a child so that this
    // process has not yet extracted into any folder of the trials.
    int count_steps() {
        const fs::path folder = fresh_destination("calibrado");
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0)
            return 0;
        const pid_t child = ::fork();
        if (child == 0) {
            int steps = 0;
            set_write_step_hook([&](const char*) { ++steps; });
            try {
                export_into(folder);
            } catch (...) {
            }
            (void)!::write(pipe_ends[1], &steps, sizeof steps);
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        int steps = 0;
        if (::read(pipe_ends[0], &steps, sizeof steps) != sizeof steps)
            steps = 0;
        ::close(pipe_ends[0]);
        ::waitpid(child, nullptr, 0);
        return steps;
    }

    bool killed_at_step(const fs::path& folder, int step) {
        const pid_t child = ::fork();
        if (child == 0) {
            int seen = 0;
            set_write_step_hook([&](const char*) {
                if (++seen == step)
                    ::raise(SIGKILL);
            });
            try {
                export_into(folder);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // What the kill may leave: the earlier file or the whole new one under
    // the name, and temporaries of ours holding a start of the genuine
    // plaintext; nothing at all from a payload that fails authentication.
    void expect_only_verified_plaintext(const fs::path& folder, int step) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string content = read_file(entry.path());
            if (entry.path().filename() == NAME) {
                const bool earlier = GetParam().replacing && content == EARLIER_CONTENT;
                EXPECT_TRUE(earlier || (!GetParam().tampered && content == plaintext()))
                    << "step " << step << ": the destination holds a partial or forged file";
                continue;
            }
            EXPECT_TRUE(is_export_temporary(entry.path()))
                << "step " << step << ": unrecognisable leftover " << entry.path();
            EXPECT_FALSE(GetParam().tampered)
                << "step " << step << ": unverified plaintext left in " << entry.path();
            EXPECT_EQ(content, plaintext().substr(0, content.size()))
                << "step " << step << ": a leftover holds what the payload does not";
        }
    }

    // The next extraction into the folder takes away what an old kill left.
    void expect_next_export_cleans(const fs::path& folder, int step) {
        const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            fs::last_write_time(entry.path(), long_ago);
        try {
            export_into(folder);
        } catch (const DataCorruptionError&) {
            EXPECT_TRUE(GetParam().tampered);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(is_export_temporary(entry.path()))
                << "step " << step << ": the next extraction left " << entry.path();
        }
    }

    std::string id_;
};

TEST_P(InterruptedExport, LeavesNoUnverifiedPlaintextAndNothingForEver) {
    const int steps = count_steps();
    ASSERT_GT(steps, 0) << "the extraction never reached a write step";
    int kills = 0;
    for (int step = 1; step <= steps; ++step) {
        const fs::path folder = fresh_destination("paso-" + std::to_string(step));
        kills += killed_at_step(folder, step) ? 1 : 0;
        expect_only_verified_plaintext(folder, step);
        expect_next_export_cleans(folder, step);
    }
    EXPECT_GT(kills, 0) << "no kill landed inside the extraction";
}

INSTANTIATE_TEST_SUITE_P(
    FileSystemKinds, InterruptedExport,
    ::testing::Values(InterruptionCase{"unnamed_new", true, false, false},
                      InterruptionCase{"unnamed_replacing", true, false, true},
                      InterruptionCase{"unnamed_tampered", true, true, true},
                      InterruptionCase{"named_only_new", false, false, false},
                      InterruptionCase{"named_only_replacing", false, false, true},
                      InterruptionCase{"named_only_tampered", false, true, false},
                      InterruptionCase{"named_only_tampered_replacing", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume
