#pragma once

#include <exception>
#include <string>

#include "storage/error_kind.h"

namespace ferrolume::cli {

inline constexpr int STATUS_SUCCESS = 0;
inline constexpr int STATUS_FAILURE = 1;
inline constexpr int STATUS_USAGE = 2;
inline constexpr int STATUS_WRONG_PASSWORD = 3;
inline constexpr int STATUS_DAMAGED_VAULT = 4;
// Not damaged: files still arriving from another device, or conflict copies
// not merged yet. Trying again once syncing has finished is the remedy.
inline constexpr int STATUS_STILL_SYNCING = 5;
// The change was made, but syncing the vault folder afterwards failed.
inline constexpr int STATUS_UNCONFIRMED = 6;

// The exit status an error's kind stands for: 2 usage, 3 wrong password,
// 4 damaged or unreadable vault data, 5 a file still syncing, 6 a change made
// but not confirmed on disk, 1 anything else. Scripts depend on these values.
int exit_status_for(ErrorKind kind) noexcept;
int exit_status_for(const std::exception_ptr& error) noexcept;

// The error's text for a person (error_text), fit for a terminal.
std::string message_of(const std::exception_ptr& error) noexcept;

// Prints "Error: <message>" (or "Error en <subject>: <message>") on standard
// error and returns the error's exit status.
int report_error(const std::exception_ptr& error, const std::string& subject = {});

}  // namespace ferrolume::cli
