#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrolume {

// "0 B", "1023 B", "1.50 KB" ... "1024.00 TB"; independent of locale.
std::string format_bytes(std::optional<double> size);

// "DD/MM/YYYY HH:MM" from ISO 8601 text, in the text's own wall time; "-" for
// empty/absent; the first 16 characters of text that cannot be read.
std::string format_iso_date(std::optional<std::string_view> iso_str);

}  // namespace ferrolume
