// Locking when the desktop locks the screen or goes to sleep, driven through a
// private message bus that this program starts and on which it plays the
// screen saver and the login manager. The program fails when no bus daemon
// can be started: the behaviour would otherwise go untested unnoticed.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/app.h"
#include "ui/session_lock_watcher.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/views/locked_view.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// Sends screen saver and login manager signals over a private bus and checks that the watcher
// tells them apart and that the window locks its vaults. The main function starts the daemon,
// points both bus variables at it and runs the tests. Each test that needs the window builds it
// from a fresh configuration, and signals go out through a separate connection, emitter_. Two
// vaults are made once and shared by the cases. Started with the NO_BUS_CHILD argument, the
// program runs no tests and only reports through its exit code whether the window starts without a
// bus.
constexpr const char* PASSWORD = "pantalla-bloqueada-1";
constexpr const char* NO_BUS_CHILD = "--start-without-bus";
constexpr const char* NOWHERE = "unix:path=/nonexistent/ferrolume-no-bus";

// Where the private bus listens; set by main before the application starts.
QString bus_address;

// What the watcher is expected to emit for one bus signal. It travels through the data table as an
// int and is compared as one.
enum class Event { screen_locked, going_to_sleep, nothing };

// Holds bare pointers and copies no text, so it is meant for string literals, which outlive it.
struct BusSignal {
    const char* path;
    const char* interface;
    const char* member;
    QVariantList arguments;
};

void send(const QDBusConnection& bus, const BusSignal& signal) {
    QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(signal.path),
                                                      QString::fromLatin1(signal.interface),
                                                      QString::fromLatin1(signal.member));
    message.setArguments(signal.arguments);
    // Success means only that the message was queued, so callers still have to wait for its
    // effect.
    QVERIFY(bus.send(message));
}

// The signals that lock, and with `with_harmless` also those that must not.
void add_signal_rows(bool with_harmless) {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<int>("event");
    const auto row = [](const char* name, const BusSignal& signal, Event event) {
        QTest::newRow(name) << QString::fromLatin1(signal.path)
                            << QString::fromLatin1(signal.interface)
                            << QString::fromLatin1(signal.member) << signal.arguments
                            << static_cast<int>(event);
    };
    row("freedesktop screen saver on",
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true}},
        Event::screen_locked);
    row("KDE path of the freedesktop screen saver",
        {"/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true}},
        Event::screen_locked);
    row("GNOME screen saver on",
        {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true}},
        Event::screen_locked);
    // This signal has no arguments, so its arrival alone means locked; the others carry a boolean
    // that tells on from off.
    row("login manager locks the session",
        {"/org/freedesktop/login1/session/_32", "org.freedesktop.login1.Session", "Lock", {}},
        Event::screen_locked);
    row("login manager prepares for sleep",
        {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true}},
        Event::going_to_sleep);
    // The window test stops here, because it waits for a lock in each row and the rows below would
    // never bring one.
    if (!with_harmless)
        return;
    row("screen saver off",
        {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false}},
        Event::nothing);
    row("waking up from sleep",
        {"/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false}},
        Event::nothing);
}

}  // namespace

class SessionLockTest : public QObject {
    Q_OBJECT

  private:
    // Not connected to anything until initTestCase opens the real connection; the class has no
    // default constructor, hence the empty name.
    QDBusConnection emitter_ = QDBusConnection(QString());
    QTemporaryDir root_;
    std::string alfa_id_;
    std::string bravo_id_;
    std::unique_ptr<QTemporaryDir> case_dir_;
    // Declared after case_dir_ and reset in cleanup, so the window is gone before the folder with
    // its configuration is replaced or removed.
    std::unique_ptr<FerrolumeApp> app_;

    fs::path root() const { return fs::path(root_.path().toStdString()); }
    fs::path config_dir() const { return fs::path(case_dir_->path().toStdString()) / "config"; }

