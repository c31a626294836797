/*
 * Gives keys zero-filled memory in whole pages mapped directly from the system, and wipes each
 * mapping before returning it. The sizing constructor maps, a move hands the mapping over and
 * leaves its source empty, and release, shared by the destructor and move assignment, wipes,
 * unlocks and unmaps. A null data_ goes with zero size_ and capacity_ and means that nothing is
 * owned.
 */
#include "crypto/secure_buffer.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace ferrolume {
namespace {

std::size_t page_size() {
    static const std::size_t size = [] {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::size_t>(value) : std::size_t{4096};
    }();
    return size;
}

// Whole private pages, so that locking and the dump exclusion cover exactly
// this buffer and nothing that shares its pages.
std::uint8_t* allocate_pages(std::size_t capacity) {
    void* mem = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_DONTDUMP
    (void)madvise(mem, capacity, MADV_DONTDUMP);
#endif
    (void)mlock(mem, capacity);  // may fail under RLIMIT_MEMLOCK; keys still work
    return static_cast<std::uint8_t*>(mem);
}

}  // namespace

SecureBuffer::SecureBuffer(std::size_t size) : size_(size) {
    if (size == 0)
        return;
    const std::size_t page = page_size();
    // Rounds up to whole pages: with 4096-byte pages, 32 bytes take 4096 and 4097 take 8192.
    capacity_ = (size + page - 1) / page * page;
    data_ = allocate_pages(capacity_);  // anonymous pages arrive zero-filled
}

SecureBuffer SecureBuffer::copy_of(ByteView bytes) {
    SecureBuffer buffer(bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.data_, bytes.data(), bytes.size());
    return buffer;
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
    if (this != &other) {
        // The old mapping goes first: once data_ is overwritten, nothing could wipe or unmap it.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SecureBuffer::~SecureBuffer() {
    release();
}

void SecureBuffer::wipe() noexcept {
    if (data_ != nullptr && capacity_ > 0)
        OPENSSL_cleanse(data_, capacity_);
}

void SecureBuffer::release() noexcept {
    if (data_ == nullptr)
        return;
    // Wiping precedes munlock, so pages that were locked stay locked until the key is gone.
    wipe();
    (void)munlock(data_, capacity_);
    (void)munmap(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace ferrolume
