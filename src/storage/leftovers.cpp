#include "storage/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>
#include <system_error>

namespace ferrolume {
namespace {

const std::regex& vault_folder_pattern() {
    static const std::regex pattern(R"((vault\.meta|manifest\.enc)\.[0-9a-f]{32}\.tmp)");
    return pattern;
}

const std::regex& data_folder_pattern() {
    static const std::regex pattern(
        R"([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.dat\.[0-9a-f]{32}\.tmp)"
        R"(|del_[0-9a-f]{16}\.tmp)");
    return pattern;
}

std::size_t remove_matching(const std::filesystem::path& folder, const std::regex& pattern,
                            std::chrono::seconds grace) {
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (std::regex_match(name, pattern) && remove_if_abandoned(it->path(), grace))
            ++removed;
    }
    return removed;
}

}  // namespace

bool remove_if_abandoned(const std::filesystem::path& path, std::chrono::seconds grace) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        std::time(nullptr) - info.st_mtime >= grace.count() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still holding the lock, so no writer can have taken the file over.
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

std::size_t remove_stale_temporaries(const std::filesystem::path& vault_folder,
                                     std::chrono::seconds grace) noexcept {
    try {
        return remove_matching(vault_folder, vault_folder_pattern(), grace) +
               remove_matching(vault_folder / "data", data_folder_pattern(), grace);
    } catch (...) {
        return 0;
    }
}

}  // namespace ferrolume
