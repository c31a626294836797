#pragma once

#include <string>
#include <string_view>

namespace ferrolume {

// A random version 4 UUID in its canonical 36-character lower-case text form.
std::string uuid4();

// True only for the canonical form: 8-4-4-4-12 lower-case hex digits.
// Ids read from a vault become file names only when this holds.
bool is_canonical_uuid(std::string_view text);

}  // namespace ferrolume
