#pragma once

namespace ferrolume::detail {

// Whether libargon2 loads and computes Argon2id 0x13 correctly: a wrong
// derivation would lock users out of their vaults, so the library counts as
// usable only then. HAS_ARGON2 keeps the answer; each call computes afresh.
bool argon2_passes_known_answer() noexcept;

}  // namespace ferrolume::detail
