#include "crypto/kdf_primitives.h"

#include <argon2.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sys/mman.h>

#include <memory>
#include <string>

#include "crypto/exceptions.h"

namespace ferrolume::detail {
namespace {

const std::string ARGON2_FAILURE = "Fallo en la derivación de clave Argon2id: ";
const std::string PBKDF2_FAILURE = "Fallo en la derivación de clave PBKDF2: ";

// Argon2's working memory holds values derived from the password; private
// anonymous pages keep it out of crash dumps and away from the heap, where
// a freed block could be handed out again before it is overwritten.
int allocate_argon2_memory(std::uint8_t** memory, std::size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return ARGON2_MEMORY_ALLOCATION_ERROR;
#ifdef MADV_DONTDUMP
    (void)madvise(pages, size, MADV_DONTDUMP);
#endif
    *memory = static_cast<std::uint8_t*>(pages);
    return ARGON2_OK;
}

// libargon2 has already wiped the blocks when it calls this.
void free_argon2_memory(std::uint8_t* memory, std::size_t size) {
    (void)munmap(memory, size);
}

std::string openssl_failure_detail() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "error desconocido de OpenSSL";
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : "error " + std::to_string(code) + " de OpenSSL";
}

struct KdfDeleter {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// Fetching an algorithm searches the provider tables; do it once.
const EVP_KDF* pbkdf2_algorithm() {
    static const std::unique_ptr<EVP_KDF, KdfDeleter> kdf(
        EVP_KDF_fetch(nullptr, "PBKDF2", nullptr));
    return kdf.get();
}

}  // namespace

SecureBuffer argon2id_raw(ByteView password, ByteView salt, std::uint32_t time_cost,
                          std::uint32_t memory_cost_kib, std::uint32_t parallelism,
                          std::uint32_t length) {
    if (password.size() > UINT32_MAX) {
        throw KeyDerivationError(ARGON2_FAILURE + argon2_error_message(ARGON2_PWD_TOO_LONG));
    }
    if (salt.size() > UINT32_MAX) {
        throw KeyDerivationError(ARGON2_FAILURE + argon2_error_message(ARGON2_SALT_TOO_LONG));
    }
    // ARGON2_FLAG_CLEAR_PASSWORD wipes the password buffer it is given, so it
    // gets a copy of its own rather than the caller's bytes.
    SecureBuffer password_copy = SecureBuffer::copy_of(password);
    SecureBuffer tag(length);

    argon2_context context{};
    context.out = tag.data();
    context.outlen = length;
    context.pwd = password_copy.data();
    context.pwdlen = static_cast<std::uint32_t>(password_copy.size());
    context.salt = const_cast<std::uint8_t*>(salt.data());  // read only by libargon2
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    context.t_cost = time_cost;
    context.m_cost = memory_cost_kib;
    context.lanes = parallelism;
    context.threads = parallelism;
    context.version = ARGON2_VERSION_13;
    context.allocate_cbk = allocate_argon2_memory;
    context.free_cbk = free_argon2_memory;
    context.flags = ARGON2_FLAG_CLEAR_PASSWORD | ARGON2_FLAG_CLEAR_SECRET;

    const int result = argon2_ctx(&context, Argon2_id);
    if (result != ARGON2_OK) {
        throw KeyDerivationError(ARGON2_FAILURE + argon2_error_message(result));
    }
    return tag;
}

SecureBuffer pbkdf2_sha256_raw(ByteView password, ByteView salt, std::uint32_t iterations,
                               std::uint32_t length) {
    const EVP_KDF* algorithm = pbkdf2_algorithm();
    if (algorithm == nullptr)
        throw KeyDerivationError(PBKDF2_FAILURE + openssl_failure_detail());
    std::unique_ptr<EVP_KDF_CTX, KdfDeleter> context(
        EVP_KDF_CTX_new(const_cast<EVP_KDF*>(algorithm)));
    if (!context)
        throw KeyDerivationError(PBKDF2_FAILURE + openssl_failure_detail());

    // An empty octet string still needs a valid pointer.
    static const std::uint8_t kEmpty = 0;
    auto octets = [](ByteView bytes) {
        return const_cast<std::uint8_t*>(bytes.empty() ? &kEmpty : bytes.data());
    };
    std::uint64_t iteration_count = iterations;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, octets(password),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iteration_count),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    SecureBuffer key(length);
    if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) {
        throw KeyDerivationError(PBKDF2_FAILURE + openssl_failure_detail());
    }
    return key;
}

}  // namespace ferrolume::detail
