#pragma once

#include "utils/errors.h"

namespace ferrolume::cli {

// The command line itself is wrong (unknown command or option, missing or
// extra arguments); what() says what, in Spanish. One type with the core's,
// so the core can tell its kind.
using ferrolume::UsageError;

}  // namespace ferrolume::cli
