/*
 * Pins down the behaviour of the AES-256-GCM functions: payload layout, published vectors,
 * argument checks, authentication failures, in-place and component forms, and buffer wiping. A
 * payload is a 12-byte nonce, the ciphertext and a 16-byte tag, so it is 28 bytes longer than its
 * plaintext. Most tests seal with one function and open with another form, or alter one input and
 * compare the kind and text of the error through catch_error. The error texts are compared in
 * full, so changing a message in the library means changing it here too.
 */
#include "crypto/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "crypto/caught_error.h"
#include "utils/hex.h"

namespace ferrolume {
namespace {

using testing::catch_error;
using testing::CaughtError;
using testing::has_nested_cause;

const std::string PAYLOAD_AUTH_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";
// The components form reports failed authentication with its own text, so the two constants cannot
// be swapped in the tests.
const std::string COMPONENTS_AUTH_FAILURE =
    "Fallo de autenticación AEAD en componentes: Datos o clave no válidos.";

// Joins the views in the order given. The third defaults to empty, so the same helper makes a full
// payload or just ciphertext followed by tag.
Bytes concat(ByteView a, ByteView b, ByteView c = {}) {
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

const Bytes KEY = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// --- Published AES-256-GCM test cases 13-16 (McGrew and Viega) ---------------

struct GcmVector {
    // Used as the suffix of the generated test name, so it must be unique within the suite and
    // contain only characters valid in such a name.
    std::string name;
    // This and the following fields are hex text, two digits per byte. They are lowercase because
    // the tests compare them directly with the output of to_hex.
    std::string key;
    std::string nonce;
    std::string aad;
    std::string plaintext;
    std::string ciphertext;
    std::string tag;
};

// Key and nonce shared by cases 15 and 16.
const std::string KF = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
const std::string IVF = "cafebabefacedbaddecaf888";
const std::string P15 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6"
    "b525b16aedf5aa0de657ba637b391aafd255";
const std::string C15 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b105682"
    "8838c5f61e6393ba7a0abcc9f662898015ad";

class GcmVectorTest : public ::testing::TestWithParam<GcmVector> {};

// Passing the published nonce makes the result deterministic, so nonce, ciphertext and tag can be
// checked in a single comparison.
TEST_P(GcmVectorTest, SealsToThePublishedPayload) {
    const GcmVector& v = GetParam();
    // The temporaries made by from_hex live until the end of this full expression, so the view of
    // the nonce stays valid throughout the call.
    const Bytes payload = encrypt_aes_gcm(from_hex(v.key), from_hex(v.plaintext), from_hex(v.aad),
                                          ByteView(from_hex(v.nonce)));
    EXPECT_EQ(to_hex(payload), v.nonce + v.ciphertext + v.tag);
}

// Opens the same data as one payload, as separate parts and in place; all three must give the same
// plaintext.
TEST_P(GcmVectorTest, OpensThePublishedPayloadInEveryForm) {
    const GcmVector& v = GetParam();
    const Bytes payload = from_hex(v.nonce + v.ciphertext + v.tag);
    EXPECT_EQ(to_hex(decrypt_aes_gcm(from_hex(v.key), payload, from_hex(v.aad))), v.plaintext);
    EXPECT_EQ(to_hex(decrypt_components(from_hex(v.key), from_hex(v.nonce), from_hex(v.ciphertext),
                                        from_hex(v.tag), from_hex(v.aad))),
              v.plaintext);
    // The in-place call overwrites its input and returns a span into it, so this buffer has to
    // outlive opened.
    Bytes in_place = payload;
    const std::span<std::uint8_t> opened =
        decrypt_aes_gcm_in_place(from_hex(v.key), in_place, from_hex(v.aad));
    EXPECT_EQ(to_hex(opened), v.plaintext);
    // The plaintext is where the ciphertext was, between nonce and tag.
    EXPECT_EQ(opened.data(), in_place.data() + GCM_NONCE_SIZE);
}

// Cases 13 and 14 cover an empty plaintext and a single block. Case 16 drops the last 8 hex digits
// of the case 15 texts, going from 64 to 60 bytes, which ends in a partial block, and adds
// associated data.
INSTANTIATE_TEST_SUITE_P(
    PublishedGcmCases, GcmVectorTest,
    ::testing::Values(
        GcmVector{"case13", std::string(64, '0'), std::string(24, '0'), "", "", "",
                  "530f8afbc74536b9a963b4f1c4cb738b"},
        GcmVector{"case14", std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'),
                  "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        GcmVector{"case15", KF, IVF, "", P15, C15, "b094dac5d93471bdec1a502270e3cc6c"},
        GcmVector{"case16", KF, IVF, "feedfacedeadbeeffeedfacedeadbeefabaddad2",
                  P15.substr(0, P15.size() - 8), C15.substr(0, C15.size() - 8),
                  "76fc6ece0f4e1768cddf8853bb2d551b"}),
    [](const auto& info) { return info.param.name; });

// --- Argument checks ----------------------------------------------------------

struct KeySizeCase {
    std::string name;
    // Runs one operation with the key under test while its other arguments stay fixed.
    std::function<void(ByteView key)> call;
    // Gives the expected text for a key size. It is a function because the whole-payload
    // operations report the size they received and the component ones do not.
    std::function<std::string(std::size_t)> message;
};

// Each of the four operations is combined with each of the six sizes, giving 24 cases.
class KeySizeTest : public ::testing::TestWithParam<std::tuple<KeySizeCase, std::size_t>> {};

TEST_P(KeySizeTest, RefusesKeysThatAreNot32Bytes) {
    const KeySizeCase& operation = std::get<0>(GetParam());
    const std::size_t size = std::get<1>(GetParam());
    const Bytes key(size, 0x11);
    const CaughtError error = catch_error([&] { operation.call(key); });
    EXPECT_EQ(error.kind, "InvalidArgumentError");
    EXPECT_EQ(error.message, operation.message(size));
}

const Bytes PLAIN = {'d', 'a', 't', 'a'};

// Sizes 16 and 24 are valid for AES in general but must be refused here as well; 31 and 33 sit
// directly on either side of the accepted 32.
INSTANTIATE_TEST_SUITE_P(
    AllOperations, KeySizeTest,
    ::testing::Combine(
        ::testing::Values(
            KeySizeCase{"encrypt_aes_gcm", [](ByteView key) { encrypt_aes_gcm(key, PLAIN); },
                        [](std::size_t n) {
                            return "La clave AES debe ser de 32 bytes (256 bits). Recibido: " +
                                   std::to_string(n);
                        }},
            // A 27-byte payload: the key is judged before the payload's length.
            KeySizeCase{"decrypt_aes_gcm", [](ByteView key) { decrypt_aes_gcm(key, Bytes(27, 0)); },
                        [](std::size_t n) {
                            return "La clave AES debe ser de 32 bytes. Recibido: " +
                                   std::to_string(n);
                        }},
            KeySizeCase{
                "encrypt_components", [](ByteView key) { encrypt_components(key, PLAIN); },
                [](std::size_t) { return std::string("La clave AES debe ser de 32 bytes."); }},
            KeySizeCase{
                "decrypt_components",
                [](ByteView key) {
                    // Nonce and tag have their regular sizes, so the key is the only argument that
                    // can be refused.
                    decrypt_components(key, Bytes(12, 0), Bytes(4, 0), Bytes(16, 0));
                },
                [](std::size_t) { return std::string("La clave AES debe ser de 32 bytes."); }}),
        ::testing::Values(0u, 16u, 24u, 31u, 33u, 64u)),
    [](const auto& info) {
        // Joins operation and size into names such as encrypt_aes_gcm_16, which keeps them unique
        // across the combinations.
        return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
    });

TEST(EncryptAesGcm, RefusesAGivenNonceThatIsNot12Bytes) {
    // Size 0 matters: an empty view still counts as a given nonce and is refused, not replaced by
    // a fresh one.
    for (const std::size_t size : {0u, 8u, 11u, 13u, 16u}) {
        const Bytes nonce(size, 0);
        const CaughtError error =
            catch_error([&] { encrypt_aes_gcm(KEY, PLAIN, {}, ByteView(nonce)); });
        EXPECT_EQ(error.kind, "InvalidArgumentError");
        EXPECT_EQ(error.message,
                  "El nonce GCM debe ser de 12 bytes. Recibido: " + std::to_string(size));
    }
}

TEST(DecryptAesGcm, PayloadsShorterThan28BytesAreCorrupt) {
    // The minimum is 12 + 16 = 28 bytes. A size of 12 has room for the nonce alone, and 27 is one
    // byte short.
    for (const std::size_t size : {0u, 1u, 12u, 27u}) {
        Bytes in_place(size, 0);
        // The copying and the in-place opening must agree on both the kind and the text, including
        // the size they report.
        for (const CaughtError& error :
             {catch_error([&] { decrypt_aes_gcm(KEY, Bytes(size, 0)); }),
              catch_error([&] { decrypt_aes_gcm_in_place(KEY, in_place); })}) {
            EXPECT_EQ(error.kind, "DataCorruptionError");
            EXPECT_EQ(error.message, "El payload cifrado es demasiado corto (" +
                                         std::to_string(size) +
                                         " bytes). Mínimo esperado: 28 bytes.");
        }
    }
}

// What the failed opening wrote over the ciphertext was never authenticated:
// nothing of it may stay in the caller's buffer.
TEST(DecryptAesGcmInPlace, AFailedOpeningLeavesNoPlaintextBehind) {
    // The filler is not zero, so plaintext left in the buffer would show up in the check for zeros
    // below.
    const Bytes plaintext(4096, 0x5A);
    Bytes payload = encrypt_aes_gcm(KEY, plaintext, as_bytes("AD"));
    const CaughtError error =
        catch_error([&] { decrypt_aes_gcm_in_place(KEY, payload, as_bytes("other AD")); });
    EXPECT_EQ(error.kind, "DataCorruptionError");
    EXPECT_EQ(error.message, PAYLOAD_AUTH_FAILURE);
    // Only the 4096 bytes between nonce and tag are examined; the test asks nothing of the nonce
    // and tag bytes.
    const auto body = ByteView(payload).subspan(GCM_NONCE_SIZE, plaintext.size());
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(DecryptAesGcm, A28BytePayloadIsOpenedAndMustAuthenticate) {
    // Sealing nothing yields nonce and tag alone, the smallest payload that passes the length
    // check.
    const Bytes empty_sealed = encrypt_aes_gcm(KEY, {});
    ASSERT_EQ(empty_sealed.size(), 28u);
    EXPECT_TRUE(decrypt_aes_gcm(KEY, empty_sealed).empty());
    // Long enough to pass the length check, so the error has to be the authentication one and not
    // the "too short" text.
    const CaughtError error = catch_error([] { decrypt_aes_gcm(KEY, Bytes(28, 0)); });
    EXPECT_EQ(error.kind, "DataCorruptionError");
    EXPECT_EQ(error.message, PAYLOAD_AUTH_FAILURE);
}

// --- Authentication ---------------------------------------------------------

TEST(DecryptAesGcm, EverySingleAlteredByteIsDetected) {
    const Bytes plaintext(40, 0x5A);
    const Bytes payload = encrypt_aes_gcm(KEY, plaintext, as_bytes("AD"));
    // Covers all 68 bytes: nonce at 0 to 11, ciphertext at 12 to 51 and tag at 52 to 67. Each
    // round starts from a fresh copy, so exactly one byte differs.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        Bytes altered = payload;
        altered[i] ^= 0x01;
        const CaughtError error =
            catch_error([&] { decrypt_aes_gcm(KEY, altered, as_bytes("AD")); });
        EXPECT_EQ(error.kind, "DataCorruptionError") << "byte " << i;
        EXPECT_EQ(error.message, PAYLOAD_AUTH_FAILURE) << "byte " << i;
    }
}

struct WrongOpening {
    std::string name;
    // Takes the payload as const, so cases that alter it or open it in place work on their own
    // copy.
    std::function<void(const Bytes& payload)> open;
};

class WrongOpeningTest : public ::testing::TestWithParam<WrongOpening> {};

// Catches the exception itself instead of using catch_error, which keeps only kind and text; the
// nested cause can be examined only on the live object.
TEST_P(WrongOpeningTest, RaisesAuthenticationFailureWithCause) {
    const Bytes payload = encrypt_aes_gcm(KEY, as_bytes("secret contents"), as_bytes("FILE:a"));
    try {
        GetParam().open(payload);
        // Reached only if the opening did not throw. FAIL also returns from the test.
        FAIL() << "opened";
    } catch (const DataCorruptionError& error) {
        EXPECT_EQ(std::string(error.what()), PAYLOAD_AUTH_FAILURE);
        EXPECT_TRUE(has_nested_cause(error));
    }
}

// Each case changes one thing about an otherwise valid opening. Cutting or appending a byte also
// moves the boundary between ciphertext and tag, since the tag is the last 16 bytes of whatever is
// passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongOpeningTest,
    ::testing::Values(
        WrongOpening{"other_key",
                     [](const Bytes& p) {
                         Bytes other = KEY;
                         // A single flipped bit in the last key byte is enough to make it a
                         // different key.
                         other[31] ^= 0x80;
                         decrypt_aes_gcm(other, p, as_bytes("FILE:a"));
                     }},
        WrongOpening{"other_associated_data",
                     [](const Bytes& p) { decrypt_aes_gcm(KEY, p, as_bytes("FILE:b")); }},
        WrongOpening{"without_associated_data", [](const Bytes& p) { decrypt_aes_gcm(KEY, p); }},
        WrongOpening{"truncated_by_one_byte",
                     [](const Bytes& p) {
                         decrypt_aes_gcm(KEY, ByteView(p).first(p.size() - 1), as_bytes("FILE:a"));
                     }},
        WrongOpening{"one_byte_appended",
                     [](const Bytes& p) {
                         Bytes longer = p;
                         longer.push_back(0);
                         decrypt_aes_gcm(KEY, longer, as_bytes("FILE:a"));
                     }},
        WrongOpening{"in_place_with_other_associated_data",
                     [](const Bytes& p) {
                         Bytes copy = p;
                         decrypt_aes_gcm_in_place(KEY, copy, as_bytes("FILE:b"));
                     }},
        WrongOpening{"in_place_with_one_tag_bit_flipped",
                     [](const Bytes& p) {
                         Bytes copy = p;
                         copy.back() ^= 0x01;
                         decrypt_aes_gcm_in_place(KEY, copy, as_bytes("FILE:a"));
                     }}),
    [](const auto& info) { return info.param.name; });

// Seals one way and opens the other in both directions, so a difference between leaving the
// argument out and passing an empty view would fail authentication.
TEST(AssociatedData, AbsentAndEmptyAreTheSame) {
    const Bytes sealed_absent = encrypt_aes_gcm(KEY, PLAIN);
    const Bytes sealed_empty = encrypt_aes_gcm(KEY, PLAIN, ByteView());
    EXPECT_EQ(decrypt_aes_gcm(KEY, sealed_absent, ByteView()), PLAIN);
    EXPECT_EQ(decrypt_aes_gcm(KEY, sealed_empty), PLAIN);
}

TEST(EncryptAesGcm, FreshNonceEverySealing) {
    const Bytes first = encrypt_aes_gcm(KEY, PLAIN);
    const Bytes second = encrypt_aes_gcm(KEY, PLAIN);
    EXPECT_EQ(first.size(), PLAIN.size() + 28);
    EXPECT_NE(first, second);
    // Compares just the 12 nonce bytes; the inequality above would also hold if the difference lay
    // elsewhere in the payload.
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 12, second.begin()));
}

// Sealed in place, the buffer is a payload like encrypt_aes_gcm's: it opens
// to the plaintext, with a nonce of its own for every sealing.
TEST(EncryptAesGcmInPlace, SealsThePlaintextBetweenItsRoomIntoAPayload) {
    // Lays out 12 bytes for the nonce, the 4 plaintext bytes and 16 for the tag, 32 in all. The
    // caller has to provide this room because the function receives a fixed buffer.
    const auto sealed_in_place = [] {
        Bytes buffer(GCM_NONCE_SIZE, 0);
        buffer.insert(buffer.end(), PLAIN.begin(), PLAIN.end());
        buffer.resize(buffer.size() + GCM_TAG_SIZE, 0);
        encrypt_aes_gcm_in_place(KEY, buffer, as_bytes("AD"));
        return buffer;
    };
    const Bytes first = sealed_in_place();
    const Bytes second = sealed_in_place();
    EXPECT_EQ(decrypt_aes_gcm(KEY, first, as_bytes("AD")), PLAIN);
    EXPECT_EQ(decrypt_aes_gcm(KEY, second, as_bytes("AD")), PLAIN);
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 12, second.begin()));
    // A buffer of exactly 28 bytes is room around an empty plaintext, and it must seal to a valid
    // payload.
    Bytes empty(GCM_OVERHEAD, 0);
    encrypt_aes_gcm_in_place(KEY, empty);
    EXPECT_TRUE(decrypt_aes_gcm(KEY, empty).empty());
    // One byte less cannot hold nonce and tag. When sealing this is an argument error, whereas
    // opening a payload that short reports corruption.
    Bytes too_small(GCM_OVERHEAD - 1, 0);
    EXPECT_EQ(catch_error([&] { encrypt_aes_gcm_in_place(KEY, too_small); }).kind,
              "InvalidArgumentError");
}

