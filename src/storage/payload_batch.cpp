#include "storage/payload_batch.h"

#include <set>
#include <system_error>
#include <utility>

#include "storage/atomic_write.h"
#include "storage/parallel_sync.h"
#include "storage/posix_file.h"

namespace ferrolume {

PayloadBatch::~PayloadBatch() = default;

void PayloadBatch::add(std::unique_ptr<PendingFile> payload, std::filesystem::path payload_path) {
    payload->file().start_writeback();
    waiting_.push_back({std::move(payload), std::move(payload_path)});
}

void PayloadBatch::commit() {
    std::vector<std::filesystem::path> named;
    try {
        sync_all();
        name_all(named);
        sync_folders_of(named);
    } catch (...) {
        waiting_.clear();
        // The ids are new and unlisted, so removing their payloads loses
        // nothing.
        for (const std::filesystem::path& path : named) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
        throw;
    }
    waiting_.clear();
}

// Every payload is synced on its own (each with its write errors), but
// all of them at once: see sync_files_together.
void PayloadBatch::sync_all() {
    std::vector<PosixFile*> files;
    files.reserve(waiting_.size());
    for (Waiting& payload : waiting_) {
        before_write_step("fsync");
        files.push_back(&payload.file->file());
    }
    sync_files_together(files);
}

void PayloadBatch::name_all(std::vector<std::filesystem::path>& named) {
    named.reserve(waiting_.size());
    for (Waiting& payload : waiting_) {
        before_write_step("rename");
        // The id is new: an existing file under its name is not ours to replace.
        payload.file->publish_new(payload.path);
        named.push_back(payload.path);
    }
}

void PayloadBatch::sync_folders_of(const std::vector<std::filesystem::path>& named) {
    std::set<std::filesystem::path> folders;
    for (const std::filesystem::path& path : named)
        folders.insert(path.parent_path());
    for (const std::filesystem::path& folder : folders) {
        before_write_step("dirsync");
        sync_directory(folder);
    }
}

}  // namespace ferrolume
