// The command-line tool stopped in the middle of an extraction, by Ctrl-C,
// SIGTERM or SIGKILL, leaves nothing in the destination folder; and it never
// lets a vault take in or write over its own files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_process.h"
#include "storage/cheap_vault.h"

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;

const std::string PASSWORD = "clave del baul";
// Big enough that decrypting it takes a while after the output is opened.
constexpr std::size_t LARGE_SIZE = std::size_t{96} << 20;

// Filled once by VaultEnvironment::SetUp and then shared by the tests in this program, so a test
// that may alter the vault works on a copy of folder() instead.
struct Vault {
    fs::path root;
    std::string large_id;
    std::string header_id;  // a stored file named "vault.meta"
    fs::path folder() const { return root / "vault"; }
};

// A function-local static is built on the first call, so its use does not depend on the order in
// which the globals are initialised.
Vault& vault() {
    static Vault v;
    return v;
}

// Takes the text before the first tab. Without a tab, find gives npos and the whole line is
// returned.
std::string first_field(const std::string& line) {
    return line.substr(0, line.find('\t'));
}

// gtest runs SetUp once before the first test, so the 96 MiB file is generated and encrypted a
// single time rather than once per test.
class VaultEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        Vault& v = vault();
        v.root = make_temp_dir();
        fs::create_directories(v.root / "src");
        std::string large(LARGE_SIZE, '\0');
        // A linear congruential generator with a fixed seed gives the same bytes on each run. The
        // byte is taken from bits 16 to 23 because the lowest bits of such a generator repeat
        // after very few steps.
        unsigned state = 7;
        for (char& c : large) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 16);
        }
        write_file_text(v.root / "src/secreto.bin", large);
        write_file_text(v.root / "src/vault.meta", "no es una cabecera");
        testing_support::create_cheap_vault(v.folder(), "Prueba", PASSWORD);
        const CliResult added =
            run_cli({"add", v.folder(), v.root / "src/secreto.bin", v.root / "src/vault.meta"},
                    PASSWORD + "\n", v.root);
        // A fatal failure in an environment's SetUp makes gtest skip the tests, so none of them
        // runs with empty ids.
        ASSERT_EQ(added.status, 0) << added.err;
        // The command prints one line per added file, in argument order, with the id before the
        // first tab. The first line therefore belongs to secreto.bin, and what follows the newline
        // belongs to vault.meta.
        const auto newline = added.out.find('\n');
        v.large_id = first_field(added.out.substr(0, newline));
        v.header_id = first_field(added.out.substr(newline + 1));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(vault().root, ignored);
    }
};

// Initialising this global registers the environment before RUN_ALL_TESTS starts. gtest owns the
// object and deletes it, so nothing here may do so.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new VaultEnvironment);

// Whether `pid` has an unnamed file open in `folder` (the extraction's
// output while it is being written).
bool writes_unnamed_file_in(pid_t pid, const fs::path& folder) {
    // On Linux each entry in /proc/<pid>/fd is a link to the open file, and a file made without a
    // name reads as "<folder>/#<inode> (deleted)". A descriptor that closes between being listed
    // and being read only sets `error` for that step, since increment sets it afresh. If the
    // folder cannot be opened, the answer is false.
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        const std::string target = fs::read_symlink(it->path(), error).string();
        if (target.starts_with(folder.string() + "/#"))
            return true;
    }
    return false;
}

// With at_start the signal goes out right after fork, so it may land even before execv. With
// while_writing it waits until the output file is seen open.
enum class KillPoint { at_start, while_writing };

struct InterruptCase {
    const char* name;
    int signal_number;
    KillPoint point;
};

class InterruptedExtract : public ::testing::TestWithParam<InterruptCase> {
  protected:
    void SetUp() override { scratch_ = make_temp_dir(); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch_, ignored);
    }
    fs::path scratch_;
};

