#pragma once

#include <cstddef>

namespace ferrolume::detail {

// While one of these lives on a thread, the memory OpenSSL allocates on that
// thread comes from its secure heap: pages locked in memory (where the
// limit on locked memory allows), left out of core dumps, and wiped when
// freed. Cipher contexts are set up inside one, so the key schedule that
// OpenSSL derives from a key never has a copy on the ordinary heap. When
// the secure heap is full an allocation fails (and the operation with it)
// rather than fall back to ordinary memory.
class SecureAllocationScope {
  public:
    SecureAllocationScope() noexcept;
    ~SecureAllocationScope();
    SecureAllocationScope(const SecureAllocationScope&) = delete;
    SecureAllocationScope& operator=(const SecureAllocationScope&) = delete;
};

// Whether OpenSSL's allocations could be routed and its secure heap is in
// place (decided once, when the program starts).
bool secure_cipher_memory_ready() noexcept;

// Whether `pointer` was allocated in OpenSSL's secure heap.
bool in_secure_heap(const void* pointer) noexcept;

// Bytes of the secure heap in use.
std::size_t secure_heap_used() noexcept;

}  // namespace ferrolume::detail
