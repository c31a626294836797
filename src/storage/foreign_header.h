#pragma once

#include <filesystem>

#include "utils/bytes.h"

namespace ferrolume {

inline constexpr const char* FOREIGN_HEADER_MESSAGE =
    "La cabecera vault.meta pertenece a otro baúl: su clave no abre el manifiesto ni los "
    "archivos de esta carpeta.";

// Whether `dek`, which opened the header but not the manifest, is another
// vault's key: there are payloads in `data_dir` and none of the few smallest
// authenticates with it. A damaged manifest beside intact payloads, or a
// folder without payloads, gives false.
bool key_opens_no_payload(const std::filesystem::path& data_dir, ByteView dek) noexcept;

}  // namespace ferrolume
