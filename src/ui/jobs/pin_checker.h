#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <optional>

#include "crypto/kdf.h"
#include "crypto/secret_text.h"
#include "storage/pin_throttle.h"

namespace ferrolume {

class AppConfig;
class JobRunner;

// Checks and replaces the application PIN away from the window's thread (each
// check is a costly key derivation), and makes every wrong PIN cost a wait.
// A try is counted as wrong before its check starts, so that stopping the
// program during the check does not skip the wait; a right PIN clears the
// count. One check at a time.
class PinChecker : public QObject {
    Q_OBJECT
  public:
    // Null `failure` and whether the PIN was right; or what went wrong
    // (then nothing was changed).
    using Done = std::function<void(std::exception_ptr failure, bool accepted)>;

    // `clock`: the wall clock of the waits (null: the system's).
    // `new_pin_kdf`: the key-derivation record of new PINs; users always get
    // the default.
    PinChecker(QObject* parent, AppConfig& config, WallClock clock = {},
               std::optional<KdfParams> new_pin_kdf = std::nullopt);
    ~PinChecker() override;

    // Seconds before the next try may be checked; 0 when it may.
    int seconds_left();
    bool busy() const;

    // `done` runs on the window's thread. While a wait runs, nothing is
    // checked and `done` says "not accepted" at once.
    void check(const SecretText& pin, Done done);
    // Checks `current`; when right, the PIN becomes `replacement` (empty
    // text removes the PIN) and the configuration is saved. A failed save
    // leaves the previous PIN in force and is `done`'s failure.
    void replace(const SecretText& current, const SecretText& replacement, Done done);
    // Stops a running check and waits for it; its `done` is not called.
    void stop();

  private:
    void start_check(const SecretText& current, std::optional<SecretText> replacement, Done done);
    void apply_replacement(const Json& record);

    AppConfig& config_;
    PinThrottle throttle_;
    std::optional<KdfParams> new_pin_kdf_;
    JobRunner* runner_ = nullptr;
};

}  // namespace ferrolume