    // Plays the bus signal of the current data row.
    void send_current_signal() {
        // The values come from the current row by column name, so this works only in tests whose
        // data function called add_signal_rows.
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, member);
        QFETCH(QVariantList, arguments);
        QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
        message.setArguments(arguments);
        QVERIFY(emitter_.send(message));
    }

    // Alfa unlocked, Bravo shown locked with a password half typed.
    FerrolumeApp& start_with_alfa_open(bool on_screen_lock, bool on_sleep) {
        {
            // The triggers are written to disk first, since the window learns of them only through
            // the configuration directory.
            AppConfig config(config_dir());
            config.is_onboarded = true;
            config.lock_on_screen_lock = on_screen_lock;
            config.lock_on_sleep = on_sleep;
            config.register_vault(alfa_id_, "Alfa", root() / "alfa");
            config.register_vault(bravo_id_, "Bravo", root() / "bravo");
            config.save();
        }
        app_ = std::make_unique<FerrolumeApp>(config_dir());
        app_->show();
        emit app_->sidebar()->vaultSelected(alfa_id_);
        FerrolumeAppTestAccess::unlock(*app_, alfa_id_, PASSWORD);
        // Leaves Alfa unlocked but off screen while the workspace shows Bravo's locked view. Tests
        // can thus see that a lock reaches vaults other than the one being shown.
        emit app_->sidebar()->vaultSelected(bravo_id_);
        return *app_;
    }

    // Null when the workspace shows something else. Ask again after a lock instead of keeping the
    // pointer, because the view may have been replaced.
    LockedView* locked_view() const { return qobject_cast<LockedView*>(app_->workspace_content()); }

    bool alfa_unlocked() const { return app_->vault_managers().at(alfa_id_)->is_unlocked(); }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        alfa_id_ = testing_support::create_cheap_vault(root() / "alfa", "Alfa", PASSWORD);
        bravo_id_ = testing_support::create_cheap_vault(root() / "bravo", "Bravo", PASSWORD);
        // A named connection of its own keeps the sender apart from the connections that listen,
        // so signals really travel through the daemon.
        emitter_ = QDBusConnection::connectToBus(bus_address, QStringLiteral("emitter"));
        QVERIFY2(emitter_.isConnected(), "the private bus does not answer");
    }

    // Runs before each data row as well, so a switch stored by one case cannot affect the next.
    void init() {
        case_dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(case_dir_->isValid());
    }

    void cleanup() {
        close_all_dialogs();
        // Also ends the window's watcher, so signals sent by the next case reach only the new
        // window.
        app_.reset();
    }

    void watcher_reports_what_each_signal_means_data() { add_signal_rows(true); }

    void watcher_reports_what_each_signal_means() {
        QFETCH(int, event);
        // Later rows get the connection already open under this name, not a new one.
        const QDBusConnection bus =
            QDBusConnection::connectToBus(bus_address, QStringLiteral("watcher"));
        // The private bus plays both roles, so the same connection is passed twice.
        SessionLockWatcher watcher(bus, bus);
        QVERIFY(watcher.listening());
        QSignalSpy screen(&watcher, &SessionLockWatcher::screen_locked);
        QSignalSpy sleep(&watcher, &SessionLockWatcher::going_to_sleep);
        send_current_signal();
        // A closing marker on the same bus: signals arrive in order, so once
        // the marker is in, the signal sent before it has been delivered too
        // and "nothing" is a real answer.
        send(emitter_,
             {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true}});
        // The marker itself counts as one screen lock. A screen saver switching on therefore gives
        // 2, while going to sleep gives 1 here plus 1 in the other spy, and a harmless signal
        // gives 1 and 0.
        const int screen_expected = event == static_cast<int>(Event::screen_locked) ? 2 : 1;
        QTRY_COMPARE(screen.count(), screen_expected);
        QCOMPARE(sleep.count(), event == static_cast<int>(Event::going_to_sleep) ? 1 : 0);
    }

    void each_signal_locks_every_vault_and_drops_typed_passwords_data() { add_signal_rows(false); }

    void each_signal_locks_every_vault_and_drops_typed_passwords() {
        FerrolumeApp& app = start_with_alfa_open(true, true);
        QVERIFY(alfa_unlocked());
        // Locking may delete the entry along with its view. The guarded pointer then turns null,
        // so the check below can accept either a deleted entry or an emptied one.
        QPointer<QLineEdit> typed =
            locked_view()->findChild<QLineEdit*>(QStringLiteral("entry_password"));
        type_into(typed, QStringLiteral("a medio escribir"));

        send_current_signal();
        // The signal comes back through the daemon and the event loop, so the lock cannot be
        // expected at once.
        QTRY_VERIFY(!alfa_unlocked());
        // Looks at the key itself, since a manager could report being locked and still hold it.
        QVERIFY(VaultManagerTestAccess::dek(*app.vault_managers().at(alfa_id_)) == nullptr);
        QVERIFY(typed.isNull() || typed->text().isEmpty());
        QVERIFY(locked_view() != nullptr);
        QVERIFY(locked_view()
                    ->findChild<QLineEdit*>(QStringLiteral("entry_password"))
                    ->text()
                    .isEmpty());
    }

    void switched_off_trigger_is_ignored_data() {
        QTest::addColumn<bool>("screen_lock_switch");
        QTest::addColumn<bool>("sleep_switch");
        QTest::addColumn<bool>("sleep_signal");
        QTest::addColumn<bool>("locks");
        // The first two rows switch off the trigger that matches the signal, so the vault must
        // stay open. The last two switch off the other trigger, so it must still lock.
        QTest::newRow("screen lock off, screen locks") << false << true << false << false;
        QTest::newRow("sleep off, machine sleeps") << true << false << true << false;
        QTest::newRow("sleep off, screen locks") << true << false << false << true;
        QTest::newRow("screen lock off, machine sleeps") << false << true << true << true;
    }

    void switched_off_trigger_is_ignored() {
        QFETCH(bool, screen_lock_switch);
        QFETCH(bool, sleep_switch);
        QFETCH(bool, sleep_signal);
        QFETCH(bool, locks);
        FerrolumeApp& app = start_with_alfa_open(screen_lock_switch, sleep_switch);
        // The spies show that the signal did arrive. Without them, a vault still open could just
        // mean that the message was on its way.
        QSignalSpy screen(app.session_lock_watcher(), &SessionLockWatcher::screen_locked);
        QSignalSpy sleep(app.session_lock_watcher(), &SessionLockWatcher::going_to_sleep);
        if (sleep_signal) {
            send(emitter_, {"/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager",
                            "PrepareForSleep",
                            {true}});
            QTRY_COMPARE(sleep.count(), 1);
        } else {
            send(emitter_, {"/org/freedesktop/ScreenSaver",
                            "org.freedesktop.ScreenSaver",
                            "ActiveChanged",
                            {true}});
            QTRY_COMPARE(screen.count(), 1);
        }
        // Compared without retrying: any lock has to be complete by the time the spy has counted
        // the signal.
        QCOMPARE(alfa_unlocked(), !locks);
    }

    void sidebar_switches_store_the_triggers() {
        FerrolumeApp& app = start_with_alfa_open(true, true);
        auto* sleep_switch =
            app.sidebar()->findChild<QAbstractButton*>(QStringLiteral("sleep_switch"));
        QVERIFY(sleep_switch != nullptr);
        QVERIFY(sleep_switch->isChecked());
        click(sleep_switch);
        // Read afresh from disk, which shows that the click alone saved the change and left the
        // other trigger as it was.
        const AppConfig stored(config_dir());
        QVERIFY(stored.lock_on_screen_lock);
        QVERIFY(!stored.lock_on_sleep);
        send(emitter_, {"/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager",
                        "PrepareForSleep",
                        {true}});
        // Attaching the spy after sending is early enough, because the watcher hears the signal
        // only when the event loop runs, and that first happens in the wait below.
        QSignalSpy sleep(app.session_lock_watcher(), &SessionLockWatcher::going_to_sleep);
        QTRY_COMPARE(sleep.count(), 1);
        // The window that is already running must obey the changed switch, with no restart.
        QVERIFY(alfa_unlocked());
    }

    void starting_without_any_bus_is_quiet() {
        // A fresh process: the program's own bus connections are made once.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), case_dir_->path());
        child.setProcessEnvironment(environment);
        // Runs this same executable again; its main sees the argument and goes to
        // start_without_bus.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(NO_BUS_CHILD)});
        QVERIFY(child.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        // On failure the child's error output becomes the message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardError().constData());
    }
};

