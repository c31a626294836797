#include "storage/pending_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "storage/atomic_write.h"
#include "storage/unnamed_files.h"
#include "utils/file_error_text.h"

namespace ferrolume {
namespace {

constexpr mode_t PRIVATE_FILE_MODE = 0600;

std::filesystem::path folder_of(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// -1 with errno set when the file system has no unnamed files.
int open_unnamed(const std::filesystem::path& folder) {
    if (!may_use_unnamed_files()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, PRIVATE_FILE_MODE);
}

bool lacks_unnamed_files(int error_number) {
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

[[noreturn]] void throw_two_path_error(const char* operation, const std::filesystem::path& from,
                                       const std::filesystem::path& to, int error_number) {
    throw FileSystemError(operation, from, to,
                          std::error_code(error_number, std::generic_category()));
}

// Names an unnamed file. /proc/self/fd works for every user; AT_EMPTY_PATH
// (which needs a capability) is the way when /proc is not mounted.
int link_unnamed(int fd, const std::filesystem::path& target) {
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error_number = errno;
    if (error_number == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }
    return error_number;
}

// Renames without replacing; file systems without RENAME_NOREPLACE get a
// check followed by a plain rename.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error_number = errno;
    if (error_number != EINVAL && error_number != ENOSYS && error_number != EOPNOTSUPP)
        return error_number;
    if (::access(to.c_str(), F_OK) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& target_path, TempPathNamer temp_path_for)
    : temp_path_for_(temp_path_for) {
    if (!open_unnamed_for(target_path))
        open_named_for(target_path);
}

std::unique_ptr<PendingFile> PendingFile::unnamed_only(const std::filesystem::path& target_path,
                                                       TempPathNamer temp_path_for) {
    std::unique_ptr<PendingFile> pending(new PendingFile(temp_path_for));
    if (!pending->open_unnamed_for(target_path))
        return nullptr;
    return pending;
}

bool PendingFile::open_unnamed_for(const std::filesystem::path& target_path) {
    const std::filesystem::path folder = folder_of(target_path);
    const int unnamed = open_unnamed(folder);
    if (unnamed < 0) {
        if (!lacks_unnamed_files(errno))
            throw_file_error("open", folder, errno);
        return false;
    }
    file_ = PosixFile::adopt(unnamed, target_path);
    return true;
}

void PendingFile::open_named_for(const std::filesystem::path& target_path) {
    const std::filesystem::path temp_path = temp_path_for_(target_path);
    const int fd =
        ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd < 0)
        throw_file_error("open", temp_path, errno);
    file_ = PosixFile::adopt(fd, temp_path);
    temp_path_ = temp_path;
    cleanup_entry_ = std::make_unique<InterruptCleanupEntry>(temp_path_);
    // Held until the file is renamed or removed: a cleaner that can take the
    // lock knows nobody is writing the file any more.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
}

PendingFile::~PendingFile() {
    if (!published_ && !temp_path_.empty())
        (void)::unlink(temp_path_.c_str());
}

void PendingFile::publish_new(const std::filesystem::path& target) {
    if (is_unnamed()) {
        if (const int error_number = link_unnamed(file_.fd(), target); error_number != 0)
            throw_file_error("link", target, error_number);
    } else if (const int error_number = rename_no_replace(temp_path_, target); error_number != 0) {
        throw_two_path_error("rename", temp_path_, target, error_number);
    }
    finish_publishing();
}

void PendingFile::publish_replacing(const std::filesystem::path& target) {
    if (is_unnamed()) {
        // There is no "link over": a new name is linked first and renamed over
        // the target, so the target is replaced in one step.
        const int error_number = link_unnamed(file_.fd(), target);
        if (error_number == 0) {
            finish_publishing();
            return;
        }
        if (error_number != EEXIST)
            throw_file_error("link", target, error_number);
        temp_path_ = temp_path_for_(target);
        cleanup_entry_ = std::make_unique<InterruptCleanupEntry>(temp_path_);
        // Locked before it has a name: a cleaner never takes the complete
        // file for an abandoned one in the moment before the rename.
        (void)::flock(file_.fd(), LOCK_EX | LOCK_NB);
        if (const int link_error = link_unnamed(file_.fd(), temp_path_); link_error != 0) {
            const std::filesystem::path failed = std::exchange(temp_path_, {});
            throw_file_error("link", failed, link_error);
        }
        before_write_step("replace");
    }
    rename_or_throw(temp_path_, target);
    finish_publishing();
}

void PendingFile::finish_publishing() {
    published_ = true;
    cleanup_entry_.reset();
    // The data was synced before publishing; a failing close cannot lose it
    // any more, and the file is already in place.
    try {
        file_.close();
    } catch (const std::exception&) {
    }
}

}  // namespace ferrolume