// Repeating a nonce under one key is done here only to compare outputs; GCM relies on the pair
// never being reused for different messages.
TEST(EncryptAesGcm, GivenNonceLeadsThePayloadAndIsDeterministic) {
    const Bytes nonce = from_hex("0102030405060708090a0b0c");
    const Bytes first = encrypt_aes_gcm(KEY, PLAIN, as_bytes("x"), ByteView(nonce));
    const Bytes second = encrypt_aes_gcm(KEY, PLAIN, as_bytes("x"), ByteView(nonce));
    EXPECT_TRUE(std::equal(nonce.begin(), nonce.end(), first.begin()));
    EXPECT_EQ(first, second);
}

TEST(LargePayloads, SealAndOpenBeyondTheHugePageThreshold) {
    // 5 MiB plus 3 bytes, 5242883 in all, so the data also ends in a partial 16-byte block.
    const Bytes plaintext(5 * (1 << 20) + 3, 0xC3);
    const Bytes payload = encrypt_aes_gcm(KEY, plaintext, as_bytes("big"));
    ASSERT_EQ(payload.size(), plaintext.size() + 28);
    EXPECT_EQ(decrypt_aes_gcm(KEY, payload, as_bytes("big")), plaintext);
    Bytes altered = payload;
    // The middle of the payload lies deep inside the ciphertext, far from nonce and tag.
    altered[altered.size() / 2] ^= 0x10;
    EXPECT_EQ(catch_error([&] { decrypt_aes_gcm(KEY, altered, as_bytes("big")); }).message,
              PAYLOAD_AUTH_FAILURE);
}

