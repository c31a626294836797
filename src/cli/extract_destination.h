#pragma once

#include <filesystem>

namespace ferrolume::cli {

// extract writes into a folder (created when missing), under the stored
// name. Raises InvalidArgumentError, before any password is asked, when
// `destination` names something that is not a folder: taking it for the
// name of the file to write would create a folder of that name instead.
void require_destination_folder(const std::filesystem::path& destination);

}  // namespace ferrolume::cli
