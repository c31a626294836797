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
// finished in its outcome as it goes, so that a cancelled or failed batch
// still tells which files were done. A request to stop ends the call with
// OperationCancelledError at the next chunk or file; a failure of one file
// is recorded and the batch goes on.

// A file's name and why it failed, in the words shown to the user.
using FileFailure = std::pair<std::string, std::string>;

struct ImportOutcome {
    std::vector<std::string> imported;  // names, in order
    std::vector<FileFailure> failures;
};

// Imports each file; with `shred_originals` an original is shredded only
// once its entry is saved.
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
};

// Removes each entry (saved first) and then shreds its payload; a stop is
// honoured between files, never between an entry and its shredding.
void delete_files_job(VaultManager& vault, const std::vector<FileEntry>& entries,
                      JobControl& control, DeleteOutcome& outcome);

struct HealthReport {
    int checked = 0;
    std::vector<FileFailure> damaged;  // authentication or checksum failed, unreadable
    std::vector<std::string> missing;  // listed, but the payload is gone
    std::vector<OrphanPayload> orphans;

    bool healthy() const { return damaged.empty() && missing.empty() && orphans.empty(); }
};

// Authenticates every listed file and looks for payloads no entry lists.
void check_health_job(VaultManager& vault, JobControl& control, HealthReport& report);

}  // namespace ferrolume
