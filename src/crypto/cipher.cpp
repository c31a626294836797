#include "crypto/cipher.h"

#include <openssl/crypto.h>
#include <sys/mman.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "crypto/exceptions.h"
#include "crypto/gcm_context.h"
#include "utils/errors.h"
#include "utils/secure_random.h"

namespace ferrolume {
namespace {

using detail::GcmContext;

// The components form accepts the nonce it is given (only the program's own
// 12-byte nonces are ever stored); these bounds keep GHASH's IV handling
// within sane sizes.
constexpr std::size_t MIN_COMPONENT_NONCE_SIZE = 1;
constexpr std::size_t MAX_COMPONENT_NONCE_SIZE = 128;

const char* const PAYLOAD_AUTH_FAILURE =
    "Fallo de autenticación AEAD: La clave es incorrecta o los datos cifrados han sido "
    "alterados/corrompidos.";
const char* const COMPONENTS_AUTH_FAILURE =
    "Fallo de autenticación AEAD en componentes: Datos o clave no válidos.";

// Transparent huge pages are worth asking for from this size on.
constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;

// Output grows by this much at a time, so that the zero fill std::vector
// insists on stays in cache until the cipher overwrites it.
constexpr std::size_t OUTPUT_STEP = std::size_t{256} << 10;

// An empty buffer with room for a whole payload or plaintext. For large
// sizes the pages are hinted as huge before their first touch: on
// virtualised hosts each 4 KiB page fault can cost more than encrypting the
// page, and a 64 MiB file would otherwise spend most of its time faulting in
// its output. The hint is only advice; where the system ignores it nothing
// changes.
Bytes reserve_output(std::size_t size) {
    Bytes buffer;
    buffer.reserve(size);
#ifdef MADV_HUGEPAGE
    if (size >= 2 * HUGE_PAGE_SIZE) {
        // Offsets from the buffer's own pointer, so the hinted address keeps
        // the buffer's provenance.
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
        const std::uintptr_t last = (start + size) & ~(HUGE_PAGE_SIZE - 1);
        if (last > first) {
            (void)madvise(buffer.data() + (first - start), last - first, MADV_HUGEPAGE);
        }
    }
#endif
    return buffer;
}

// Runs `in` through the cipher onto the end of `out`, whose capacity
// already holds it (so its data never moves).
void append_through(GcmContext& gcm, ByteView in, Bytes& out) {
    while (!in.empty()) {
        const std::size_t step = std::min(in.size(), OUTPUT_STEP);
        const std::size_t offset = out.size();
        out.resize(offset + step);
        gcm.update(in.first(step), out.data() + offset);
        in = in.subspan(step);
    }
}

[[noreturn]] void throw_authentication_failure(const char* message) {
    try {
        throw std::runtime_error("la etiqueta de autenticación GCM no coincide");
    } catch (...) {
        std::throw_with_nested(DataCorruptionError(message));
    }
}

void require_components_key(ByteView key) {
    if (key.size() != AES_KEY_SIZE) {
        throw InvalidArgumentError("La clave AES debe ser de " + std::to_string(AES_KEY_SIZE) +
                                   " bytes.");
    }
}

void require_component_nonce(ByteView nonce) {
    if (nonce.size() < MIN_COMPONENT_NONCE_SIZE || nonce.size() > MAX_COMPONENT_NONCE_SIZE) {
        throw InvalidArgumentError("El nonce GCM debe tener entre " +
                                   std::to_string(MIN_COMPONENT_NONCE_SIZE) + " y " +
                                   std::to_string(MAX_COMPONENT_NONCE_SIZE) +
                                   " bytes. Recibido: " + std::to_string(nonce.size()));
    }
}

// Opens `sealed` (ciphertext followed by its 16-byte tag) into `out`, which
// has room for the ciphertext. On any failure `out` is cleansed before the
// error leaves, so unauthenticated plaintext never escapes.
void open_into(ByteView key, ByteView nonce, ByteView sealed, ByteView associated_data,
               std::uint8_t* out, const char* auth_failure) {
    if (sealed.size() < GCM_TAG_SIZE)
        throw_authentication_failure(auth_failure);
    const std::size_t ciphertext_size = sealed.size() - GCM_TAG_SIZE;
    try {
        GcmContext gcm(GcmContext::Direction::Open, key, nonce);
        gcm.add_associated_data(associated_data);
        gcm.update(sealed.first(ciphertext_size), out);
        if (!gcm.finish_open(sealed.subspan(ciphertext_size))) {
            throw_authentication_failure(auth_failure);
        }
    } catch (...) {
        if (ciphertext_size > 0)
            OPENSSL_cleanse(out, ciphertext_size);
        throw;
    }
}

}  // namespace

SecureBuffer generate_key(std::size_t size) {
    SecureBuffer key(size);
    if (size > 0)
        secure_random_fill(key.data(), size);
    return key;
}

Bytes generate_nonce(std::size_t size) {
    return secure_random_bytes(size);
}

void wipe_buffer(SecureBuffer* buffer) noexcept {
    if (buffer == nullptr || buffer->empty())
        return;
    // Byte by byte through a volatile pointer, then once more in one fill
    // that the optimiser may not drop.
    volatile std::uint8_t* bytes = buffer->data();
    for (std::size_t i = 0; i < buffer->size(); ++i)
        bytes[i] = 0;
    buffer->wipe();
}

void wipe_buffer(std::span<std::uint8_t> view) noexcept {
    if (!view.empty())
        OPENSSL_cleanse(view.data(), view.size());
}

Bytes encrypt_aes_gcm(ByteView key, ByteView plaintext, ByteView associated_data,
                      std::optional<ByteView> nonce) {
    if (key.size() != AES_KEY_SIZE) {
        throw InvalidArgumentError("La clave AES debe ser de " + std::to_string(AES_KEY_SIZE) +
                                   " bytes (256 bits). Recibido: " + std::to_string(key.size()));
    }
    if (nonce && nonce->size() != GCM_NONCE_SIZE) {
        throw InvalidArgumentError("El nonce GCM debe ser de " + std::to_string(GCM_NONCE_SIZE) +
                                   " bytes. Recibido: " + std::to_string(nonce->size()));
    }
    // One allocation for the whole payload; the cipher writes straight into it.
    Bytes payload = reserve_output(GCM_OVERHEAD + plaintext.size());
    payload.resize(GCM_NONCE_SIZE);
    if (nonce) {
        std::copy(nonce->begin(), nonce->end(), payload.begin());
    } else {
        secure_random_fill(payload.data(), GCM_NONCE_SIZE);
    }
    GcmContext gcm(GcmContext::Direction::Seal, key, ByteView(payload.data(), GCM_NONCE_SIZE));
    gcm.add_associated_data(associated_data);
    append_through(gcm, plaintext, payload);
    const std::size_t tag_offset = payload.size();
    payload.resize(tag_offset + GCM_TAG_SIZE);
    gcm.finish_seal(payload.data() + tag_offset);
    return payload;
}

void encrypt_aes_gcm_in_place(ByteView key, std::span<std::uint8_t> buffer,
                              ByteView associated_data) {
    if (key.size() != AES_KEY_SIZE) {
        throw InvalidArgumentError("La clave AES debe ser de " + std::to_string(AES_KEY_SIZE) +
                                   " bytes (256 bits). Recibido: " + std::to_string(key.size()));
    }
    if (buffer.size() < GCM_OVERHEAD) {
        throw InvalidArgumentError("El búfer debe tener sitio para el nonce y la etiqueta GCM.");
    }
    secure_random_fill(buffer.data(), GCM_NONCE_SIZE);
    const std::span<std::uint8_t> body =
        buffer.subspan(GCM_NONCE_SIZE, buffer.size() - GCM_OVERHEAD);
    GcmContext gcm(GcmContext::Direction::Seal, key, buffer.first(GCM_NONCE_SIZE));
    gcm.add_associated_data(associated_data);
    gcm.update(body, body.data());
    gcm.finish_seal(buffer.data() + buffer.size() - GCM_TAG_SIZE);
}

namespace {

void require_payload_shape(ByteView key, ByteView payload) {
    if (key.size() != AES_KEY_SIZE) {
        throw InvalidArgumentError("La clave AES debe ser de " + std::to_string(AES_KEY_SIZE) +
                                   " bytes. Recibido: " + std::to_string(key.size()));
    }
    if (payload.size() < GCM_OVERHEAD) {
        throw DataCorruptionError(
            "El payload cifrado es demasiado corto (" + std::to_string(payload.size()) +
            " bytes). Mínimo esperado: " + std::to_string(GCM_OVERHEAD) + " bytes.");
    }
}

}  // namespace

std::span<std::uint8_t> decrypt_aes_gcm_in_place(ByteView key, std::span<std::uint8_t> payload,
                                                 ByteView associated_data) {
    require_payload_shape(key, payload);
    const ByteView nonce = payload.first(GCM_NONCE_SIZE);
    const std::span<std::uint8_t> sealed = payload.subspan(GCM_NONCE_SIZE);
    // GCM opens a block in place (output and input the same bytes); the tag
    // at the end is read, never written.
    open_into(key, nonce, sealed, associated_data, sealed.data(), PAYLOAD_AUTH_FAILURE);
    return sealed.first(sealed.size() - GCM_TAG_SIZE);
}

Bytes decrypt_aes_gcm(ByteView key, ByteView payload, ByteView associated_data) {
    require_payload_shape(key, payload);
    const ByteView nonce = payload.first(GCM_NONCE_SIZE);
    const ByteView sealed = payload.subspan(GCM_NONCE_SIZE);
    const std::size_t ciphertext_size = sealed.size() - GCM_TAG_SIZE;
    Bytes plaintext = reserve_output(ciphertext_size);
    try {
        GcmContext gcm(GcmContext::Direction::Open, key, nonce);
        gcm.add_associated_data(associated_data);
        append_through(gcm, sealed.first(ciphertext_size), plaintext);
        if (!gcm.finish_open(sealed.subspan(ciphertext_size))) {
            throw_authentication_failure(PAYLOAD_AUTH_FAILURE);
        }
    } catch (...) {
        // Unauthenticated plaintext never outlives the failure.
        wipe_buffer(std::span<std::uint8_t>(plaintext));
        throw;
    }
    return plaintext;
}

GcmComponents encrypt_components(ByteView key, ByteView plaintext, ByteView associated_data) {
    require_components_key(key);
    GcmComponents components;
    components.nonce = generate_nonce(GCM_NONCE_SIZE);
    components.ciphertext.resize(plaintext.size());
    components.tag.resize(GCM_TAG_SIZE);
    GcmContext gcm(GcmContext::Direction::Seal, key, components.nonce);
    gcm.add_associated_data(associated_data);
    gcm.update(plaintext, components.ciphertext.data());
    gcm.finish_seal(components.tag.data());
    return components;
}

SecureBuffer decrypt_components(ByteView key, ByteView nonce, ByteView ciphertext, ByteView tag,
                                ByteView associated_data) {
    require_components_key(key);
    require_component_nonce(nonce);
    // Only the concatenation counts: its last 16 bytes are the tag, whatever
    // the split between the two fields.
    Bytes sealed;
    sealed.reserve(ciphertext.size() + tag.size());
    sealed.insert(sealed.end(), ciphertext.begin(), ciphertext.end());
    sealed.insert(sealed.end(), tag.begin(), tag.end());
    SecureBuffer plaintext(sealed.size() >= GCM_TAG_SIZE ? sealed.size() - GCM_TAG_SIZE : 0);
    open_into(key, nonce, sealed, associated_data, plaintext.data(), COMPONENTS_AUTH_FAILURE);
    return plaintext;
}

}  // namespace ferrolume
