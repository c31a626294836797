/*
 * Sweeps a vault folder and its data subfolder for abandoned temporary files and unlinks them.
 * Each folder is read name by name; a name must first fit the patterns for that folder, and only
 * then is the file opened, checked for type and age, and locked. The order matters for cost as
 * well, since the name tests need no system call.
 */
#include "storage/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <string_view>
#include <system_error>

namespace ferrolume {
namespace {

constexpr std::string_view TEMPORARY_ENDING = ".tmp";
constexpr std::size_t WRITER_MARK_LENGTH = 32;  // hex characters
constexpr std::size_t DELETER_MARK_LENGTH = 16;

bool is_lower_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool is_lower_hex(std::string_view text) {
    for (const char c : text) {
        if (!is_lower_hex_digit(c))
            return false;
    }
    return true;
}

// Hex groups of 8-4-4-4-12, in lower case.
bool is_hex_uuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_here = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_here ? text[i] != '-' : !is_lower_hex_digit(text[i]))
            return false;
    }
    return true;
}

// "<target>.<mark of `mark_length` hex>.tmp" -> "<target>", or nothing.
std::string_view target_of_temporary(std::string_view name, std::size_t mark_length) {
    if (!name.ends_with(TEMPORARY_ENDING) ||
        name.size() < TEMPORARY_ENDING.size() + mark_length + 1)
        return {};
    // The size test above keeps this unsigned subtraction from wrapping and leaves room for the
    // dot. "vault.meta.<32 hex>.tmp" has 47 characters, so the mark starts at 47 - 4 - 32 = 11,
    // the dot is at 10 and the target is the first 10 characters.
    const std::size_t mark_start = name.size() - TEMPORARY_ENDING.size() - mark_length;
    if (name[mark_start - 1] != '.' || !is_lower_hex(name.substr(mark_start, mark_length)))
        return {};
    return name.substr(0, mark_start - 1);
}

// "vault.meta.<32 hex>.tmp" and "manifest.enc.<32 hex>.tmp".
bool is_vault_folder_temporary(std::string_view name) {
    const std::string_view target = target_of_temporary(name, WRITER_MARK_LENGTH);
    return target == "vault.meta" || target == "manifest.enc";
}

// "<id>.dat.<32 hex>.tmp" and "del_<16 hex>.tmp".
bool is_data_folder_temporary(std::string_view name) {
    const std::string_view target = target_of_temporary(name, WRITER_MARK_LENGTH);
    // A name without a writer's mark gives an empty target, which fails this test and goes on to
    // the deleter's pattern.
    if (target.ends_with(".dat"))
        return is_hex_uuid(target.substr(0, target.size() - 4));
    constexpr std::string_view DELETER_PREFIX = "del_";
    return name.size() == DELETER_PREFIX.size() + DELETER_MARK_LENGTH + TEMPORARY_ENDING.size() &&
           name.starts_with(DELETER_PREFIX) && name.ends_with(TEMPORARY_ENDING) &&
           is_lower_hex(name.substr(DELETER_PREFIX.size(), DELETER_MARK_LENGTH));
}

// Reads the folder's names straight from the directory stream: a large
// vault's data folder holds hundreds of thousands, and nearly all of them
// fail the first test (the ending) at once.
std::size_t remove_matching(const std::filesystem::path& folder, bool (*ours)(std::string_view),
                            std::chrono::seconds grace) {
    DIR* const stream = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, so a missing data folder does not spoil the
    // other folder's count.
    if (stream == nullptr)
        return 0;
    std::size_t removed = 0;
    while (const dirent* item = ::readdir(stream)) {
        const std::string_view name = item->d_name;
        // The name points into the directory entry, which the next readdir may overwrite, so it is
        // used up within this round.
        if (ours(name) && remove_if_abandoned(folder / name, grace))
            ++removed;
    }
    ::closedir(stream);
    return removed;
}

}  // namespace

bool remove_if_abandoned(const std::filesystem::path& path, std::chrono::seconds grace) noexcept {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes it fail on a symbolic
    // link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat info {};
    // The lock is tried last, so a file that is too young is never locked. With a grace of 600
    // seconds, a file written 599 seconds ago stays and one written 600 seconds ago may go.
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
    // Building paths can allocate and throw, and an exception leaving a noexcept function would
    // end the program.
    try {
        return remove_matching(vault_folder, is_vault_folder_temporary, grace) +
               remove_matching(vault_folder / "data", is_data_folder_temporary, grace);
    } catch (...) {
        return 0;
    }
}

}  // namespace ferrolume
