/*
 * Builds the fixed texts the program prints about itself: the full help, the version line and the
 * hint that follows a usage error. Each is put together from constants on every call and no state
 * is kept. The help describes commands, options and exit statuses by hand, so a change to any of
 * those elsewhere has to be repeated here. It ends with its own line break, while none is added to
 * the other two, which matters to the code that prints them.
 */
#include "cli/help_text.h"

#include "utils/version.h"

namespace ferrolume::cli {

// Nothing is substituted into the text: the program name is written out in the first line instead
// of coming from PROGRAM_NAME, so a new name has to be set in both places.
std::string help_text() {
    // A raw string keeps line breaks, quotes and padding exactly as typed. It ends at the first
    // closing parenthesis directly followed by a double quote, so the text must not contain that
    // pair. Descriptions share one column; a usage too long for it takes its own line, with the
    // description starting below. The exit statuses near the end mirror the constants in
    // exit_status.h, from 0 for STATUS_SUCCESS to 6 for STATUS_UNCONFIRMED.
    return R"(Uso: ferrolume-cli ORDEN [ARGUMENTOS]

Trabaja directamente con carpetas de baúles de Ferrolume.

Órdenes:
  create CARPETA NOMBRE                  crea un baúl nuevo en CARPETA
  info CARPETA                           datos de la cabecera, sin contraseña
  ls CARPETA [--json]                    lista los archivos guardados
  add CARPETA ARCHIVO... [--shred]       añade archivos; --shred destruye los originales
                                         cuando ya están guardados (nunca un enlace, un
                                         original cambiado tras leerlo ni uno con
                                         otros enlaces duros)
  extract CARPETA NOMBRE|ID CARPETA_DESTINO [--keep-both]
                                         descifra un archivo dentro de CARPETA_DESTINO
                                         (se crea si falta) con su nombre guardado; con
                                         --keep-both no reemplaza un archivo existente
  extract CARPETA --all CARPETA_DESTINO [--keep-both]
                                         descifra todos los archivos; los que comparten
                                         nombre reciben nombres numerados
  cat CARPETA NOMBRE|ID                  escribe el contenido de un archivo en la salida
                                         estándar, solo después de comprobar su
                                         integridad (si está dañado no escribe nada)
  rename CARPETA NOMBRE|ID NOMBRE_NUEVO  cambia el nombre de un archivo guardado (sin
                                         «/», distinto de «.» y «..», hasta 255 bytes)
  rm CARPETA NOMBRE|ID...                elimina archivos del baúl
  passwd CARPETA                         cambia la contraseña maestra
  verify CARPETA                         comprueba la integridad de todos los archivos
                                         y lista los huérfanos (cifrados sin entrada)
  recover CARPETA [--discard-damaged] [--forget-missing] [--yes]
                                         vuelve a listar los huérfanos y fusiona las
                                         copias del manifiesto que dejan los
                                         programas de sincronización; con
                                         --discard-damaged elimina, tras confirmarlo,
                                         los huérfanos dañados; con --forget-missing
                                         quita de la lista, tras confirmarlo, los
                                         archivos sin su archivo cifrado (--yes no
                                         pregunta)
  --help                                 muestra esta ayuda
  --version                              muestra la versión

Un archivo guardado se indica por su nombre o por su ID (el de 'ls'). Si un nombre
corresponde a varios archivos, se listan con sus ID y no se hace nada (estado 2).

Las contraseñas nunca se leen de los argumentos ni del entorno. En un terminal se
piden sin eco; si la entrada estándar no es un terminal, cada contraseña es una
línea de la entrada estándar, tal cual (passwd lee la antigua y después la nueva).

Un baúl puede estar en una carpeta sincronizada (Syncthing, Nextcloud, Dropbox,
rclone): al abrirlo se incorporan los cambios hechos en otros equipos y las
copias en conflicto que deja el programa de sincronización.

Estado de salida: 0 éxito; 2 uso incorrecto; 3 contraseña incorrecta;
4 datos del baúl dañados o ilegibles; 5 archivos que todavía se están
sincronizando o copias en conflicto sin fusionar (nada está dañado; vuelve a
intentarlo cuando termine la sincronización); 6 el cambio se hizo, pero no se
pudo confirmar que esté en disco; 1 cualquier otro fallo.
)";
}

std::string version_text() {
    // PROGRAM_NAME is a plain pointer, so it becomes a std::string first: the + then joins text,
    // where two pointers could not be added.
    return std::string(PROGRAM_NAME) + " " + APPLICATION_VERSION;
}

// main prints this on standard error, after the error itself and only when the status is
// STATUS_USAGE, and adds the line break.
std::string usage_hint() {
    return "Ejecuta '" + std::string(PROGRAM_NAME) + " --help' para ver las órdenes disponibles.";
}

}  // namespace ferrolume::cli
