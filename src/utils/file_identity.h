#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ferrolume {

// What tells one version of a file from another without reading it: the
// same inode on the same device, with the same size and the same
// modification and change times, has been neither written to nor replaced
// (an editor that saves by rename leaves a new inode under the name).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;
    std::int64_t changed_nanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& info) noexcept;

// The identity of the regular file under `path` itself (a link is not
// followed); nothing when the name is missing, a link or not a regular file.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) noexcept;

}  // namespace ferrolume