TEST_P(InterruptedExtract, LeavesNothingInTheDestination) {
    const InterruptCase& c = GetParam();
    const fs::path out = scratch_ / "destino";
    fs::create_directories(out);
    write_file_text(scratch_ / "stdin.txt", PASSWORD + "\n");
    std::vector<std::string> arguments{"extract", vault().folder(), vault().large_id, out};
    // Built before fork, so the child can go to execv as soon as its descriptors are in place.
    std::vector<char*> argv = argv_for(arguments);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into gtest, or the remaining tests would run twice. If execv fails
    // it leaves through _exit(127), which matches none of the expected statuses.
    if (child == 0) {
        const int in = ::open((scratch_ / "stdin.txt").c_str(), O_RDONLY);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Polls every 200 microseconds for at most 60 seconds, then sends the signal in either case. A
    // child that has already ended keeps its pid until wait_for_exit reaps it, so the signal
    // cannot reach another process.
    if (c.point == KillPoint::while_writing) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!writes_unnamed_file_in(child, out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, c.signal_number);
    const int status = wait_for_exit(child);
    // Death by signal is expected as 128 plus its number, for example 130 for SIGINT and 137 for
    // SIGKILL. Without this check, a command that failed early for another reason would also leave
    // the folder empty and pass.
    EXPECT_EQ(status, 128 + c.signal_number) << "the extraction ended before the signal";
    // The streamed part is evaluated only when the check fails, that is, when the folder has an
    // entry for the iterator to point at.
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedExtract,
    ::testing::Values(InterruptCase{"sigint_at_start", SIGINT, KillPoint::at_start},
                      InterruptCase{"sigterm_at_start", SIGTERM, KillPoint::at_start},
                      InterruptCase{"sigkill_at_start", SIGKILL, KillPoint::at_start},
                      InterruptCase{"sigint_while_writing", SIGINT, KillPoint::while_writing},
                      InterruptCase{"sigterm_while_writing", SIGTERM, KillPoint::while_writing},
                      InterruptCase{"sigkill_while_writing", SIGKILL, KillPoint::while_writing}),
    [](const auto& info) { return std::string(info.param.name); });

// Derives from InterruptedExtract only for scratch_. Its tests use TEST_F and have no parameter,
// so they must not call GetParam().
class VaultOwnFiles : public InterruptedExtract {};

TEST_F(VaultOwnFiles, AddingTheHeaderWithShredIsRefusedAndTheVaultStillOpens) {
    // Works on a copy, so that a command which wrongly went ahead would ruin this one and not the
    // vault the other tests share.
    const fs::path copy = scratch_ / "vault";
    fs::copy(vault().folder(), copy, fs::copy_options::recursive);
    const CliResult added =
        run_cli({"add", copy, copy / "vault.meta", "--shred"}, PASSWORD + "\n", scratch_);
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.err.find("No se puede guardar en el baúl un archivo de su propia carpeta"),
              std::string::npos)
        << added.err;
    // The password must still open the copy, which it could not do if the header had been
    // shredded.
    EXPECT_EQ(run_cli({"verify", copy}, PASSWORD + "\n", scratch_).status, 0);
}

TEST_F(VaultOwnFiles, ExtractingIntoTheVaultFolderIsRefused) {
    const fs::path copy = scratch_ / "vault";
    fs::copy(vault().folder(), copy, fs::copy_options::recursive);
    // The stored file is itself named "vault.meta", so extracting it here would land on the
    // vault's header. The bytes are kept to show that they did not change.
    const std::string header = read_file_text(copy / "vault.meta");
    const CliResult extracted =
        run_cli({"extract", copy, vault().header_id, copy}, PASSWORD + "\n", scratch_);
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("No se puede extraer un archivo dentro de la carpeta del baúl"),
              std::string::npos)
        << extracted.err;
    EXPECT_EQ(read_file_text(copy / "vault.meta"), header);
}

TEST_F(VaultOwnFiles, FileSystemErrorsAreExplainedInSpanish) {
    // A name of 300 characters exceeds the 255-byte limit that common Linux file systems put on
    // one path component.
    const CliResult extracted =
        run_cli({"extract", vault().folder(), vault().header_id, scratch_ / std::string(300, 'n')},
                PASSWORD + "\n", scratch_);
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("El nombre es demasiado largo para el sistema de archivos: «"),
              std::string::npos)
        << extracted.err;
}

}  // namespace
}  // namespace ferrolume::cli_test
