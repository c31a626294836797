// The key schedule OpenSSL derives from a key lives in its secure heap
// (locked, left out of core dumps, wiped on free), never on the ordinary
// heap where a core dump or a swapped page would carry the data key.
#include "crypto/secure_cipher_memory.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/cipher.h"
#include "crypto/gcm_context.h"
#include "crypto/gcm_context_test_access.h"
#include "crypto/secure_buffer.h"

namespace ferrolume::detail {
namespace {

struct Range {
    const std::uint8_t* start = nullptr;
    std::size_t size = 0;
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERROLUME_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FERROLUME_TEST_UNDER_ASAN 1
#endif

// Where AddressSanitizer's allocator keeps every malloc of an instrumented
// x86-64 program (its primary allocator's fixed space): under it there is no
// "[heap]" segment, and this space is the ordinary heap.
constexpr std::uintptr_t SANITIZER_HEAP_START = 0x600000000000ULL;
constexpr std::uintptr_t SANITIZER_HEAP_END = 0x640000000000ULL;

bool is_ordinary_heap(const std::string& line, std::uintptr_t start) {
    if (line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0)
        return true;
#ifdef FERROLUME_TEST_UNDER_ASAN
    return start >= SANITIZER_HEAP_START && start < SANITIZER_HEAP_END &&
           line.find(" rw-p ") != std::string::npos;
#else
    (void)start;
    return false;
#endif
}

// The ordinary heap, where small allocations of this test go: the main
// thread's "[heap]", or the sanitizer's allocator space.
std::vector<Range> ordinary_heap() {
    std::ifstream maps("/proc/self/maps");
    std::vector<Range> ranges;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> start >> dash >> end;
        if (is_ordinary_heap(line, start))
            ranges.push_back(Range{reinterpret_cast<const std::uint8_t*>(start), end - start});
    }
    return ranges;
}

// A plain byte search: the sanitizer's own memmem would refuse to read the
// freed and guard bytes that a search of the whole heap must read.
#ifdef FERROLUME_TEST_UNDER_ASAN
__attribute__((no_sanitize("address")))
#endif
bool range_holds(const Range& range, const std::uint8_t* bytes, std::size_t size) {
    if (range.size < size)
        return false;
    for (std::size_t at = 0; at + size <= range.size; ++at) {
        std::size_t same = 0;
        while (same < size && range.start[at + same] == bytes[same])
            ++same;
        if (same == size)
            return true;
    }
    return false;
}

bool heap_holds(const std::vector<Range>& heap, const std::uint8_t* bytes, std::size_t size) {
    for (const Range& range : heap) {
        if (range_holds(range, bytes, size))
            return true;
    }
    return false;
}

// The first round keys of an AES-256 schedule are the key itself, stored
// as given (AES-NI) or as big-endian words (the portable code).
bool heap_holds_schedule_of(const std::vector<Range>& heap, const SecureBuffer& key) {
    SecureBuffer swapped(key.size());
    for (std::size_t i = 0; i < key.size(); ++i)
        swapped.data()[i] = key.data()[i - i % 4 + 3 - i % 4];
    return heap_holds(heap, key.data(), key.size()) ||
           heap_holds(heap, swapped.data(), swapped.size());
}

TEST(SecureCipherMemory, TheSecureHeapIsInPlaceFromTheStart) {
    EXPECT_TRUE(secure_cipher_memory_ready());
}

TEST(SecureCipherMemory, ContextsLiveInTheSecureHeapAndGiveItBack) {
    const SecureBuffer key = generate_key(AES_KEY_SIZE);
    const std::uint8_t nonce[GCM_NONCE_SIZE] = {1, 2, 3};
    // A first context pays for one-time set-up that stays.
    { const GcmContext warm(GcmContext::Direction::Seal, key, ByteView(nonce, sizeof nonce)); }
    const std::size_t before = secure_heap_used();
    {
        const GcmContext sealing(GcmContext::Direction::Seal, key, ByteView(nonce, sizeof nonce));
        const GcmContext opening(GcmContext::Direction::Open, key, ByteView(nonce, sizeof nonce));
        EXPECT_TRUE(in_secure_heap(GcmContextTestAccess::context(sealing)));
        EXPECT_TRUE(in_secure_heap(GcmContextTestAccess::context(opening)));
        EXPECT_GT(secure_heap_used(), before);
    }
    EXPECT_EQ(secure_heap_used(), before);
}

TEST(SecureCipherMemory, NoKeyScheduleOnTheOrdinaryHeap) {
    const SecureBuffer key = generate_key(AES_KEY_SIZE);
    const std::uint8_t nonce[GCM_NONCE_SIZE] = {4, 5, 6};
    const std::vector<Range> heap = ordinary_heap();
    ASSERT_FALSE(heap.empty()) << "no ordinary heap in /proc/self/maps";
    const GcmContext sealing(GcmContext::Direction::Seal, key, ByteView(nonce, sizeof nonce));
    const GcmContext opening(GcmContext::Direction::Open, key, ByteView(nonce, sizeof nonce));
    // Read again: the contexts may have grown the heap.
    EXPECT_FALSE(heap_holds_schedule_of(ordinary_heap(), key));
}

TEST(SecureCipherMemory, OutsideAScopeOpenSslUsesTheOrdinaryHeap) {
    void* ordinary = OPENSSL_malloc(64);
    EXPECT_FALSE(in_secure_heap(ordinary));
    OPENSSL_free(ordinary);
    std::optional<SecureAllocationScope> scope;
    scope.emplace();
    void* secure = OPENSSL_malloc(64);
    scope.reset();
    EXPECT_TRUE(in_secure_heap(secure));
    OPENSSL_free(secure);
}

}  // namespace
}  // namespace ferrolume::detail
