#pragma once

#include <cstddef>
#include <string_view>

#include "crypto/secure_buffer.h"
#include "utils/bytes.h"

namespace ferrolume {

// A password or PIN as typed, UTF-8, kept only in the wipeable key buffer
// (locked pages, left out of core dumps): it is never copied into a
// std::string, and its bytes are zeroed when it shrinks, grows or goes.
// Every entry point (terminal prompt, interface entry) fills one of these,
// and every operation that takes a password or PIN takes one.
class SecretText {
  public:
    SecretText() = default;
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(SecretText&&) noexcept = default;
    // A copy would be a second place to wipe; pass by reference or move.
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() = default;

    // For text that is not a live secret of its own: constants, and tests.
    static SecretText copy_of(std::string_view text);

    std::string_view view() const noexcept;
    ByteView bytes() const noexcept { return {buffer_.data(), length_}; }
    std::size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }

    // Characters, not bytes: a UTF-8 sequence counts once.
    std::size_t character_count() const noexcept;

    // Makes room for `capacity` bytes at once, so that filling in a known
    // amount moves nothing around.
    void reserve(std::size_t capacity);
    void push_back(char c);
    void append(std::string_view text);
    void pop_back() noexcept;
    // Zeroes the text; the memory is kept for reuse.
    void clear() noexcept;

    // Takes the same time whatever the position of the first difference.
    bool operator==(const SecretText& other) const noexcept;

  private:
    SecureBuffer buffer_;
    std::size_t length_ = 0;
};

}  // namespace ferrolume
