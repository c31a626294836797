// What the commands say when a change was made but its folder sync failed,
// when shredding was asked for a link, and how damaged orphans are told
// apart and discarded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "storage/cheap_vault.h"

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;

const std::string PASSWORD = "clave-de-prueba";
const std::string NEW_PASSWORD = "otra-clave-segura";
// Exit status for a change that was made but whose folder sync failed. It differs from 0 and from
// the other failure statuses expected here, so a script can tell the cases apart.
constexpr int STATUS_UNCONFIRMED = 6;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// While alive, every ferrolume-cli started fails to sync `folder` (EIO), as
// a disk does that fails right after a rename; the program runs for real.
class FailingFolderSync {
  public:
    // The variables are set in this process and reach the commands by inheritance. The test
    // program is already loaded, so LD_PRELOAD has no effect on it. canonical throws for a missing
    // path, so the folder must exist first.
    explicit FailingFolderSync(const fs::path& folder) {
        ::setenv("LD_PRELOAD", FAIL_FOLDER_SYNC_LIBRARY, 1);
        ::setenv("FERROLUME_TEST_FAIL_FOLDER_SYNC", fs::canonical(folder).c_str(), 1);
    }
    // Unsets the variables rather than restoring earlier values, so two of these objects must not
    // overlap: the first to end would lift the fault for both.
    ~FailingFolderSync() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("FERROLUME_TEST_FAIL_FOLDER_SYNC");
    }
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};

// Each test gets its own vault, since the commands under test change passwords, remove files and
// damage payloads.
class ShredAndDurabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = make_temp_dir();
        vault_ = work_ / "vault";
        testing_support::create_cheap_vault(vault_, "Baúl", PASSWORD);
    }
    void TearDown() override { fs::remove_all(work_); }

    // Standard input defaults to the password line alone. Commands that ask for more, such as a
    // new password or a confirmation, need the further lines in `input`.
    CliResult cli(std::vector<std::string> arguments, const std::string& input = PASSWORD + "\n") {
        return run_cli(std::move(arguments), input, work_);
    }

    // Adds a file of that name and content; returns its id.
    std::string add(const std::string& name, const std::string& content) {
        write_file_text(work_ / name, content);
        const CliResult added = cli({"add", vault_.string(), (work_ / name).string()});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a string.
        EXPECT_EQ(added.status, 0) << added.err;
        return added.out.substr(0, added.out.find('\t'));
    }

    // Takes the password as a parameter so that a test can show which one opens the vault after a
    // change.
    std::string listing(const std::string& password = PASSWORD) {
        const CliResult listed = cli({"ls", vault_.string()}, password + "\n");
        EXPECT_EQ(listed.status, 0) << listed.err;
        return listed.out;
    }

    fs::path payload_of(const std::string& id) const { return vault_ / "data" / (id + ".dat"); }

    fs::path work_;
    fs::path vault_;
};

// Declared ahead because the two types need each other: the case holds functions that take the
// fixture, and the fixture's base is built on the case.
class UnconfirmedChange;

struct UnconfirmedCase {
    const char* name;
    // Runs the command under a failing folder sync; returns its result.
    std::function<CliResult(UnconfirmedChange&, const std::string& stored_id)> run;
    const char* says;
    // Checks, without the fault, that the change was made.
    std::function<void(UnconfirmedChange&, const std::string& stored_id)> made;
};

// The inherited members are protected. These using declarations make them public so that the
// lambdas in the case table, which are outside the class, can reach them.
class UnconfirmedChange : public ShredAndDurabilityTest,
                          public ::testing::WithParamInterface<UnconfirmedCase> {
  public:
    using ShredAndDurabilityTest::cli;
    using ShredAndDurabilityTest::listing;
    using ShredAndDurabilityTest::payload_of;
    using ShredAndDurabilityTest::vault_;
    using ShredAndDurabilityTest::work_;
};

