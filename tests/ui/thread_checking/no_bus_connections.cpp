// Linked only into the interface's threaded tests of the ThreadSanitizer
// build. The window's session-lock watcher asks Qt for the session and system
// buses, and in Qt 6.4 the first such request starts Qt's D-Bus connection
// thread before any bus address is read, whatever the environment says.
// Debian's Qt is not built for the checker: that thread and the window's
// thread hand each other events and wake-up descriptors under locks it cannot
// see, so every window would report races of Qt's with itself.
//
// A program's own definition of a symbol comes before a library's, so these
// take the place of Qt's: the watcher gets connections that are not
// connected, as on a desktop without a bus, and subscribes to nothing. The
// watcher's reactions are tested with a bus of their own in the other builds.
// Nothing else of ours asks for a bus.

#include <QDBusConnection>
#include <QString>

// A connection with no name is never looked up, so Qt's connection manager
// (and its thread) is not started.
QDBusConnection QDBusConnection::sessionBus() {
    return QDBusConnection(QString());
}

QDBusConnection QDBusConnection::systemBus() {
    return QDBusConnection(QString());
}
