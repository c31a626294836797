/*
 * Keeps growing text in a SecureBuffer whose size is the capacity, while length_ counts the bytes
 * in use. push_back and append grow it through reserve, which replaces the buffer, so views taken
 * earlier become invalid.
 */
#include "crypto/secret_text.h"

#include <algorithm>
#include <cstring>

#include "crypto/constant_time.h"

namespace ferrolume {
namespace {

constexpr std::size_t INITIAL_CAPACITY = 256;

}  // namespace

SecretText SecretText::copy_of(std::string_view text) {
    SecretText secret;
    secret.append(text);
    return secret;
}

std::string_view SecretText::view() const noexcept {
    return {reinterpret_cast<const char*>(buffer_.data()), length_};
}

std::size_t SecretText::character_count() const noexcept {
    // Skips UTF-8 continuation bytes (binary 10xxxxxx): "ñ" is C3 B1 and counts once.
    return static_cast<std::size_t>(
        std::count_if(buffer_.data(), buffer_.data() + length_,
                      [](std::uint8_t b) { return (b & 0xc0) != 0x80; }));
}

void SecretText::reserve(std::size_t capacity) {
    if (capacity <= buffer_.size())
        return;
    // The old buffer is wiped as it is released by the move below.
    SecureBuffer larger(capacity);
    if (length_ != 0)
        std::memcpy(larger.data(), buffer_.data(), length_);
    buffer_ = std::move(larger);
}

void SecretText::push_back(char c) {
    if (length_ == buffer_.size())
        reserve(std::max(INITIAL_CAPACITY, buffer_.size() * 2));
    buffer_.data()[length_++] = static_cast<std::uint8_t>(c);
}

void SecretText::append(std::string_view text) {
    if (text.empty())
        return;
    // With 250 of 256 bytes used, adding 300 reserves 550, since doubling to 512 is not enough.
    if (buffer_.size() - length_ < text.size())
        reserve(std::max({INITIAL_CAPACITY, buffer_.size() * 2, length_ + text.size()}));
    std::memcpy(buffer_.data() + length_, text.data(), text.size());
    length_ += text.size();
}

void SecretText::pop_back() noexcept {
    if (length_ == 0)
        return;
    // Removes one byte, not one character, and zeroes it.
    buffer_.data()[--length_] = 0;
}

void SecretText::clear() noexcept {
    buffer_.wipe();
    length_ = 0;
}

bool SecretText::operator==(const SecretText& other) const noexcept {
    return constant_time_equals(bytes(), other.bytes());
}

}  // namespace ferrolume
