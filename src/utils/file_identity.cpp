/*
 * Turns file status into an identity that can be compared later, either from a struct stat the
 * caller already holds or from a path looked up here.
 */
#include "utils/file_identity.h"

namespace ferrolume {

FileIdentity identity_of(const struct stat& info) noexcept {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    identity.changed_seconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    identity.changed_nanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return identity;
}

std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) noexcept {
    struct stat info {};
    // The mode is looked at only once lstat has succeeded, and a link shows its own mode, so
    // S_ISREG turns it away.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return identity_of(info);
}

}  // namespace ferrolume
