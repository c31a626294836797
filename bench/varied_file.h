#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "utils/bytes.h"
#include "utils/secure_random.h"

namespace ferrolume::bench {

// Writes `size` bytes (whole MiB) of random data in which no two MiB blocks
// are alike, so neither the disk nor the page cache can shortcut repeats.
inline void write_varied_file(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    Bytes block = secure_random_bytes(1 << 20);
    for (std::uint64_t written = 0; written < size; written += block.size()) {
        block[written % block.size()] ^= 0x5a;
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
    }
}

}  // namespace ferrolume::bench
