#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "crypto/kdf.h"

namespace ferrolume {

// A derivation expected to take longer than this is announced before it
// starts, so that a frozen-looking program is not taken for a hung one.
inline constexpr std::chrono::seconds COSTLY_DERIVATION_THRESHOLD{10};

// A rough, deliberately pessimistic estimate from the costs alone (no
// benchmark): Argon2id time grows with memory times passes, PBKDF2 with its
// iterations. The rates are those of a modest desktop under load.
std::chrono::milliseconds estimated_derivation_time(const KdfParameters& parameters) noexcept;

// "Este baúl pide una derivación de clave muy costosa…" with the estimate,
// for a derivation that is allowed (within the caps) and expected to take
// longer than COSTLY_DERIVATION_THRESHOLD; nothing otherwise.
std::optional<std::string> costly_derivation_notice(const KdfParameters& parameters);

}  // namespace ferrolume
