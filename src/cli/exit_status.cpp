#include "cli/exit_status.h"

#include <iostream>

#include "cli/display_text.h"
#include "cli/usage_error.h"
#include "crypto/exceptions.h"
#include "storage/file_syncing_error.h"
#include "utils/errors.h"
#include "utils/file_error_text.h"

namespace ferrolume::cli {

int exit_status_for(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const UsageError&) {
        return STATUS_USAGE;
    } catch (const FileStillSyncingError&) {
        return STATUS_STILL_SYNCING;
    } catch (const InvalidPasswordError&) {
        return STATUS_WRONG_PASSWORD;
    } catch (const DataCorruptionError&) {
        return STATUS_DAMAGED_VAULT;
    } catch (const InvalidVaultHeaderError&) {
        return STATUS_DAMAGED_VAULT;
    } catch (...) {
        return STATUS_FAILURE;
    }
}

std::string message_of(const std::exception_ptr& error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const KeyNotFoundError& e) {
            return printable(e.key());
        } catch (const std::exception& e) {
            return printable(user_error_text(e));
        } catch (...) {
            return "Error desconocido.";
        }
    } catch (...) {
        return "Error desconocido.";
    }
}

int report_error(const std::exception_ptr& error, const std::string& subject) {
    std::cerr << (subject.empty() ? "Error: " : "Error en " + printable(subject) + ": ")
              << message_of(error) << '\n';
    return exit_status_for(error);
}

}  // namespace ferrolume::cli
