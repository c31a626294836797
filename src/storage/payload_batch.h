#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "storage/pending_file.h"

namespace ferrolume {

// Payloads that are written but neither durable nor named yet, made durable
// together: every file is synced, then every one gets its name, then each
// folder is synced once. Syncing many files in one pass lets the file system
// commit its journal once for all of them instead of once per file, and a
// payload never has a name before its bytes are on the disk, so a power cut
// can leave only whole payloads behind, never a torn one under a payload's
// name. Until commit() has returned, nothing may list these payloads.
class PayloadBatch {
  public:
    PayloadBatch() = default;
    ~PayloadBatch();  // payloads never committed leave nothing behind
    PayloadBatch(const PayloadBatch&) = delete;
    PayloadBatch& operator=(const PayloadBatch&) = delete;

    // The batch holds an open file per payload; a caller adding many should
    // commit once this many wait, to stay far from the limit on open files.
    static constexpr std::size_t MAX_WAITING = 128;

    // Takes a complete payload to be named `payload_path` (a new name) on
    // commit. Starts its write-back at once, so that the disk works while
    // the next payloads are sealed and the later sync finds little to do.
    void add(std::unique_ptr<PendingFile> payload, std::filesystem::path payload_path);

    std::size_t size() const noexcept { return waiting_.size(); }

    // Syncs every waiting payload, names each, then syncs their folders.
    // On any failure the payloads it named are removed again (nothing lists
    // them yet), the others vanish, the batch is empty and the error passes
    // unchanged. Either way the batch is empty afterwards.
    void commit();

  private:
    struct Waiting {
        std::unique_ptr<PendingFile> file;
        std::filesystem::path path;
    };

    void sync_all();
    void name_all(std::vector<std::filesystem::path>& named);
    void sync_folders_of(const std::vector<std::filesystem::path>& named);

    std::vector<Waiting> waiting_;
};

}  // namespace ferrolume
