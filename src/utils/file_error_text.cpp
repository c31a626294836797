/*
 * Turns failed file operations into Spanish sentences for the user. file_error_text() maps an
 * error code and a path to a sentence; FileSystemError stores such a sentence when it is built,
 * and user_error_text() chooses by the dynamic type of the error between a stored message and a
 * new mapping.
 */
#include "utils/file_error_text.h"

#include <cerrno>
#include <utility>

namespace ferrolume {
namespace {

std::string quoted(const std::filesystem::path& path) {
    return "«" + path.string() + "»";
}

}  // namespace

std::string file_error_text(const std::error_code& code, const std::filesystem::path& path) {
    // The errno constants below only have their meaning in these two categories. The same number
    // from another category goes to the general sentence at the end.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
            // An exhausted quota reads the same as a full disk.
            case ENOSPC:
            case EDQUOT:
                return "No queda espacio en el disco al escribir " + quoted(path) + ".";
            case EACCES:
            case EPERM:
                return "Permiso denegado al acceder a " + quoted(path) + ".";
            case EROFS:
                return "El sistema de archivos es de solo lectura: no se puede escribir " +
                       quoted(path) + ".";
            case ENAMETOOLONG:
                return "El nombre es demasiado largo para el sistema de archivos: " + quoted(path) +
                       ".";
            case ENOENT:
                return "No existe el archivo o la carpeta " + quoted(path) + ".";
            case ENOTDIR:
                return "Una parte de la ruta " + quoted(path) + " no es una carpeta.";
            case EIO:
                return "Error de lectura o escritura en el disco con " + quoted(path) + ".";
            default:
                break;
        }
    }
    // Reached by unlisted values too: EBUSY, for example, gives the path followed by the system's
    // own description.
    return "Error del sistema de archivos con " + quoted(path) + ": " + code.message();
}

std::string file_error_text(const std::filesystem::filesystem_error& error) {
    // Only the first path is named, which for a failed copy or rename is the source.
    return file_error_text(error.code(), error.path1());
}

std::string user_error_text(const std::exception& error) {
    // Must come before the next test, which a FileSystemError would also pass: its text would be
    // rebuilt from the code, losing a message the caller supplied.
    if (dynamic_cast<const FileSystemError*>(&error) != nullptr)
        return error.what();
    if (const auto* file_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return file_error_text(*file_error);
    return error.what();
}

std::string user_error_text(const std::exception_ptr& failure) {
    try {
        // Rethrowing is how the type behind the pointer is found. The pointer must not be null.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return user_error_text(error);
    } catch (...) {
        return "error desconocido.";
    }
}

FileSystemError::FileSystemError(const std::string& operation, const std::filesystem::path& path,
                                 std::error_code code)
    : std::filesystem::filesystem_error(operation, path, code),
      message_(file_error_text(code, path)) {}

FileSystemError::FileSystemError(const std::string& operation, const std::filesystem::path& path1,
                                 const std::filesystem::path& path2, std::error_code code)
    : std::filesystem::filesystem_error(operation, path1, path2, code),
      message_(file_error_text(code, path1)) {}

FileSystemError::FileSystemError(const std::string& operation, const std::filesystem::path& path,
                                 std::error_code code, std::string message)
    : std::filesystem::filesystem_error(operation, path, code), message_(std::move(message)) {}

}  // namespace ferrolume
