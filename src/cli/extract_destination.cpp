/*
 * Checks that an extraction target is either absent or a folder, without creating anything.
 */
#include "cli/extract_destination.h"

#include <string>
#include <system_error>

#include "utils/errors.h"

namespace ferrolume::cli {

void require_destination_folder(const std::filesystem::path& destination) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(destination, error);
    // Links are followed, so a link to a folder passes. A failed lookup shows in the status
    // instead of throwing, and file_type::none counts as not existing, so it passes too.
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return;
    throw InvalidArgumentError("«" + destination.string() +
                               "» no es una carpeta. extract guarda el archivo descifrado "
                               "dentro de CARPETA_DESTINO, con su nombre original.");
}

}  // namespace ferrolume::cli
