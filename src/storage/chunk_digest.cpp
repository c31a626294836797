/*
 * Passes filled slots from the caller to a hashing thread through a ring. submitted_ and hashed_
 * only grow: each modulo the slot count picks the slot to fill or hash next, and their difference
 * is what is queued. Calls run next_slot(), submit(), repeated, then finish_hex(). Without a
 * thread, submit() hashes in place.
 */
#include "storage/chunk_digest.h"

#include <utility>

namespace ferrolume {

ChunkDigest::ChunkDigest(std::size_t slot_count, std::size_t slot_size, bool threaded)
    : slot_size_(slot_size), slots_(threaded ? slot_count : 1), lengths_(slots_.size()) {
    for (Bytes& slot : slots_)
        slot.resize(slot_size);
    if (threaded)
        thread_ = std::thread([this] { hash_queued(); });
}

ChunkDigest::~ChunkDigest() {
    stop(true);
}

std::uint8_t* ChunkDigest::next_slot() {
    std::unique_lock lock(mutex_);
    // Unthreaded, the one slot is hashed as soon as it is submitted.
    changed_.wait(lock, [this] { return submitted_ - hashed_ < slots_.size(); });
    return slots_[submitted_ % slots_.size()].data();
}

void ChunkDigest::submit(std::size_t length) {
    if (!thread_.joinable()) {
        digest_.update(ByteView(slots_.front().data(), length));
        ++submitted_;
        ++hashed_;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        lengths_[submitted_ % slots_.size()] = length;
        ++submitted_;
    }
    changed_.notify_all();
}

std::string ChunkDigest::finish_hex() {
    stop(false);
    if (failure_)
        std::rethrow_exception(failure_);
    return digest_.finish_hex();
}

void ChunkDigest::hash_queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return hashed_ < submitted_ || closing_; });
        // An abandoning stop leaves queued chunks unhashed; a plain closing one returns only once
        // hashed_ has caught up.
        if (abandoned_ || hashed_ == submitted_)
            return;
        const std::size_t index = hashed_ % slots_.size();
        const ByteView chunk(slots_[index].data(), lengths_[index]);
        // Hashing runs unlocked; the slot cannot be refilled meanwhile, because hashed_ still
        // counts it as queued.
        lock.unlock();
        try {
            // After a failure chunks are still counted, though not hashed, so that next_slot()
            // does not wait forever.
            if (!failure_)
                digest_.update(chunk);
        } catch (...) {
            failure_ = std::current_exception();
        }
        lock.lock();
        ++hashed_;
        changed_.notify_all();
    }
}

void ChunkDigest::stop(bool abandon) noexcept {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        abandoned_ = abandon;
    }
    changed_.notify_all();
    thread_.join();
}

}  // namespace ferrolume
