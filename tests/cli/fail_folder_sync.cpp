// Preloaded into ferrolume-cli by tests: an fsync of the folder named by
// FERROLUME_TEST_FAIL_FOLDER_SYNC fails with EIO, as a disk does that fails
// right after a rename. Every other fsync goes to the C library.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_the_failing_folder(int fd) {
    const char* folder = std::getenv("FERROLUME_TEST_FAIL_FOLDER_SYNC");
    struct stat info {};
    if (folder == nullptr || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strcmp(target, folder) == 0;
}

}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real_fsync = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (is_the_failing_folder(fd)) {
        errno = EIO;
        return -1;
    }
    return real_fsync(fd);
}
