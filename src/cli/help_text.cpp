#include "cli/help_text.h"

#include "utils/version.h"

namespace ferrolume::cli {

std::string help_text() {
    return R"(Uso: ferrolume-cli ORDEN [ARGUMENTOS]

Trabaja directamente con carpetas de baúles de Ferrolume.

Órdenes:
  create CARPETA NOMBRE                  crea un baúl nuevo en CARPETA
  info CARPETA                           datos de la cabecera, sin contraseña
  ls CARPETA [--json]                    lista los archivos guardados
  add CARPETA ARCHIVO... [--shred]       añade archivos; --shred destruye los originales
                                         cuando ya están guardados
  extract CARPETA ID DESTINO [--keep-both]
                                         descifra un archivo en DESTINO; con --keep-both
                                         no reemplaza un archivo existente
  rm CARPETA ID...                       elimina archivos del baúl
  passwd CARPETA                         cambia la contraseña maestra
  verify CARPETA                         comprueba la integridad de todos los archivos
                                         y lista los huérfanos (cifrados sin entrada)
  recover CARPETA                        vuelve a listar los huérfanos y fusiona las
                                         copias del manifiesto que dejan los
                                         programas de sincronización
  --help                                 muestra esta ayuda
  --version                              muestra la versión

Las contraseñas nunca se leen de los argumentos ni del entorno. En un terminal se
piden sin eco; si la entrada estándar no es un terminal, cada contraseña es una
línea de la entrada estándar, tal cual (passwd lee la antigua y después la nueva).

Un baúl puede estar en una carpeta sincronizada (Syncthing, Nextcloud, Dropbox,
rclone): al abrirlo se incorporan los cambios hechos en otros equipos y las
copias en conflicto que deja el programa de sincronización.

Estado de salida: 0 éxito; 2 uso incorrecto; 3 contraseña incorrecta;
4 datos del baúl dañados o ilegibles; 5 archivos que todavía se están
sincronizando o copias en conflicto sin fusionar (nada está dañado; vuelva a
intentarlo cuando termine la sincronización); 1 cualquier otro fallo.
)";
}

std::string version_text() {
    return std::string(PROGRAM_NAME) + " " + APPLICATION_VERSION;
}

std::string usage_hint() {
    return "Ejecute '" + std::string(PROGRAM_NAME) + " --help' para ver las órdenes disponibles.";
}

}  // namespace ferrolume::cli
