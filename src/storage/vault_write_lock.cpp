#include "storage/vault_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "storage/posix_file.h"

namespace ferrolume {
namespace {

// Between two tries: short next to the wait, long enough not to spin.
constexpr std::chrono::milliseconds RETRY_PAUSE{20};

bool try_lock(int fd, const std::filesystem::path& path) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        throw_file_error("flock", path, errno);
    }
    return true;
}

}  // namespace

VaultWriteLock::VaultWriteLock(const std::filesystem::path& vault_path,
                               std::chrono::milliseconds wait)
    : fd_(::open(vault_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0)
        throw_file_error("open", vault_path, errno);
    // Polled rather than blocking, so the wait has a bound without signals.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    try {
        while (!try_lock(fd_, vault_path)) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw VaultBusyError();
            std::this_thread::sleep_for(RETRY_PAUSE);
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

VaultWriteLock::~VaultWriteLock() {
    // Closing the only descriptor of this open folder releases the lock.
    ::close(fd_);
}

}  // namespace ferrolume
