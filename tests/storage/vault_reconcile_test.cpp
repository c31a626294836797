// Two folders stand for one vault on two devices; the tests carry files
// between them as a sync engine would and check what each side then lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "storage/entry_record.h"
#include "storage/file_syncing_error.h"
#include "storage/payload_batch.h"
#include "storage/safe_names.h"
#include "storage/vault_manager_test_access.h"
#include "utils/errors.h"
#include "vault_test_support.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr const char* SYNCTHING_STAMP = ".sync-conflict-20240131-120501-ABCDEF7";

std::set<std::string> names_listed(const VaultManager& vault) {
    std::set<std::string> names;
    for (const FileEntry& entry : vault.list_files())
        names.insert(entry.original_name);
    return names;
}

std::string syncthing_copy_name(const std::string& stem, const std::string& extension) {
    return stem + SYNCTHING_STAMP + extension;
}

class VaultReconcileTest : public VaultSuite {
  protected:
    void SetUp() override {
        device_a_ = copy_of("vault_a", "a");
        fs::copy(device_a_->vault_path(), dir_ / "b", fs::copy_options::recursive);
        device_b_ = std::make_unique<VaultManager>(dir_ / "b");
        unlock(*device_a_);
        unlock(*device_b_);
    }

    static void unlock(VaultManager& device) { device.unlock(SecretText::copy_of(PASSWORD)); }

    FileEntry add(VaultManager& device, const std::string& name) {
        write_file(dir_ / "src" / name, "contenido de " + name);
        return device.import_file(dir_ / "src" / name);
    }

    // What a sync engine does with per-file changes: new files reach the
    // other side; files gone here are gone there too.
    static void carry_data(const VaultManager& from, const VaultManager& to,
                           const std::set<std::string>& before) {
        std::set<std::string> now;
        for (const auto& item : fs::directory_iterator(from.data_dir())) {
            const std::string name = item.path().filename().string();
            now.insert(name);
            if (!fs::exists(to.data_dir() / name))
                fs::copy_file(item.path(), to.data_dir() / name);
        }
        for (const std::string& name : before) {
            if (!now.contains(name))
                fs::remove(to.data_dir() / name);
        }
    }

    static std::set<std::string> data_names(const VaultManager& device) {
        const auto names = names_in(device.data_dir());
        return {names.begin(), names.end()};
    }

    // The index of `winner` replaces the other's, whose own index is kept
    // as a conflict copy only when `keep_copy` (Syncthing keeps at most 10).
    static void index_conflict(const VaultManager& winner, const VaultManager& loser,
                               bool keep_copy) {
        if (keep_copy) {
            fs::copy_file(loser.manifest_file(),
                          loser.vault_path() / syncthing_copy_name("manifest", ".enc"));
        }
        fs::copy_file(winner.manifest_file(), loser.manifest_file(),
                      fs::copy_options::overwrite_existing);
    }

    std::unique_ptr<VaultManager> device_a_;
    std::unique_ptr<VaultManager> device_b_;
};

TEST_F(VaultReconcileTest, FilesAddedOnBothSidesSurviveAnIndexConflictWithoutItsCopy) {
    const auto base = data_names(*device_a_);
    add(*device_a_, "de-a.txt");
    add(*device_b_, "de-b.txt");
    const auto data_a = data_names(*device_a_);
    carry_data(*device_a_, *device_b_, base);
    carry_data(*device_b_, *device_a_, base);
    index_conflict(*device_a_, *device_b_, false);

    for (VaultManager* device : {device_a_.get(), device_b_.get()}) {
        unlock(*device);
        EXPECT_EQ(names_listed(*device), (std::set<std::string>{"de-a.txt", "de-b.txt"}));
    }
    // Device B lists de-b.txt from its record and says so.
    EXPECT_EQ(device_a_->take_sync_report().merged.size(), 1u);
    // Merged under the lock: the index on disk lists both now.
    VaultManager reopened(device_b_->vault_path());
    unlock(reopened);
    EXPECT_EQ(reopened.list_files().size(), 2u);
}

