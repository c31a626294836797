#pragma once

#include <QString>
#include <exception>

namespace ferrolume {

// The Spanish text a person reads for an error, as the core words it
// (error_text), for a dialog or an error line. Shown as plain text only: a
// file name inside it may hold anything.
QString error_message(const std::exception& error);
QString error_message(const std::exception_ptr& failure);

}  // namespace ferrolume
