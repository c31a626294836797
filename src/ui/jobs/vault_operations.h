#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "storage/models.h"
#include "storage/vault_manager.h"
#include "ui/jobs/job_control.h"

namespace ferrolume {

// The vault work that jobs run on a worker thread. Each call records what it
// finished in its outcome, so that a cancelled or failed batch still tells
// which files were done. A request to stop ends the call with
// OperationCancelledError; a failure of one file is recorded and the batch
// goes on.

// A file's name and why it failed, in the words shown to the user.
using FileFailure = std::pair<std::string, std::string>;

struct ImportOutcome {
    std::vector<std::string> imported;  // names, in order
    std::vector<FileFailure> failures;
    // Stored, but the original was not destroyed as asked: what became of it.
    std::vector<FileFailure> originals_not_destroyed;
    // Stored, but the vault's save could not be confirmed on disk.
    bool durability_unconfirmed = false;
    // Left out on the user's word because the vault holds them already; their
    // originals stay where they are.
    std::vector<std::string> skipped_already_stored;
};

// Imports every file as one batch with one manifest save (the core's batch
// import); with `shred_originals` the originals are shredded only once that
// save is done. A stop ends the file being sealed, which leaves nothing, and
// skips the rest; the files sealed before it are saved and listed in the
// outcome, then OperationCancelledError is raised. A failed save raises what
// it raised, with nothing recorded as imported.
void import_files_job(VaultManager& vault, const std::vector<std::filesystem::path>& sources,
                      bool shred_originals, JobControl& control, ImportOutcome& outcome);

struct ExportOrder {
    FileEntry entry;
    bool replace_existing = false;  // else a taken name keeps both ("_1")
};

struct ExportOutcome {
    std::vector<std::filesystem::path> written;
    std::vector<FileFailure> failures;
    bool tampered = false;  // a payload failed authentication or its checksum
};

void export_files_job(VaultManager& vault, const std::vector<ExportOrder>& orders,
                      const std::filesystem::path& folder, JobControl& control,
                      ExportOutcome& outcome);

struct DeleteOutcome {
    std::vector<std::string> deleted;  // names
    std::vector<FileFailure> failures;
    // Deleted, but their encrypted copy could not be destroyed.
    std::vector<FileFailure> payloads_left;
    // Deleted, but the save could not be confirmed on disk.
    bool durability_unconfirmed = false;
};

// Removes every entry with one manifest save, then shreds their payloads. A
// stop is honoured only before the batch starts: once the entries are gone
// from disk the payloads are shredded whatever happens.
void delete_files_job(VaultManager& vault, const std::vector<FileEntry>& entries,
                      JobControl& control, DeleteOutcome& outcome);

struct HealthReport {
    int checked = 0;
    std::vector<FileFailure> damaged;      // authentication or checksum failed
    std::vector<FileFailure> unreadable;   // the payload could not be read
    std::vector<std::string> missing;      // listed, but the payload is gone
    std::vector<std::string> missing_ids;  // their ids, in the same order
    std::vector<OrphanPayload> orphans;
    // Those orphans that fail authentication: they can only be discarded.
    std::vector<DamagedOrphan> damaged_orphans;
    // Listed files whose payload is still on its way from another device:
    // not damage, only unfinished syncing.
    std::vector<std::string> syncing;
    // Conflict copies a sync engine left that are not merged yet, and copies
    // of the header (a password changed on two devices).
    std::vector<std::filesystem::path> unmerged_copies;
    std::vector<std::filesystem::path> header_copies;

    // Nothing damaged, missing or orphaned.
    bool damage_free() const {
        return damaged.empty() && unreadable.empty() && missing.empty() && orphans.empty();
    }
    // Nothing at all to report: the vault is intact and settled.
    bool healthy() const {
        return damage_free() && syncing.empty() && unmerged_copies.empty() && header_copies.empty();
    }
};

// Authenticates every listed file and looks for payloads no entry lists.
void check_health_job(VaultManager& vault, JobControl& control, HealthReport& report);

}  // namespace ferrolume
