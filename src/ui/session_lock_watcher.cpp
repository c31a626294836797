#include "ui/session_lock_watcher.h"

#include <QString>

namespace ferrolume {

namespace {

constexpr const char* FREEDESKTOP_SCREEN_SAVER = "org.freedesktop.ScreenSaver";
constexpr const char* GNOME_SCREEN_SAVER = "org.gnome.ScreenSaver";
constexpr const char* LOGIN_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIN_SESSION = "org.freedesktop.login1.Session";

}  // namespace

SessionLockWatcher::SessionLockWatcher(const QDBusConnection& session_bus,
                                       const QDBusConnection& system_bus, QObject* parent)
    : QObject(parent) {
    // Any sender and any object path: screen savers publish the signal under
    // different paths, and a session lock is announced on the session's own
    // object, whose path is not known in advance.
    bool any = false;
    any |= _subscribe(session_bus, FREEDESKTOP_SCREEN_SAVER, "ActiveChanged",
                      SLOT(_on_screen_saver_active_changed(bool)));
    any |= _subscribe(session_bus, GNOME_SCREEN_SAVER, "ActiveChanged",
                      SLOT(_on_screen_saver_active_changed(bool)));
    any |= _subscribe(system_bus, LOGIN_SESSION, "Lock", SLOT(_on_session_lock()));
    any |=
        _subscribe(system_bus, LOGIN_MANAGER, "PrepareForSleep", SLOT(_on_prepare_for_sleep(bool)));
    listening_ = any;
}

bool SessionLockWatcher::_subscribe(QDBusConnection bus, const char* interface, const char* signal,
                                    const char* slot) {
    if (!bus.isConnected())
        return false;
    return bus.connect(QString(), QString(), QString::fromLatin1(interface),
                       QString::fromLatin1(signal), this, slot);
}

void SessionLockWatcher::_on_screen_saver_active_changed(bool active) {
    // Only the screen going dark matters; waking up again opens nothing.
    if (active)
        emit screen_locked();
}

void SessionLockWatcher::_on_session_lock() {
    emit screen_locked();
}

void SessionLockWatcher::_on_prepare_for_sleep(bool starting) {
    if (starting)
        emit going_to_sleep();
}

}  // namespace ferrolume
