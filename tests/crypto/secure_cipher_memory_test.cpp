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

#include "crypto/cipher.h"
#include "crypto/gcm_context.h"
#include "crypto/secure_buffer.h"

namespace ferrolume::detail {
namespace {

struct Range {
    const std::uint8_t* start = nullptr;
    std::size_t size = 0;
};

// The main thread's ordinary heap, where small allocations of this test go.
std::optional<Range> ordinary_heap() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() < 6 || line.compare(line.size() - 6, 6, "[heap]") != 0)
            continue;
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> start >> dash >> end;
        return Range{reinterpret_cast<const std::uint8_t*>(start), end - start};
    }
    return std::nullopt;
}

bool heap_holds(const Range& heap, const std::uint8_t* bytes, std::size_t size) {
    return memmem(heap.start, heap.size, bytes, size) != nullptr;
}

// The first round keys of an AES-256 schedule are the key itself, stored
// as given (AES-NI) or as big-endian words (the portable code).
bool heap_holds_schedule_of(const Range& heap, const SecureBuffer& key) {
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
        EXPECT_TRUE(in_secure_heap(sealing.context_for_testing()));
        EXPECT_TRUE(in_secure_heap(opening.context_for_testing()));
        EXPECT_GT(secure_heap_used(), before);
    }
    EXPECT_EQ(secure_heap_used(), before);
}

TEST(SecureCipherMemory, NoKeyScheduleOnTheOrdinaryHeap) {
    const SecureBuffer key = generate_key(AES_KEY_SIZE);
    const std::uint8_t nonce[GCM_NONCE_SIZE] = {4, 5, 6};
    const std::optional<Range> heap = ordinary_heap();
    ASSERT_TRUE(heap.has_value()) << "no [heap] in /proc/self/maps";
    const GcmContext sealing(GcmContext::Direction::Seal, key, ByteView(nonce, sizeof nonce));
    const GcmContext opening(GcmContext::Direction::Open, key, ByteView(nonce, sizeof nonce));
    // Read again: the contexts may have grown the heap.
    EXPECT_FALSE(heap_holds_schedule_of(*ordinary_heap(), key));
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
