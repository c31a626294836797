#pragma once

#include <string>

namespace ferrolume::cli {

inline constexpr const char* PROGRAM_NAME = "ferrolume-cli";

// The full help shown by "--help".
std::string help_text();

// "ferrolume-cli <version>".
std::string version_text();

// The hint printed after a usage error.
std::string usage_hint();

}  // namespace ferrolume::cli
