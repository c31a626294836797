#pragma once

#include <filesystem>
#include <memory>

#include "storage/atomic_write.h"
#include "storage/interrupt_cleanup.h"
#include "storage/posix_file.h"

namespace ferrolume {

// A new file that appears under its final name only once it is complete.
// Where the file system allows it the file has no name at all while it is
// written (O_TMPFILE), so an interrupted or killed program leaves nothing
// behind; elsewhere it is a named temporary beside the target
// (atomic_temp_path_for), which is removed on failure, registered for
// removal on SIGINT/SIGTERM, and held under an exclusive flock so that the
// leftover cleaner can tell it is still being written. Either way it is
// private to the user (0600).
class PendingFile {
  public:
    // Names the fallback temporary (and the one a replacing publish links
    // first) for a target path.
    using TempPathNamer = std::filesystem::path (*)(const std::filesystem::path& target_path);

    explicit PendingFile(const std::filesystem::path& target_path,
                         TempPathNamer temp_path_for = atomic_temp_path_for);
    // An unnamed file for `target_path`, or nothing where its file system
    // cannot make one; so that a caller can prepare before any named file
    // exists.
    static std::unique_ptr<PendingFile> unnamed_only(const std::filesystem::path& target_path,
                                                     TempPathNamer temp_path_for);
    ~PendingFile();  // a named temporary that was never published is removed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    PosixFile& file() noexcept { return file_; }
    bool is_unnamed() const noexcept { return temp_path_.empty(); }

    // Gives the (already synced) file the name `target` without replacing
    // anything: raises filesystem_error with EEXIST when the name is taken.
    void publish_new(const std::filesystem::path& target);
    // Gives the (already synced) file the name `target`, atomically
    // replacing whatever is there.
    void publish_replacing(const std::filesystem::path& target);

  private:
    explicit PendingFile(TempPathNamer temp_path_for) noexcept : temp_path_for_(temp_path_for) {}
    bool open_unnamed_for(const std::filesystem::path& target_path);
    void open_named_for(const std::filesystem::path& target_path);
    void finish_publishing();

    TempPathNamer temp_path_for_;

    PosixFile file_;
    std::filesystem::path temp_path_;  // empty for an unnamed file
    std::unique_ptr<InterruptCleanupEntry> cleanup_entry_;
    bool published_ = false;
};

}  // namespace ferrolume
