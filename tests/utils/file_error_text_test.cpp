/*
 * Checks the Spanish messages built from file system errors, and that other exceptions keep their
 * own text. A table of errno values drives one parameterized test, which sends each value through
 * both text functions and through a thrown FileSystemError, expecting one identical sentence. The
 * plain tests then cover errors without a path and failures held in an exception_ptr.
 */
#include "utils/file_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "utils/errors.h"

namespace ferrolume {
namespace {

struct ErrorCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char* name;
    int error_number;
    const char* expected;
};

class FileErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FileErrorText, NamesTheCauseInSpanishWithThePath) {
    const std::error_code code(GetParam().error_number, std::generic_category());
    const std::filesystem::filesystem_error library_error("write", "/ruta/a.txt", code);
    EXPECT_EQ(file_error_text(library_error), GetParam().expected);
    EXPECT_EQ(user_error_text(library_error), GetParam().expected);

    // Our own error keeps the kind, code and path callers rely on.
    try {
        // The handler names the standard base class, so FileSystemError must stay derived from it;
        // otherwise the exception escapes and the test fails.
        throw FileSystemError("write", "/ruta/a.txt", code);
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_STREQ(error.what(), GetParam().expected);
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.path1(), "/ruta/a.txt");
    }
}

// EXDEV stands for causes without a sentence of their own: the Spanish prefix is followed by the
// system's English message, whose wording depends on the C library.
INSTANTIATE_TEST_SUITE_P(
    Causes, FileErrorText,
    ::testing::Values(
        ErrorCase{"no_space", ENOSPC, "No queda espacio en el disco al escribir «/ruta/a.txt»."},
        ErrorCase{"access", EACCES, "Permiso denegado al acceder a «/ruta/a.txt»."},
        ErrorCase{"not_permitted", EPERM, "Permiso denegado al acceder a «/ruta/a.txt»."},
        ErrorCase{"read_only", EROFS,
                  "El sistema de archivos es de solo lectura: no se puede escribir "
                  "«/ruta/a.txt»."},
        ErrorCase{"name_too_long", ENAMETOOLONG,
                  "El nombre es demasiado largo para el sistema de archivos: «/ruta/a.txt»."},
        ErrorCase{"not_found", ENOENT, "No existe el archivo o la carpeta «/ruta/a.txt»."},
        ErrorCase{"not_a_folder", ENOTDIR, "Una parte de la ruta «/ruta/a.txt» no es una carpeta."},
        ErrorCase{"io", EIO, "Error de lectura o escritura en el disco con «/ruta/a.txt»."},
        ErrorCase{"other", EXDEV,
                  "Error del sistema de archivos con «/ruta/a.txt»: Invalid cross-device link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserErrorText, OtherErrorsKeepTheirOwnMessage) {
    EXPECT_EQ(user_error_text(InvalidArgumentError("Nombre no válido.")), "Nombre no válido.");
    // EIO has a Spanish sentence in the table, but a plain system_error carries no path and must
    // come back as its what() text, which starts with "paso".
    EXPECT_EQ(user_error_text(std::system_error(EIO, std::generic_category(), "paso")),
              std::string(std::system_error(EIO, std::generic_category(), "paso").what()));
}

// A failure kept for a summary reads as the error itself would.
TEST(UserErrorText, AKeptFailureReadsAsTheErrorItself) {
    const std::filesystem::filesystem_error file_error(
        "open", "/ruta/a.txt", std::error_code(EACCES, std::generic_category()));
    EXPECT_EQ(user_error_text(std::make_exception_ptr(file_error)), user_error_text(file_error));
    EXPECT_EQ(user_error_text(std::make_exception_ptr(InvalidArgumentError("Nombre no válido."))),
              "Nombre no válido.");
    // An int does not derive from std::exception and has no what(), so a fixed text is expected.
    EXPECT_EQ(user_error_text(std::make_exception_ptr(42)), "error desconocido.");
}

}  // namespace
}  // namespace ferrolume