TEST_F(VaultReconcileTest, AFileDeletedOnOneSideNeverComesBackFromAStaleIndex) {
    const FileEntry doomed = add(*device_a_, "borrar.txt");
    const FileEntry kept = add(*device_a_, "guardar.txt");
    carry_data(*device_a_, *device_b_, {});
    fs::copy_file(device_a_->manifest_file(), device_b_->manifest_file(),
                  fs::copy_options::overwrite_existing);
    unlock(*device_b_);
    const auto base = data_names(*device_b_);

    ASSERT_TRUE(device_b_->delete_file(doomed.id));
    EXPECT_TRUE(fs::exists(tombstone_path_for(device_b_->data_dir(), doomed.id)));
    // The deletion reaches A only partly (the payload's removal lags), and
    // A's stale index, still listing the file, wins on both sides.
    fs::copy_file(tombstone_path_for(device_b_->data_dir(), doomed.id),
                  tombstone_path_for(device_a_->data_dir(), doomed.id));
    index_conflict(*device_a_, *device_b_, false);

    for (VaultManager* device : {device_a_.get(), device_b_.get()}) {
        unlock(*device);
        EXPECT_EQ(names_listed(*device), std::set<std::string>{"guardar.txt"});
        EXPECT_EQ(device->file_state(kept.id), FileState::available);
    }
    // A finished the deletion it learnt of: record and payload are gone.
    EXPECT_FALSE(fs::exists(payload_path_for(device_a_->data_dir(), doomed.id)));
    EXPECT_FALSE(fs::exists(entry_record_path_for(device_a_->data_dir(), doomed.id)));
    (void)base;
}

TEST_F(VaultReconcileTest, APlantedTombstoneDeletesNothing) {
    const FileEntry entry = add(*device_a_, "seguro.txt");
    write_file(tombstone_path_for(device_a_->data_dir(), entry.id), "sin la clave");
    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"seguro.txt"});
    EXPECT_TRUE(fs::exists(payload_path_for(device_a_->data_dir(), entry.id)));
    EXPECT_FALSE(device_a_->take_sync_report().refused.empty());
}

TEST_F(VaultReconcileTest, AFileWhosePayloadIsStillArrivingIsSyncingNotDamaged) {
    const FileEntry entry = add(*device_b_, "grande.bin");
    fs::copy_file(entry_record_path_for(device_b_->data_dir(), entry.id),
                  entry_record_path_for(device_a_->data_dir(), entry.id));
    write_file(device_a_->data_dir() / (".syncthing." + entry.id + ".dat.tmp"), "a medias");
    unlock(*device_a_);

    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"grande.bin"});
    EXPECT_EQ(device_a_->file_state(entry.id), FileState::syncing);
    EXPECT_EQ(message_of([&] { device_a_->export_file(entry.id, dir_ / "out"); }),
              "El archivo todavía se está sincronizando; inténtelo de nuevo cuando termine.");
    EXPECT_THROW(device_a_->verify_file(entry.id), FileStillSyncingError);
    EXPECT_EQ(device_a_->sync_overview().syncing_ids, std::vector<std::string>{entry.id});

    // Once it has arrived it is an ordinary file.
    fs::remove(device_a_->data_dir() / (".syncthing." + entry.id + ".dat.tmp"));
    fs::copy_file(payload_path_for(device_b_->data_dir(), entry.id),
                  payload_path_for(device_a_->data_dir(), entry.id));
    EXPECT_TRUE(device_a_->reload_if_changed());
    EXPECT_EQ(device_a_->file_state(entry.id), FileState::available);
    EXPECT_NO_THROW(device_a_->verify_file(entry.id));
}

