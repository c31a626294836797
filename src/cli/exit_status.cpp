/*
 * Maps a caught error to the exit status and the message shown to the user. report_error joins the
 * two for callers that go on after one file has failed.
 */
#include "cli/exit_status.h"

#include <iostream>

#include "cli/display_text.h"
#include "storage/error_text.h"

namespace ferrolume::cli {

int exit_status_for(ErrorKind kind) noexcept {
    switch (kind) {
        case ErrorKind::usage:
            return STATUS_USAGE;
        case ErrorKind::wrong_password:
            return STATUS_WRONG_PASSWORD;
        case ErrorKind::damaged:
        case ErrorKind::bad_header:
            return STATUS_DAMAGED_VAULT;
        case ErrorKind::syncing:
            return STATUS_STILL_SYNCING;
        case ErrorKind::unconfirmed:
            return STATUS_UNCONFIRMED;
        // Listed by name instead of using a default, so compilers can warn when a new ErrorKind is
        // not handled.
        case ErrorKind::key_derivation:
        case ErrorKind::locked:
        case ErrorKind::cancelled:
        case ErrorKind::not_found:
        case ErrorKind::busy:
        case ErrorKind::file_system:
        case ErrorKind::invalid_argument:
        case ErrorKind::other:
            break;
    }
    return STATUS_FAILURE;
}

int exit_status_for(const std::exception_ptr& error) noexcept {
    return exit_status_for(error_kind(error));
}

std::string message_of(const std::exception_ptr& error) noexcept {
    try {
        return printable(error_text(error));
    } catch (...) {
        // Building the text may itself throw, for instance when memory runs out; the short fixed
        // text keeps the noexcept promise.
        return "Error desconocido.";
    }
}

int report_error(const std::exception_ptr& error, const std::string& subject) {
    std::cerr << (subject.empty() ? "Error: " : "Error en " + printable(subject) + ": ")
              << message_of(error) << '\n';
    return exit_status_for(error);
}

}  // namespace ferrolume::cli
