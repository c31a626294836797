#pragma once

#include <QDBusConnection>
#include <QObject>

namespace ferrolume {

// Listens to the desktop for the two moments when whatever is open must be
// closed: the screen locking (the screen saver turning active, or the login
// manager locking the session) and the machine going to sleep. A bus or a
// service that is not there simply never reports anything.
class SessionLockWatcher : public QObject {
    Q_OBJECT
  public:
    // `session_bus` carries the screen savers' signals, `system_bus` the
    // login manager's.
    SessionLockWatcher(const QDBusConnection& session_bus, const QDBusConnection& system_bus,
                       QObject* parent = nullptr);

    // Whether any signal could be subscribed to (at least one bus answered).
    bool listening() const { return listening_; }

  signals:
    void screen_locked();
    void going_to_sleep();

  private slots:
    void _on_screen_saver_active_changed(bool active);
    void _on_session_lock();
    void _on_prepare_for_sleep(bool starting);

  private:
    bool _subscribe(QDBusConnection bus, const char* interface, const char* signal,
                    const char* slot);

    bool listening_ = false;
};

}  // namespace ferrolume
