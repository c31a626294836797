#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace ferrolume {

// The ordinary error kinds that travel beside the cryptographic family.
// `what()` is always the message and nothing else.

class InvalidArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

class FileNotFoundError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text of a missing key is the key's name between single quotes.
class KeyNotFoundError : public std::out_of_range {
  public:
    explicit KeyNotFoundError(const std::string& key)
        : std::out_of_range("'" + key + "'"), key_(key) {}
    const std::string& key() const noexcept { return key_; }

  protected:
    // For a kind of missing key whose text is a sentence of its own.
    KeyNotFoundError(std::string key, const std::string& message)
        : std::out_of_range(message), key_(std::move(key)) {}

  private:
    std::string key_;
};

// The request itself is malformed (an unknown command or option, missing or
// extra arguments), as opposed to a well-formed request with a value the
// operation refuses (InvalidArgumentError).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ferrolume
