#pragma once

#include <string>
#include <string_view>

namespace ferrolume {

inline constexpr const char* DEFAULT_MIME_TYPE = "application/octet-stream";

// The MIME type of a file name by its extension (compared in lower case),
// from a built-in table of common types; DEFAULT_MIME_TYPE when unknown.
// The value is stored for information only, so a compact table is enough and
// keeps imports independent of the system's MIME database.
std::string mime_type_for_name(std::string_view file_name);

}  // namespace ferrolume