TEST_F(VaultReconcileTest, ARecentRecordWithoutPayloadIsSyncingUntilTheWindowCloses) {
    const FileEntry entry = add(*device_a_, "perdido.txt");
    fs::remove(payload_path_for(device_a_->data_dir(), entry.id));
    unlock(*device_a_);
    EXPECT_EQ(device_a_->file_state(entry.id), FileState::syncing);
    EXPECT_THROW(device_a_->verify_file(entry.id), FileStillSyncingError);

    VaultManagerTestAccess::set_arrival_window(*device_a_, std::chrono::seconds(0));
    unlock(*device_a_);
    EXPECT_EQ(device_a_->file_state(entry.id), FileState::missing);
    EXPECT_THROW(device_a_->verify_file(entry.id), FileNotFoundError);
    EXPECT_EQ(device_a_->sync_overview().missing_ids, std::vector<std::string>{entry.id});
}

TEST_F(VaultReconcileTest, AnIndexCopyIsSetAsideOnlyOnceEverythingItNamesIsMerged) {
    const auto base = data_names(*device_b_);
    const FileEntry early = add(*device_b_, "llega-pronto.txt");
    const FileEntry late = add(*device_b_, "llega-tarde.txt");
    // Records never made it (a device from before records); the copy of
    // B's index and one payload arrive first.
    fs::copy_file(payload_path_for(device_b_->data_dir(), early.id),
                  payload_path_for(device_a_->data_dir(), early.id));
    index_conflict(*device_a_, *device_b_, true);
    const fs::path copy = device_b_->vault_path() / syncthing_copy_name("manifest", ".enc");
    fs::copy_file(copy, device_a_->vault_path() / copy.filename());
    fs::remove(device_a_->vault_path() / copy.filename());
    fs::copy_file(copy, device_a_->vault_path() / copy.filename());
    (void)base;

    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"llega-pronto.txt"});
    EXPECT_TRUE(fs::exists(device_a_->vault_path() / copy.filename()));
    EXPECT_EQ(device_a_->sync_overview().unmerged_copies.size(), 1u);

    fs::copy_file(payload_path_for(device_b_->data_dir(), late.id),
                  payload_path_for(device_a_->data_dir(), late.id));
    device_a_->reload_if_changed();
    EXPECT_EQ(names_listed(*device_a_),
              (std::set<std::string>{"llega-pronto.txt", "llega-tarde.txt"}));
    EXPECT_FALSE(fs::exists(device_a_->vault_path() / copy.filename()));
    EXPECT_TRUE(fs::exists(device_a_->vault_path() / MERGED_CONFLICTS_DIRNAME / copy.filename()));
    EXPECT_TRUE(device_a_->sync_overview().unmerged_copies.empty());
}

TEST_F(VaultReconcileTest, ARecoveredPlaceholderTakesTheRealNameWhenTheRecordArrives) {
    const FileEntry entry = add(*device_b_, "nombre-real.txt");
    fs::copy_file(payload_path_for(device_b_->data_dir(), entry.id),
                  payload_path_for(device_a_->data_dir(), entry.id));
    unlock(*device_a_);
    ASSERT_EQ(device_a_->recover_orphans().recovered.size(), 1u);
    ASSERT_EQ(names_listed(*device_a_),
              std::set<std::string>{RECOVERED_NAME_PREFIX + entry.id.substr(0, 8)});

    fs::copy_file(entry_record_path_for(device_b_->data_dir(), entry.id),
                  entry_record_path_for(device_a_->data_dir(), entry.id),
                  fs::copy_options::overwrite_existing);
    device_a_->reload_if_changed();
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"nombre-real.txt"});
    EXPECT_EQ(device_a_->get_file_entry(entry.id)->added_at, entry.added_at);
    EXPECT_EQ(device_a_->take_sync_report().renamed, 1u);
}

TEST_F(VaultReconcileTest, RcloneRenamingBothIndexesStillOpensTheVault) {
    add(*device_a_, "uno.txt");
    add(*device_b_, "dos.txt");
    carry_data(*device_b_, *device_a_, {});
    const fs::path vault = device_a_->vault_path();
    fs::copy_file(device_b_->manifest_file(), vault / "manifest.enc..path2");
    fs::rename(device_a_->manifest_file(), vault / "manifest.enc..path1");

    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), (std::set<std::string>{"uno.txt", "dos.txt"}));
    EXPECT_EQ(device_a_->vault_name(), "Baúl A");
    EXPECT_TRUE(fs::exists(device_a_->manifest_file()));
    EXPECT_FALSE(fs::exists(vault / "manifest.enc..path1"));
    EXPECT_FALSE(fs::exists(vault / "manifest.enc..path2"));
}

