/*
 * Checks that sealing and opening AES-256-GCM data piece by piece agrees with the one-shot
 * encrypt_aes_gcm. Two helpers drive the streams in the order they need: construct, update for
 * consecutive chunks, then finish, which yields the tag when sealing and checks it when opening.
 * Both work on the layout of nonce, ciphertext, tag, so output from one side can be compared with
 * or fed to the other. The remaining tests cover altered data, wrong associated data, wrong
 * argument sizes and fresh nonces.
 */
#include "crypto/aead_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "crypto/caught_error.h"
#include "utils/hex.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

using testing::catch_error;
using testing::CaughtError;

const std::string PAYLOAD_AUTH_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";
const Bytes KEY = from_hex("8899aabbccddeeff00112233445566778899aabbccddeeff0011223344556677");
const Bytes AAD = {'F', 'I', 'L', 'E', ':', 'x'};

// Builds a whole payload from a stream: the encryptor's own nonce first, then the ciphertext, then
// the tag from finish. With in_place the plaintext is copied into the output area first and each
// chunk is read and written at the same address.
Bytes seal_in_chunks(const Bytes& plaintext, std::size_t chunk, bool in_place) {
    AesGcmStreamEncryptor encryptor(KEY, AAD);
    Bytes payload(encryptor.nonce().begin(), encryptor.nonce().end());
    payload.resize(GCM_NONCE_SIZE + plaintext.size());
    if (in_place)
        std::copy(plaintext.begin(), plaintext.end(), payload.begin() + GCM_NONCE_SIZE);
    // An empty plaintext skips the loop, so finish must also work without a preceding update.
    for (std::size_t offset = 0; offset < plaintext.size(); offset += chunk) {
        // The last chunk takes what is left: 17 bytes in chunks of 7 go as 7, 7 and 3.
        const std::size_t n = std::min(chunk, plaintext.size() - offset);
        std::uint8_t* out = payload.data() + GCM_NONCE_SIZE + offset;
        encryptor.update(in_place ? ByteView(out, n) : ByteView(plaintext).subspan(offset, n), out);
    }
    const auto tag = encryptor.finish();
    payload.insert(payload.end(), tag.begin(), tag.end());
    return payload;
}

// Expects at least GCM_OVERHEAD bytes, because the body length is an unsigned subtraction that
// would wrap below that.
Bytes open_in_chunks(const Bytes& payload, std::size_t chunk) {
    const ByteView view(payload);
    const ByteView body = view.subspan(GCM_NONCE_SIZE, payload.size() - GCM_OVERHEAD);
    AesGcmStreamDecryptor decryptor(KEY, view.first(GCM_NONCE_SIZE), AAD);
    Bytes plaintext(body.size());
    for (std::size_t offset = 0; offset < body.size(); offset += chunk) {
        const std::size_t n = std::min(chunk, body.size() - offset);
        decryptor.update(body.subspan(offset, n), plaintext.data() + offset);
    }
    // A throw here leaves the function before the return, so unauthenticated plaintext does not
    // reach the caller.
    decryptor.finish(view.last(GCM_TAG_SIZE));
    return plaintext;
}

// Plaintext size × chunk size, in odd combinations that cross the 16-byte
// block boundaries of GCM.
class StreamChunkTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(StreamChunkTest, StreamedSealingEqualsOneShotPayload) {
    const auto [size, chunk] = GetParam();
    const Bytes plaintext = secure_random_bytes(size);
    for (const bool in_place : {false, true}) {
        const Bytes streamed = seal_in_chunks(plaintext, chunk, in_place);
        // The one-shot call reuses the nonce the stream drew; with different nonces the two
        // payloads could not be compared byte for byte.
        const Bytes one_shot =
            encrypt_aes_gcm(KEY, plaintext, AAD, ByteView(streamed).first(GCM_NONCE_SIZE));
        EXPECT_EQ(streamed, one_shot) << (in_place ? "in place" : "separate output");
    }
}