// --- Components form --------------------------------------------------------

TEST(Components, JoinedTripleIsThePayload) {
    // Ties the two forms together: the parts joined as nonce, ciphertext, tag must open as an
    // ordinary payload, without conversion.
    const Bytes plaintext(32, 0x42);
    const GcmComponents parts = encrypt_components(KEY, plaintext, as_bytes("AD"));
    EXPECT_EQ(parts.nonce.size(), 12u);
    EXPECT_EQ(parts.ciphertext.size(), 32u);
    EXPECT_EQ(parts.tag.size(), 16u);
    EXPECT_EQ(
        decrypt_aes_gcm(KEY, concat(parts.nonce, parts.ciphertext, parts.tag), as_bytes("AD")),
        plaintext);
}

TEST(Components, PayloadSplitOpensAsComponents) {
    const Bytes plaintext(20, 0x42);
    const Bytes payload = encrypt_aes_gcm(KEY, plaintext, as_bytes("AD"));
    const ByteView view(payload);
    // The payload has 48 bytes, split as 12, 20 and 16.
    const SecureBuffer opened = decrypt_components(
        KEY, view.first(12), view.subspan(12, payload.size() - 28), view.last(16), as_bytes("AD"));
    // The form with both end iterators compares lengths too, so a shorter or longer result also
    // fails.
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), opened.data(),
                           opened.data() + opened.size()));
}