TEST_F(VaultReconcileTest, ConflictCopiesOfRecordsAndTombstonesCount) {
    const FileEntry kept = add(*device_a_, "renombrado.txt");
    const FileEntry gone = add(*device_a_, "borrado.txt");
    const fs::path data = device_a_->data_dir();
    // rclone left only the copies of one record; a tombstone arrived as a
    // Syncthing conflict copy while the record still stands beside it.
    fs::rename(entry_record_path_for(data, kept.id), data / (kept.id + ".entry..path1"));
    write_file(data / syncthing_copy_name(gone.id, ".deleted"),
               std::string(as_text(seal_tombstone(gone.id, *VaultManagerTestAccess::dek(*device_a_),
                                                  device_a_->vault_id().value()))));

    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"renombrado.txt"});
    EXPECT_FALSE(fs::exists(payload_path_for(data, gone.id)));
    // The surviving record is written back under its own name at the first
    // change; the merged copies are set aside.
    add(*device_a_, "otro.txt");
    EXPECT_TRUE(fs::exists(entry_record_path_for(data, kept.id)));
    EXPECT_FALSE(fs::exists(data / (kept.id + ".entry..path1")));
}

TEST_F(VaultReconcileTest, AVaultWithOnlyAnIndexOpensAndGainsRecordsAtItsFirstChange) {
    const FileEntry old_file = add(*device_a_, "antiguo.txt");
    fs::remove(entry_record_path_for(device_a_->data_dir(), old_file.id));
    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"antiguo.txt"});
    EXPECT_FALSE(fs::exists(entry_record_path_for(device_a_->data_dir(), old_file.id)));

    add(*device_a_, "nuevo.txt");
    EXPECT_TRUE(fs::exists(entry_record_path_for(device_a_->data_dir(), old_file.id)));
}

TEST_F(VaultReconcileTest, AProgramThatKnowsOnlyTheIndexIsHeardAtTheNextReconcile) {
    const FileEntry removed = add(*device_a_, "quitado-por-otro.txt");
    const FileEntry added = add(*device_a_, "puesto-por-otro.txt");
    // The record left behind is older than the arrival window, so it is no
    // record whose payload is still on its way.
    VaultManagerTestAccess::set_arrival_window(*device_a_, std::chrono::seconds(0));
    // Such a program deletes by dropping the entry and shredding the
    // payload, and adds an entry and a payload but no record.
    fs::remove(payload_path_for(device_a_->data_dir(), removed.id));
    fs::remove(entry_record_path_for(device_a_->data_dir(), added.id));
    rewrite_manifest(*device_a_, [&](Json& manifest) { manifest["files"].erase(removed.id); });

    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"puesto-por-otro.txt"});
    EXPECT_FALSE(fs::exists(entry_record_path_for(device_a_->data_dir(), added.id)));
    add(*device_a_, "cambio.txt");
    EXPECT_TRUE(fs::exists(entry_record_path_for(device_a_->data_dir(), added.id)));
}

TEST_F(VaultReconcileTest, ACurrentIndexDecryptsNoRecord) {
    const FileEntry entry = add(*device_a_, "listado.txt");
    // A listed file's record is not read when the index is current: were it
    // decrypted, this garbage would be reported.
    write_file(entry_record_path_for(device_a_->data_dir(), entry.id), "no es un registro");
    unlock(*device_a_);
    EXPECT_EQ(names_listed(*device_a_), std::set<std::string>{"listado.txt"});
    EXPECT_TRUE(device_a_->take_sync_report().refused.empty());
}

}  // namespace
}  // namespace ferrolume
