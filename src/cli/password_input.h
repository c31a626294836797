#pragma once

#include "crypto/secret_text.h"

namespace ferrolume::cli {

// Where passwords come from. Never the arguments or the environment: on a
// terminal they are typed without echo; otherwise each password is one line
// of standard input, exactly as written (blanks included) without its line
// ending ("\n", or "\r\n").
class PasswordInput {
  public:
    PasswordInput();

    bool from_terminal() const noexcept { return from_terminal_; }

    // One password; `prompt` is shown on a terminal only.
    SecretText read(const char* prompt);

    // A new password: on a terminal it is asked twice and both must match.
    SecretText read_new(const char* prompt, const char* confirm_prompt);

  private:
    bool from_terminal_;
};

}  // namespace ferrolume::cli