namespace {

// Starts the window with both buses pointing nowhere: it must come up on its
// first screen, hear nothing and show no message.
int start_without_bus(int argc, char** argv) {
    // Both are set before any connection is opened, and set to a dead address instead of cleared:
    // without them the bus library falls back on default addresses and could reach the real buses.
    qputenv("DBUS_SESSION_BUS_ADDRESS", NOWHERE);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", NOWHERE);
    QApplication application(argc, argv);
    QTemporaryDir config;
    FerrolumeApp app(fs::path(config.path().toStdString()));
    app.show();
    // Runs the event loop briefly, so that a message queued during start has a chance to appear
    // before the check.
    QTest::qWait(50);
    // A missing watcher fails too: the window must have one even when there is nothing to hear.
    if (app.session_lock_watcher() == nullptr || app.session_lock_watcher()->listening()) {
        std::fputs("the watcher claims to listen without a bus\n", stderr);
        return 1;
    }
    if (!visible_dialogs().isEmpty()) {
        std::fputs("a message was shown at start\n", stderr);
        return 1;
    }
    return 0;
}

// The private bus for the whole run; killed when the program ends.
std::unique_ptr<QProcess> start_private_bus() {
    auto daemon = std::make_unique<QProcess>();
    // Without forking, the daemon stays the direct child of this process, so kill reaches it. It
    // prints its address on standard output, which is read below.
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    // On each early return the QProcess is destroyed, which also kills a daemon that is still
    // running.
    if (!daemon->waitForStarted(10000))
        return nullptr;
    // One read may bring only part of the line, so this waits until a whole one is there; each
    // wait lasts at most ten seconds.
    while (!daemon->canReadLine()) {
        if (!daemon->waitForReadyRead(10000))
            return nullptr;
    }
    bus_address = QString::fromUtf8(daemon->readLine()).trimmed();
    return daemon;
}

}  // namespace

int main(int argc, char** argv) {
    // Decided before anything else, so the child never starts a daemon. The count of 1 hides the
    // extra argument from QApplication.
    if (argc > 1 && qstrcmp(argv[1], NO_BUS_CHILD) == 0)
        return start_without_bus(1, argv);
    QApplication application(argc, argv);
    std::unique_ptr<QProcess> daemon = start_private_bus();
    if (!daemon || bus_address.isEmpty()) {
        std::fputs("FAIL: dbus-daemon could not be started (install the dbus package)\n", stderr);
        return 1;
    }
    // The window's own connections are opened lazily, after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_address.toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_address.toUtf8());
    SessionLockTest test;
    // The result is kept until the daemon has been stopped, because it becomes the exit code of
    // the program.
    const int failures = QTest::qExec(&test, argc, argv);
    daemon->kill();
    // Waits for the killed process to end, so the QProcess is not destroyed while it still runs.
    daemon->waitForFinished(5000);
    return failures;
}

#include "session_lock_test.moc"
