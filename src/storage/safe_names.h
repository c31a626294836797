#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ferrolume {

inline constexpr const char* EXPORT_FALLBACK_NAME = "archivo_exportado";

// Names inside a vault may come from someone else's manifest. Before one is
// joined to a folder it is reduced to a single plain component: the text
// after the last '/' or '\', without NUL characters; an empty result, "." or
// ".." becomes EXPORT_FALLBACK_NAME. A crafted name can then never leave
// the export folder.
std::string plain_file_name(std::string_view name);

// The payload file of a stored file, or nothing when `file_id` is not the
// canonical UUID text (a crafted id such as "../x" never becomes a path).
std::filesystem::path payload_path_for(const std::filesystem::path& data_dir,
                                       std::string_view file_id);

// A destination in `folder` for `name` that does not exist yet: `name`
// itself when free, else "<stem>_<n><suffix>" for n = 1, 2, ... The suffix
// runs from the last dot (none when there is no dot or the only dot is the
// first character): copia.tar.gz -> copia.tar_1.gz, notas -> notas_1,
// .env -> .env_1.
std::filesystem::path free_destination(const std::filesystem::path& folder,
                                       const std::string& name);

}  // namespace ferrolume
