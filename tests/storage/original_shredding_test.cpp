// Shredding originals after an import destroys only the very file that was
// read: never through a link, never a file changed or replaced since, never
// the data of other hard links, and a shred that did not happen is said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"
#include "utils/errors.h"
#include "utils/observed_shred_chunks.h"
#include "utils/shredder.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

constexpr const char* READ_CONTENT = "versión 1\n";

// What a case does to the first source, "a.txt", around the import of the
// batch {a.txt, b.txt}; `while_b_is_read` runs as b.txt is sealed, after
// a.txt was read whole.
struct ShredCheckCase {
    const char* name;
    std::function<void(const fs::path& a)> before;
    std::function<void(const fs::path& a)> while_b_is_read;
    OriginalFate fate;
    bool a_remains;
    const char* note_says;  // part of the note given for a.txt
};

void append_line(const fs::path& a) {
    write_file(a, std::string(READ_CONTENT) + "línea nueva\n");
}

// An editor that saves by writing a new file and renaming it over the old.
void save_by_rename(const fs::path& a) {
    write_file(a.parent_path() / ".a.txt.swp", std::string(READ_CONTENT) + "editado\n");
    fs::rename(a.parent_path() / ".a.txt.swp", a);
}

std::vector<ShredCheckCase> shred_check_cases() {
    return {
        {"unchanged", {}, {}, OriginalFate::shredded, false, ""},
        {"changed_after_read", {}, append_line, OriginalFate::kept_changed, true, "cambió"},
        {"replaced_by_rename", {}, save_by_rename, OriginalFate::kept_changed, true, "cambió"},
        {"hard_linked",
         [](const fs::path& a) { fs::create_hard_link(a, a.parent_path() / "copia.txt"); },
         {},
         OriginalFate::other_links,
         false,
         "otras copias"},
        {"overwrite_fails",
         [](const fs::path&) {
             set_shred_chunk_observer([](int, ByteView) { throw std::runtime_error("ENOSPC"); });
         },
         {},
         OriginalFate::not_destroyed,
         false,
         "no se pudo destruir de forma segura «"},
    };
}

class ShredCheck : public testing_support::UnlockedVaultSuite,
                   public ::testing::WithParamInterface<ShredCheckCase> {
  protected:
    void TearDown() override { set_shred_chunk_observer({}); }
};

TEST_P(ShredCheck, ShredsOnlyTheFileThatWasRead) {
    const ShredCheckCase& c = GetParam();
    const fs::path a = dir_ / "src" / "a.txt";
    const fs::path b = dir_ / "src" / "b.txt";
    write_file(a, READ_CONTENT);
    write_file(b, "otro archivo");
    if (c.before)
        c.before(a);
    bool changed = false;
    const std::vector<FileImportResult> results =
        vault_->import_files({a, b}, true, [&](const ImportProgress& step) {
            if (step.index == 1 && c.while_b_is_read && !changed) {
                changed = true;
                c.while_b_is_read(a);
            }
        });
    ASSERT_EQ(results.size(), 2u);
    const FileImportResult& first = results[0];
    ASSERT_EQ(first.status, ImportStatus::stored);
    EXPECT_EQ(first.original, c.fate);
    EXPECT_NE(first.original_note.find(c.note_says), std::string::npos) << first.original_note;
    EXPECT_EQ(fs::exists(a), c.a_remains);
    if (c.while_b_is_read) {
        EXPECT_NE(read_file(a), READ_CONTENT) << "the later version must be kept intact";
    }
    if (c.fate == OriginalFate::other_links) {
        EXPECT_EQ(read_file(dir_ / "src" / "copia.txt"), READ_CONTENT);
    }
    // The vault holds what was read, whatever became of the original.
    EXPECT_EQ(read_file(vault_->export_file(first.entry->id, dir_ / "out")), READ_CONTENT);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShredCheck, ::testing::ValuesIn(shred_check_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class LinkImport : public testing_support::UnlockedVaultSuite {};

TEST_F(LinkImport, StoresTheLinkUnderItsOwnNameAndShredsNeitherEnd) {
    write_file(dir_ / "docs" / "real-name.txt", "contenido real");
    fs::create_symlink("docs/real-name.txt", dir_ / "enlace.txt");
    const std::vector<FileImportResult> results = vault_->import_files({dir_ / "enlace.txt"}, true);
    ASSERT_EQ(results[0].status, ImportStatus::stored);
    EXPECT_EQ(results[0].entry->original_name, "enlace.txt");
    EXPECT_EQ(results[0].original, OriginalFate::kept_link);
    EXPECT_TRUE(fs::is_symlink(dir_ / "enlace.txt"));
    EXPECT_EQ(read_file(dir_ / "docs" / "real-name.txt"), "contenido real");
    const fs::path target = fs::canonical(dir_ / "docs" / "real-name.txt");
    EXPECT_NE(results[0].original_note.find("«" + target.string() + "»"), std::string::npos)
        << results[0].original_note;
}

TEST_F(LinkImport, ALinkIntoTheVaultIsRefused) {
    fs::create_symlink(vault_->meta_file(), dir_ / "cabecera");
    EXPECT_THROW(vault_->import_file(dir_ / "cabecera", true), InvalidArgumentError);
    EXPECT_TRUE(fs::exists(vault_->meta_file()));
}

}  // namespace
}  // namespace ferrolume