TEST(Components, OnlyTheConcatenationOfCiphertextAndTagCounts) {
    const Bytes plaintext(32, 0x42);
    const GcmComponents parts = encrypt_components(KEY, plaintext);
    const Bytes joined = concat(parts.ciphertext, parts.tag);
    // The joined bytes number 48 and the regular border is at 32. Split 0 puts everything in the
    // tag argument and 48 leaves it empty, yet each must authenticate, because a wrong border
    // would throw before the size check.
    for (const std::size_t split : {0u, 5u, 31u, 33u, 40u, 48u}) {
        const ByteView view(joined);
        const SecureBuffer opened =
            decrypt_components(KEY, parts.nonce, view.first(split), view.subspan(split));
        EXPECT_EQ(opened.size(), 32u) << "split " << split;
    }
}

TEST(Components, AlteredPartsRaiseTheComponentsError) {
    const GcmComponents parts = encrypt_components(KEY, Bytes(32, 1), as_bytes("AD"));
    // Every opening starts from the same valid parts and spoils one aspect: nonce, ciphertext,
    // tag, associated data or a length. The lambdas hold references to parts, so they copy before
    // altering.
    const std::vector<std::function<void()>> openings = {
        [&] {
            Bytes nonce = parts.nonce;
            nonce[0] ^= 1;
            decrypt_components(KEY, nonce, parts.ciphertext, parts.tag, as_bytes("AD"));
        },
        [&] {
            Bytes ciphertext = parts.ciphertext;
            ciphertext[31] ^= 1;
            decrypt_components(KEY, parts.nonce, ciphertext, parts.tag, as_bytes("AD"));
        },
        [&] {
            Bytes tag = parts.tag;
            tag[15] ^= 1;
            decrypt_components(KEY, parts.nonce, parts.ciphertext, tag, as_bytes("AD"));
        },
        [&] { decrypt_components(KEY, parts.nonce, parts.ciphertext, parts.tag, as_bytes("AE")); },
        [&] { decrypt_components(KEY, parts.nonce, parts.ciphertext, parts.tag); },
        [&] { decrypt_components(KEY, parts.nonce, Bytes{}, Bytes(10, 0), as_bytes("AD")); },
        [&] {
            // A nonce of 11 bytes is reported as an authentication failure here, while
            // encrypt_aes_gcm refuses a wrong nonce length as an argument error.
            const Bytes short_nonce(ByteView(parts.nonce).first(11).begin(),
                                    ByteView(parts.nonce).first(11).end());
            decrypt_components(KEY, short_nonce, parts.ciphertext, parts.tag, as_bytes("AD"));
        },
    };
    for (std::size_t i = 0; i < openings.size(); ++i) {
        const CaughtError error = catch_error(openings[i]);
        EXPECT_EQ(error.kind, "DataCorruptionError") << "opening " << i;
        EXPECT_EQ(error.message, COMPONENTS_AUTH_FAILURE) << "opening " << i;
    }
}

