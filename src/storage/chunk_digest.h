#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crypto/sha256_stream.h"
#include "utils/bytes.h"

namespace ferrolume {

// The SHA-256 of a stream of chunks, taken on a second thread while the
// caller encrypts and writes the same chunks: hashing is a large part of
// sealing a file, and the machine has a core for it. The chunks live in a
// few slots (memory stays at slot_count chunks); the caller fills the slot
// next_slot() gives, hands it over with submit(), and may read it until its
// next call to next_slot(), which waits while every slot is still queued.
// With `threaded` false everything happens on the caller's thread: for a
// file of one chunk a thread costs more than it saves.
class ChunkDigest {
  public:
    ChunkDigest(std::size_t slot_count, std::size_t slot_size, bool threaded);
    ~ChunkDigest();  // abandons what is queued and joins the thread
    ChunkDigest(const ChunkDigest&) = delete;
    ChunkDigest& operator=(const ChunkDigest&) = delete;

    std::size_t slot_size() const noexcept { return slot_size_; }
    std::uint8_t* next_slot();
    void submit(std::size_t length);

    // Waits for every submitted chunk; the digest as 64 lower-case hex
    // characters. Raises what hashing raised. Call once.
    std::string finish_hex();

  private:
    void hash_queued();
    void stop(bool abandon) noexcept;

    std::size_t slot_size_;
    std::vector<Bytes> slots_;
    std::vector<std::size_t> lengths_;
    Sha256Stream digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t submitted_ = 0;
    std::uint64_t hashed_ = 0;
    bool closing_ = false;
    bool abandoned_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace ferrolume
