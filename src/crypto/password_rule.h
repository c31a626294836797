#pragma once

#include <cstddef>

namespace ferrolume {

class SecretText;

// The shortest master password any entry point accepts (wizard, create
// dialog, password change, command line), in characters: an emoji or an
// accented letter counts once, whatever its size in UTF-8 or UTF-16.
inline constexpr std::size_t MIN_MASTER_PASSWORD_CHARACTERS = 6;

bool meets_master_password_minimum(const SecretText& password) noexcept;

}  // namespace ferrolume
