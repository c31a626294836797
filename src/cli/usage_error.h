#pragma once

#include <stdexcept>

namespace ferrolume::cli {

// The command line itself is wrong (unknown command or option, missing or
// extra arguments); what() says what, in Spanish.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ferrolume::cli
