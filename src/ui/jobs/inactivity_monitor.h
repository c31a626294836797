#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace ferrolume {

// Watches the user's input for the inactivity lock: a key or mouse-button
// press anywhere in the program counts as activity; every CHECK_INTERVAL_MS
// it asks whether the allowed idle time has passed. Work still running
// counts as activity: it never times out while `busy` holds, and it times out
// at the first check after the work ends if the user is still away. The
// clock is replaceable, so that tests need not wait minutes.
class InactivityMonitor : public QObject {
    Q_OBJECT
  public:
    static constexpr int CHECK_INTERVAL_MS = 5000;
    // How long before the lock `lock_coming` warns of it.
    static constexpr int NOTICE_SECONDS = 30;
    using Clock = std::function<double()>;  // seconds

    // `minutes`: the allowed idle time (0 or less: never); `busy`: whether
    // work is running; `anything_to_lock`: whether timing out would do anything.
    InactivityMonitor(QObject* parent, std::function<int()> minutes, std::function<bool()> busy,
                      std::function<bool()> anything_to_lock);
    ~InactivityMonitor() override;

    void set_clock(Clock clock);  // null restores the wall clock
    double now() const;

    double last_activity() const { return last_activity_; }
    void mark_activity();

    // One check; emits timed_out (and starts a new idle period) when due,
    // and lock_coming once when the lock is NOTICE_SECONDS away or less.
    void check();
    bool notice_shown() const { return notice_shown_; }

    QTimer* timer() const { return timer_; }

  signals:
    void timed_out();
    // The lock is `seconds` away: the user may want to stay.
    void lock_coming(int seconds);
    // Activity, or the lock itself, ended what lock_coming announced.
    void lock_notice_over();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<int()> minutes_;
    std::function<bool()> busy_;
    std::function<bool()> anything_to_lock_;
    Clock clock_;
    double last_activity_ = 0.0;
    bool notice_shown_ = false;
    QTimer* timer_ = nullptr;
};

}  // namespace ferrolume
