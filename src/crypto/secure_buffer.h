#pragma once

#include <cstddef>
#include <cstdint>

#include "utils/bytes.h"

namespace ferrolume {

// The wipeable key buffer: owns its bytes, zeroes them (OPENSSL_cleanse) when
// wiped and when destroyed, and cannot be copied by accident (move-only).
// Its pages are locked in memory (mlock) and kept out of core dumps
// (MADV_DONTDUMP) where the system allows it, so a key never reaches swap or
// a crash dump; where the system refuses, it silently goes on.
class SecureBuffer {
  public:
    SecureBuffer() noexcept = default;
    explicit SecureBuffer(std::size_t size);  // zero-filled
    static SecureBuffer copy_of(ByteView bytes);

    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    ~SecureBuffer();

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    ByteView view() const noexcept { return {data_, size_}; }
    operator ByteView() const noexcept { return view(); }  // NOLINT: reads only

    // Overwrites every byte with zero; the size stays.
    void wipe() noexcept;

    // Wipes and frees the memory; the buffer becomes empty.
    void release() noexcept;

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // bytes actually mapped (whole pages)
};

}  // namespace ferrolume
