#include "storage/error_text.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "storage/stored_file_not_found_error.h"
#include "utils/errors.h"
#include "utils/file_error_text.h"

namespace ferrolume {
namespace {

constexpr const char* OUT_OF_MEMORY_TEXT = "No hay memoria suficiente para completar la operación.";
constexpr const char* UNEXPECTED_TEXT = "Ha ocurrido un error interno inesperado.";
constexpr const char* UNKNOWN_TEXT = "Error desconocido.";

template <typename Kind>
bool is(const std::exception& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

// Our code raises its own kinds, and plain runtime and logic errors, with a
// Spanish message. The standard library's and other libraries' own kinds
// (out_of_range from at(), length_error, overflow_error, a JSON parser's
// errors, ...) carry English.
bool carries_own_message(const std::exception& error) {
    if (is<InvalidArgumentError>(error))
        return true;
    if (is<std::range_error>(error) || is<std::overflow_error>(error) ||
        is<std::underflow_error>(error))
        return false;
    return is<std::runtime_error>(error) || typeid(error) == typeid(std::logic_error);
}

std::string system_error_text(const std::error_code& code) {
    if (code == std::errc::not_enough_memory)
        return OUT_OF_MEMORY_TEXT;
    if (code == std::errc::resource_unavailable_try_again)
        return "El sistema no tiene recursos libres en este momento; inténtalo de nuevo más tarde.";
    return "El sistema no pudo completar la operación (código " + std::to_string(code.value()) +
           ").";
}

}  // namespace

std::string error_text(const std::exception& error) {
    if (is<std::filesystem::filesystem_error>(error))
        return user_error_text(error);
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system_error_text(system->code());
    if (is<std::bad_alloc>(error))
        return OUT_OF_MEMORY_TEXT;
    if (carries_own_message(error))
        return error.what();
    // Looked up by name: its own sentence already says what was asked for.
    if (is<StoredNameNotFoundError>(error))
        return error.what();
    if (const auto* unknown_file = dynamic_cast<const StoredFileNotFoundError*>(&error))
        return StoredFileNotFoundError::sentence(unknown_file->key());
    // A bare missing key's text is the key's name in quotes, which says
    // nothing to a person.
    if (const auto* missing = dynamic_cast<const KeyNotFoundError*>(&error))
        return "Los datos están incompletos: falta el campo «" + missing->key() + "».";
    return UNEXPECTED_TEXT;
}

std::string error_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error_text(error);
    } catch (...) {
        return UNKNOWN_TEXT;
    }
}

}  // namespace ferrolume
