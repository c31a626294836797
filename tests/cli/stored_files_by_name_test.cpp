// extract, rm, rename and cat take a stored name or an id; extract --all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_label_name.h"
#include "cli/cli_process.h"
#include "storage/cheap_vault.h"

namespace ferrolume::cli_test {
namespace {

namespace fs = std::filesystem;

const std::string PASSWORD = "clave de pruebas";
// The three contents differ, so a command that picks the wrong one of the two files named
// "informe.pdf" is caught by comparing text.
const std::string FIRST_REPORT = "primer informe\n";
const std::string SECOND_REPORT = "segundo informe, distinto\n";
const std::string NOTES = "notas: pan, leche\n";

// A vault holding two files named "informe.pdf" and one "notas.txt".
class ByNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        work_ = make_temp_dir();
        vault_ = work_ / "vault";
        testing_support::create_cheap_vault(vault_, "Baúl", PASSWORD);
        fs::create_directories(work_ / "a");
        fs::create_directories(work_ / "b");
        write_file_text(work_ / "a" / "informe.pdf", FIRST_REPORT);
        write_file_text(work_ / "b" / "informe.pdf", SECOND_REPORT);
        write_file_text(work_ / "a" / "notas.txt", NOTES);
        const CliResult added =
            cli({"add", vault_.string(), (work_ / "a" / "informe.pdf").string(),
                 (work_ / "b" / "informe.pdf").string(), (work_ / "a" / "notas.txt").string()});
        ASSERT_EQ(added.status, 0) << added.err;
        // The output has one line per file in argument order. That makes ids_[0] and ids_[1] the
        // two reports and ids_[2] the notes, an order the case table and content_of depend on.
        for (const std::string& line : lines_of(added.out))
            ids_.push_back(line.substr(0, line.find('\t')));
        // Stops the test here if a line is missing, because later code indexes ids_ without
        // checking.
        ASSERT_EQ(ids_.size(), 3u);
    }
    void TearDown() override { fs::remove_all(work_); }

    CliResult cli(std::vector<std::string> arguments) {
        return run_cli(std::move(arguments), PASSWORD + "\n", work_);
    }

    // Stored name of each listed file, by id.
    std::map<std::string, std::string> listing() {
        const CliResult listed = cli({"ls", vault_.string()});
        EXPECT_EQ(listed.status, 0) << listed.err;
        std::map<std::string, std::string> names;
        // The id is the text before the first tab and the name the text after the last, so the
        // columns between them do not matter.
        for (const std::string& line : lines_of(listed.out))
            names[line.substr(0, line.find('\t'))] = line.substr(line.rfind('\t') + 1);
        return names;
    }

    fs::path work_;
    fs::path vault_;
    std::vector<std::string> ids_;  // first informe.pdf, second, notas.txt
};

// How an operand is written: the name, or the id of the n-th file.
struct Operand {
    std::string name;
    // Zero or more selects ids_[id_of] and `name` is ignored. A negative value means that `name`
    // is used.
    int id_of = -1;
};

// In these rows `file` is -1 exactly when `status` is not 0, that is, when the operand names no
// single file and nothing may change.
struct ByNameCase {
    const char* label;
    Operand operand;
    int status;
    int file;  // index of the file it names, or -1
};

// gtest finds this through the argument's namespace and prints the label in failure messages
// instead of the raw bytes of the row.
void PrintTo(const ByNameCase& row, std::ostream* out) {
    *out << row.label;
}

class EveryCommandByName : public ByNameTest, public ::testing::WithParamInterface<ByNameCase> {
  protected:
    // Ids are known only after SetUp has added the files, while the case table is built before the
    // tests run. The row therefore holds an index, and the id is looked up here.
    std::string operand() const {
        const Operand& given = GetParam().operand;
        return given.id_of >= 0 ? ids_[given.id_of] : given.name;
    }
    const std::string& content_of(int file) const {
        static const std::vector<std::string> contents{FIRST_REPORT, SECOND_REPORT, NOTES};
        return contents[file];
    }
    // What an ambiguous name must write: every file of that name, with its id.
    void expect_ambiguity_listed(const CliResult& result) const {
        // Only the first two ids are looked for, so this fits the name shared by the two reports
        // and no other.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(ids_[0]), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(ids_[1]), std::string::npos) << result.err;
    }
};

// Runs the four commands on one operand and expects them to resolve it alike. extract and cat come
// first because they leave the vault as it was; rename and rm then change it, with `expected`
// following each change.
TEST_P(EveryCommandByName, ExtractCatRenameAndRmAgree) {
    const ByNameCase& row = GetParam();
    const std::map<std::string, std::string> before = listing();

    const fs::path destination = work_ / "destino";
    const CliResult extracted = cli({"extract", vault_.string(), operand(), destination.string()});
    EXPECT_EQ(extracted.status, row.status) << "extract: " << extracted.err;
    const CliResult shown = cli({"cat", vault_.string(), operand()});
    EXPECT_EQ(shown.status, row.status) << "cat: " << shown.err;
    if (row.file >= 0) {
        const std::string name = before.at(ids_[row.file]);
        EXPECT_EQ(read_file_text(destination / name), content_of(row.file));
        EXPECT_EQ(shown.out, content_of(row.file));
    } else {
        // A refused extraction may or may not have created the destination folder, but it must not
        // leave a file there.
        EXPECT_TRUE(!fs::exists(destination) || fs::is_empty(destination));
        EXPECT_EQ(shown.out, "");
    }
    if (row.status == 2) {
        expect_ambiguity_listed(extracted);
        expect_ambiguity_listed(shown);
    }

    const CliResult renamed = cli({"rename", vault_.string(), operand(), "nuevo nombre.txt"});
    EXPECT_EQ(renamed.status, row.status) << "rename: " << renamed.err;
    std::map<std::string, std::string> expected = before;
    if (row.file >= 0) {
        expected[ids_[row.file]] = "nuevo nombre.txt";
        EXPECT_EQ(renamed.out, ids_[row.file] + "\tnuevo nombre.txt\n");
    }
    // Compares the whole listing, so a rename that also touched another file, or that took place
    // after an error, shows up.
    EXPECT_EQ(listing(), expected);

    // By the new name from here on, when there is one.
    const std::string removed_operand = row.file >= 0 ? "nuevo nombre.txt" : operand();
    const CliResult removed = cli({"rm", vault_.string(), removed_operand});
    // An ambiguous operand stays at 2, one that names a file gives 0 and an unknown one gives 1.
    // For the row with id_of 1, the rename has made the name unique, so rm by name must now remove
    // just that file.
    EXPECT_EQ(removed.status, row.status == 2 ? 2 : row.file >= 0 ? 0 : 1) << removed.err;
    if (row.file >= 0)
        expected.erase(ids_[row.file]);
    EXPECT_EQ(listing(), expected);
}

