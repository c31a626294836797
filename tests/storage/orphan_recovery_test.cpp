#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "storage/vault_manager.h"
#include "storage/vault_test_support.h"

namespace ferrolume {
namespace {

using testing_support::names_in;
using testing_support::PASSWORD;
using testing_support::read_file;
using testing_support::rewrite_manifest;
using testing_support::write_file;

constexpr const char* DROPBOX_COPY = "manifest (conflicted copy 2026-12-15).enc";
constexpr const char* SYNCTHING_COPY = "manifest.sync-conflict-20261215-101010-ABCDEFG.enc";

std::vector<std::string> names_of(const std::vector<FileEntry>& entries) {
    std::vector<std::string> names;
    for (const FileEntry& entry : entries)
        names.push_back(entry.original_name);
    std::sort(names.begin(), names.end());
    return names;
}

class OrphanRecoveryTest : public testing_support::UnlockedVaultSuite {
  protected:
    // The lost update of a vault from before entry records: no record says
    // the file exists.
    void cut_entry(const std::string& file_id) {
        std::filesystem::remove(vault_->data_dir() / (file_id + ".entry"));
        rewrite_manifest(*vault_, [&](Json& manifest) { manifest["files"].erase(file_id); });
    }
};

// The vault after a lost update and a sync conflict: "b" is listed only by a
// copy that a sync client kept, "c" by nothing at all, "d" by the copy but its
// payload was deleted since, and one payload is not the vault's own.
TEST_F(OrphanRecoveryTest, RecoverBringsBackExactlyTheLostFiles) {
    const FileEntry a = import_text("a.txt", "primero");
    const FileEntry b = import_text("b.txt", "segundo");
    const FileEntry d = import_text("d.txt", "borrado");
    // The copy arrives after the cuts below (each reopens the vault, and
    // opening merges the copies it finds).
    std::filesystem::copy_file(vault_->manifest_file(), dir_ / "held-copy");
    ASSERT_TRUE(vault_->delete_file(d.id));
    const std::string c_content(3 * 1024 * 1024 + 5, 'c');
    const FileEntry c = import_text("c.bin", c_content);
    cut_entry(b.id);
    cut_entry(c.id);
    std::filesystem::copy_file(dir_ / "held-copy", vault_->vault_path() / DROPBOX_COPY);
    const std::string stranger_id = uuid4();
    write_file(vault_->data_dir() / (stranger_id + ".dat"), std::string(64, 'x'));
    std::filesystem::copy_file(template_path("vault_b") / MANIFEST_FILENAME,
                               vault_->vault_path() / SYNCTHING_COPY);
    write_file(vault_->data_dir() / "notas.txt", "no es un payload");

    std::vector<std::pair<std::string, std::uint64_t>> orphans;
    for (const OrphanPayload& orphan : vault_->find_orphans())
        orphans.emplace_back(orphan.id, orphan.payload_size);
    std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {b.id, b.encrypted_size}, {c.id, c.encrypted_size}, {stranger_id, 64}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(orphans, expected);

    const RecoveryReport report = vault_->recover_orphans();
    EXPECT_EQ(names_of(report.merged), std::vector<std::string>{"b.txt"});
    ASSERT_EQ(report.recovered.size(), 1u);
    const FileEntry& recovered = report.recovered[0];
    EXPECT_EQ(recovered.id, c.id);
    EXPECT_EQ(recovered.original_name, "recuperado-" + c.id.substr(0, 8));
    EXPECT_EQ(recovered.original_size, c.original_size);
    EXPECT_EQ(recovered.encrypted_size, c.encrypted_size);
    EXPECT_EQ(recovered.sha256, c.sha256);
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(report.refused[0].first, stranger_id);
    EXPECT_EQ(report.moved_copies, std::vector<std::filesystem::path>{
                                       vault_->vault_path() / "conflicts-merged" / DROPBOX_COPY});
    EXPECT_EQ(report.foreign_copies,
              std::vector<std::filesystem::path>{vault_->vault_path() / SYNCTHING_COPY});

    // The stranger and the foreign copy are left exactly as they were.
    EXPECT_EQ(read_file(vault_->data_dir() / (stranger_id + ".dat")), std::string(64, 'x'));
    EXPECT_EQ(read_file(vault_->vault_path() / SYNCTHING_COPY),
              read_file(template_path("vault_b") / MANIFEST_FILENAME));
    EXPECT_FALSE(std::filesystem::exists(vault_->vault_path() / DROPBOX_COPY));

    VaultManager reopened(vault_->vault_path());
    reopened.unlock(SecretText::copy_of(PASSWORD));
    EXPECT_EQ(names_of(reopened.list_files()),
              (std::vector<std::string>{"a.txt", "b.txt", recovered.original_name}));
    EXPECT_EQ(read_file(reopened.export_file(a.id, dir_ / "out")), "primero");
    EXPECT_EQ(read_file(reopened.export_file(b.id, dir_ / "out")), "segundo");
    EXPECT_EQ(read_file(reopened.export_file(c.id, dir_ / "out")), c_content);

    // A second run finds only the stranger again and changes nothing.
    const std::string manifest = read_file(vault_->manifest_file());
    const RecoveryReport again = vault_->recover_orphans();
    EXPECT_TRUE(again.merged.empty());
    EXPECT_TRUE(again.recovered.empty());
    EXPECT_EQ(again.refused.size(), 1u);
    EXPECT_EQ(read_file(vault_->manifest_file()), manifest);
}

}  // namespace
}  // namespace ferrolume
