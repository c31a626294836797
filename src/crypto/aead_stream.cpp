/*
 * Encrypts or decrypts AES-GCM data in pieces through a GcmContext held behind each class's Impl.
 * The constructor checks sizes, opens the context and feeds it the associated data; update may
 * then run repeatedly, and finish produces or checks the tag and destroys the context. A null
 * context therefore marks a finished stream, and require_open turns a later update or finish into
 * a logic_error.
 */
#include "crypto/aead_stream.h"

#include <stdexcept>
#include <string>

#include "crypto/exceptions.h"
#include "crypto/gcm_context.h"
#include "utils/errors.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

using detail::GcmContext;

const char* const STREAM_AUTH_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";

// Shared by both constructors; qualifier changes only the wording of the message.
void require_key(ByteView key, const char* qualifier) {
    if (key.size() != AES_KEY_SIZE) {
        throw InvalidArgumentError("La clave AES debe ser de " + std::to_string(AES_KEY_SIZE) +
                                   " bytes" + qualifier +
                                   ". Recibido: " + std::to_string(key.size()));
    }
}

void require_open(const std::unique_ptr<GcmContext>& gcm) {
    if (!gcm)
        throw std::logic_error("La operación AES-GCM por partes ya terminó.");
}

}  // namespace

struct AesGcmStreamEncryptor::Impl {
    std::unique_ptr<GcmContext> gcm;
};

AesGcmStreamEncryptor::AesGcmStreamEncryptor(ByteView key, ByteView associated_data)
    : impl_(std::make_unique<Impl>()) {
    require_key(key, " (256 bits)");
    // The nonce has to be filled before the context is built from it. Decryption needs the same
    // value, which nonce() hands out.
    secure_random_fill(nonce_.data(), nonce_.size());
    impl_->gcm = std::make_unique<GcmContext>(GcmContext::Direction::Seal, key, nonce_);
    // GCM takes associated data ahead of the message, so it goes in before any update.
    impl_->gcm->add_associated_data(associated_data);
}

// Defaulted here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
AesGcmStreamEncryptor::~AesGcmStreamEncryptor() = default;

void AesGcmStreamEncryptor::update(ByteView in, std::uint8_t* out) {
    require_open(impl_->gcm);
    impl_->gcm->update(in, out);
}

std::array<std::uint8_t, GCM_TAG_SIZE> AesGcmStreamEncryptor::finish() {
    require_open(impl_->gcm);
    std::array<std::uint8_t, GCM_TAG_SIZE> tag{};
    impl_->gcm->finish_seal(tag.data());
    impl_->gcm.reset();
    return tag;
}

struct AesGcmStreamDecryptor::Impl {
    std::unique_ptr<GcmContext> gcm;
};

AesGcmStreamDecryptor::AesGcmStreamDecryptor(ByteView key, ByteView nonce, ByteView associated_data)
    : impl_(std::make_unique<Impl>()) {
    require_key(key, "");
    if (nonce.size() != GCM_NONCE_SIZE) {
        throw InvalidArgumentError("El nonce GCM debe ser de " + std::to_string(GCM_NONCE_SIZE) +
                                   " bytes. Recibido: " + std::to_string(nonce.size()));
    }
    impl_->gcm = std::make_unique<GcmContext>(GcmContext::Direction::Open, key, nonce);
    impl_->gcm->add_associated_data(associated_data);
}

AesGcmStreamDecryptor::~AesGcmStreamDecryptor() = default;

void AesGcmStreamDecryptor::update(ByteView in, std::uint8_t* out) {
    require_open(impl_->gcm);
    impl_->gcm->update(in, out);
}

void AesGcmStreamDecryptor::finish(ByteView tag) {
    require_open(impl_->gcm);
    const bool authentic = impl_->gcm->finish_open(tag);
    // Released before the result is looked at, so a tag that does not match also ends the stream.
    impl_->gcm.reset();
    if (!authentic) {
        // throw_with_nested attaches the exception being handled, so the inner error is thrown
        // first to become the cause carried by the DataCorruptionError.
        try {
            throw std::runtime_error("la etiqueta de autenticación GCM no coincide");
        } catch (...) {
            std::throw_with_nested(DataCorruptionError(STREAM_AUTH_FAILURE));
        }
    }
}

}  // namespace ferrolume
