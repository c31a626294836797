#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "utils/bytes.h"

namespace ferrolume {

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
    // Creates or truncates; the mode is narrowed by the umask as for any new file.
    static PosixFile create_truncated(const std::filesystem::path& path);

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
    // Closes and reports a failure of close (data that never reached the disk).
    void close();

  private:
    PosixFile(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

[[noreturn]] void throw_file_error(const char* operation, const std::filesystem::path& path,
                                   int error_number);

// Renames in one atomic step, replacing an existing `to`.
void rename_or_throw(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a whole file that is expected to be small; raises std::length_error
// instead of reading a file larger than `max_size`.
Bytes read_small_file(const std::filesystem::path& path, std::uint64_t max_size);

}  // namespace ferrolume
