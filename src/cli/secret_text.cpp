/*
 * Holds a password as bytes in a SecureBuffer that grows by doubling, with length_ marking how
 * many of them are in use.
 */
#include "cli/secret_text.h"

#include <algorithm>
#include <cstring>

#include "crypto/constant_time.h"

namespace ferrolume::cli {
namespace {

constexpr std::size_t INITIAL_CAPACITY = 256;

}  // namespace

std::string_view SecretText::view() const noexcept {
    return {reinterpret_cast<const char*>(buffer_.data()), length_};
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): ñ is c3 b1, where c3 counts
// and b1 does not, giving 1.
std::size_t SecretText::character_count() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(buffer_.data(), buffer_.data() + length_,
                      [](std::uint8_t b) { return (b & 0xc0) != 0x80; }));
}

void SecretText::push_back(char c) {
    // Full: capacity becomes 256 at first, then 512 for the 257th byte. The max keeps doubling an
    // empty buffer from giving zero.
    if (length_ == buffer_.size()) {
        // Growing moves the bytes into a new buffer; the old one is wiped as it goes.
        SecureBuffer larger(std::max(INITIAL_CAPACITY, buffer_.size() * 2));
        if (length_ != 0)
            std::memcpy(larger.data(), buffer_.data(), length_);
        buffer_ = std::move(larger);
    }
    buffer_.data()[length_++] = static_cast<std::uint8_t>(c);
}

void SecretText::pop_back() noexcept {
    if (length_ == 0)
        return;
    // The dropped byte is zeroed so that it does not linger beyond length_.
    buffer_.data()[--length_] = 0;
}

// Goes through constant_time_equals because an ordinary comparison may stop at the first differing
// byte.
bool SecretText::operator==(const SecretText& other) const noexcept {
    return constant_time_equals(as_bytes(view()), as_bytes(other.view()));
}

}  // namespace ferrolume::cli
