#pragma once

#include <chrono>
#include <optional>

#include "utils/json_text.h"

namespace ferrolume {

using WallTime = std::chrono::system_clock::time_point;

// Wrong PINs given in a row, and when the next try is allowed. Kept in the
// configuration file, so that restarting the program does not skip a wait.
struct PinAttempts {
    int failures = 0;
    std::optional<WallTime> retry_at;
};

// The longest wait between two tries, whatever the number of failures.
inline constexpr std::chrono::seconds MAX_PIN_DELAY{60};

// The wait after `failures` wrong PINs in a row: none before the first,
// then 1 s, 2 s, 4 s ... doubling up to MAX_PIN_DELAY.
std::chrono::seconds pin_delay_after(int failures);

// The configuration's members for the attempts. Versions that predate them
// ignore them; a missing or damaged member reads as no failure.
PinAttempts read_pin_attempts(const Json& document);
void write_pin_attempts(const PinAttempts& attempts, Json& document);

}  // namespace ferrolume
