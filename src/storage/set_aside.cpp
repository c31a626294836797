/*
 * Tries backup names in order until one takes the file. A hard link comes first: a taken name
 * leads to the next number, a refusal of links to renaming, and another error is raised. The
 * numbers have no upper limit.
 */
#include "storage/set_aside.h"

#include <string>
#include <system_error>

namespace ferrolume {
namespace {

std::filesystem::path backup_candidate(const std::filesystem::path& file, int number) {
    std::string name = file.filename().string() + ".bak";
    if (number > 0)
        name += "." + std::to_string(number);
    return file.parent_path() / name;
}

bool is_name_taken(const std::error_code& error) {
    return error == std::errc::file_exists;
}

// Errors that renaming can get round: EPERM is what Linux gives where the file system has no hard
// links, and too_many_links means that this file has reached its limit.
bool links_unsupported(const std::error_code& error) {
    return error == std::errc::operation_not_permitted ||
           error == std::errc::function_not_supported ||
           error == std::errc::operation_not_supported || error == std::errc::too_many_links;
}

}  // namespace

std::optional<std::filesystem::path> set_file_aside(const std::filesystem::path& file) {
    std::error_code status_error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, status_error))) {
        return std::nullopt;
    }
    for (int number = 0;; ++number) {
        const std::filesystem::path candidate = backup_candidate(file, number);
        std::error_code error;
        // A hard link refuses an existing name atomically, and the file keeps
        // its own name until the caller replaces it: no moment without it.
        std::filesystem::create_hard_link(file, candidate, error);
        if (!error)
            return candidate;
        if (is_name_taken(error))
            continue;
        if (!links_unsupported(error)) {
            throw std::filesystem::filesystem_error("set_file_aside", file, candidate, error);
        }
        // rename replaces an existing file silently, so the name is looked up first.
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate)))
            continue;
        std::filesystem::rename(file, candidate);
        return candidate;
    }
}

}  // namespace ferrolume