// {"", 1} stands for the id of the second file. Status 2 marks an ambiguous name and 1 a name that
// matches nothing, which includes "NOTAS.txt" because names are compared with case.
INSTANTIATE_TEST_SUITE_P(
    Operands, EveryCommandByName,
    ::testing::Values(ByNameCase{"unique name", {"notas.txt"}, 0, 2},
                      ByNameCase{"name shared by two files", {"informe.pdf"}, 2, -1},
                      ByNameCase{"name of no file", {"nada.txt"}, 1, -1},
                      ByNameCase{"id of one of two files sharing a name", {"", 1}, 0, 1},
                      ByNameCase{"name differing only in case", {"NOTAS.txt"}, 1, -1}),
    testing_support::CaseLabelName());

// One ambiguous operand among several removes nothing at all.
TEST_F(ByNameTest, RmWithOneAmbiguousNameRemovesNothing) {
    // The unambiguous name comes first. A command that removed files as it went would have lost
    // notas.txt before reaching the ambiguous one.
    const CliResult removed = cli({"rm", vault_.string(), "notas.txt", "informe.pdf"});
    EXPECT_EQ(removed.status, 2);
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(listing().size(), 3u);
}

// A slash or ".." would point outside the destination on extraction, and 256 characters is one
// more than common file systems allow. The file is given by id, so only the new name can be the
// reason for refusal.
TEST_F(ByNameTest, RenameRefusesNamesNoImportedFileCouldHave) {
    for (const std::string& bad :
         {std::string("a/b.txt"), std::string(".."), std::string(256, 'x')}) {
        const CliResult renamed = cli({"rename", vault_.string(), ids_[2], bad});
        EXPECT_NE(renamed.status, 0) << bad;
        EXPECT_NE(renamed.err, "") << bad;
    }
    EXPECT_EQ(listing().at(ids_[2]), "notas.txt");
}

// A tampered payload: cat writes not one byte, and says why.
TEST_F(ByNameTest, CatOfATamperedFileWritesNothing) {
    {
        // The inner scope closes the stream, so the changed byte is written out before cat reads
        // the payload.
        std::fstream payload(vault_ / "data" / (ids_[2] + ".dat"),
                             std::ios::in | std::ios::out | std::ios::binary);
        payload.seekg(14);
        const char original = static_cast<char>(payload.get());
        // Reading moved the position on to 15, so it must go back to 14. A file stream also needs
        // a seek between a read and a write.
        payload.seekp(14);
        // Flipping one bit guarantees a different value, whatever the byte was, and leaves the
        // file size unchanged.
        payload.put(static_cast<char>(original ^ 0x01));
    }
    const CliResult shown = cli({"cat", vault_.string(), "notas.txt"});
    EXPECT_EQ(shown.status, 4) << shown.err;
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err, "");
}

TEST_F(ByNameTest, ExtractAllWritesEveryFileAndNumbersSharedNames) {
    const fs::path destination = work_ / "todo";
    fs::create_directories(destination);
    // Occupies a name before the extraction, so --keep-both has to avoid files already on disk as
    // well as names shared within the vault.
    write_file_text(destination / "notas.txt", "lo que ya había");

    const CliResult extracted =
        cli({"extract", vault_.string(), "--all", destination.string(), "--keep-both"});

    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(lines_of(extracted.out).size(), 3u) << extracted.out;
    std::map<std::string, std::string> written;
    // Reads every entry in the folder, so a leftover or extra file fails the comparison just as a
    // missing one does.
    for (const auto& item : fs::directory_iterator(destination))
        written[item.path().filename().string()] = read_file_text(item.path());
    // The first report keeps its name and the second becomes informe_1.pdf. The existing notas.txt
    // keeps its text, so the stored notes go to notas_1.txt.
    const std::map<std::string, std::string> expected{
        {"informe.pdf", FIRST_REPORT},
        {"informe_1.pdf", SECOND_REPORT},
        {"notas.txt", "lo que ya había"},
        {"notas_1.txt", NOTES},
    };
    EXPECT_EQ(written, expected);
}

// With --all, only the vault and the destination are accepted. The extra name gives status 2, and
// the destination must not have been created by then.
TEST_F(ByNameTest, ExtractAllTakesNoFileOperand) {
    const CliResult extracted =
        cli({"extract", vault_.string(), "--all", "notas.txt", (work_ / "x").string()});
    EXPECT_EQ(extracted.status, 2);
    EXPECT_FALSE(fs::exists(work_ / "x"));
}

}  // namespace
}  // namespace ferrolume::cli_test
