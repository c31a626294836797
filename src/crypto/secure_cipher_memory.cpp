#include "crypto/secure_cipher_memory.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ferrolume::detail {
namespace {

// Room for some dozens of cipher contexts at once (about 1 KiB each, taken
// in powers of two); small enough to stay within the usual limit on locked
// memory beside the key buffers.
constexpr std::size_t SECURE_HEAP_SIZE = std::size_t{128} << 10;
constexpr std::size_t SECURE_HEAP_MIN_BLOCK = 16;

thread_local int scope_depth = 0;
// Set while the secure allocator runs: its own fallback to CRYPTO_malloc
// comes back here and must not recurse.
thread_local bool allocating_securely = false;

bool& ready_flag() {
    static bool ready = false;
    return ready;
}

void* secure_or_nothing(std::size_t size, const char* file, int line) {
    allocating_securely = true;
    void* pointer = CRYPTO_secure_malloc(size, file, line);
    allocating_securely = false;
    // A full secure heap hands out ordinary memory; a key schedule must not
    // go there.
    if (pointer != nullptr && CRYPTO_secure_allocated(pointer) == 0) {
        std::free(pointer);  // NOLINT(cppcoreguidelines-no-malloc): OpenSSL's own fallback
        return nullptr;
    }
    return pointer;
}

bool wants_secure_memory() {
    return scope_depth > 0 && !allocating_securely && ready_flag();
}

// These are OpenSSL's allocation hooks: the memory they hand out is freed by
// OpenSSL through them, so it must come from malloc, not from a container.
void* allocate(std::size_t size, const char* file, int line) {
    if (wants_secure_memory())
        return secure_or_nothing(size, file, line);
    return std::malloc(size);  // NOLINT(cppcoreguidelines-no-malloc): OpenSSL's hook
}

void release(void* pointer, const char* file, int line) {
    if (pointer != nullptr && CRYPTO_secure_allocated(pointer) != 0)
        CRYPTO_secure_free(pointer, file, line);  // wipes before freeing
    else
        std::free(pointer);  // NOLINT(cppcoreguidelines-no-malloc): OpenSSL's hook
}

// Memory from the secure heap stays there when it grows.
void* reallocate(void* pointer, std::size_t size, const char* file, int line) {
    if (pointer == nullptr)
        return allocate(size, file, line);
    if (size == 0) {
        release(pointer, file, line);
        return nullptr;
    }
    if (CRYPTO_secure_allocated(pointer) == 0)
        return std::realloc(pointer, size);  // NOLINT(cppcoreguidelines-no-malloc): OpenSSL's hook
    void* moved = secure_or_nothing(size, file, line);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, std::min(size, CRYPTO_secure_actual_size(pointer)));
    CRYPTO_secure_free(pointer, file, line);
    return moved;
}

// OpenSSL accepts other allocation functions only before it allocates
// anything, so this runs as the program starts, before main and before the
// ordinary static initialisers.
__attribute__((constructor(101))) void install_secure_cipher_memory() {
    if (CRYPTO_set_mem_functions(allocate, reallocate, release) == 0)
        return;
    // 1: locked and excluded from dumps; 2: excluded from dumps, not locked
    // (the limit on locked memory was too low).
    ready_flag() = CRYPTO_secure_malloc_init(SECURE_HEAP_SIZE, SECURE_HEAP_MIN_BLOCK) != 0;
}

}  // namespace

SecureAllocationScope::SecureAllocationScope() noexcept {
    // The thread's error state lives as long as the thread: it is made now,
    // on the ordinary heap, not inside the scope.
    ERR_clear_error();
    ++scope_depth;
}

SecureAllocationScope::~SecureAllocationScope() {
    --scope_depth;
}

bool secure_cipher_memory_ready() noexcept {
    return ready_flag();
}

bool in_secure_heap(const void* pointer) noexcept {
    return CRYPTO_secure_allocated(pointer) != 0;
}

std::size_t secure_heap_used() noexcept {
    return CRYPTO_secure_used();
}

}  // namespace ferrolume::detail
