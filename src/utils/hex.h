#pragma once

#include <string>
#include <string_view>

#include "utils/bytes.h"

namespace ferrolume {

// Lower-case, two digits per byte.
std::string to_hex(ByteView bytes);

// Lenient reader: digits of either case; ASCII white space before, between and
// after byte pairs is ignored. An odd digit count or any other character raises
// InvalidArgumentError.
Bytes from_hex(std::string_view text);

}  // namespace ferrolume