TEST_P(UnconfirmedChange, IsReportedAsMadeWithItsOwnStatus) {
    const UnconfirmedCase& c = GetParam();
    // Stored before the fault begins, because add() expects status 0.
    const std::string stored_id = add("guardado.txt", "ya guardado");
    CliResult result;
    {
        // The inner scope lifts the fault before c.made runs. The checks there start commands of
        // their own, and those must see a working disk.
        const FailingFolderSync failing(vault_);
        result = c.run(*this, stored_id);
    }
    EXPECT_EQ(result.status, STATUS_UNCONFIRMED) << result.out << result.err;
    EXPECT_TRUE(contains(result.err, c.says)) << result.err;
    // The change did take place, so the message must not read as a failure that invites the user
    // to repeat the command.
    EXPECT_FALSE(contains(result.err, "Error:")) << result.err;
    c.made(*this, stored_id);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnconfirmedChange,
    ::testing::Values(
        UnconfirmedCase{
            "passwd",
            [](UnconfirmedChange& t, const std::string&) {
                // passwd reads the current password and then the new one, a line each.
                return t.cli({"passwd", t.vault_.string()}, PASSWORD + "\n" + NEW_PASSWORD + "\n");
            },
            "La contraseña se cambió, pero no se pudo confirmar que esté en disco",
            [](UnconfirmedChange& t, const std::string&) {
                // Opening the vault with the new password proves that the change took effect in
                // spite of the failed sync.
                EXPECT_TRUE(contains(t.listing(NEW_PASSWORD), "guardado.txt"));
            }},
        UnconfirmedCase{"rm",
                        [](UnconfirmedChange& t, const std::string& id) {
                            CliResult result = t.cli({"rm", t.vault_.string(), id});
                            // The removal is still reported on standard output, where it is
                            // checked here, while the warning goes to standard error and is
                            // checked by the test body.
                            EXPECT_EQ(result.out, "Eliminado " + id + "\n");
                            return result;
                        },
                        "Los archivos se eliminaron, pero no se pudo confirmar",
                        [](UnconfirmedChange& t, const std::string& id) {
                            // Both halves of a removal are checked: the entry has gone from the
                            // listing and the payload file has gone from the data folder.
                            EXPECT_EQ(t.listing(), "");
                            EXPECT_FALSE(fs::exists(t.payload_of(id)))
                                << "the payload was not shredded";
                        }},
        UnconfirmedCase{"add",
                        [](UnconfirmedChange& t, const std::string&) {
                            write_file_text(t.work_ / "nuevo.txt", "nuevo");
                            CliResult result = t.cli({"add", t.vault_.string(),
                                                      (t.work_ / "nuevo.txt").string(), "--shred"});
                            // The tab before and the newline after pin the stored name as the
                            // whole last field of its line.
                            EXPECT_TRUE(contains(result.out, "\tnuevo.txt\n")) << result.out;
                            return result;
                        },
                        "Los archivos se guardaron, pero no se pudo confirmar",
                        [](UnconfirmedChange& t, const std::string&) {
                            EXPECT_TRUE(contains(t.listing(), "nuevo.txt"));
                            // A save that might not survive a power cut keeps the original.
                            EXPECT_EQ(read_file_text(t.work_ / "nuevo.txt"), "nuevo");
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShredAndDurabilityTest, ShreddingALinkStoresItsNameAndSaysWhereThePlaintextIs) {
    fs::create_directories(work_ / "docs");
    write_file_text(work_ / "docs" / "real-name.txt", "secreto");
    // A relative target is resolved from the folder that holds the link, here work_, and not from
    // the current directory.
    fs::create_symlink("docs/real-name.txt", work_ / "enlace.txt");
    const CliResult added =
        cli({"add", vault_.string(), (work_ / "enlace.txt").string(), "--shred"});
    // The file is stored, as the next check shows, but the requested shredding did not happen, so
    // the status is 1 and not 0.
    EXPECT_EQ(added.status, 1) << added.err;
    EXPECT_TRUE(contains(added.out, "\tenlace.txt\n")) << added.out;
    // The message must give the resolved path of the file behind the link, because that is where
    // the readable text remains.
    EXPECT_TRUE(
        contains(added.err, "«" + fs::canonical(work_ / "docs" / "real-name.txt").string() + "»"))
        << added.err;
    // Neither the link nor its target may be touched.
    EXPECT_TRUE(fs::is_symlink(work_ / "enlace.txt"));
    EXPECT_EQ(read_file_text(work_ / "docs" / "real-name.txt"), "secreto");
}

// Both names lead to the same data, so overwriting it through one would destroy the other. The
// test expects the given name to be removed, the content to survive under the second name, and
// status 1 with a message about other copies.
TEST_F(ShredAndDurabilityTest, HardLinkedOriginalLosesOnlyItsNameAndSaysOtherCopiesExist) {
    write_file_text(work_ / "original.txt", "con copia");
    fs::create_hard_link(work_ / "original.txt", work_ / "copia.txt");
    const CliResult added =
        cli({"add", vault_.string(), (work_ / "original.txt").string(), "--shred"});
    EXPECT_EQ(added.status, 1) << added.err;
    EXPECT_TRUE(contains(added.err, "otras copias")) << added.err;
    EXPECT_FALSE(fs::exists(work_ / "original.txt"));
    EXPECT_EQ(read_file_text(work_ / "copia.txt"), "con copia");
}

class DamagedOrphans : public ShredAndDurabilityTest {
  protected:
    // Two orphans: one intact, one cut as a kill during shredding leaves it.
    void SetUp() override {
        // The base must run first, since it creates work_ and the vault that the following lines
        // use.
        ShredAndDurabilityTest::SetUp();
        const fs::path other = work_ / "other";
        // Copied before the two files are added, so this copy's manifest knows neither of them.
        // Putting it back below turns both payloads into orphans.
        fs::copy(vault_, other, fs::copy_options::recursive);
        intact_ = add("intacto.txt", "se puede recuperar");
        cut_ = add("cortado.txt", std::string(5000, 'c'));
        // The vault's manifest from before both were added.
        fs::copy_file(other / "manifest.enc", vault_ / "manifest.enc",
                      fs::copy_options::overwrite_existing);
        // As in a vault from before records: nothing else names the payloads.
        fs::remove(vault_ / "data" / (intact_ + ".entry"));
        fs::remove(vault_ / "data" / (cut_ + ".entry"));
        // The content alone was 5000 bytes, so a payload of 1000 bytes cannot be complete.
        fs::resize_file(payload_of(cut_), 1000);
    }

    std::string intact_;
    std::string cut_;
};

// Orphans, even a damaged one, do not make verify fail: the status stays 0. The two kinds differ
// by label, and the damaged line also shows the 1000 bytes left after the cut.
TEST_F(DamagedOrphans, VerifyTellsThemApart) {
    const CliResult verified = cli({"verify", vault_.string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_TRUE(contains(verified.out, "HUÉRFANO\t" + intact_ + "\t")) << verified.out;
    EXPECT_TRUE(contains(verified.out, "HUÉRFANO DAÑADO\t" + cut_ + "\t1000\t")) << verified.out;
    EXPECT_TRUE(contains(verified.out, "recover --discard-damaged")) << verified.out;
}

// An empty `answer` means that standard input ends right after the password, not that an empty
// line is typed.
struct DiscardCase {
    const char* name;
    std::vector<std::string> options;
    std::string answer;  // the line after the password
    bool discarded;
};

class DiscardDamaged : public DamagedOrphans, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(DiscardDamaged, RemovesThemOnlyWhenConfirmed) {
    const DiscardCase& c = GetParam();
    std::vector<std::string> arguments = {"recover", vault_.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CliResult recovered = cli(arguments, PASSWORD + "\n" + c.answer);
    // Status 4 says that a damaged orphan is still there, and 0 that it was discarded. For
    // "no_typed" the test expects 4, the cut payload still on disk and no DESCARTADO line.
    EXPECT_EQ(recovered.status, c.discarded ? 0 : 4) << recovered.out << recovered.err;
    EXPECT_EQ(fs::exists(payload_of(cut_)), !c.discarded);
    EXPECT_EQ(contains(recovered.out, "DESCARTADO\t" + cut_), c.discarded) << recovered.out;
    // The intact one is listed again whatever the answer.
    EXPECT_TRUE(contains(recovered.out, "RECUPERADO\t" + intact_)) << recovered.out;
    EXPECT_TRUE(fs::exists(payload_of(intact_)));
}

// Without an "s" or --yes, nothing is discarded, and the end of input counts as a refusal. The
// first row leaves out --discard-damaged, so the damaged orphan must survive a plain recover.
INSTANTIATE_TEST_SUITE_P(
    Answers, DiscardDamaged,
    ::testing::Values(DiscardCase{"not_asked_for", {}, "", false},
                      DiscardCase{"yes_typed", {"--discard-damaged"}, "s\n", true},
                      DiscardCase{"no_typed", {"--discard-damaged"}, "n\n", false},
                      DiscardCase{"end_of_input", {"--discard-damaged"}, "", false},
                      DiscardCase{"yes_option", {"--discard-damaged", "--yes"}, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --yes only answers the question that --discard-damaged raises, so on its own it is refused with
// status 2.
TEST_F(ShredAndDurabilityTest, YesAloneIsAUsageError) {
    EXPECT_EQ(cli({"recover", vault_.string(), "--yes"}).status, 2);
}

}  // namespace
}  // namespace ferrolume::cli_test
