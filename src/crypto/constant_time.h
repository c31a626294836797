#pragma once

#include "utils/bytes.h"

namespace ferrolume {

// Whether two byte strings are equal, in a time that depends only on their
// lengths (never on where they first differ), so that comparing a secret
// reveals nothing about how much of a guess was right.
bool constant_time_equals(ByteView a, ByteView b) noexcept;

}  // namespace ferrolume
