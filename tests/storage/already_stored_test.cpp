/*
 * Checks which files waiting to be imported are reported as already in the vault. The fixture
 * fills an unlocked vault, the tests name candidate files outside it, and find_already_stored
 * takes the vault's listing with the candidates' paths and answers one flag per path, in the same
 * order. A candidate counts as stored when some listed file has both its name and its content.
 */
#include "storage/already_stored.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using testing_support::write_file;

// The vault lists "informe.txt" twice (two versions of the same name) and
// "notas.txt" once; each case brings one file to import.
class AlreadyStoredTest : public testing_support::UnlockedVaultSuite {
  protected:
    void SetUp() override {
        UnlockedVaultSuite::SetUp();
        import_text("informe.txt", "primera version");
        write_file(dir_ / "older" / "informe.txt", "segunda version!");
        vault_->import_file(dir_ / "older" / "informe.txt");
        import_text("notas.txt", "lista de compras");
    }

    // The counter gives each call its own numbered folder, so two candidates both called notas.txt
    // do not overwrite one another.
    std::filesystem::path source(const std::string& name, const std::string& content) {
        const std::filesystem::path path = dir_ / "to_import" / std::to_string(++sources_) / name;
        write_file(path, content);
        return path;
    }

    int sources_ = 0;
};

struct StoredCase {
    const char* label;
    const char* name;
    const char* content;
    bool stored;
};

// "lista de compraS" has the same 16 bytes of length as the stored text, so comparing sizes cannot
// settle it; "lista", with 5, differs in size already.
TEST_F(AlreadyStoredTest, NameAndContentMustBothMatchAListedFile) {
    const StoredCase cases[] = {
        {"same name and content", "notas.txt", "lista de compras", true},
        {"matches the second file listed under the name", "informe.txt", "segunda version!", true},
        {"same name and size, other content", "notas.txt", "lista de compraS", false},
        {"same name, other size", "notas.txt", "lista", false},
        {"same content under another name", "copia de notas.txt", "lista de compras", false},
        {"empty file under a listed name", "notas.txt", "", false},
    };
    std::vector<std::filesystem::path> sources;
    for (const StoredCase& c : cases)
        sources.push_back(source(c.name, c.content));
    const std::vector<bool> stored = find_already_stored(vault_->list_files(), sources);
    ASSERT_EQ(stored.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(stored[i], cases[i].stored) << cases[i].label;
}

TEST_F(AlreadyStoredTest, UnreadableSourceIsLeftToTheImportToReport) {
    // This path is never written, yet its name is listed, so the name alone cannot rule it out.
    const std::filesystem::path gone = dir_ / "to_import" / "notas.txt";
    EXPECT_EQ(find_already_stored(vault_->list_files(), {gone}), std::vector<bool>{false});
}

TEST_F(AlreadyStoredTest, CheckpointStopsTheSearchAndOnlyListedNamesAreRead) {
    int reads = 0;
    const auto count_reads = [&reads] { ++reads; };
    find_already_stored(vault_->list_files(),
                        {source("otro.txt", "lista de compras"), source("nuevo.bin", "x")},
                        count_reads);
    EXPECT_EQ(reads, 0);

    // An exception thrown by the callback must reach the caller, which is how a search is
    // abandoned midway.
    const auto stop = [] { throw std::runtime_error("stop"); };
    EXPECT_THROW(
        find_already_stored(vault_->list_files(), {source("notas.txt", "lista de compras")}, stop),
        std::runtime_error);
}

}  // namespace
}  // namespace ferrolume
