#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "crypto/cipher.h"
#include "utils/bytes.h"

namespace ferrolume {

// Incremental AES-256-GCM producing exactly the single-form payload of
// encrypt_aes_gcm (nonce first, tag last), so files larger than memory can be
// sealed and opened chunk by chunk without changing the stored format.

class AesGcmStreamEncryptor {
  public:
    // Draws a fresh nonce. Throws InvalidArgumentError for a key that is not 32 bytes.
    AesGcmStreamEncryptor(ByteView key, ByteView associated_data);
    ~AesGcmStreamEncryptor();
    AesGcmStreamEncryptor(const AesGcmStreamEncryptor&) = delete;
    AesGcmStreamEncryptor& operator=(const AesGcmStreamEncryptor&) = delete;

    const std::array<std::uint8_t, GCM_NONCE_SIZE>& nonce() const { return nonce_; }

    // Encrypts `in` into `out` (same length; `out` may equal `in.data()`).
    void update(ByteView in, std::uint8_t* out);

    // Ends the sealing and returns the tag. Call once.
    std::array<std::uint8_t, GCM_TAG_SIZE> finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::array<std::uint8_t, GCM_NONCE_SIZE> nonce_{};
};

class AesGcmStreamDecryptor {
  public:
    AesGcmStreamDecryptor(ByteView key, ByteView nonce, ByteView associated_data);
    ~AesGcmStreamDecryptor();
    AesGcmStreamDecryptor(const AesGcmStreamDecryptor&) = delete;
    AesGcmStreamDecryptor& operator=(const AesGcmStreamDecryptor&) = delete;

    // Decrypts `in` into `out`. The output is NOT authenticated until finish()
    // returns: callers must not let it leave memory (or a private temporary
    // file) before then.
    void update(ByteView in, std::uint8_t* out);

    // Verifies the tag; throws DataCorruptionError with the same message as
    // decrypt_aes_gcm when it does not verify.
    void finish(ByteView tag);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ferrolume