// An empty nonce is the exception to the previous test: it is an argument error and not a failed
// authentication.
TEST(Components, EmptyNonceIsRefusedAsAnArgument) {
    const CaughtError error =
        catch_error([] { decrypt_components(KEY, Bytes{}, Bytes(4, 0), Bytes(16, 0)); });
    EXPECT_EQ(error.kind, "InvalidArgumentError");
}

// --- Keys, nonces and wiping -------------------------------------------------

TEST(Generate, KeysAndNoncesHaveTheirSizesAndDiffer) {
    EXPECT_EQ(generate_key().size(), AES_KEY_SIZE);
    EXPECT_EQ(generate_nonce().size(), GCM_NONCE_SIZE);
    // The size can be chosen, even one that the sealing functions would refuse as a key.
    EXPECT_EQ(generate_key(16).size(), 16u);
    EXPECT_NE(to_hex(generate_key()), to_hex(generate_key()));
    EXPECT_NE(generate_nonce(), generate_nonce());
}

// Also true for an empty view, so a caller that needs real content has to check the size
// separately.
bool all_zero(ByteView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(WipeBuffer, ZeroesAKeyBufferAndKeepsItsLength) {
    SecureBuffer key = generate_key();
    // Without this check the test could pass on a key that was zero from the start, proving
    // nothing about the wipe.
    ASSERT_FALSE(all_zero(key));
    wipe_buffer(&key);
    EXPECT_EQ(key.size(), AES_KEY_SIZE);
    EXPECT_TRUE(all_zero(key));
}

TEST(WipeBuffer, ZeroesOnlyTheBytesAViewCovers) {
    Bytes bytes(10, 0xFF);
    // Covers indexes 2 to 6, so two bytes before and three after must keep their value.
    wipe_buffer(std::span<std::uint8_t>(bytes).subspan(2, 5));
    EXPECT_EQ(to_hex(bytes), "ffff0000000000ffffff");
}

TEST(WipeBuffer, AbsentAndEmptyBuffersAreLeftAloneWithoutError) {
    // A null pointer is accepted as "no buffer", so callers may pass one without checking first.
    EXPECT_NO_THROW(wipe_buffer(nullptr));
    SecureBuffer empty;
    EXPECT_NO_THROW(wipe_buffer(&empty));
    EXPECT_TRUE(empty.empty());
    EXPECT_NO_THROW(wipe_buffer(std::span<std::uint8_t>()));
}

}  // namespace
}  // namespace ferrolume
