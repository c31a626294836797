#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "utils/bytes.h"
#include "utils/file_error_text.h"

namespace ferrolume {

enum class LinkPolicy { follow, refuse };

// A name that exists but is not a regular file (FIFO, device, folder, socket).
class NotRegularFileError : public FileSystemError {
  public:
    explicit NotRegularFileError(const std::filesystem::path& path);
};

// A file descriptor that closes itself. Every failure is raised as
// std::filesystem::filesystem_error carrying the operating system's message
// and the path, so callers can let it pass unchanged.
class PosixFile {
  public:
    PosixFile() noexcept = default;
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    static PosixFile open_for_reading(const std::filesystem::path& path);
    // Opens an existing file for reading without ever waiting: a FIFO, a
    // device or a folder planted under the name is refused with
    // NotRegularFileError instead of blocking the program. With
    // LinkPolicy::refuse a link as the last component is refused (ELOOP);
    // links in the folders above are followed either way.
    static PosixFile open_regular_for_reading(const std::filesystem::path& path, LinkPolicy links);
    // Creates or truncates, private to the user (0600, narrowed further by
    // the umask).
    static PosixFile create_truncated(const std::filesystem::path& path);
    // Adopts an open descriptor (closed by this object from now on).
    static PosixFile adopt(int fd, std::filesystem::path path) noexcept {
        return PosixFile(fd, std::move(path));
    }

    int fd() const noexcept { return fd_; }

    bool is_open() const noexcept { return fd_ >= 0; }
    const std::filesystem::path& path() const noexcept { return path_; }

    std::uint64_t size() const;
    bool is_regular_file() const;

    // Reads up to `size` bytes; fewer only at the end of the file (0 there).
    std::size_t read_up_to(std::uint8_t* out, std::size_t size);
    // Reads exactly `size` bytes or raises (also at an early end of file).
    void read_exactly(std::uint8_t* out, std::size_t size);
    void write_all(ByteView data);
    void sync();
    // Asks the kernel to start writing the dirty pages now, so that the disk
    // works while the caller keeps encrypting; only a hint: the later sync()
    // reports any error.
    void start_writeback() noexcept;
    // Writes the file's dirty pages and waits for them, reporting a failed
    // write; the file's metadata and the disk's cache are left to a later
    // sync (sync_file_system_of).
    void write_back();
    // Closes and reports a failure of close (data that never reached the disk).
    void close();

  private:
    PosixFile(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

[[noreturn]] void throw_file_error(const char* operation, const std::filesystem::path& path,
                                   int error_number);

// Where the file system is one whose syncfs() writes everything written on
// it so far and commits its journal (ext4, XFS, Btrfs): does so, raising on a
// failure it reports, and returns true. Elsewhere (network and FUSE file
// systems among them, where syncfs may do nothing) returns false and does
// nothing: each file must then be synced on its own.
bool sync_file_system_of(const PosixFile& file);

// Renames in one atomic step, replacing an existing `to`.
void rename_or_throw(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole file that is expected to be small, through
// PosixFile::open_regular_for_reading; raises std::length_error instead of
// reading a file larger than `max_size`.
Bytes read_small_file(const std::filesystem::path& path, std::uint64_t max_size,
                      LinkPolicy links = LinkPolicy::refuse);

// Whether anything at all is under the name: a file, a folder, a special
// file or a link (even a dangling one).
bool names_anything(const std::filesystem::path& path) noexcept;

// Creates `path` as a folder only its owner can enter (0700) when it does not
// exist yet, creating missing parents the ordinary way; an existing folder
// keeps its mode.
void create_private_directory(const std::filesystem::path& path);

}  // namespace ferrolume
