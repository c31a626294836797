// Extracting beside a file of the same name ("keep both") finds a free name
// for any stored name, however long, in bounded time and can be stopped; and
// a stored name is one Linux file name, backslashes included.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "crypto/exceptions.h"
#include "storage/safe_names.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Runs `action` in a child process and waits for it at most `limit`; a child
// still running then is killed and the case fails instead of hanging.
::testing::AssertionResult finishes_within(std::chrono::seconds limit,
                                           const std::function<bool()>& action) {
    const pid_t child = ::fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (child == 0)
        ::_exit(action() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ::testing::AssertionFailure()
                   << "still running after " << limit.count() << " s: killed";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the export failed in the child";
    return ::testing::AssertionSuccess();
}

class KeepBothNames : public UnlockedVaultSuite {};

TEST_F(KeepBothNames, ALongStoredNameGetsAShortenedNumberedName) {
    for (const std::size_t length : {std::size_t{254}, std::size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".txt";
        const FileEntry entry = import_text(name, "contenido largo");
        const fs::path out = dir_ / ("salida-" + std::to_string(length));
        write_file(out / name, "el que ya estaba");
        EXPECT_TRUE(finishes_within(std::chrono::seconds(30),
                                    [&] {
                                        const fs::path written = vault_->export_file(
                                            entry.id, out, std::nullopt, /*overwrite=*/false);
                                        return written == out / numbered_name(name, 1) &&
                                               read_file(written) == "contenido largo" &&
                                               read_file(out / name) == "el que ya estaba";
                                    }))
            << length << " bytes";
    }
}

TEST_F(KeepBothNames, StoppingDuringTheSearchLeavesNothing) {
    const FileEntry entry = import_text("a.txt", "nuevo");
    const fs::path out = dir_ / "salida";
    for (const char* taken : {"a.txt", "a_1.txt", "a_2.txt", "a_3.txt"})
        write_file(out / taken, "ya estaba");
    // The decryption reports its end once; every later call is a try of the
    // name search.
    int calls = 0;
    const ProgressCallback stop_at_second_try = [&calls](std::uint64_t, std::uint64_t) {
        if (++calls == 3)
            throw OperationCancelledError("Operación cancelada por el usuario.");
    };
    EXPECT_THROW(vault_->export_file(entry.id, out, std::nullopt, false, stop_at_second_try),
                 OperationCancelledError);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"a.txt", "a_1.txt", "a_2.txt", "a_3.txt"}));
}

TEST_F(KeepBothNames, ABackslashIsPartOfTheName) {
    const FileEntry entry = import_text("back\\slash", "barra invertida");
    const fs::path out = dir_ / "salida";
    const fs::path written = vault_->export_file(entry.id, out);
    EXPECT_EQ(written, out / "back\\slash");
    EXPECT_EQ(names_in(out), std::vector<std::string>{"back\\slash"});
    EXPECT_EQ(read_file(written), "barra invertida");
}

}  // namespace
}  // namespace ferrolume
