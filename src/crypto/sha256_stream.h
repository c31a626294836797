#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "utils/bytes.h"

namespace ferrolume {

inline constexpr std::size_t SHA256_DIGEST_SIZE = 32;

// Incremental SHA-256, so a file's digest is taken from the same chunks that
// are being encrypted or decrypted, without holding the whole file.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(ByteView data);

    // Ends the digest. Call once.
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> finish();

    // Ends the digest as 64 lower-case hex characters. Call once.
    std::string finish_hex();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ferrolume
