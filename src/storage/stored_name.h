#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrolume {

// The longest name a stored file may have, in bytes: what Linux allows for
// one file name, so that every stored file can be extracted under its name.
inline constexpr std::size_t MAX_STORED_NAME_BYTES = 255;

// Why `name` cannot name a stored file, or nothing when it can. The rules
// are those an imported file meets by having been a file: one component (no
// '/' and no NUL), not "." or "..", not empty, at most MAX_STORED_NAME_BYTES
// bytes; and well-formed UTF-8, since the index is JSON text.
std::optional<std::string> stored_name_problem(std::string_view name);

// Raises InvalidArgumentError with the reason when `name` cannot name a
// stored file.
void require_stored_name(std::string_view name);

}  // namespace ferrolume
