#pragma once

#include <chrono>
#include <functional>

#include "storage/pin_attempts.h"

namespace ferrolume {

class AppConfig;

// The wall clock as the PIN's wait reads it; tests hand in their own.
using WallClock = std::function<WallTime()>;

// Makes each wrong PIN cost a growing wait before the next try, counted in
// the configuration (which it saves after each answer). It only counts and
// tells the time left: whoever asks for the PIN refuses to check one
// while a wait runs.
class PinThrottle {
  public:
    // A null `clock` is the system's wall clock.
    explicit PinThrottle(AppConfig& config, WallClock clock = {});

    // What is left of the wait, rounded up to whole seconds; zero when a PIN
    // may be tried. A clock set back would stretch the wait past its length:
    // the wait then starts over from now with its own length, never more.
    std::chrono::seconds wait_left();
    int failures() const;

    // Save failures pass to the caller; the count in memory applies anyway.
    void record_failure();
    void record_success();

  private:
    AppConfig& config_;
    WallClock clock_;
};

}  // namespace ferrolume