TEST_P(StreamChunkTest, StreamedOpeningReadsOneShotPayload) {
    const auto [size, chunk] = GetParam();
    const Bytes plaintext = secure_random_bytes(size);
    EXPECT_EQ(open_in_chunks(encrypt_aes_gcm(KEY, plaintext, AAD), chunk), plaintext);
}

INSTANTIATE_TEST_SUITE_P(OddChunks, StreamChunkTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 15u, 16u, 17u, 4099u,
                                                              100003u),
                                            ::testing::Values(1u, 7u, 16u, 4096u, 65537u)));

TEST(StreamDecryptor, FlippedByteFailsAtFinishWithTheAuthenticationError) {
    const Bytes payload = encrypt_aes_gcm(KEY, Bytes(1000, 0x33), AAD);
    // The payload has 1028 bytes, so these positions hit the first nonce byte, the first
    // ciphertext byte, one in the middle, the last ciphertext byte (1011) and the last tag byte
    // (1027).
    for (const std::size_t position : {std::size_t{0}, std::size_t{12}, std::size_t{500},
                                       payload.size() - 17, payload.size() - 1}) {
        Bytes altered = payload;
        altered[position] ^= 0x04;
        // Chunks of 333 split the 1000 bytes into four updates, the last of a single byte.
        const CaughtError error = catch_error([&] { open_in_chunks(altered, 333); });
        EXPECT_EQ(error.kind, "DataCorruptionError") << "byte " << position;
        EXPECT_EQ(error.message, PAYLOAD_AUTH_FAILURE) << "byte " << position;
    }
}

TEST(StreamDecryptor, OtherAssociatedDataOrShortTagFails) {
    const Bytes payload = encrypt_aes_gcm(KEY, Bytes(64, 0x33), AAD);
    const ByteView view(payload);
    Bytes out(64);
    {
        AesGcmStreamDecryptor decryptor(KEY, view.first(12), as_bytes("FILE:y"));
        decryptor.update(view.subspan(12, 64), out.data());
        EXPECT_EQ(catch_error([&] { decryptor.finish(view.last(16)); }).message,
                  PAYLOAD_AUTH_FAILURE);
    }
    {
        AesGcmStreamDecryptor decryptor(KEY, view.first(12), AAD);
        decryptor.update(view.subspan(12, 64), out.data());
        // Key, nonce, data and associated data are all right here, so the 15-byte tag alone causes
        // the error.
        EXPECT_EQ(catch_error([&] { decryptor.finish(view.last(15)); }).kind,
                  "DataCorruptionError");
    }
}

TEST(StreamArguments, KeyAndNonceSizesAreChecked) {
    const Bytes short_key(16, 1);
    EXPECT_EQ(catch_error([&] { AesGcmStreamEncryptor e(short_key, {}); }).message,
              "La clave AES debe ser de 32 bytes (256 bits). Recibido: 16");
    // The nonce has its proper 12 bytes, which leaves the key as the only bad argument. The
    // expected text differs from the encryptor's.
    EXPECT_EQ(catch_error([&] { AesGcmStreamDecryptor d(short_key, Bytes(12, 0), {}); }).message,
              "La clave AES debe ser de 32 bytes. Recibido: 16");
    const CaughtError nonce_error =
        catch_error([&] { AesGcmStreamDecryptor d(KEY, Bytes(8, 0), {}); });
    EXPECT_EQ(nonce_error.kind, "InvalidArgumentError");
    EXPECT_EQ(nonce_error.message, "El nonce GCM debe ser de 12 bytes. Recibido: 8");
}

TEST(StreamEncryptor, EachStreamDrawsItsOwnNonce) {
    const AesGcmStreamEncryptor first(KEY, {});
    const AesGcmStreamEncryptor second(KEY, {});
    EXPECT_NE(first.nonce(), second.nonce());
}

}  // namespace
}  // namespace ferrolume
