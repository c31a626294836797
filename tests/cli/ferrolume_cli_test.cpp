/*
 * Tests the built command-line program from outside: each test runs it with arguments and piped or
 * typed input, then judges the exit status, the printed text and the vault folder left behind. One
 * environment creates a cheap vault with three files before the tests and removes it afterwards.
 * Tests that change a vault first copy it into their own work folder, so the shared one stays as
 * it was. The collected ids follow the order of the first add: 0 is the non-ASCII name, 1 the
 * empty file, 2 the large one. The expected statuses are 0 for success, 1 for a refusal, 2 for
 * wrong usage, 3 for a wrong password, 4 for damage and 5 for unfinished syncing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "crypto/cipher.h"
#include "crypto/password_rule_cases.h"
#include "crypto/secret_text.h"
#include "storage/cheap_vault.h"
#include "storage/health_words.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "utils/json_text.h"

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;

// Leading and trailing blanks belong to the password: a tool that trimmed
// them would fail every test that unlocks the vault.
const std::string PASSWORD = "  clave con blancos  ";
const std::string NEW_PASSWORD = "otra clave segura";

// The literal is split because a hex escape takes in all hex digits that follow: "\xb1and" would
// read the 'a' as part of the number.
const std::string NON_ASCII_NAME =
    "a\xc3\xb1o \xc3\xb1"
    "and\xc3\xba \xe2\x82\xac.txt";
const std::string EMPTY_NAME = "vac\xc3\xado.bin";
const std::string LARGE_NAME = "grande.bin";
// Larger than one payload chunk (1 MiB), not a multiple of it.
constexpr std::size_t LARGE_SIZE = (std::size_t{5} << 19) + 7;

// The same seed gives the same bytes on each run, so a failure can be repeated and a file's
// content made again for comparison.
std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& c : bytes) {
        // Unsigned arithmetic wraps by definition, which this generator relies on.
        state = state * 1103515245u + 12345u;
        // Takes higher bits of the state, because the lowest bits of such a generator repeat after
        // a short cycle.
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

// One vault, created and filled once for the whole program; tests that
// change a vault work on a copy.
struct SharedVault {
    fs::path root;
    std::vector<std::string> ids;  // in manifest order

    fs::path vault() const { return root / "base"; }
    fs::path source(const std::string& name) const { return root / "sources" / name; }
};

// Built on first use, so it does not depend on the order in which the program's globals are
// initialised. The environment fills it and the tests read it.
SharedVault& shared() {
    static SharedVault vault;
    return vault;
}

class SharedVaultEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        SharedVault& s = shared();
        s.root = make_temp_dir();
        fs::create_directories(s.root / "sources");
        write_file_text(s.source(NON_ASCII_NAME), "contenido con acentos: \xc3\xa1\xc3\xa9\n");
        write_file_text(s.source(EMPTY_NAME), "");
        write_file_text(s.source(LARGE_NAME), pseudo_random_bytes(LARGE_SIZE, 7));

        // Cheap derivation costs: every command below unlocks this vault.
        testing_support::create_cheap_vault(s.vault(), "Ba\xc3\xbal de pruebas", PASSWORD);
        // The order of the three sources here decides which id stands at which index in all tests
        // below.
        const CliResult added =
            run_cli({"add", s.vault().string(), s.source(NON_ASCII_NAME).string(),
                     s.source(EMPTY_NAME).string(), s.source(LARGE_NAME).string()},
                    PASSWORD + "\n", s.root);
        // ASSERT returns from SetUp, so no ids are taken from the output of a failed add.
        ASSERT_EQ(added.status, 0) << added.err;
        for (const std::string& line : lines_of(added.out)) {
            // The id is the text before the first tab. In a line without a tab, find gives npos
            // and the whole line is kept.
            s.ids.push_back(line.substr(0, line.find('\t')));
        }
    }

    void TearDown() override { fs::remove_all(shared().root); }
};

// Initialising this global registers the environment before the tests run. GoogleTest takes
// ownership of the object and deletes it, so nothing here may do so.
const auto* const shared_vault_environment =
    ::testing::AddGlobalTestEnvironment(new SharedVaultEnvironment);

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests index the ids without checking, so a wrong count has to stop them here.
        ASSERT_EQ(shared().ids.size(), 3u) << "the shared vault was not filled";
        ids_ = &shared().ids;
        work_ = make_temp_dir();
    }
    void TearDown() override { fs::remove_all(work_); }

    static fs::path base_vault() { return shared().vault(); }
    static fs::path source(const std::string& name) { return shared().source(name); }

    // Can be called once per test: the target name is fixed, and by default fs::copy reports an
    // error for files that already exist.
    fs::path copy_of_base() {
        const fs::path copy = work_ / "vault";
        fs::copy(base_vault(), copy, fs::copy_options::recursive);
        return copy;
    }

    // Unless told otherwise, the program gets the right password as its one input line. Each call
    // overwrites stdin.txt, stdout.txt and stderr.txt in the work folder, so that folder is not
    // empty afterwards and tests that count files look in a subfolder.
    CliResult cli(std::vector<std::string> arguments, const std::string& input = PASSWORD + "\n") {
        return run_cli(std::move(arguments), input, work_);
    }

    const std::vector<std::string>* ids_ = nullptr;
    fs::path work_;
};

TEST_F(CliTest, ListsEntriesAsJsonInManifestOrder) {
    const CliResult listed = cli({"ls", base_vault().string(), "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Json entries = parse_json(listed.out);
    ASSERT_TRUE(entries.is_array());
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::string> names = {NON_ASCII_NAME, EMPTY_NAME, LARGE_NAME};
    std::vector<std::int64_t> sizes;
    for (const auto& name : names)
        sizes.push_back(static_cast<std::int64_t>(fs::file_size(source(name))));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        // Json keeps members in document order, so comparing this list checks the order of the
        // keys as well as their names.
        std::vector<std::string> keys;
        for (auto it = entry.begin(); it != entry.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"id", "original_name", "original_size",
                                            "encrypted_size", "sha256", "added_at", "mime_type"}));
        EXPECT_EQ(entry["id"], (*ids_)[i]);
        EXPECT_EQ(entry["original_name"], names[i]);
        EXPECT_EQ(entry["original_size"], sizes[i]);
        // For each of the three files the encrypted size is 28 bytes more: the empty one takes 28,
        // and the large one grows from 2621447 to 2621475.
        EXPECT_EQ(entry["encrypted_size"], sizes[i] + 28);
    }
    // UTF-8 as such, not \u escapes.
    EXPECT_NE(listed.out.find(NON_ASCII_NAME), std::string::npos);
}

TEST_F(CliTest, ListsOneLinePerFileInInterfaceFormats) {
    const CliResult listed = cli({"ls", base_vault().string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = lines_of(listed.out);
    ASSERT_EQ(lines.size(), 3u);
    // The id is the first column and the name the last; sizes stand between them.
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), (*ids_)[1]);
    EXPECT_NE(lines[1].find("\t0 B\t28 B\t"), std::string::npos) << lines[1];
    // 2621447 / 1048576 is 2.500007, and 28 bytes more do not change the second decimal, so both
    // columns read 2.50 MB.
    EXPECT_NE(lines[2].find("\t2.50 MB\t2.50 MB\t"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), NON_ASCII_NAME);
}

TEST_F(CliTest, ExtractsEveryFileByteForByte) {
    // Neither of the two levels exists yet, so the command has to create both.
    const fs::path destination = work_ / "salida" / "nueva";
    for (std::size_t i = 0; i < ids_->size(); ++i) {
        const CliResult extracted =
            cli({"extract", base_vault().string(), (*ids_)[i], destination.string()});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        // The program prints the path and a newline; the last character is cut off to get the path
        // itself.
        const fs::path written = extracted.out.substr(0, extracted.out.size() - 1);
        // The printed path is compared in resolved form, because the temporary folder may itself
        // be reached through a link.
        EXPECT_EQ(written.parent_path(), fs::weakly_canonical(destination));
        // The source is looked up by the name that was written, so this also ties the extracted
        // name to the stored one.
        EXPECT_EQ(read_file_text(written), read_file_text(source(written.filename().string())));
    }
    // Exactly three items: a temporary file left over from extracting would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 3);
}

TEST_F(CliTest, ExtractReplacesExistingFileUnlessKeepBoth) {
    const std::string id = (*ids_)[0];
    // Occupies the name first, so the first run has to replace a file and the second finds the
    // name taken again.
    write_file_text(work_ / NON_ASCII_NAME, "older");
    const CliResult replaced = cli({"extract", base_vault().string(), id, work_.string()});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(read_file_text(work_ / NON_ASCII_NAME), read_file_text(source(NON_ASCII_NAME)));

    const CliResult kept =
        cli({"extract", base_vault().string(), id, work_.string(), "--keep-both"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    // The suffix goes before the extension, so the file keeps its type: "x.txt" becomes "x_1.txt".
    const std::string expected_name =
        "a\xc3\xb1o \xc3\xb1"
        "and\xc3\xba \xe2\x82\xac_1.txt";
    EXPECT_EQ(kept.out, (work_ / expected_name).string() + "\n");
    EXPECT_EQ(read_file_text(work_ / expected_name), read_file_text(source(NON_ASCII_NAME)));
}

TEST_F(CliTest, ExtractIntoAnExistingFileIsRefusedBeforeThePassword) {
    const fs::path file = work_ / "salida.bin";
    write_file_text(file, "no tocar");
    // Input is empty, and a command that asked for the password would also end with status 1. The
    // messages below tell the two refusals apart.
    const CliResult extracted =
        cli({"extract", base_vault().string(), (*ids_)[0], file.string()}, "");
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("no es una carpeta"), std::string::npos) << extracted.err;
    EXPECT_NE(extracted.err.find("CARPETA_DESTINO"), std::string::npos) << extracted.err;
    // The file in the way must keep its content, since it was named by mistake.
    EXPECT_EQ(read_file_text(file), "no tocar");
}

TEST_F(CliTest, ExtractCreatesAMissingDestinationAsAFolder) {
    // The name looks like a file's, yet the operand means a folder even when nothing exists there.
    const fs::path folder = work_ / "salida.bin";
    const CliResult extracted =
        cli({"extract", base_vault().string(), (*ids_)[0], folder.string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(extracted.out, (folder / NON_ASCII_NAME).string() + "\n");
}

TEST_F(CliTest, AHeaderBeyondTheCostCapsIsADamagedVault) {
    const fs::path vault = copy_of_base();
    std::string header = read_file_text(vault / "vault.meta");
    const std::string cheap = "\"memory_cost\": 256";
    // Checked first, because replace would throw if the text were not found and hide the real
    // reason.
    ASSERT_NE(header.find(cheap), std::string::npos) << header;
    // 2^40 KiB would be 1 PiB and does not fit in 32 bits either. The program has to refuse the
    // number before it tries to allocate such memory.
    header.replace(header.find(cheap), cheap.size(), "\"memory_cost\": 1099511627776");
    write_file_text(vault / "vault.meta", header);
    const CliResult listed = cli({"ls", vault.string()});
    EXPECT_EQ(listed.status, 4) << listed.err;
    EXPECT_NE(listed.err.find("dañada"), std::string::npos) << listed.err;
}

TEST_F(CliTest, AnotherVaultsHeaderIsNamedAndIsADamagedVault) {
    const fs::path vault = copy_of_base();
    const fs::path other = work_ / "otro";
    // Both vaults have the same password, so a wrong password cannot be what makes the command
    // fail.
    testing_support::create_cheap_vault(other, "Otro", PASSWORD);
    fs::copy_file(other / "vault.meta", vault / "vault.meta", fs::copy_options::overwrite_existing);
    const CliResult listed = cli({"ls", vault.string()});
    // Status 4, not 3: the person should look at the files, not type the password again.
    EXPECT_EQ(listed.status, 4) << listed.err;
    EXPECT_NE(listed.err.find("pertenece a otro baúl"), std::string::npos) << listed.err;
}

struct PasswordCase {
    const char* label;
    // The complete standard input, including its line ending if there is one.
    std::string input;
    int status;
};

// CliTest brings the folders and the runner, the second base brings GetParam.
class CliPasswordTest : public CliTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(CliPasswordTest, TakesPasswordLineExactly) {
    const CliResult listed = cli({"ls", base_vault().string()}, GetParam().input);
    EXPECT_EQ(listed.status, GetParam().status) << listed.err;
    // Only a wrong password is examined further; the case without input ends with status 1
    // instead.
    if (GetParam().status == 3) {
        EXPECT_EQ(listed.out, "");
        EXPECT_NE(listed.err.find("Error: "), std::string::npos);
    }
}

// One "\n" or "\r\n" at the end is dropped, and a last line needs neither. Blanks are part of the
// password: losing one at the end is enough for status 3.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CliPasswordTest,
    ::testing::Values(PasswordCase{"exact_line", PASSWORD + "\n", 0},
                      PasswordCase{"last_line_without_ending", PASSWORD, 0},
                      PasswordCase{"windows_line_ending", PASSWORD + "\r\n", 0},
                      PasswordCase{"blanks_trimmed_is_wrong", "clave con blancos\n", 3},
                      PasswordCase{"trailing_blank_missing_is_wrong", "  clave con blancos \n", 3},
                      PasswordCase{"wrong_password", "incorrecta\n", 3},
                      PasswordCase{"no_input_at_all", "", 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, FlippedPayloadByteIsCaughtByExtractAndVerify) {
    const fs::path vault = copy_of_base();
    const std::string damaged_id = (*ids_)[2];
    const std::string missing_id = (*ids_)[1];
    {
        // The block closes the stream, so the changed byte has reached the file before the program
        // opens it.
        std::fstream payload(vault / "data" / (damaged_id + ".dat"),
                             std::ios::in | std::ios::out | std::ios::binary);
        // Offset 2621447 / 2 = 1310723 lies beyond the first MiB, so a check of the beginning
        // alone would not notice the change.
        payload.seekg(static_cast<std::streamoff>(LARGE_SIZE / 2));
        const char original = static_cast<char>(payload.get());
        // Reading moved the position by one, and a file stream needs a seek between reading and
        // writing.
        payload.seekp(static_cast<std::streamoff>(LARGE_SIZE / 2));
        // Flipping a bit changes the byte whatever it was; a fixed value could happen to equal it.
        payload.put(static_cast<char>(original ^ 0x01));
    }
    // Its record goes too: a record that arrived within the last minutes
    // would make the file one still syncing, not a missing one.
    fs::remove(vault / "data" / (missing_id + ".dat"));
    fs::remove(vault / "data" / (missing_id + ".entry"));

    const fs::path destination = work_ / "destino";
    const CliResult extracted = cli({"extract", vault.string(), damaged_id, destination.string()});
    EXPECT_EQ(extracted.status, 4) << extracted.err;
    EXPECT_EQ(extracted.out, "");
    // No part of the damaged file may stay behind: the folder was either not created or is empty.
    EXPECT_TRUE(!fs::exists(destination) || fs::is_empty(destination));

    const CliResult missing = cli({"extract", vault.string(), missing_id, destination.string()});
    // A payload that is gone gives the same status as one that is damaged.
    EXPECT_EQ(missing.status, 4) << missing.err;

    const CliResult verified = cli({"verify", vault.string()});
    EXPECT_EQ(verified.status, 4) << verified.err;
    const std::vector<std::string> lines = lines_of(verified.out);
    // Two problem lines in manifest order (index 1, then 2), the summary, and the advice about
    // forgetting.
    ASSERT_EQ(lines.size(), 4u) << verified.out;
    // The window's check names the states with the same words.
    EXPECT_EQ(lines[0].rfind(
                  std::string(health_word(HealthState::missing)) + "\t" + missing_id + "\t", 0),
              0u)
        << lines[0];
    // rfind with position 0 can match only at the start, which makes it a prefix test. The literal
    // pins the word itself, which the check through health_word alone would not.
    EXPECT_EQ(lines[0].rfind("FALTA\t", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("DA\xc3\x91"
                             "ADO\t" +
                                 damaged_id + "\t",
                             0),
              0u)
        << lines[1];
    // Both kinds of trouble count in the same number: one file gone and one damaged make 2 of 3.
    EXPECT_NE(lines[2].find("3 archivos: 2 "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3],
              "1 archivos listados ya no tienen su archivo cifrado; 'ferrolume-cli recover "
              "--forget-missing' los quita de la lista.");
}

// One way of answering the question whether files that are gone should leave the list, with what
// must follow from it.
struct ForgetCase {
    const char* label;
    std::vector<std::string> options;
    std::string answer;  // the line after the password
    bool forgotten;
    // Recovering alone does not judge missing files; refusing to forget
    // them leaves the vault damaged.
    int status;
};

class CliForgetMissingTest : public CliTest, public ::testing::WithParamInterface<ForgetCase> {};

// Only the file whose encrypted copy is gone leaves the list, and only on a
// yes; the others, and every payload, stay.
TEST_P(CliForgetMissingTest, TakesMissingFilesOffTheListOnlyWhenConfirmed) {
    const ForgetCase& c = GetParam();
    const fs::path vault = copy_of_base();
    const std::string missing_id = (*ids_)[1];
    fs::remove(vault / "data" / (missing_id + ".dat"));
    fs::remove(vault / "data" / (missing_id + ".entry"));
    std::vector<std::string> arguments = {"recover", vault.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    // The answer is the second input line. When it is empty, the program meets the end of input
    // where it asks.
    const CliResult recovered = cli(arguments, PASSWORD + "\n" + c.answer);
    EXPECT_EQ(recovered.status, c.status) << recovered.out << recovered.err;
    // Comparing two truth values checks both directions: the line must be there when the file was
    // forgotten and absent when it was not.
    EXPECT_EQ(recovered.out.find("QUITADO\t" + missing_id + "\t") != std::string::npos, c.forgotten)
        << recovered.out;
    const CliResult listed = cli({"ls", vault.string()});
    EXPECT_EQ(listed.out.find(missing_id) == std::string::npos, c.forgotten) << listed.out;
    EXPECT_NE(listed.out.find((*ids_)[0]), std::string::npos) << listed.out;
    // The list must have been saved, not just printed: verify finds nothing wrong after
    // forgetting, and still reports status 4 when the entry was kept, even where recover itself
    // returned 0.
    EXPECT_EQ(cli({"verify", vault.string()}).status, c.forgotten ? 0 : 4);
}

// Without the option nothing is asked and nothing is judged, hence status 0. An end of input
// counts as a no, so a script cannot forget files by accident; it has to pass --yes.
INSTANTIATE_TEST_SUITE_P(
    Answers, CliForgetMissingTest,
    ::testing::Values(ForgetCase{"not_asked_for", {}, "", false, 0},
                      ForgetCase{"yes_typed", {"--forget-missing"}, "s\n", true, 0},
                      ForgetCase{"no_typed", {"--forget-missing"}, "n\n", false, 4},
                      ForgetCase{"end_of_input", {"--forget-missing"}, "", false, 4},
                      ForgetCase{"yes_option", {"--forget-missing", "--yes"}, "", true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CliTest, VerifyOfHealthyVaultSucceeds) {
    const CliResult verified = cli({"verify", base_vault().string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    // A healthy vault gives the summary line alone; each problem would add a line of its own.
    EXPECT_EQ(lines_of(verified.out).size(), 1u) << verified.out;
    EXPECT_EQ(verified.err, "");
}

// A manifest saved by another copy of the vault that lacks one file leaves
// that file's payload without an entry, as a lost update did.
TEST_F(CliTest, VerifyListsAnOrphanAndRecoverListsItAgain) {
    const fs::path vault = copy_of_base();
    const fs::path other = work_ / "other";
    fs::copy(base_vault(), other, fs::copy_options::recursive);
    const std::string lost_id = (*ids_)[2];
    // Removing the file in the second copy produces a valid manifest that no longer lists it,
    // while the first copy keeps the payload.
    ASSERT_EQ(cli({"rm", other.string(), lost_id}).status, 0);
    // Both folders are copies of one vault, so this manifest opens with the same password.
    fs::copy_file(other / "manifest.enc", vault / "manifest.enc",
                  fs::copy_options::overwrite_existing);
    // As in a vault from before entry records: nothing else says the file exists.
    fs::remove(vault / "data" / (lost_id + ".entry"));

    const CliResult verified = cli({"verify", vault.string()});
    // An orphan loses nothing that is listed, so it is reported without a failure status.
    EXPECT_EQ(verified.status, 0) << verified.err;
    const std::vector<std::string> lines = lines_of(verified.out);
    ASSERT_EQ(lines.size(), 3u) << verified.out;
    // The size shown is that of the encrypted file, 2621475 bytes, not of its content.
    EXPECT_EQ(lines[0], "HU\xc3\x89RFANO\t" + lost_id + "\t" + std::to_string(LARGE_SIZE + 28));
    EXPECT_NE(lines[1].find("2 archivos: todos"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("1 archivos cifrados sin entrada", 0), 0u) << lines[2];

    const CliResult recovered = cli({"recover", vault.string()});
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    ASSERT_FALSE(lines_of(recovered.out).empty()) << recovered.out;
    // Entry and record are both gone, so the file comes back under a name made from the first
    // eight characters of its id.
    EXPECT_EQ(lines_of(recovered.out)[0],
              "RECUPERADO\t" + lost_id + "\trecuperado-" + lost_id.substr(0, 8));
    const fs::path destination = work_ / "destino";
    const CliResult extracted = cli({"extract", vault.string(), lost_id, destination.string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // The name could not be restored, but the content has to be the original byte for byte.
    EXPECT_EQ(read_file_text(destination / ("recuperado-" + lost_id.substr(0, 8))),
              read_file_text(source(LARGE_NAME)));
    // Down to the summary line: the recovered file has an entry again and is no longer an orphan.
    EXPECT_EQ(lines_of(cli({"verify", vault.string()}).out).size(), 1u);
}

// Another program holds the vault's lock for longer than a writer waits.
// A file whose encrypted copy a sync engine is still writing: exit status
// 5 with its own message, and verify never calls it damaged nor the vault
// intact.
TEST_F(CliTest, AFileStillSyncingHasItsOwnStatusAndIsNeverDamaged) {
    const fs::path vault = copy_of_base();
    const std::string arriving_id = (*ids_)[2];
    const fs::path payload = vault / "data" / (arriving_id + ".dat");
    // Under this name the payload looks like a download in progress. Its entry record stays in
    // place, and no file exists under the final name.
    fs::rename(payload, vault / "data" / (".syncthing." + arriving_id + ".dat.tmp"));

    const CliResult extracted =
        cli({"extract", vault.string(), arriving_id, (work_ / "destino").string()});
    EXPECT_EQ(extracted.status, 5) << extracted.err;
    EXPECT_EQ(extracted.err,
              "Error: El archivo todav\xc3\xad"
              "a se est\xc3\xa1 sincronizando; int\xc3\xa9ntelo de nuevo "
              "cuando termine.\n");

    const CliResult verified = cli({"verify", vault.string()});
    // Status 5 lets a script tell "try again later" from the damage that status 4 reports.
    EXPECT_EQ(verified.status, 5) << verified.err;
    const std::vector<std::string> lines = lines_of(verified.out);
    ASSERT_EQ(lines.size(), 3u) << verified.out;
    EXPECT_EQ(lines[0], "SINCRONIZANDO\t" + arriving_id + "\t" + LARGE_NAME);
    // The summary must claim neither damage nor that all is intact, since one file could not be
    // checked.
    EXPECT_EQ(lines[1],
              "Verificados 3 archivos: ninguno da\xc3\xb1"
              "ado, pero la sincronizaci\xc3\xb3n no ha terminado.");
    EXPECT_EQ(lines[2],
              "1 archivos todav\xc3\xad"
              "a se est\xc3\xa1n sincronizando.");
}

// Copies that cannot be merged yet, and header copies, are named; a copy
// that waits keeps verify from calling the vault intact.
TEST_F(CliTest, VerifyAndInfoNameTheCopiesASyncEngineLeft) {
    const fs::path vault = copy_of_base();
    const std::string copy = "manifest.sync-conflict-20240131-120501-ABCDEF7.enc";
    const std::string header_copy = "vault (Ana's conflicted copy 2024-01-31).meta";
    // This text is not an encrypted manifest, so the copy cannot be opened and merged and has to
    // stay where it is.
    write_file_text(vault / copy, "no se abre con esta clave");
    // An exact duplicate of the header; it is named all the same, because its file name marks it
    // as a copy.
    fs::copy_file(vault / "vault.meta", vault / header_copy);

    const CliResult verified = cli({"verify", vault.string()});
    // No file is damaged here, yet a copy that waits to be merged is unfinished syncing.
    EXPECT_EQ(verified.status, 5) << verified.err;
    EXPECT_NE(verified.out.find("COPIA SIN FUSIONAR\t" + (vault / copy).string()),
              std::string::npos)
        << verified.out;
    EXPECT_NE(verified.out.find("COPIA DE CABECERA\t" + (vault / header_copy).string()),
              std::string::npos)
        << verified.out;
    EXPECT_EQ(verified.out.find("todos est\xc3\xa1n \xc3\xadntegros"), std::string::npos);

    // Header copies are shown without a password as well, as the empty input proves.
    const CliResult info = cli({"info", vault.string()}, "");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Copia de la cabecera: " + (vault / header_copy).string()),
              std::string::npos)
        << info.out;
}

// What another device added reaches this one through its records even when
// this device's index wins, and opening says so.
TEST_F(CliTest, OpeningTellsOfFilesMergedFromAnotherDevice) {
    const fs::path vault = copy_of_base();
    const fs::path other = work_ / "otro";
    fs::copy(base_vault(), other, fs::copy_options::recursive);
    const CliResult added = cli({"add", other.string(), source(EMPTY_NAME).string()});
    ASSERT_EQ(added.status, 0) << added.err;
    // Brings over just the data files this vault does not have, as a sync engine would. The
    // manifest is left out on purpose, so the new file can be learned of only from its record.
    for (const auto& item : fs::directory_iterator(other / "data")) {
        if (!fs::exists(vault / "data" / item.path().filename()))
            fs::copy_file(item.path(), vault / "data" / item.path().filename());
    }

    const CliResult listed = cli({"ls", vault.string()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The three original files and the one added on the other device.
    EXPECT_EQ(lines_of(listed.out).size(), 4u) << listed.out;
    EXPECT_EQ(listed.err, "Se incorporaron 1 archivos cambiados en otro equipo.\n");
    // The second run has nothing to tell, so what the first one merged must have been saved.
    EXPECT_EQ(cli({"ls", vault.string()}).err, "");
}

TEST_F(CliTest, WriterFailsWhileAnotherProgramHoldsTheVault) {
    const fs::path vault = copy_of_base();
    const std::string manifest = read_file_text(vault / "manifest.enc");
    // The lock is taken on the vault folder itself. O_CLOEXEC keeps the descriptor, and the lock
    // that goes with it, out of the program started below.
    const int folder = ::open(vault.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Held until the close below, so the command runs into it for its whole life and has to give
    // up by itself.
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const CliResult added = cli({"add", vault.string(), source(EMPTY_NAME).string()});
    ::close(folder);
    EXPECT_EQ(added.status, 1);
    EXPECT_NE(added.err.find("El ba\xc3\xbal est\xc3\xa1 en uso por otro programa"),
              std::string::npos)
        << added.err;
    // The refused writer must leave the index as it was, byte for byte.
    EXPECT_EQ(read_file_text(vault / "manifest.enc"), manifest);
    // Six files, as before: no payload was encrypted into the folder and then left without an
    // entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(vault / "data"), fs::directory_iterator()),
              3 + 3);  // three payloads and their records
}

// What a script and a person read when a command fails: the status of the
// error's kind and our sentence, never a library's English.
TEST_F(CliTest, FailuresEndWithTheStatusOfTheirKindAndASpanishSentence) {
    // A plain file that one of the cases uses as if it were a folder.
    write_file_text(work_ / "a-file", "x");
    struct FailureCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string message;
    };
    const std::vector<FailureCase> cases{
        {"no such stored file",
         {"extract", base_vault().string(), "no-existe", (work_ / "out").string()},
         PASSWORD + "\n",
         1,
         "Error: No se encontr\xc3\xb3 en el ba\xc3\xbal ning\xc3\xban archivo con el nombre o el "
         "ID no-existe.\n"},
        {"a file where a folder should be",
         {"create", (work_ / "a-file" / "v").string(), "Nuevo"},
         PASSWORD + "\n" + PASSWORD + "\n",
         1,
         "no es una carpeta."},
        {"unknown command", {"desconocida"}, "", 2, "Error: Orden desconocida: desconocida\n"},
    };
    for (const FailureCase& failure : cases) {
        const CliResult result = cli(failure.arguments, failure.input);
        EXPECT_EQ(result.status, failure.status) << failure.name << ": " << result.err;
        // Searched for, not compared, since one case gives just the end of its sentence.
        EXPECT_NE(result.err.find(failure.message), std::string::npos)
            << failure.name << ": " << result.err;
        // These are the words with which the common standard libraries begin the text of a
        // filesystem_error.
        EXPECT_EQ(result.err.find("filesystem error"), std::string::npos) << result.err;
    }
}

TEST_F(CliTest, PasswdMakesOldPasswordFail) {
    const fs::path vault = copy_of_base();
    const CliResult changed =
        cli({"passwd", vault.string()}, PASSWORD + "\n" + NEW_PASSWORD + "\n");
    ASSERT_EQ(changed.status, 0) << changed.err;
    // The runner's default input is the old password, which must no longer open the vault.
    EXPECT_EQ(cli({"ls", vault.string()}).status, 3);
    const CliResult listed = cli({"ls", vault.string()}, NEW_PASSWORD + "\n");
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The entries are still readable, so changing the password did not cost access to the stored
    // list.
    EXPECT_EQ(lines_of(listed.out).size(), 3u);
}

TEST_F(CliTest, PasswdRefusesWrongOldOrShortNewPassword) {
    const fs::path vault = copy_of_base();
    const std::string header = read_file_text(vault / "vault.meta");
    // A wrong old password with an acceptable new one, so the old one alone decides the result.
    EXPECT_EQ(cli({"passwd", vault.string()}, "incorrecta\n" + NEW_PASSWORD + "\n").status, 3);
    // The reverse: the old password is right and the new one has five characters, one fewer than
    // the minimum of six.
    EXPECT_EQ(cli({"passwd", vault.string()}, PASSWORD + "\ncorta\n").status, 1);
    // One check after both attempts: neither may have touched the header, or the vault might no
    // longer open with the old password.
    EXPECT_EQ(read_file_text(vault / "vault.meta"), header);
}

TEST_F(CliTest, AddWithShredLeavesNoSourceAndPrintsNoProgressOffTerminal) {
    const fs::path vault = copy_of_base();
    const fs::path original = work_ / "informe.pdf";
    // Above the size at which a terminal would show progress.
    const std::string content = pseudo_random_bytes(std::size_t{9} << 20, 3);
    write_file_text(original, content);
    const CliResult added = cli({"add", vault.string(), original.string(), "--shred"});
    ASSERT_EQ(added.status, 0) << added.err;
    // Progress would appear here, because standard error is a file in this run and must stay empty
    // even for a large source.
    EXPECT_EQ(added.err, "");
    EXPECT_FALSE(fs::exists(original));
    const std::string new_id = added.out.substr(0, added.out.find('\t'));

    // The stored name is informe.pdf, so extracting into the work folder recreates the file under
    // the path that was just shredded.
    const CliResult extracted = cli({"extract", vault.string(), new_id, work_.string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // The comparison uses the bytes kept in memory, because the source on disk is gone.
    EXPECT_EQ(read_file_text(original), content);
}

TEST_F(CliTest, AddContinuesPastFailedFileAndReportsIt) {
    const fs::path vault = copy_of_base();
    const fs::path kept = work_ / "notas";
    write_file_text(kept, "notas");
    const CliResult added =
        cli({"add", vault.string(), (work_ / "no-existe").string(), kept.string(), "--", "-raro"});
    // One failed source is enough for status 1, although another was added.
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(lines_of(added.out).size(), 1u) << added.out;
    EXPECT_NE(added.err.find("no-existe"), std::string::npos) << added.err;
    // "--" ends the options, so "-raro" was taken as a file name and reported as a file that could
    // not be added.
    EXPECT_NE(added.err.find("-raro"), std::string::npos) << added.err;
    // Without --shred the source stays where it was.
    EXPECT_TRUE(fs::exists(kept));
    // Three files from the copy and the one that could be added.
    EXPECT_EQ(lines_of(cli({"ls", vault.string()}).out).size(), 4u);
}

// A stored name can hold anything a file system allows; printed raw, a line
// break would split a listing line and an escape sequence would drive the
// terminal.
TEST_F(CliTest, ListingEscapesControlCharactersInNames) {
    const fs::path vault = copy_of_base();
    // Holds a line break and the sequence that clears a terminal's screen.
    const fs::path odd = work_ / "linea\nnueva\x1b[2J.txt";
    write_file_text(odd, "x");
    ASSERT_EQ(cli({"add", vault.string(), odd.string()}).status, 0);
    const CliResult listed = cli({"ls", vault.string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = lines_of(listed.out);
    // Four files, four lines: an unescaped line break would have made a fifth.
    ASSERT_EQ(lines.size(), 4u) << listed.out;
    // The doubled backslashes stand for visible characters: the line break is printed as the four
    // characters \x0a, and the escape as \x1b.
    EXPECT_EQ(lines[3].substr(lines[3].rfind('\t') + 1), "linea\\x0anueva\\x1b[2J.txt");
}

TEST_F(CliTest, RmRemovesEntriesAndPayloadsAndReportsUnknownIds) {
    const fs::path vault = copy_of_base();
    const std::string id = (*ids_)[0];
    const CliResult removed = cli({"rm", vault.string(), id, "desconocido"});
    // The unknown id makes the status 1, but the removal of the known one still has to happen.
    EXPECT_EQ(removed.status, 1);
    EXPECT_EQ(removed.out, "Eliminado " + id + "\n");
    EXPECT_NE(removed.err.find("desconocido"), std::string::npos);
    // The encrypted file goes with its entry; otherwise verify would list it as an orphan.
    EXPECT_FALSE(fs::exists(vault / "data" / (id + ".dat")));
    EXPECT_EQ(lines_of(cli({"ls", vault.string()}).out).size(), 2u);
}

TEST_F(CliTest, RemovesSeveralAtOnceAndReportsAnIdGivenTwice) {
    const fs::path vault = copy_of_base();
    const std::string first = (*ids_)[0];
    const std::string last = (*ids_)[2];
    // The ids are given in reverse of the manifest's order, and one of them is repeated.
    const CliResult removed = cli({"rm", vault.string(), last, first, last});
    EXPECT_EQ(removed.status, 1);
    // The lines follow the order of the arguments. The repeated id is confirmed once and then
    // reported as an error.
    EXPECT_EQ(removed.out, "Eliminado " + last + "\nEliminado " + first + "\n");
    EXPECT_NE(removed.err.find(last), std::string::npos) << removed.err;
    const std::vector<std::string> listed = lines_of(cli({"ls", vault.string()}).out);
    ASSERT_EQ(listed.size(), 1u);
    // The middle file, which was not named, is the one that remains.
    EXPECT_EQ(listed[0].substr(0, listed[0].find('\t')), (*ids_)[1]);
}

TEST_F(CliTest, InfoNeedsNoPassword) {
    const CliResult info = cli({"info", base_vault().string()}, "");
    ASSERT_EQ(info.status, 0) << info.err;
    // Reads the header directly, so the expected values come from the vault and not from
    // constants.
    const Json header = parse_json(read_file_text(base_vault() / "vault.meta"));
    EXPECT_NE(info.out.find(header["vault_id"].get<std::string>()), std::string::npos);
    EXPECT_NE(info.out.find(header["created_at"].get<std::string>()), std::string::npos);
    // The costs the header states, whatever they are.
    const Json& kdf = header["kdf"];
    EXPECT_NE(info.out.find("argon2id (time_cost=" + kdf["time_cost"].dump() +
                            ", memory_cost=" + kdf["memory_cost"].dump() + " KiB"),
              std::string::npos)
        << info.out;
}

TEST_F(CliTest, FolderWithoutVaultIsDamagedVaultData) {
    // A folder without a header is treated like damaged vault data, both where no password is
    // needed and where one is given.
    EXPECT_EQ(cli({"info", work_.string()}, "").status, 4);
    EXPECT_EQ(cli({"ls", work_.string()}).status, 4);
    // Valid JSON, but an array and not an object, so parsing alone is not enough to accept it as a
    // header.
    write_file_text(work_ / "vault.meta", "[1, 2]");
    EXPECT_EQ(cli({"info", work_.string()}, "").status, 4);
}

TEST_F(CliTest, CreateRefusesFolderHoldingVault) {
    const fs::path vault = copy_of_base();
    const std::string header = read_file_text(vault / "vault.meta");
    const CliResult created = cli({"create", vault.string(), "Otro"});
    EXPECT_EQ(created.status, 1);
    EXPECT_NE(created.err.find("Ya existe"), std::string::npos) << created.err;
    // An existing header must survive, since without it the old vault could not be opened.
    EXPECT_EQ(read_file_text(vault / "vault.meta"), header);
}

TEST_F(CliTest, CreateRefusesShortPassword) {
    // Five characters, one below the minimum.
    EXPECT_EQ(cli({"create", (work_ / "v").string(), "Corto"}, "12345\n").status, 1);
    // The refusal has to come before a header is written, or a half-made vault would block a
    // second attempt.
    EXPECT_FALSE(fs::exists(work_ / "v" / "vault.meta"));
}

class CliPasswordRuleTest
    : public CliTest,
      public ::testing::WithParamInterface<testing_support::PasswordRuleCase> {};

// The new password is judged before the old one is checked: a short one is
// refused (status 1), a long enough one gets as far as the wrong old password
// (status 3).
TEST_P(CliPasswordRuleTest, PasswdCountsCharactersOfTheNewPassword) {
    const testing_support::PasswordRuleCase& rule_case = GetParam();
    // Runs on the shared vault without a copy. That works because the old password is wrong in
    // each case, so no change can go through.
    const CliResult result = cli({"passwd", base_vault().string()},
                                 std::string("incorrecta\n") + rule_case.password + "\n");
    EXPECT_EQ(result.status, rule_case.accepted ? 3 : 1) << result.err;
    // The message must appear for a refused password and must not appear for an accepted one.
    EXPECT_EQ(result.err.find("al menos 6 caracteres") != std::string::npos, !rule_case.accepted)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliPasswordRuleTest,
                         ::testing::ValuesIn(testing_support::PASSWORD_RULE_CASES),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and '_' in these names. Two
                             // cases that differ in other characters alone would end up with the
                             // same name.
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(CliTest, HelpAndVersion) {
    // Neither help nor version may wait for a password, so both run on empty input.
    const CliResult help = cli({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("extract CARPETA NOMBRE|ID CARPETA_DESTINO [--keep-both]"),
              std::string::npos);
    EXPECT_NE(help.out.find("5 archivos que todav\xc3\xad"
                            "a se est\xc3\xa1n"),
              std::string::npos)
        << help.out;
    const CliResult version = cli({"--version"}, "");
    EXPECT_EQ(version.status, 0);
    // Compared as a whole, so the version stands alone on its line and matches the one this test
    // was built with.
    EXPECT_EQ(version.out, std::string("ferrolume-cli ") + FERROLUME_VERSION + "\n");
}

struct UsageCase {
    const char* label;
    std::vector<std::string> arguments;
};

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithTwoAndHintsAtHelp) {
    // The right password is waiting on standard input, so a refusal here comes from the command
    // line and not from lack of a password.
    const CliResult result = cli(GetParam().arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
}

// The operand "x" names no prepared vault. Status 2 therefore also shows that the arguments are
// judged before any folder is opened. A password given as an option is refused like any unknown
// option.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliUsageTest,
    ::testing::Values(UsageCase{"nothing", {}}, UsageCase{"unknown_command", {"abrir", "x"}},
                      UsageCase{"create_without_name", {"create", "x"}},
                      UsageCase{"create_with_blank_name", {"create", "x", "   "}},
                      UsageCase{"info_with_extra_operand", {"info", "x", "y"}},
                      UsageCase{"unknown_option", {"ls", "x", "--todo"}},
                      UsageCase{"option_of_another_command", {"add", "x", "f", "--keep-both"}},
                      UsageCase{"extract_without_destination", {"extract", "x", "id"}},
                      UsageCase{"rm_without_ids", {"rm", "x"}},
                      UsageCase{"password_as_option", {"ls", "x", "--password=secreto"}},
                      UsageCase{"version_with_operand", {"--version", "x"}}),
    [](const auto& info) { return std::string(info.param.label); });

// On a terminal the password is asked without echo, twice for a new one.
TEST_F(CliTest, TerminalAsksNewPasswordTwiceWithoutEcho) {
    // A text that occurs nowhere else in the session, so finding it in the transcript can only
    // mean that it was echoed.
    const std::string typed = "secreto-tecleado";
    TerminalSession session({"create", (work_ / "v").string(), "Terminal"});
    // Typing has to wait for the prompt: characters sent while the terminal still echoes would
    // appear in the transcript. The searched text stops before the letter that is not ASCII.
    ASSERT_TRUE(session.wait_for("Nueva contrase")) << session.transcript();
    session.type(typed + "\n");
    ASSERT_TRUE(session.wait_for("Repita")) << session.transcript();
    // The same text as before; the next test covers two that differ.
    session.type(typed + "\n");
    EXPECT_EQ(session.finish(), 0) << session.transcript();
    // The transcript holds everything the terminal showed, including both rounds of typing.
    EXPECT_EQ(session.transcript().find(typed), std::string::npos) << session.transcript();
    EXPECT_TRUE(fs::exists(work_ / "v" / "vault.meta"));
}

TEST_F(CliTest, TerminalRefusesMismatchedNewPassword) {
    TerminalSession session({"create", (work_ / "v").string(), "Terminal"});
    ASSERT_TRUE(session.wait_for("Nueva contrase")) << session.transcript();
    session.type("primera-clave\n");
    ASSERT_TRUE(session.wait_for("Repita")) << session.transcript();
    session.type("segunda-clave\n");
    // A mismatch ends the command with status 1.
    EXPECT_EQ(session.finish(), 1);
    EXPECT_NE(session.transcript().find("no coinciden"), std::string::npos);
    // Nothing was created, so the person can simply run the command again.
    EXPECT_FALSE(fs::exists(work_ / "v" / "vault.meta"));
}

TEST_F(CliTest, TerminalShowsProgressOfLargeAdd) {
    const fs::path vault = copy_of_base();
    const fs::path large = work_ / "grande.iso";
    // 9 MiB, the same size as in the test without a terminal, where no progress may be shown.
    write_file_text(large, pseudo_random_bytes(std::size_t{9} << 20, 5));
    TerminalSession session({"add", vault.string(), large.string()});
    ASSERT_TRUE(session.wait_for("Contrase")) << session.transcript();
    // The password contains blanks at both ends, so this also shows that typed input is not
    // trimmed.
    session.type(PASSWORD + "\n");
    EXPECT_EQ(session.finish(), 0) << session.transcript();
    // Reaching 100% shows that the progress was carried to its end and not just started.
    EXPECT_NE(session.transcript().find("100%"), std::string::npos) << session.transcript();
    EXPECT_EQ(session.transcript().find(PASSWORD), std::string::npos) << session.transcript();
}

#if defined(NDEBUG)
// Release builds must never write a core dump that could hold an unlocked key.
TEST_F(CliTest, ReleaseBuildRefusesCoreDumps) {
    TerminalSession session({"ls", base_vault().string()});
    // At the prompt the program has finished starting up and is still alive, so its limits can be
    // read from /proc.
    ASSERT_TRUE(session.wait_for("Contrase")) << session.transcript();
    const std::string limits = read_file_text("/proc/" + std::to_string(session.pid()) + "/limits");
    // "Max core file size  <soft>  <hard>  bytes"
    std::string soft_limit;
    // Finds the line by its label and takes the first word after it, the soft limit; the hard
    // limit follows as the second.
    std::istringstream in(limits);
    for (std::string line; std::getline(in, line);) {
        const std::string label = "Max core file size";
        if (line.rfind(label, 0) == 0)
            std::istringstream(line.substr(label.size())) >> soft_limit;
    }
    // The session raised the soft limit to the hard one before starting the program. Unless the
    // hard limit is itself 0, a 0 here was set by the program.
    EXPECT_EQ(soft_limit, "0") << limits;
    // Lets the program finish normally instead of leaving it to be killed.
    session.type(PASSWORD + "\n");
    EXPECT_EQ(session.finish(), 0) << session.transcript();
}
#endif

}  // namespace
}  // namespace ferrolume::cli_test

namespace ferrolume::cli_test {
namespace {

// Whether text holds anything a terminal would obey: a C0 control other than
// the listing's own tab and newline, DEL, a C1 control (raw or as UTF-8) or a
// bidirectional override.
bool holds_terminal_control(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Tab and newline pass because the listing uses them to separate columns and lines. A
        // carriage return does not, since it would let a name overwrite its own line.
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f)
            return true;
        // Finds 0x9b both alone and after 0xc2, its UTF-8 form. A byte right after 0xe2 is exempt,
        // so the euro sign (E2 82 AC) passes; its last byte lies above the range.
        if (byte >= 0x80 && byte <= 0x9f &&
            (i == 0 || static_cast<unsigned char>(text[i - 1]) != 0xe2))
            return true;
        // Near the end of the text compare looks at the bytes that are left, finds them unequal
        // and does not read past the end.
        if (byte == 0xe2 && text.compare(i, 3, "\xe2\x80\xae") == 0)
            return true;
    }
    return false;
}

// A text that a terminal would act on; the test puts it into several fields of a stored entry.
struct ControlCase {
    const char* name;
    std::string text;
};

class CliEscapesStoredText : public CliTest, public ::testing::WithParamInterface<ControlCase> {};

// A crafted manifest (written by anyone holding the key) puts the control in
// the entry's id, its unreadable date and its name.
TEST_P(CliEscapesStoredText, InEveryColumnOfLsAndLsJson) {
    const fs::path vault = copy_of_base();
    {
        // The block destroys the manager before the program opens the same folder.
        VaultManager manager(vault);
        manager.unlock(SecretText::copy_of(PASSWORD));
        // The encryption binds the manifest to this text. Decrypting and sealing must use exactly
        // the same one, or the program would reject the result.
        const std::string associated_data = "MANIFEST:" + manager.vault_id().value();
        const std::string encrypted = read_file_text(manager.manifest_file());
        const Bytes plaintext = decrypt_aes_gcm(*VaultManagerTestAccess::dek(manager),
                                                as_bytes(encrypted), as_bytes(associated_data));
        Json manifest = parse_json(as_text(plaintext));
        // Ids are the keys of this object and cannot be renamed in place, so the entries are
        // collected under changed keys in a new one.
        Json files = Json::object();
        for (auto& [id, entry] : manifest.at("files").items()) {
            // No longer a date, so the listing cannot format it and has to show the stored text.
            entry["added_at"] = "ayer" + GetParam().text;
            entry["original_name"] = "nombre" + GetParam().text;
            files[id + GetParam().text] = entry;
        }
        manifest["files"] = files;
        const Bytes sealed =
            encrypt_aes_gcm(*VaultManagerTestAccess::dek(manager),
                            as_bytes(dump_json_line(manifest)), as_bytes(associated_data));
        write_file_text(manager.manifest_file(), std::string(as_text(sealed)));
    }
    const CliResult listed = cli({"ls", vault.string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_FALSE(holds_terminal_control(listed.out)) << listed.out;
    // The backslash right after "ayer" shows that the control was escaped and not silently
    // dropped.
    EXPECT_NE(listed.out.find("ayer\\"), std::string::npos) << listed.out;
    const CliResult as_json = cli({"ls", vault.string(), "--json"});
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    EXPECT_FALSE(holds_terminal_control(as_json.out)) << as_json.out;
    const Json entries = parse_json(as_json.out);
    // Escaping in JSON loses nothing: parsing gives back the stored name, including the raw byte
    // that is not valid UTF-8.
    EXPECT_EQ(entries.at(0).at("original_name"), "nombre" + GetParam().text);
}

// The cases cover controls below 0x20, DEL, 0x9b as UTF-8 and as a single byte, and the
// right-to-left override U+202E. Some literals are split so that a following '2' or 'f' is not
// read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Controls, CliEscapesStoredText,
                         ::testing::Values(ControlCase{"c0_line_break", "\r\nFALSO\t0 B"},
                                           ControlCase{"escape_clear_screen", "\x1b[2J"},
                                           ControlCase{"osc_52_clipboard",
                                                       "\x1b]52;c;ZWNobyBoaQ==\x07"},
                                           ControlCase{"delete", "\x7f"},
                                           ControlCase{"c1_csi",
                                                       "\xc2\x9b"
                                                       "2J"},
                                           ControlCase{"raw_byte_csi",
                                                       "\x9b"
                                                       "2J"},
                                           ControlCase{"bidi_override",
                                                       "\xe2\x80\xae"
                                                       "fdp.exe"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferrolume::cli_test
