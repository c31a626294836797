#include "crypto/gcm_context.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>

#include "crypto/cipher.h"
#include "crypto/secure_cipher_memory.h"

namespace ferrolume::detail {
namespace {

// EVP takes int lengths; larger inputs go through in slices of this size.
constexpr std::size_t MAX_SLICE = std::size_t{1} << 30;

[[noreturn]] void throw_openssl_failure(const char* operation) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    throw std::runtime_error(std::string("Error de OpenSSL en AES-GCM (") + operation +
                             "): " + (reason != nullptr ? reason : "causa desconocida"));
}

struct CipherDeleter {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// An explicit fetch, done once, spares every call the implicit lookup in the
// provider tables, which dominates the cost of sealing small payloads.
const EVP_CIPHER* aes_256_gcm() {
    static const std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    if (!cipher)
        throw_openssl_failure("fetch");
    return cipher.get();
}

// The context holds the key schedule: it is made in the secure heap.
EVP_CIPHER_CTX* new_context_in_secure_heap() {
    const SecureAllocationScope secure;
    return EVP_CIPHER_CTX_new();
}

}  // namespace

GcmContext::GcmContext(Direction direction, ByteView key, ByteView nonce)
    : ctx_(new_context_in_secure_heap()) {
    const EVP_CIPHER* cipher = aes_256_gcm();
    // The key schedule derived in the context holds the key: it is made in
    // the secure heap too.
    const SecureAllocationScope secure;
    if (ctx_ == nullptr)
        throw_openssl_failure("new");
    const int encrypt = direction == Direction::Seal ? 1 : 0;
    if (nonce.size() > INT_MAX ||
        EVP_CipherInit_ex(ctx_, cipher, nullptr, nullptr, nullptr, encrypt) != 1 ||
        (nonce.size() != GCM_NONCE_SIZE &&
         EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                             nullptr) != 1) ||
        EVP_CipherInit_ex(ctx_, nullptr, nullptr, key.data(), nonce.data(), encrypt) != 1) {
        EVP_CIPHER_CTX_free(ctx_);
        throw_openssl_failure("init");
    }
}

GcmContext::~GcmContext() {
    EVP_CIPHER_CTX_free(ctx_);
}  // also cleanses the key schedule

void GcmContext::add_associated_data(ByteView associated_data) {
    while (!associated_data.empty()) {
        const std::size_t slice = std::min(associated_data.size(), MAX_SLICE);
        int written = 0;
        if (EVP_CipherUpdate(ctx_, nullptr, &written, associated_data.data(),
                             static_cast<int>(slice)) != 1) {
            throw_openssl_failure("aad");
        }
        associated_data = associated_data.subspan(slice);
    }
}

void GcmContext::update(ByteView in, std::uint8_t* out) {
    while (!in.empty()) {
        const std::size_t slice = std::min(in.size(), MAX_SLICE);
        int written = 0;
        if (EVP_CipherUpdate(ctx_, out, &written, in.data(), static_cast<int>(slice)) != 1) {
            throw_openssl_failure("update");
        }
        in = in.subspan(slice);
        out += slice;
    }
}

void GcmContext::finish_seal(std::uint8_t* tag_out) {
    int written = 0;
    std::uint8_t unused[16];
    if (EVP_CipherFinal_ex(ctx_, unused, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(GCM_TAG_SIZE), tag_out) !=
            1) {
        throw_openssl_failure("final");
    }
}

bool GcmContext::finish_open(ByteView tag) {
    if (tag.size() != GCM_TAG_SIZE)
        return false;
    if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                            const_cast<std::uint8_t*>(tag.data())) != 1) {
        throw_openssl_failure("tag");
    }
    int written = 0;
    std::uint8_t unused[16];
    const bool authentic = EVP_CipherFinal_ex(ctx_, unused, &written) == 1;
    ERR_clear_error();
    return authentic;
}

}  // namespace ferrolume::detail
