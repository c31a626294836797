#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "storage/posix_file.h"
#include "utils/bytes.h"

namespace ferrolume {

// Files at least this large are written past the page cache.
inline constexpr std::uint64_t DIRECT_OUTPUT_MIN_SIZE = std::uint64_t{16} << 20;

// Writes a large new file straight to the disk (O_DIRECT) in whole aligned
// blocks, gathered in a buffer of its own, and the last partial block
// through the page cache. Filling the page cache with a file of gigabytes
// costs more processor time than the encryption and the digest together,
// and evicts what other programs use. Where the file system refuses direct
// writes, or the file is small, every byte goes through write_all as usual.
// Durability is unchanged: the caller still syncs the file, which also
// commits its size and blocks and flushes the disk's cache.
class DirectOutput {
  public:
    // `file` is new and empty, open for writing at offset 0; `expected_size`
    // is how many bytes will be written (a hint: more or fewer are fine).
    DirectOutput(PosixFile& file, std::uint64_t expected_size);
    ~DirectOutput();  // wipes the buffer: it held the file's bytes
    DirectOutput(const DirectOutput&) = delete;
    DirectOutput& operator=(const DirectOutput&) = delete;

    void write(ByteView data);
    // Writes what is still gathered and ends direct writing. Call once,
    // before syncing the file.
    void finish();

  private:
    void write_block();
    void stop_direct();

    struct FreeAligned {
        void operator()(std::uint8_t* block) const noexcept;
    };

    PosixFile& file_;
    bool direct_ = false;
    std::unique_ptr<std::uint8_t, FreeAligned> buffer_;
    std::size_t filled_ = 0;
};

}  // namespace ferrolume
