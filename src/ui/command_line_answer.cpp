/*
 * Decides from the arguments alone whether the program should print a text and end. It only builds
 * strings and leaves the printing to its caller; an empty optional means carry on.
 */
#include "ui/command_line_answer.h"

#include <string_view>

#include "utils/version.h"

namespace ferrolume {

namespace {

std::string help_text() {
    return R"(Uso: ferrolume [--help | --version]

Ferrolume guarda tus archivos en baúles cifrados: carpetas cuyo contenido
solo se abre con tu contraseña maestra (AES-256-GCM, Argon2id).
Sin opciones, abre la ventana de la aplicación.

Opciones:
  -h, --help     muestra esta ayuda y termina
  --version      muestra la versión y termina

Para trabajar con tus baúles desde un terminal, usa ferrolume-cli
(ferrolume-cli --help).
)";
}

std::string version_text() {
    return std::string("ferrolume ") + APPLICATION_VERSION + "\n";
}

}  // namespace

std::optional<std::string> command_line_answer(int argc, const char* const* argv) {
    // Index 0 is the program's name. The first known option wins, so "--version --help" gives the
    // version; other arguments are passed over.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h")
            return help_text();
        if (argument == "--version")
            return version_text();
    }
    return std::nullopt;
}

}  // namespace ferrolume
