#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "crypto/secure_buffer.h"
#include "utils/bytes.h"

namespace ferrolume {

inline constexpr std::size_t AES_KEY_SIZE = 32;
inline constexpr std::size_t GCM_NONCE_SIZE = 12;
inline constexpr std::size_t GCM_TAG_SIZE = 16;
inline constexpr std::size_t GCM_OVERHEAD = GCM_NONCE_SIZE + GCM_TAG_SIZE;

struct GcmComponents {
    Bytes nonce;
    Bytes ciphertext;
    Bytes tag;
};

SecureBuffer generate_key(std::size_t size = AES_KEY_SIZE);
Bytes generate_nonce(std::size_t size = GCM_NONCE_SIZE);

// Zeroes the buffer's contents; its length stays. Never throws.
void wipe_buffer(SecureBuffer* buffer) noexcept;
void wipe_buffer(std::span<std::uint8_t> view) noexcept;

// Payload = nonce (12) | ciphertext | tag (16). Absent and empty associated
// data are the same. A nonce is given only by tests; otherwise one is drawn.
Bytes encrypt_aes_gcm(ByteView key, ByteView plaintext, ByteView associated_data = {},
                      std::optional<ByteView> nonce = std::nullopt);

// The same, sealing in place for plaintexts too large to hold twice:
// `buffer` is GCM_NONCE_SIZE bytes of room, the plaintext, then GCM_TAG_SIZE
// bytes of room, and becomes the payload (with a nonce drawn here).
void encrypt_aes_gcm_in_place(ByteView key, std::span<std::uint8_t> buffer,
                              ByteView associated_data = {});

// Throws DataCorruptionError when the payload is too short or its tag does
// not verify; no plaintext is ever returned from unauthenticated data.
Bytes decrypt_aes_gcm(ByteView key, ByteView payload, ByteView associated_data = {});

// The same, opening the payload in its own memory, for payloads too large to
// hold twice: on return the plaintext is the returned part of `payload`. On
// any failure the ciphertext part is wiped (unauthenticated plaintext may
// have been written over it) and the error is the same as above.
std::span<std::uint8_t> decrypt_aes_gcm_in_place(ByteView key, std::span<std::uint8_t> payload,
                                                 ByteView associated_data = {});

GcmComponents encrypt_components(ByteView key, ByteView plaintext, ByteView associated_data = {});

// The plaintext is a key in every caller, so it comes back in a wipeable buffer.
SecureBuffer decrypt_components(ByteView key, ByteView nonce, ByteView ciphertext, ByteView tag,
                                ByteView associated_data = {});

}  // namespace ferrolume
