/*
 * Wraps Linux file calls so that a descriptor has one owner and errors can surface as exceptions
 * with the path. A PosixFile comes from one of the opening functions, moves data in loops that
 * hide short transfers and signals, and closes itself at the end. The destructor cannot report a
 * failure, so a writer that must know its data arrived calls sync or write_back, then close.
 */
#include "storage/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "utils/file_error_text.h"

namespace ferrolume {
namespace {

// Asks about the open descriptor, not the name, so the answer holds for the opened file even if
// the name has since been replaced.
struct stat stat_of(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw_file_error("fstat", path, errno);
    return info;
}

}  // namespace

NotRegularFileError::NotRegularFileError(const std::filesystem::path& path)
    : FileSystemError("open", path, std::make_error_code(std::errc::invalid_argument),
                      "«" + path.string() + "» no es un archivo normal.") {}

void throw_file_error(const char* operation, const std::filesystem::path& path, int error_number) {
    throw FileSystemError(operation, path, std::error_code(error_number, std::generic_category()));
}

// Leaves -1 in the source, so that its destructor does not close the descriptor now owned here.
PosixFile::PosixFile(PosixFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PosixFile::~PosixFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

PosixFile PosixFile::open_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw_file_error("open", path, errno);
    return PosixFile(fd, path);
}

PosixFile PosixFile::open_regular_for_reading(const std::filesystem::path& path, LinkPolicy links) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait forever.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == LinkPolicy::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        throw_file_error("open", path, errno);
    // Owned before the type check, so that the throw below also closes the descriptor.
    PosixFile file(fd, path);
    if (!S_ISREG(stat_of(fd, path).st_mode))
        throw NotRegularFileError(path);
    // Reads of a regular file never wait anyway; clear the flag so that the
    // descriptor behaves like any other.
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags >= 0)
        (void)::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
    return file;
}

PosixFile PosixFile::create_truncated(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw_file_error("open", path, errno);
    return PosixFile(fd, path);
}

std::uint64_t PosixFile::size() const {
    return static_cast<std::uint64_t>(stat_of(fd_, path_).st_size);
}

bool PosixFile::is_regular_file() const {
    return S_ISREG(stat_of(fd_, path_).st_mode);
}

// read may return less than asked before the end of the file, so the loop asks for the rest: of 10
// bytes, 6 and then 4 give 10; 6 and then 0 give 6. A signal only repeats the call.
std::size_t PosixFile::read_up_to(std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd_, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error("read", path_, errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void PosixFile::read_exactly(std::uint8_t* out, std::size_t size) {
    // A file that shrank under us reads as an I/O error, never as silent zeros.
    if (read_up_to(out, size) != size)
        throw_file_error("read", path_, EIO);
}

// Goes on after a partial write from the first byte not yet taken. If a later write fails, the
// bytes already written stay in the file.
void PosixFile::write_all(ByteView data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw_file_error("write", path_, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void PosixFile::sync() {
    if (::fsync(fd_) != 0)
        throw_file_error("fsync", path_, errno);
}

void PosixFile::start_writeback() noexcept {
    if (fd_ >= 0)
        (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void PosixFile::write_back() {
    // The first flag waits for writes already under way, the second starts those still due, the
    // third waits for these too. Without the first, a page changed again while being written could
    // be missed.
    constexpr unsigned WRITE_AND_WAIT =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd_, 0, 0, WRITE_AND_WAIT) != 0)
        throw_file_error("sync_file_range", path_, errno);
}

void PosixFile::close() {
    // Given up before the call, so that a throw does not lead the destructor to close the same
    // number again, when it may belong to another file. Linux frees the descriptor even on EINTR,
    // so that is neither retried nor reported.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        throw_file_error("close", path_, errno);
}

bool sync_file_system_of(const PosixFile& file) {
    // Magic numbers of statfs(2); ext2 and ext3 share ext4's, and their
    // syncfs writes everything too.
    constexpr __fsword_t EXT4 = 0xEF53;
    constexpr __fsword_t XFS = 0x58465342;
    // Above the largest signed 32-bit value: the cast gives the same wrapped number that f_type
    // holds where its word is 32 bits wide.
    constexpr __fsword_t BTRFS = static_cast<__fsword_t>(0x9123683E);
    struct statfs info {};
    if (::fstatfs(file.fd(), &info) != 0)
        return false;
    if (info.f_type != EXT4 && info.f_type != XFS && info.f_type != BTRFS)
        return false;
    if (::syncfs(file.fd()) != 0)
        throw_file_error("syncfs", file.path(), errno);
    return true;
}

void rename_or_throw(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw FileSystemError("rename", from, to, std::error_code(errno, std::generic_category()));
    }
}

Bytes read_small_file(const std::filesystem::path& path, std::uint64_t max_size, LinkPolicy links) {
    PosixFile file = PosixFile::open_regular_for_reading(path, links);
    const std::uint64_t size = file.size();
    if (size > max_size) {
        throw std::length_error("el archivo ocupa " + std::to_string(size) + " bytes, más de los " +
                                std::to_string(max_size) + " admitidos");
    }
    Bytes content(static_cast<std::size_t>(size));
    // The size can change after it was asked: a file of 100 bytes cut to 60 gives 60, one that
    // grew gives its first 100.
    content.resize(file.read_up_to(content.data(), content.size()));
    return content;
}

}  // namespace ferrolume

namespace ferrolume {

bool names_anything(const std::filesystem::path& path) noexcept {
    std::error_code error;
    // An error other than a missing name, such as a folder that may not be searched, gives another
    // type and so counts as something being there.
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

void create_private_directory(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path)
        std::filesystem::create_directories(parent);
    // Only this last folder gets 0700. mkdir is tried without looking first, so that two programs
    // creating it at once both succeed.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw_file_error("mkdir", path, errno);
    // EEXIST for a file or a dangling link under the name: say so plainly.
    if (!std::filesystem::is_directory(path))
        throw_file_error("mkdir", path, ENOTDIR);
}

}  // namespace ferrolume
