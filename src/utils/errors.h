#pragma once

#include <stdexcept>
#include <string>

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

  private:
    std::string key_;
};

}  // namespace ferrolume
