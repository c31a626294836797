#pragma once

#include <cstddef>
#include <cstdint>

#include "utils/bytes.h"

// The same name OpenSSL gives its context, declared without its headers.
using EVP_CIPHER_CTX = struct evp_cipher_ctx_st;

namespace ferrolume::detail {

// One AES-256-GCM operation (sealing or opening) over OpenSSL's EVP
// interface, shared by the one-shot functions and the streaming classes so
// that both produce the same bytes. Callers check key and nonce sizes and
// word their own errors; OpenSSL failures other than a tag mismatch raise
// std::runtime_error.
class GcmContext {
  public:
    enum class Direction { Seal, Open };

    GcmContext(Direction direction, ByteView key, ByteView nonce);
    ~GcmContext();
    GcmContext(const GcmContext&) = delete;
    GcmContext& operator=(const GcmContext&) = delete;

    // Must come before the first update.
    void add_associated_data(ByteView associated_data);

    // `out` receives in.size() bytes and may equal in.data().
    void update(ByteView in, std::uint8_t* out);

    // Sealing: writes the 16-byte tag.
    void finish_seal(std::uint8_t* tag_out);

    // Opening: true only when `tag` authenticates everything seen so far.
    [[nodiscard]] bool finish_open(ByteView tag);

  private:
    // Tests check where the context lives.
    friend class GcmContextTestAccess;

    EVP_CIPHER_CTX* ctx_ = nullptr;
};

}  // namespace ferrolume::detail
