#pragma once

#include <exception>
#include <string>

namespace ferrolume::cli {

inline constexpr int STATUS_SUCCESS = 0;
inline constexpr int STATUS_FAILURE = 1;
inline constexpr int STATUS_USAGE = 2;
inline constexpr int STATUS_WRONG_PASSWORD = 3;
inline constexpr int STATUS_DAMAGED_VAULT = 4;
// Not damaged: files still arriving from another device, or conflict copies
// not merged yet. Trying again once syncing has finished is the remedy.
inline constexpr int STATUS_STILL_SYNCING = 5;

// The exit status an error stands for: 2 usage, 3 wrong password, 4 damaged
// or unreadable vault data, 5 a file still syncing, 1 anything else.
int exit_status_for(const std::exception_ptr& error) noexcept;

// The error's own message, fit for a terminal. A key-not-found error shows
// its message without the quotes of its text.
std::string message_of(const std::exception_ptr& error) noexcept;

// Prints "Error: <message>" (or "Error en <subject>: <message>") on standard
// error and returns the error's exit status.
int report_error(const std::exception_ptr& error, const std::string& subject = {});

}  // namespace ferrolume::cli
