/*
 * Builds a table of errors, each stored as an exception pointer beside the kind, text and exit
 * status expected for it. Two helpers make the harder inputs: nested_in wraps one error around
 * another, and library_file_error imitates a failure reported by the standard file system library.
 * A parameterised test takes the vector that error_cases returns and runs once per row, so a new
 * row is a new test.
 */
#pragma once

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/durability_error.h"
#include "storage/error_kind.h"
#include "storage/file_syncing_error.h"
#include "storage/stored_file_not_found_error.h"
#include "storage/vault_locked_error.h"
#include "storage/vault_write_lock.h"
#include "utils/errors.h"

namespace ferrolume::testing_support {

// One error as a person and a script meet it: its kind, the text shown, and
// the command line's exit status. Shared by the core's and the command line's
// tests, so that both read the same vocabulary.
struct ErrorCase {
    // Used as the suffix of a GoogleTest parameterised test name, so it must be unique in the
    // table and hold only letters, digits and underscores.
    const char* name;
    // A pointer rather than a value, so that one vector can hold unrelated types, even a thrown
    // int, without slicing them.
    std::exception_ptr error;
    ErrorKind kind;
    std::string text;
    // In the rows below, 2 is usage, 3 a wrong password, 4 damaged data or a bad header, 5 still
    // syncing, 6 unconfirmed, and 1 everything else.
    int exit_status;
};

// GoogleTest prints parameters through this operator; without it a failing case would be shown as
// raw bytes.
inline std::ostream& operator<<(std::ostream& out, const ErrorCase& error_case) {
    return out << error_case.name;
}

// `outer` raised while handling `cause`, the way a wrapping layer does.
template <typename Outer>
std::exception_ptr nested_in(const Outer& outer, const std::exception_ptr& cause) {
    // The cause has to be in flight when the outer error is thrown, because throw_with_nested
    // captures whatever exception is current. `cause` must not be null, since rethrowing a null
    // pointer is undefined.
    try {
        std::rethrow_exception(cause);
    } catch (...) {
        try {
            // The thrown object derives from both Outer and std::nested_exception, so handlers for
            // Outer still match it. This call never returns, so the function always leaves through
            // the inner catch.
            std::throw_with_nested(outer);
        } catch (...) {
            return std::current_exception();
        }
    }
}

// `error_number` is an errno value. The English phrase given here must not reach the user, whereas
// the path must appear in the expected text.
inline std::filesystem::filesystem_error library_file_error(int error_number) {
    return std::filesystem::filesystem_error(
        "cannot create directories", "/config/ferrolume",
        std::error_code(error_number, std::generic_category()));
}

// Each call builds the exceptions and the vector anew, so callers share no state. Fields in a row
// follow the order of ErrorCase: name, error, kind, text, exit status.
inline std::vector<ErrorCase> error_cases() {
    using std::make_exception_ptr;
    // Used both as the thrown message and as the expected text, which shows that the outer error's
    // words win over those of its EIO cause.
    const std::string unconfirmed = "Cambio hecho; no se pudo confirmar en el disco.";
    // Several rows differ only in what decides the result. ENOTDIR has a Spanish sentence of its
    // own, while EXDEV falls back to a general one that ends with the system's message. A plain
    // runtime_error keeps its text, but overflow_error, which derives from it, gets the generic
    // internal error, so catching the base class alone is not enough. Likewise KeyNotFoundError is
    // `other`, yet StoredFileNotFoundError, which can be caught as one, is `not_found`, so the
    // more specific type has to be recognised first.
    return {
        {"wrong_password",
         make_exception_ptr(
             InvalidPasswordError("Contraseña incorrecta o cabecera del baúl alterada.")),
         ErrorKind::wrong_password, "Contraseña incorrecta o cabecera del baúl alterada.", 3},
        {"damaged_with_cause",
         nested_in(DataCorruptionError("Fallo de autenticación AEAD."),
                   make_exception_ptr(std::runtime_error("tag mismatch"))),
         ErrorKind::damaged, "Fallo de autenticación AEAD.", 4},
        {"bad_header",
         make_exception_ptr(
             InvalidVaultHeaderError("Formato de cabecera de baúl inválido o corrupto.")),
         ErrorKind::bad_header, "Formato de cabecera de baúl inválido o corrupto.", 4},
        {"key_derivation",
         make_exception_ptr(KeyDerivationError("El salt debe tener al menos 16 bytes.")),
         ErrorKind::key_derivation, "El salt debe tener al menos 16 bytes.", 1},
        {"locked", make_exception_ptr(VaultLockedError()), ErrorKind::locked,
         "La operación requiere que el baúl esté desbloqueado.", 1},
        {"cancelled", make_exception_ptr(OperationCancelledError("Operación cancelada.")),
         ErrorKind::cancelled, "Operación cancelada.", 1},
        {"source_file_missing",
         make_exception_ptr(FileNotFoundError("Archivo de origen no encontrado: /a.txt")),
         ErrorKind::not_found, "Archivo de origen no encontrado: /a.txt", 1},
        {"no_such_stored_file", make_exception_ptr(StoredFileNotFoundError("f-1")),
         ErrorKind::not_found, "No se encontró el archivo con ID f-1 en el baúl.", 1},
        {"no_stored_file_by_that_name", make_exception_ptr(StoredNameNotFoundError("acta.pdf")),
         ErrorKind::not_found,
         "No se encontró en el baúl ningún archivo con el nombre o el ID acta.pdf.", 1},
        {"busy", make_exception_ptr(VaultBusyError()), ErrorKind::busy, VAULT_BUSY_MESSAGE, 1},
        {"library_file_system_error", make_exception_ptr(library_file_error(ENOTDIR)),
         ErrorKind::file_system, "Una parte de la ruta «/config/ferrolume» no es una carpeta.", 1},
        {"file_system_error_of_no_known_cause", make_exception_ptr(library_file_error(EXDEV)),
         ErrorKind::file_system,
         "Error del sistema de archivos con «/config/ferrolume»: Invalid cross-device link", 1},
        {"still_syncing", make_exception_ptr(FileStillSyncingError()), ErrorKind::syncing,
         FILE_STILL_SYNCING_MESSAGE, 5},
        {"unconfirmed_with_file_system_cause",
         nested_in(DurabilityUnconfirmedError(unconfirmed),
                   make_exception_ptr(library_file_error(EIO))),
         ErrorKind::unconfirmed, unconfirmed, 6},
        {"invalid_argument",
         make_exception_ptr(InvalidArgumentError("El nombre del baúl no puede estar vacío.")),
         ErrorKind::invalid_argument, "El nombre del baúl no puede estar vacío.", 1},
        {"usage", make_exception_ptr(UsageError("Falta la orden.")), ErrorKind::usage,
         "Falta la orden.", 2},
        {"bare_family_error", make_exception_ptr(FerrolumeCryptoError("Algo falló.")),
         ErrorKind::other, "Algo falló.", 1},
        {"own_runtime_error", make_exception_ptr(std::runtime_error("El baúl no está disponible.")),
         ErrorKind::other, "El baúl no está disponible.", 1},
        {"missing_data_member", make_exception_ptr(KeyNotFoundError("vault_id")), ErrorKind::other,
         "Los datos están incompletos: falta el campo «vault_id».", 1},
        {"out_of_memory", make_exception_ptr(std::bad_alloc()), ErrorKind::other,
         "No hay memoria suficiente para completar la operación.", 1},
        {"system_error_without_path",
         make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")),
         ErrorKind::other,
         "El sistema no tiene recursos libres en este momento; inténtalo de nuevo más tarde.", 1},
        {"library_logic_error",
         make_exception_ptr(std::out_of_range("vector::_M_range_check: __n (which is 5)")),
         ErrorKind::other, "Ha ocurrido un error interno inesperado.", 1},
        {"library_overflow_error", make_exception_ptr(std::overflow_error("bitset::to_ulong")),
         ErrorKind::other, "Ha ocurrido un error interno inesperado.", 1},
        {"not_a_std_exception", make_exception_ptr(42), ErrorKind::other, "Error desconocido.", 1},
    };
}

}  // namespace ferrolume::testing_support
