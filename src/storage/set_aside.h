#pragma once

#include <filesystem>
#include <optional>

namespace ferrolume {

// Keeps a file that is about to be replaced under "<name>.bak", or
// "<name>.bak.1", "<name>.bak.2"... when those are taken, so that a damaged
// file is never silently overwritten. The file itself stays in place (it is
// hard-linked; only where links are not supported is it renamed). Returns the
// backup's path, or nothing when the file does not exist. File system errors
// pass unchanged.
std::optional<std::filesystem::path> set_file_aside(const std::filesystem::path& file);

}  // namespace ferrolume
