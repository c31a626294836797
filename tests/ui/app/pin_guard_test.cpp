// The application PIN at the start of the program: every wrong PIN costs a
// growing wait, counted down on the screen, kept across a restart, cleared
// by the right PIN, and not stretched by a clock set back; and the PIN
// changed or removed from the main window.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "ui/app.h"
#include "ui/support/app_test_helpers.h"
#include "ui/views/pin_screen.h"
#include "ui/views/sidebar.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

const std::string PIN = "2468";
const std::string VAULT_ID = "00000000-0000-4000-8000-0000000000aa";

// The reason is read as UTF-8, and the result must equal the label exactly: "PIN incorrecto." with
// 2 gives "PIN incorrecto. Espera 2 s para volver a intentarlo."
QString wait_text(const char* reason, int seconds_left) {
    return QStringLiteral("%1 Espera %2 s para volver a intentarlo.")
        .arg(QString::fromUtf8(reason))
        .arg(seconds_left);
}

}  // namespace

// Two kinds of time run here. The program reads its clock from now_, which moves only when a test
// moves it, while QTRY_* and qWait let real time pass so that the event loop can react. Every test
// starts from a new folder filled by init().
class PinGuardTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FerrolumeApp> app_;
    // Not set back between tests; they depend only on differences from the moment of a failure.
    WallTime now_ = WallTime{} + std::chrono::hours(24 * 365 * 50);

    fs::path config_dir() const { return fs::path(dir_->path().toStdString()) / "config"; }

    // The new program is built before the assignment destroys an old one, so a restart must reset
    // app_ first or both would share the configuration folder for a moment.
    FerrolumeApp& start() {
        app_ = std::make_unique<FerrolumeApp>(config_dir(), [this] { return now_; });
        app_->show();
        return *app_;
    }

    PinScreenView* pin_screen() const { return app_->findChild<PinScreenView*>(); }

    // The field is disabled during a wait, hence the wait for it before typing. A failed check
    // returns only from this helper, not from the test that called it.
    void enter_pin(const std::string& pin) {
        PinScreenView* screen = pin_screen();
        QVERIFY(screen != nullptr);
        QTRY_VERIFY(screen->pin_entry()->isEnabled());
        type_into(screen->pin_entry(), QString::fromStdString(pin));
        QTest::keyClick(screen->pin_entry(), Qt::Key_Return);
    }

    // A wrong PIN, then the wait it costs: `expected` seconds, shown and
    // holding the screen until the clock has moved on by them.
    void wrong_pin_waits(int expected) {
        STEP(enter_pin("1111"));
        PinScreenView* screen = pin_screen();
        QTRY_VERIFY(screen->holding_off());
        QCOMPARE(screen->error_label()->text(), wait_text("PIN incorrecto.", expected));
        QVERIFY(!screen->pin_entry()->isEnabled());
        // One millisecond short of the end: for 4 seconds the clock moves on by 3.999, and the
        // screen must still hold.
        now_ += seconds(expected) - std::chrono::milliseconds(1);
        // Lets the screen notice the moved clock; without it the next check would pass before
        // anything could react.
        QTest::qWait(300);
        QVERIFY2(screen->holding_off(), "the wait ended early");
        now_ += std::chrono::milliseconds(1);
        QTRY_VERIFY(!screen->holding_off());
        QVERIFY(screen->pin_entry()->isEnabled());
        // The reason stays once the countdown has gone.
        QCOMPARE(screen->error_label()->text(), QStringLiteral("PIN incorrecto."));
    }

  private slots:
    // The restart test closes the main window, which would otherwise ask the whole test
    // application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        // The program under test gets these settings only through the folder, so they must be
        // written before start().
        AppConfig config(config_dir());
        config.is_onboarded = true;
        config.register_vault(VAULT_ID, "Alfa", fs::path(dir_->path().toStdString()) / "alfa");
        config.set_app_pin(SecretText::copy_of(PIN), testing_support::cheap_kdf_params());
    }

    // The program goes before the folder, because destroying the QTemporaryDir deletes the files
    // it works with.
    void cleanup() {
        close_all_dialogs();
        app_.reset();
        dir_.reset();
    }

    void each_wrong_pin_waits_twice_as_long() {
        start();
        for (const int expected : {1, 2, 4, 8})
            STEP(wrong_pin_waits(expected));
    }

    void the_wait_survives_a_restart_and_the_right_pin_clears_it() {
        start();
        for (const int expected : {1, 2})
            STEP(wrong_pin_waits(expected));
        // The third failure costs 4 seconds. One passes while no program is running, so the new
        // start shows 3.
        STEP(enter_pin("1111"));
        QTRY_VERIFY(pin_screen()->holding_off());
        QVERIFY(app_->close());
        app_.reset();

        now_ += seconds(1);
        start();
        PinScreenView* screen = pin_screen();
        // Checked without retrying: the screen must already hold when start() returns.
        QVERIFY(screen->holding_off());
        const QString first = wait_text("Demasiados intentos con un PIN incorrecto.", 3);
        QCOMPARE(screen->error_label()->text(), first);
        QVERIFY(!screen->pin_entry()->isEnabled());
        // Told once: the name a screen reader reads stays while the text counts down.
        now_ += seconds(1);
        QTRY_COMPARE(screen->error_label()->text(),
                     wait_text("Demasiados intentos con un PIN incorrecto.", 2));
        QCOMPARE(screen->error_label()->accessibleName(), first);
        now_ += seconds(2);
        QTRY_VERIFY(screen->pin_entry()->isEnabled());
        QVERIFY(screen->pin_entry()->hasFocus());

        STEP(enter_pin(PIN));
        QTRY_VERIFY(app_->sidebar() != nullptr);
        // A new AppConfig on the same folder shows that the count was cleared in the stored
        // settings too.
        QCOMPARE(AppConfig(config_dir()).pin_attempts.failures, 0);
    }

    void a_clock_set_back_does_not_stretch_the_wait() {
        start();
        STEP(wrong_pin_waits(1));
        STEP(enter_pin("1111"));
        QTRY_VERIFY(pin_screen()->holding_off());
        // The second failure costs 2 seconds. Measured plainly against the earlier clock, 3 hours
        // and 2 seconds would remain; the label must still say 2, and 2 seconds from the new time
        // must end the wait.
        now_ -= std::chrono::hours(3);
        QTest::qWait(300);
        QCOMPARE(pin_screen()->error_label()->text(), wait_text("PIN incorrecto.", 2));
        now_ += seconds(2);
        QTRY_VERIFY(!pin_screen()->holding_off());
    }

    void remove_pin_from_the_sidebar_asks_for_the_current_one() {
        start();
        STEP(enter_pin(PIN));
        QTRY_VERIFY(app_->sidebar() != nullptr);
        auto* remove = app_->sidebar()->findChild<QPushButton*>(QStringLiteral("btn_remove_pin"));
        auto* change = app_->sidebar()->findChild<QPushButton*>(QStringLiteral("btn_change_pin"));
        QVERIFY(remove != nullptr && change != nullptr);
        QVERIFY(remove->isVisibleTo(app_->sidebar()));
        QCOMPARE(change->text(), QStringLiteral("🔑 Cambiar PIN"));

        click(remove);
        FerrolumeDialog* dialog = visible_dialog(QStringLiteral("Quitar PIN - Ferrolume"));
        QVERIFY(dialog != nullptr);
        auto* current = dialog->findChild<QLineEdit*>(QStringLiteral("current_pin_entry"));
        QTRY_VERIFY(current->hasFocus());
        type_into(current, QStringLiteral("1111"));
        QTest::keyClick(current, Qt::Key_Return);
        // The right PIN at the start cleared the count, so this failure is again the first and
        // costs 1 second.
        QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("pin_dialog_error"))->text(),
                     wait_text("PIN incorrecto.", 1));
        QVERIFY(!AppConfig(config_dir()).app_auth.is_null());

        now_ += seconds(1);
        QTRY_VERIFY(current->isEnabled());
        type_into(current, QString::fromStdString(PIN));
        QTest::keyClick(current, Qt::Key_Return);
        QTRY_VERIFY(visible_dialog(QStringLiteral("PIN Quitado")) != nullptr);
        QVERIFY(AppConfig(config_dir()).app_auth.is_null());
        // The same two buttons are checked again, so the sidebar has to update them in place once
        // the PIN is gone.
        QVERIFY(!remove->isVisibleTo(app_->sidebar()));
        QCOMPARE(change->text(), QStringLiteral("🔑 Establecer PIN"));
    }
};

QTEST_MAIN(PinGuardTest)
#include "pin_guard_test.moc"
