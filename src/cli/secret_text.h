#pragma once

#include <cstddef>
#include <string_view>

#include "crypto/secure_buffer.h"

namespace ferrolume::cli {

// A password as typed, kept only in the wipeable key buffer: it is never
// copied into a std::string, and its bytes are zeroed when it goes.
class SecretText {
  public:
    SecretText() = default;
    SecretText(SecretText&&) noexcept = default;
    SecretText& operator=(SecretText&&) noexcept = default;

    std::string_view view() const noexcept;
    std::size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }

    // Characters, not bytes: a UTF-8 sequence counts once.
    std::size_t character_count() const noexcept;

    void push_back(char c);
    void pop_back() noexcept;

    bool operator==(const SecretText& other) const noexcept;

  private:
    SecureBuffer buffer_;
    std::size_t length_ = 0;
};

}  // namespace ferrolume::cli
