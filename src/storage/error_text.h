#pragma once

#include <exception>
#include <string>

namespace ferrolume {

// The Spanish text a person reads for an error, on every screen and in the
// command line. Our own errors carry that text as their message; a file-system
// error is told by file_error_text; a missing data member, a system error,
// lack of memory and anything from a library get a sentence of ours, never
// the library's English.
std::string error_text(const std::exception& error);
// The same for a failure carried between threads; "Error desconocido." for
// what is not a std::exception.
std::string error_text(const std::exception_ptr& failure);

}  // namespace ferrolume
