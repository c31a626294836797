/*
 * Feeds successive chunks into one OpenSSL digest context and returns their SHA-256, raw or as
 * hex. The constructor starts the context, update adds bytes in order, and finish closes it;
 * finish_hex goes through finish, so a stream ends with one or the other. A failing OpenSSL call
 * becomes a std::runtime_error.
 */
#include "crypto/sha256_stream.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "utils/hex.h"

namespace ferrolume {

struct Sha256Stream::Impl {
    Impl() = default;
    ~Impl() { EVP_MD_CTX_free(ctx); }
    // Owns the context: a copy would free it a second time.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    EVP_MD_CTX* ctx = nullptr;
};

Sha256Stream::Sha256Stream() : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    // If this throws, ~Sha256Stream does not run, but the already built impl_ is destroyed and
    // frees the context, which may be null.
    if (impl_->ctx == nullptr || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("No se pudo iniciar el cálculo SHA-256.");
    }
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(ByteView data) {
    if (data.empty())
        return;
    if (EVP_DigestUpdate(impl_->ctx, data.data(), data.size()) != 1) {
        throw std::runtime_error("Fallo en el cálculo SHA-256.");
    }
}

std::array<std::uint8_t, SHA256_DIGEST_SIZE> Sha256Stream::finish() {
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(impl_->ctx, digest.data(), &length) != 1 ||
        length != SHA256_DIGEST_SIZE) {
        throw std::runtime_error("Fallo en el cálculo SHA-256.");
    }
    return digest;
}

std::string Sha256Stream::finish_hex() {
    const auto digest = finish();
    return to_hex(digest);
}

}  // namespace ferrolume
