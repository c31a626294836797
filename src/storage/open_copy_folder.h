#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ferrolume {

// The folders that hold decrypted copies opened in other programs are named
// "ferrolume-<32 hex>" inside the user's runtime folder.
inline constexpr const char* OPEN_COPY_FOLDER_PREFIX = "ferrolume-";

// Where opened copies may go: the user's runtime folder (memory-backed on
// desktops, emptied at logout), or why it cannot be used.
struct RuntimeFolderCheck {
    std::optional<std::filesystem::path> folder;
    std::string problem;  // in Spanish, for the user; empty when `folder` is set
};

// Checks the value of XDG_RUNTIME_DIR (null when unset): an absolute path of
// a directory owned by this user, closed to everybody else, on a file system
// kept in memory (tmpfs or ramfs). Plaintext never goes anywhere else, so
// there is no fallback.
RuntimeFolderCheck private_runtime_folder(const char* runtime_dir_value);

// A private folder (0700) for the decrypted copies of one opened file. It
// holds an advisory lock on itself for as long as it lives, which tells the
// cleaning of a later start that its program is still running; a folder
// whose program died has no holder and goes.
class OpenCopyFolder {
  public:
    // Creates a new folder in `runtime_folder`; raises
    // std::filesystem::filesystem_error when it cannot.
    static std::unique_ptr<OpenCopyFolder> create(const std::filesystem::path& runtime_folder);
    ~OpenCopyFolder();  // remove()
    OpenCopyFolder(const OpenCopyFolder&) = delete;
    OpenCopyFolder& operator=(const OpenCopyFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Shreds every file inside (other programs may have added their own
    // beside the copy: backups, lock and swap files), removes the folder and
    // lets go of the lock. True when nothing is left. Never throws.
    bool remove() noexcept;

  private:
    OpenCopyFolder(std::filesystem::path path, int lock_descriptor) noexcept
        : path_(std::move(path)), lock_descriptor_(lock_descriptor) {}

    std::filesystem::path path_;
    int lock_descriptor_ = -1;
};

// Shreds and removes the opened-copy folders in `runtime_folder` that no
// living program holds (left by a program that was killed or crashed).
// Returns how many went; never throws.
std::size_t remove_abandoned_open_copy_folders(
    const std::filesystem::path& runtime_folder) noexcept;

}  // namespace ferrolume
