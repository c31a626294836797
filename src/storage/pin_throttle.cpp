/*
 * Turns the count of wrong PINs held in the configuration into a wait. A failure raises the count,
 * sets the end of the wait and saves; a success clears both and saves. No timer runs: the time
 * left is worked out from the clock at each question.
 */
#include "storage/pin_throttle.h"

#include <limits>
#include <utility>

#include "storage/app_config.h"

namespace ferrolume {

PinThrottle::PinThrottle(AppConfig& config, WallClock clock)
    : config_(config),
      clock_(clock ? std::move(clock)
                   : WallClock([] { return std::chrono::system_clock::now(); })) {}

std::chrono::seconds PinThrottle::wait_left() {
    PinAttempts& attempts = config_.pin_attempts;
    if (attempts.failures <= 0)
        return std::chrono::seconds{0};
    const WallTime now = clock_();
    const std::chrono::seconds bound = pin_delay_after(attempts.failures);
    // Failures without a readable end are not forgiven: their wait starts now.
    if (!attempts.retry_at || *attempts.retry_at - now > bound)
        attempts.retry_at = now + bound;
    const auto left = *attempts.retry_at - now;
    if (left <= WallTime::duration::zero())
        return std::chrono::seconds{0};
    // Rounding down would report 0 with 200 ms still to run and let a try through early; ceil
    // gives 1 s.
    return std::chrono::ceil<std::chrono::seconds>(left);
}

int PinThrottle::failures() const {
    return config_.pin_attempts.failures;
}

void PinThrottle::record_failure() {
    PinAttempts& attempts = config_.pin_attempts;
    // Stops at the largest int, since going past it would be undefined behaviour.
    if (attempts.failures < std::numeric_limits<int>::max())
        ++attempts.failures;
    attempts.retry_at = clock_() + pin_delay_after(attempts.failures);
    config_.save();
}

void PinThrottle::record_success() {
    if (config_.pin_attempts.failures == 0 && !config_.pin_attempts.retry_at)
        return;
    config_.pin_attempts = PinAttempts{};
    config_.save();
}

}  // namespace ferrolume
