// "Cambiar PIN", "Establecer PIN" and "Quitar PIN": the current PIN is
// checked first, a wrong one costs the growing wait (counted down in the
// dialog), and only a right one changes what the next start asks for.

#include "ui/components/change_pin_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "ui/jobs/pin_checker.h"
#include "ui/support/app_test_helpers.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Types into a ChangePinDialog and reads the outcome back through a second AppConfig over the same
// folder, so a change counts only once it is on disk. init() gives each case a new folder whose
// config already has this PIN, plus a parent widget and a PinChecker. The checker takes its time
// from now_, which cases move forward by hand to end a wait without sleeping through it. cleanup()
// tears the widgets down before the config and the folder they work on.
const std::string PIN = "2468";

// Tests the stored record alone. The config is const and its failure count and wait are not looked
// at, so asking here costs no attempt.
bool accepts(const AppConfig& config, const std::string& pin) {
    return pin_record_accepts(config.app_auth, SecretText::copy_of(pin));
}

}  // namespace

class ChangePinDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppConfig> config_;
    QWidget* parent_ = nullptr;
    PinChecker* checker_ = nullptr;
    // Starts 438000 hours (50 years of 365 days) after the clock's zero, well clear of a default
    // time. init() doesn't reset it, so it only moves forward from case to case.
    WallTime now_ = WallTime{} + std::chrono::hours(24 * 365 * 50);

    fs::path config_dir() const { return fs::path(dir_->path().toStdString()) / "conf"; }

    ChangePinDialog* open(ChangePinDialog::Mode mode, bool pin_set) {
        return new ChangePinDialog(parent_, checker_, mode, pin_set);
    }

    // A failed check in here returns from this helper only, not from the test, which is why the
    // callers wrap the call in STEP.
    static void fill(ChangePinDialog* dialog, const char* name, const QString& text) {
        // A null text means the field is to be left alone; the data rows use QString() for this.
        if (text.isNull())
            return;
        auto* entry = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY2(entry != nullptr, name);
        type_into(entry, text);
    }

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        config_ = std::make_unique<AppConfig>(config_dir());
        // The record is made with cheap derivation settings, and the checker below gets the same
        // ones, to keep the cases quick.
        config_->set_app_pin(SecretText::copy_of(PIN), testing_support::cheap_kdf_params());
        parent_ = new QWidget();
        parent_->resize(800, 600);
        parent_->show();
        // The lambda captures this and not the time itself, so each call sees the current now_,
        // also after a case has moved it.
        checker_ = new PinChecker(
            parent_, *config_, [this] { return now_; }, testing_support::cheap_kdf_params());
    }

    void cleanup() {
        close_all_dialogs();
        // The checker was given *config_ and the dialogs use the checker, so both must be finished
        // with before config_ is reset.
        delete parent_;
        config_.reset();
        dir_.reset();
    }

    void answers_data() {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failures");
        // The blanks are kept in the text handed to accepts() later, so the saved record must
        // accept the PIN as it was typed here.
        QTest::newRow("change, right PIN") << false << "2468"
                                           << "1 3 5 7"
                                           << "1 3 5 7" << true << "" << 0;
        QTest::newRow("change, wrong PIN")
            << false << "0000"
            << "1357"
            << "1357" << false << "PIN incorrecto. Espera 1 s para volver a intentarlo." << 1;
        QTest::newRow("change, confirmation differs (nothing checked)")
            << false << "2468"
            << "1357"
            << "1358" << false << "Los PIN no coinciden." << 0;
        QTest::newRow("change, empty new PIN")
            << false << "2468" << QString() << QString() << false << "Escribe el nuevo PIN." << 0;
        QTest::newRow("change, empty current PIN")
            << false << QString() << "1357"
            << "1357" << false << "Escribe tu PIN actual." << 0;
        QTest::newRow("remove, right PIN")
            << true << "2468" << QString() << QString() << true << "" << 0;
        // "24680" starts with the right PIN "2468": a matching beginning must not be enough.
        QTest::newRow("remove, wrong PIN")
            << true << "24680" << QString() << QString() << false
            << "PIN incorrecto. Espera 1 s para volver a intentarlo." << 1;
    }

    // A changed row ends early, after the signal and the new record are checked. The other rows go
    // on to prove that the dialog is still there, nothing was reported and the old PIN still
    // works.
    void answers() {
        QFETCH(bool, remove);
        QFETCH(QString, current);
        QFETCH(QString, replacement);
        QFETCH(QString, confirmation);
        QFETCH(bool, changed);
        QFETCH(QString, message);
        QFETCH(int, failures);
        ChangePinDialog* dialog =
            open(remove ? ChangePinDialog::Mode::remove : ChangePinDialog::Mode::change, true);
        QSignalSpy reported(dialog, &ChangePinDialog::pinChanged);
        STEP(fill(dialog, "current_pin_entry", current));
        if (!remove) {
            STEP(fill(dialog, "new_pin_entry", replacement));
            STEP(fill(dialog, "confirm_pin_entry", confirmation));
        }
        // A dialog that saved a PIN closes and deletes itself: watched
        // through a guard, never read after it is gone.
        const QPointer<ChangePinDialog> alive(dialog);
        // Return goes to whichever field has the focus, usually the last one filled, so sending
        // must work from there and not only from the button.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        // The null test comes first, so a dialog that has already deleted itself is not asked
        // whether it is checking.
        QTRY_VERIFY(alive.isNull() || !alive->is_checking());

        // Loaded anew from the folder instead of using config_, which could hold a change that was
        // never saved.
        AppConfig on_disk(config_dir());
        if (changed) {
            // The spy keeps its count after the dialog that sent the signal is gone.
            QTRY_COMPARE(reported.count(), 1);
            if (remove) {
                QVERIFY(on_disk.app_auth.is_null());
            } else {
                QVERIFY(accepts(on_disk, replacement.toStdString()));
                QVERIFY(!accepts(on_disk, PIN));
            }
            QCOMPARE(on_disk.pin_attempts.failures, 0);
            return;
        }
        QVERIFY(!alive.isNull());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("pin_dialog_error"))->text(), message);
        QCOMPARE(reported.count(), 0);
        QVERIFY(accepts(on_disk, PIN));
        QCOMPARE(on_disk.pin_attempts.failures, failures);
        if (failures > 0) {
            // The wait holds the form: nothing can be sent until it is over.
            auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("btn_pin_submit"));
            QVERIFY(!submit->isEnabled());
            QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("current_pin_entry"))
                        ->text()
                        .isEmpty());
            // One second matches the wait named in the message. The dialog notices the new time on
            // its own, hence the polling, and then drops the countdown from its text.
            now_ += std::chrono::seconds(1);
            QTRY_VERIFY(submit->isEnabled());
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("pin_dialog_error"))->text(),
                     QStringLiteral("PIN incorrecto."));
        }
    }

    void a_wait_started_elsewhere_holds_the_dialog_from_the_start() {
        // Set before the dialog is built, as a wait earned in another place would be. The 4 s in
        // the message is retry_at minus now_.
        config_->pin_attempts.failures = 3;
        config_->pin_attempts.retry_at = now_ + std::chrono::seconds(4);
        ChangePinDialog* dialog = open(ChangePinDialog::Mode::remove, true);
        auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("btn_pin_submit"));
        QVERIFY(!submit->isEnabled());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("pin_dialog_error"))->text(),
                 QStringLiteral("PIN incorrecto. Espera 4 s para volver a intentarlo."));
        // This brings now_ exactly to retry_at, so the wait must be over at that moment and not
        // only after it.
        now_ += std::chrono::seconds(4);
        QTRY_VERIFY(submit->isEnabled());
    }

    void without_a_pin_sets_one_without_asking_for_a_current_one() {
        // Undoes the PIN that init() stored: an empty secret, which needs no derivation settings.
        config_->set_app_pin(SecretText(), std::nullopt);
        ChangePinDialog* dialog = open(ChangePinDialog::Mode::change, false);
        QSignalSpy reported(dialog, &ChangePinDialog::pinChanged);
        QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("current_pin_entry")) == nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Establecer PIN - Ferrolume"));
        // A single digit is enough for this dialog; the only length it refuses in these cases is
        // none at all.
        STEP(fill(dialog, "new_pin_entry", QStringLiteral("9")));
        STEP(fill(dialog, "confirm_pin_entry", QStringLiteral("9")));
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_pin_submit")));
        QTRY_COMPARE(reported.count(), 1);
        QVERIFY(accepts(AppConfig(config_dir()), "9"));
    }
};

QTEST_MAIN(ChangePinDialogTest)
#include "change_pin_dialog_test.moc"
