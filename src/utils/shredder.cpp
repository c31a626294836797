#include "utils/shredder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/hex.h"
#include "utils/secure_random.h"
#include "utils/shred_chunk_written.h"

namespace ferrolume {
namespace {

// Any failed step ends the shredding; the caller only learns "false".
struct ShredStepFailed : std::runtime_error {
    ShredStepFailed() : std::runtime_error("shred step failed") {}
};

void check(bool ok) {
    if (!ok)
        throw ShredStepFailed();
}

class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& path, int extra_flags = 0)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC | extra_flags)) {
        check(fd_ >= 0);
        // Held until the end, so that a cleaner of leftovers never takes a
        // file that is still being shredded for abandoned.
        (void)::flock(fd_, LOCK_EX | LOCK_NB);
    }
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

    void close() {
        const int fd = fd_;
        fd_ = -1;
        check(::close(fd) == 0 || errno == EINTR);
    }

  private:
    int fd_;
};

void write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        check(n > 0);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Pass 0 zeros, pass 1 0xFF, every later pass fresh random bytes per chunk.
void fill_chunk(std::vector<std::uint8_t>& chunk, std::size_t length, int pass) {
    if (pass == 0) {
        std::fill_n(chunk.begin(), length, std::uint8_t{0x00});
    } else if (pass == 1) {
        std::fill_n(chunk.begin(), length, std::uint8_t{0xFF});
    } else {
        secure_random_fill(chunk.data(), length);
    }
}

void overwrite_pass(int fd, std::uint64_t size, int pass, std::vector<std::uint8_t>& chunk) {
    check(::lseek(fd, 0, SEEK_SET) == 0);
    std::uint64_t remaining = size;
    while (remaining > 0) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk.size()));
        fill_chunk(chunk, length, pass);
        write_all(fd, chunk.data(), length);
        after_shred_chunk_written(pass, ByteView(chunk.data(), length));
        remaining -= length;
    }
    // Each pass must reach the device; otherwise the cache would merge the
    // passes and only the last one would ever be written.
    check(::fsync(fd) == 0);
}

void overwrite_and_truncate(OpenFile& file, std::uint64_t size, int passes) {
    std::vector<std::uint8_t> chunk(SHRED_CHUNK_SIZE);
    for (int pass = 0; pass < passes; ++pass)
        overwrite_pass(file.fd(), size, pass, chunk);
    check(::lseek(file.fd(), 0, SEEK_SET) == 0);
    check(::ftruncate(file.fd(), 0) == 0);
    check(::fsync(file.fd()) == 0);
    file.close();
}

void overwrite_and_truncate(const std::filesystem::path& path, std::uint64_t size, int passes) {
    OpenFile file(path);
    overwrite_and_truncate(file, size, passes);
}

std::filesystem::path random_temp_path(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    const std::string name = "del_" + to_hex(secure_random_bytes(8)) + ".tmp";
    return folder.empty() ? std::filesystem::path(name) : folder / name;
}

void remove_allowing_absence(const std::filesystem::path& path) {
    check(::unlink(path.c_str()) == 0 || errno == ENOENT);
}

// The rename hides the original name from the folder before removal.
void hide_and_remove(const std::filesystem::path& path) {
    const std::filesystem::path temp_path = random_temp_path(path);
    check(std::rename(path.c_str(), temp_path.c_str()) == 0);
    remove_allowing_absence(temp_path);
}

void shred(const std::filesystem::path& path, int passes) {
    struct stat info {};
    check(::stat(path.c_str(), &info) == 0);  // follows links, as the size must
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > 0)
        overwrite_and_truncate(path, size, passes);
    hide_and_remove(path);
}

// The name now reaches something other than what was examined.
struct NameChanged : std::runtime_error {
    NameChanged() : std::runtime_error("name changed") {}
};

// Where a guarded shredding got to, so that a failure is reported for what
// it left.
enum class GuardedStage { before_overwrite, overwriting, emptied };

// Opens the very file that was examined (never through a link) and
// overwrites it through that descriptor, so that a file put under the name
// meanwhile is not the one overwritten.
void overwrite_examined(const std::filesystem::path& path, const struct stat& examined, int passes,
                        GuardedStage& stage) {
    OpenFile file(path, O_NOFOLLOW | O_NONBLOCK);
    struct stat opened {};
    check(::fstat(file.fd(), &opened) == 0);
    if (identity_of(opened) != identity_of(examined))
        throw NameChanged();
    stage = GuardedStage::overwriting;
    overwrite_and_truncate(file, static_cast<std::uint64_t>(opened.st_size), passes);
    stage = GuardedStage::emptied;
}

ShredOutcome shred_examined(const std::filesystem::path& path, const struct stat& examined,
                            int passes) noexcept {
    GuardedStage stage = GuardedStage::before_overwrite;
    try {
        overwrite_examined(path, examined, passes, stage);
        hide_and_remove(path);
        return ShredOutcome::destroyed;
    } catch (const NameChanged&) {
        return ShredOutcome::left_untouched;
    } catch (...) {
    }
    switch (stage) {
        case GuardedStage::before_overwrite:
            return ShredOutcome::not_destroyed;
        case GuardedStage::overwriting:
            // Half overwritten, the file is of no use to anyone; its name goes.
            (void)::unlink(path.c_str());
            return ShredOutcome::not_destroyed;
        case GuardedStage::emptied:
            break;
    }
    return ::unlink(path.c_str()) == 0 ? ShredOutcome::destroyed : ShredOutcome::emptied_kept;
}

bool names_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

ShredOutcome shred_named_file(const std::filesystem::path& file_path,
                              const std::optional<FileIdentity>& expected, int passes) noexcept {
    struct stat examined {};
    if (::lstat(file_path.c_str(), &examined) != 0 || !S_ISREG(examined.st_mode))
        return ShredOutcome::left_untouched;
    if (expected && identity_of(examined) != *expected)
        return ShredOutcome::left_untouched;
    if (examined.st_nlink > 1) {
        return ::unlink(file_path.c_str()) == 0 ? ShredOutcome::name_removed
                                                : ShredOutcome::not_destroyed;
    }
    return shred_examined(file_path, examined, passes);
}

bool secure_shred_file(const std::filesystem::path& file_path, int passes) noexcept {
    try {
        if (!names_regular_file(file_path))
            return false;
        shred(file_path, passes);
        return true;
    } catch (...) {
        (void)::unlink(file_path.c_str());
        return false;
    }
}

}  // namespace ferrolume
