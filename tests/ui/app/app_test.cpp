// The main window driven as a user would: first screen, PIN screen, the
// workspace states, unlocking, locking (by hand, by inactivity, on closing),
// linking, unlinking and the appearance preference. Each case gets its own
// configuration folder; the two vaults are created once for the whole run.
#include "ui/app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "crypto/exceptions.h"
#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/appearance.h"
#include "ui/components/elided_label.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/theme.h"
#include "ui/views/locked_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/pin_screen.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"
#include "utils/json_text.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// The two vaults have different passwords, so a case that typed into the wrong vault's locked view
// would fail to unlock it.
const std::string PASSWORD_A = "alfa-contrasena-1";
const std::string PASSWORD_B = "bravo-contrasena-2";
const std::string PIN = "2468";

// What a case knows about a vault without asking the application: enough to register it, find its
// folder and type its password. An entry need not exist on disk; the unlinking case builds one for
// a folder that was never created.
struct Vault {
    std::string id;
    std::string name;
    fs::path path;
    std::string password;
};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Two lifetimes meet here. The vault folders and the PIN record last for the whole run and are
// shared, so a case that moves a folder or adds a file must undo it. The window, its configuration
// folder and the clock start afresh for each case.
class AppTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    Vault alfa_;
    Vault bravo_;
    // The PIN is derived once in initTestCase; write_config copies the finished record, so the
    // cases with a PIN do not derive it again.
    Json pin_record_;
    std::unique_ptr<QTemporaryDir> case_dir_;
    std::unique_ptr<FerrolumeApp> app_;
    // Seconds, moved only by the cases. The window reads it through the lambda set in start(), so
    // minutes of idling pass without waiting.
    double clock_ = 1'000'000.0;

    fs::path root() const { return fs::path(root_.path().toStdString()); }
    // Only the parent folder is made by init(); a case that skips write_config therefore starts
    // without a stored configuration.
    fs::path config_dir() const { return fs::path(case_dir_->path().toStdString()) / "config"; }

    // The manager lives only inside this function: what remains for the cases is the folder on
    // disk, which the application later opens with a manager of its own.
    Vault make_vault(const std::string& name, const std::string& password) {
        const fs::path path = root() / "vaults" / name;
        auto manager = VaultManager::create_new_vault(path, name, SecretText::copy_of(password),
                                                      testing_support::cheap_kdf_params());
        return {manager->vault_id().value(), name, path, password};
    }

    // A configuration with `vaults` registered, the last one most recently opened.
    void write_config(const std::vector<const Vault*>& vaults, bool onboarded = true,
                      bool with_pin = false, const std::string& theme = "dark") {
        AppConfig config(config_dir());
        config.is_onboarded = onboarded;
        config.theme = theme;
        if (with_pin)
            config.app_auth = pin_record_;
        // Starting at 10 keeps the minute at two digits without padding. With {&bravo_, &alfa_},
        // bravo gets 10:10 and alfa 10:11, so alfa is the most recent one. Past 59 the text would
        // no longer be a valid time.
        int minute = 10;
        for (const Vault* vault : vaults) {
            config.register_vault(vault->id, vault->name, vault->path);
            // Written over the entry after registering, so the order depends on the argument list
            // alone and not on how fast the vaults were registered.
            config.registered_vaults.find(vault->id)->last_opened =
                "2026-01-01T10:" + std::to_string(minute++) + ":00+00:00";
        }
        config.save();
    }

    // Call write_config first when the case needs one, since the configuration folder is handed
    // over at construction. The reference is good until the next start() or until app_ is reset.
    FerrolumeApp& start() {
        app_ = std::make_unique<FerrolumeApp>(config_dir());
        // The clock goes in before the activity is marked, so the last activity is recorded in the
        // test's own time. In the other order, idle times would be the difference between two
        // unrelated clocks.
        app_->set_clock([this] { return clock_; });
        app_->inactivity()->mark_activity();
        app_->show();
        // Only a warning: this helper returns a reference and cannot leave early through QVERIFY,
        // and a platform that does not expose windows may still run the checks.
        if (!QTest::qWaitForWindowExposed(app_.get()))
            qWarning("window not exposed");
        return *app_;
    }

    // Null when the workspace holds another kind of view or nothing at all, so comparing the
    // result with nullptr tells which state the workspace is in.
    template <typename View>
    View* shown() const {
        return qobject_cast<View*>(app_->workspace_content());
    }

    // Null while the application has no manager for the vault, as with a folder that is missing.
    // The application owns the result, and linking the vault again replaces it, so ask again
    // instead of keeping the pointer.
    VaultManager* manager(const Vault& vault) const {
        auto found = app_->vault_managers().find(vault.id);
        return found == app_->vault_managers().end() ? nullptr : found->second.get();
    }

    QWidget* sidebar_card(const Vault& vault) const {
        // Cards added to a shown list become visible from the event loop.
        QCoreApplication::processEvents();
        // More than one widget may carry the same object name, so hidden ones are passed over.
        // Null means that no card of this vault is on display.
        for (QWidget* card :
             app_->sidebar()->findChildren<QWidget*>(QStringLiteral("vault_card_") + q(vault.id))) {
            if (!card->isHidden())
                return card;
        }
        return nullptr;
    }

    // Unlocks through the locked view of the active vault.
    void unlock_shown(const Vault& vault) {
        auto* locked = shown<LockedView>();
        // A failed QVERIFY or QCOMPARE returns from this helper only, not from the case that
        // called it. That is why the cases call it, and select(), through STEP.
        QVERIFY(locked != nullptr);
        // Makes sure that the view belongs to the expected vault before its password is typed.
        QCOMPARE(locked->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_name"))->full_text(),
                 q(vault.name));
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  q(vault.password));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        // The key is derived on a worker; the browser comes when it is done.
        QVERIFY(locked->is_busy());
        // QTRY_VERIFY runs the event loop while it polls, which is what lets the worker's result
        // reach the window. A plain QVERIFY would look too early.
        QTRY_VERIFY(shown<VaultView>() != nullptr);
    }

    // Without an active vault, value_or gives an empty text, so the comparison fails with a
    // readable message instead of throwing.
    void select(const Vault& vault) {
        QWidget* card = sidebar_card(vault);
        QVERIFY(card != nullptr);
        click(card);
        QCOMPARE(app_->active_vault_id().value_or(""), vault.id);
    }

    // Call this before the click that raises the question: the dialog can hold up the caller until
    // it is answered. The title is copied into both lambdas because they may run after this
    // function has returned.
    void answer_confirmation(const QString& title, bool confirm) {
        when([title] { return visible_dialog(title) != nullptr; },
             [title, confirm] {
                 auto* dialog = visible_dialog(title);
                 click(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("btn_confirm")
                                                               : QStringLiteral("btn_cancel")));
             });
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Several cases close the only window. With Qt's default, that would ask the application
        // to quit while later cases still need its event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        alfa_ = make_vault("Alfa", PASSWORD_A);
        bravo_ = make_vault("Bravo", PASSWORD_B);
        // A throwaway configuration, used only to obtain the PIN record in the form the
        // application stores.
        AppConfig pin_source(root() / "pin_source");
        pin_source.set_app_pin(SecretText::copy_of(PIN), testing_support::cheap_kdf_params());
        pin_record_ = pin_source.app_auth;
    }

    void init() {
        case_dir_ = std::make_unique<QTemporaryDir>();
        clock_ = 1'000'000.0;
    }

    // Runs after failed cases too. Dialogs left open go first, then the window, and the folder
    // last, so the window never outlives the folder of its configuration.
    void cleanup() {
        close_all_dialogs();
        app_.reset();
        case_dir_.reset();
    }

    // No configuration is written, so this also fixes the defaults: a dark background and an
    // inactivity timer that already runs behind the wizard. At one tick every 5000 ms, a lock can
    // come about five seconds after its limit.
    void first_start_shows_the_wizard_in_the_window() {
        FerrolumeApp& app = start();
        QVERIFY(app.findChild<OnboardingView*>() != nullptr);
        QVERIFY(app.sidebar() == nullptr);
        QCOMPARE(app.windowTitle(), QStringLiteral("Ferrolume - Lanternhold Desktop"));
        QCOMPARE(app.size(), QSize(1120, 700));
        QCOMPARE(app.minimumSize(), QSize(880, 580));
        QCOMPARE(app.window_background(), QColor(Theme::BG_DARK));
        QVERIFY(app.inactivity_timer()->isActive());
        QCOMPARE(app.inactivity_timer()->interval(), 5000);
    }

    // The stored flag alone does not skip the wizard; an empty vault list brings it back.
    void onboarded_without_vaults_shows_the_wizard_again() {
        write_config({}, /*onboarded=*/true);
        FerrolumeApp& app = start();
        QVERIFY(app.findChild<OnboardingView*>() != nullptr);
    }

    void wrong_pin_then_right_pin_opens_the_most_recent_vault() {
        write_config({&alfa_, &bravo_}, true, /*with_pin=*/true);
        FerrolumeApp& app = start();
        auto* pin = app.findChild<PinScreenView*>();
        QVERIFY(pin != nullptr);
        QTRY_VERIFY(pin->pin_entry()->hasFocus());

        type_into(pin->pin_entry(), QStringLiteral("1357"));
        // QString shares its buffer between copies, so this one can still refer to the characters
        // the field held. That lets the check below see whether they were overwritten in place and
        // not merely dropped.
        const QString typed_pin = pin->pin_entry()->text();
        QTest::keyClick(pin->pin_entry(), Qt::Key_Return);
        QVERIFY(pin->pin_entry()->text().isEmpty());
        QVERIFY(overwritten(typed_pin));
        // An undo step left behind would bring the typed PIN back into the emptied field.
        QVERIFY(!pin->pin_entry()->isUndoAvailable());
        // The check runs away from the window; a wrong PIN costs a wait.
        QTRY_VERIFY(pin->holding_off());
        QVERIFY(pin->error_label()->text().startsWith(QStringLiteral("PIN incorrecto.")));
        QVERIFY(app.sidebar() == nullptr);
        // The field comes back when the wait is over. During the wait the message only has to
        // begin with this sentence; afterwards it must be exactly this sentence.
        QTRY_VERIFY(pin->pin_entry()->isEnabled());
        QCOMPARE(pin->error_label()->text(), QStringLiteral("PIN incorrecto."));

        type_into(pin->pin_entry(), q(PIN));
        click(app.findChild<QPushButton*>(QStringLiteral("btn_pin_login")));
        QTRY_VERIFY(app.sidebar() != nullptr);
        QCOMPARE(app.active_vault_id().value_or(""), bravo_.id);
        QVERIFY(shown<LockedView>() != nullptr);
        QCOMPARE(shown<LockedView>()
                     ->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_name"))
                     ->full_text(),
                 q(bravo_.name));
        // The workspace can appear while the PIN screen still exists, so its removal is waited for
        // separately.
        QTRY_VERIFY(app.findChild<PinScreenView*>() == nullptr);
    }

    // The PIN is asked even before the first vault exists; the wizard comes only after it.
    void right_pin_without_vaults_leads_to_the_wizard() {
        write_config({}, /*onboarded=*/false, /*with_pin=*/true);
        FerrolumeApp& app = start();
        auto* pin = app.findChild<PinScreenView*>();
        QVERIFY(pin != nullptr);
        type_into(pin->pin_entry(), q(PIN));
        QTest::keyClick(pin->pin_entry(), Qt::Key_Return);
        QTRY_VERIFY(app.findChild<PinScreenView*>() == nullptr);
        QVERIFY(app.findChild<OnboardingView*>() != nullptr);
    }

    void moved_away_folder_shows_its_message_until_it_is_back() {
        write_config({&bravo_, &alfa_});
        const fs::path moved = alfa_.path.string() + ".moved";
        fs::rename(alfa_.path, moved);
        // A failed check returns from the case at once, and the later cases need this folder in
        // its place. After a normal run the moved folder no longer exists, so the destructor does
        // nothing.
        struct PutBack {
            fs::path from, to;
            ~PutBack() {
                if (fs::exists(from))
                    fs::rename(from, to);
            }
        } put_back{moved, alfa_.path};

        FerrolumeApp& app = start();
        // The missing folder does not cost the vault its turn: alfa was opened last and stays the
        // active one, with a message instead of a view.
        QCOMPARE(app.active_vault_id().value_or(""), alfa_.id);
        auto* message =
            app.workspace()->findChild<QLabel*>(QStringLiteral("lbl_workspace_missing"));
        QVERIFY(message != nullptr);
        QCOMPARE(message->text(),
                 QStringLiteral("⚠ La carpeta del baúl 'Alfa' no fue encontrada en disco:\n") +
                     q(alfa_.path.string()));
        QVERIFY(manager(alfa_) == nullptr);

        fs::rename(moved, alfa_.path);
        // The vault is already active, so this click also shows that selecting it again looks at
        // the disk once more.
        STEP(select(alfa_));
        QVERIFY(shown<LockedView>() != nullptr);
        QVERIFY(manager(alfa_) != nullptr);
    }

    // A header asking for a derivation of minutes is announced before the user
    // types, so the wait is not mistaken for a hang; ordinary costs say nothing.
    void costly_derivation_is_announced_in_the_locked_view() {
        const fs::path copy = root() / "vaults" / "Costoso";
        fs::remove_all(copy);
        fs::copy(alfa_.path, copy, fs::copy_options::recursive);
        const fs::path meta = copy / "vault.meta";
        QFile file(q(meta.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json header = Json::parse(file.readAll().toStdString());
        file.close();
        // Only the numbers in the header change and no key is derived from them. The case reads
        // the notice and never unlocks this copy.
        header["kdf"]["memory_cost"] = 2097152;
        header["kdf"]["time_cost"] = 16;
        write_file(meta, QByteArray::fromStdString(dump_json_indented(header)));
        Vault costly{alfa_.id, "Costoso", copy, alfa_.password};

        write_config({&costly});
        start();
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        // isVisibleTo asks whether the label would show within its view, so the answer does not
        // depend on the window itself being visible.
        QVERIFY(locked->findChild<QLabel*>(QStringLiteral("lbl_notice"))->isVisibleTo(locked));
        QVERIFY(
            locked->findChild<QLabel*>(QStringLiteral("lbl_notice"))
                ->text()
                .contains(QStringLiteral("Este baúl pide una derivación de clave muy costosa")));

        // The first window is destroyed before its configuration is replaced, so it cannot write
        // to the folder the second one reads.
        app_.reset();
        write_config({&alfa_});
        start();
        QVERIFY(shown<LockedView>() != nullptr);
        QVERIFY(!shown<LockedView>()
                     ->findChild<QLabel*>(QStringLiteral("lbl_notice"))
                     ->isVisibleTo(shown<LockedView>()));
    }

    void unlocking_moves_the_vault_to_the_top_and_marks_it_open() {
        write_config({&bravo_, &alfa_});
        FerrolumeApp& app = start();
        QCOMPARE(app.config().list_vaults().front().id, alfa_.id);
        STEP(select(bravo_));
        STEP(unlock_shown(bravo_));

        QCOMPARE(app.config().list_vaults().front().id, bravo_.id);
        // Read again from disk: the new order must have been saved, not just changed in memory.
        AppConfig saved(config_dir());
        QCOMPARE(saved.list_vaults().front().id, bravo_.id);
        QWidget* card = sidebar_card(bravo_);
        QVERIFY(card != nullptr);
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("vault_state_icon"))->text(),
                 QStringLiteral("🔓"));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("vault_state"))->text(),
                 QStringLiteral("Desbloqueado"));

        // The lock button of the file browser locks this vault only.
        click(shown<VaultView>()->findChild<QPushButton*>(QStringLiteral("btn_lock")));
        QTRY_VERIFY(shown<LockedView>() != nullptr);
        // Locking keeps the manager in place and takes away its key, so both the state and the key
        // are checked.
        QVERIFY(!manager(bravo_)->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*manager(bravo_)) == nullptr);
    }

    void unlocked_vault_stays_open_when_the_configuration_cannot_be_saved() {
        write_config({&alfa_});
        start();
        // A file where the configuration folder was: every later save fails.
        fs::remove_all(config_dir());
        write_file(config_dir(), QByteArray("not a folder"));

        STEP(unlock_shown(alfa_));
        QVERIFY(manager(alfa_)->is_unlocked());
        QWidget* card = sidebar_card(alfa_);
        QVERIFY(card != nullptr);
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("vault_state"))->text(),
                 QStringLiteral("Desbloqueado"));
        FerrolumeDialog* failure = visible_dialog(QStringLiteral("Error de Configuración"));
        QVERIFY(failure != nullptr);
        // The cause in Spanish, not the library's English text.
        QCOMPARE(failure->findChild<QLabel*>(QStringLiteral("lbl_message"))->text(),
                 QStringLiteral("No se pudo guardar la configuración:\nUna parte de la ruta «%1» "
                                "no es una carpeta.")
                     .arg(QString::fromStdString(config_dir().string())));
        // A single dialog: the failed save is reported once, and nothing else has opened beside
        // it.
        QCOMPARE(visible_dialogs().size(), 1);
    }

    void key_and_button_presses_count_as_activity_moves_and_releases_do_not() {
        write_config({&alfa_});
        FerrolumeApp& app = start();
        auto* entry = shown<LockedView>()->findChild<QLineEdit*>(QStringLiteral("entry_password"));
        clock_ += 10;
        QTest::mouseMove(entry);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(entry, &release);
        // The clock went from 1000000 to 1000010 and the last activity is still 1000000, so
        // neither the move nor the release counted. The key press below brings it to 1000010.
        QCOMPARE(app.inactivity()->last_activity(), clock_ - 10);
        QTest::keyClick(entry, Qt::Key_A);
        QCOMPARE(app.inactivity()->last_activity(), clock_);
        clock_ += 10;
        QTest::mousePress(app.sidebar(), Qt::LeftButton);
        QCOMPARE(app.inactivity()->last_activity(), clock_);
    }

    void inactivity_locks_every_vault_and_clears_typed_passwords() {
        write_config({&bravo_, &alfa_});
        FerrolumeApp& app = start();
        // Set on the running configuration, so the limit is five minutes, 300 seconds, whatever
        // the default is.
        FerrolumeAppTestAccess::config(app).auto_lock_minutes = 5;
        STEP(unlock_shown(alfa_));
        STEP(select(bravo_));
        auto* entry = shown<LockedView>()->findChild<QLineEdit*>(QStringLiteral("entry_password"));
        // A QPointer turns null when its widget is deleted, so the field can be looked at after
        // the lock has replaced its view.
        QPointer<QLineEdit> typed = entry;
        type_into(entry, QStringLiteral("a medio escribir"));

        // 299 idle seconds are under the limit of 300; the two added below make 301 and lock.
        // Unlocking did not move the clock, so the count starts at its first value.
        clock_ += 299;
        app.inactivity()->check();
        QVERIFY(manager(alfa_)->is_unlocked());

        clock_ += 2;
        app.inactivity()->check();
        QVERIFY(!manager(alfa_)->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*manager(alfa_)) == nullptr);
        // The lock itself restarts the idle count.
        QCOMPARE(app.inactivity()->last_activity(), clock_);
        // Right after the lock the old field is either gone already or emptied; a typed password
        // must not survive in a view waiting for deletion.
        QVERIFY(typed.isNull() || typed->text().isEmpty());
        QVERIFY(shown<LockedView>()
                    ->findChild<QLineEdit*>(QStringLiteral("entry_password"))
                    ->text()
                    .isEmpty());
        QTRY_VERIFY(typed.isNull());

        // With nothing unlocked the idle time just keeps growing.
        clock_ += 1000;
        app.inactivity()->check();
        QCOMPARE(app.inactivity()->last_activity(), clock_ - 1000);
    }

    void auto_lock_switched_off_never_locks() {
        write_config({&alfa_});
        FerrolumeApp& app = start();
        STEP(unlock_shown(alfa_));
        // Emitted straight from the sidebar, which takes the same path as its control: the value
        // must reach both the running monitor and the file.
        emit app.sidebar()->autoLockChanged(0);
        QCOMPARE(AppConfig(config_dir()).auto_lock_minutes, 0);
        clock_ += 100000;
        app.inactivity()->check();
        QVERIFY(manager(alfa_)->is_unlocked());
        QVERIFY(shown<VaultView>() != nullptr);
    }

    void inactivity_lock_answers_a_waiting_question_no() {
        write_config({&alfa_});
        FerrolumeApp& app = start();
        FerrolumeAppTestAccess::config(app).auto_lock_minutes = 5;
        STEP(unlock_shown(alfa_));
        const fs::path source = fs::path(case_dir_->path().toStdString()) / "nota.txt";
        write_file(source, "contenido");
        const FileEntry entry = manager(alfa_)->import_file(source);
        // The file was imported through the manager, behind the browser's back. Rendering again
        // replaces the browser, so the pointer below is taken afterwards.
        FerrolumeAppTestAccess::render_workspace(app);
        QPointer<VaultView> browser = shown<VaultView>();
        QVERIFY(browser != nullptr);
        const fs::path payload = alfa_.path / "data" / (entry.id + ".dat");
        QVERIFY(fs::exists(payload));

        bool asked = false;
        // Set up before delete_file, which does not return while the question is open. The lambda
        // may refer to local variables because it runs during that call.
        when([] { return visible_dialog(QStringLiteral("Eliminar Archivo Cifrado")) != nullptr; },
             [&] {
                 asked = true;
                 clock_ += 301;
                 app.inactivity()->check();
             });
        // Blocks in the confirmation until the inactivity lock closes it; the
        // browser is replaced meanwhile and must still be safe to return into.
        VaultViewTestAccess::delete_file(browser, entry.id, entry.original_name);

        QVERIFY(asked);
        // Replaced, hidden, but not freed while its handler was still waiting.
        QVERIFY(!browser.isNull());
        QVERIFY(!browser->isVisible());
        QVERIFY(visible_dialog(QStringLiteral("Eliminar Archivo Cifrado")) == nullptr);
        QVERIFY(!manager(alfa_)->is_unlocked());
        QVERIFY(fs::exists(payload));
        QVERIFY(shown<LockedView>() != nullptr);
        QTRY_VERIFY(browser.isNull());
        QCOMPARE(visible_dialogs().size(), 0);

        // The file is still listed after the next unlock.
        STEP(unlock_shown(alfa_));
        QCOMPARE(manager(alfa_)->list_files().size(), size_t(1));
        // The vault is shared by the whole run, so the imported file is taken out again.
        manager(alfa_)->delete_file(entry.id);
    }

    void unlinking_the_active_then_the_last_vault() {
        // Registered last, so it is the active vault although its folder does not exist: unlinking
        // must work without a manager.
        Vault missing{"00000000-0000-4000-8000-000000000000", "Charlie",
                      root() / "vaults" / "Charlie", "x"};
        write_config({&alfa_, &bravo_, &missing});
        FerrolumeApp& app = start();
        QCOMPARE(app.active_vault_id().value_or(""), missing.id);

        answer_confirmation(QStringLiteral("Desvincular Baúl"), false);
        click(
            app.sidebar()->findChild<QPushButton*>(QStringLiteral("btn_remove_") + q(missing.id)));
        QCOMPARE(app.config().registered_vaults.size(), size_t(3));

        answer_confirmation(QStringLiteral("Desvincular Baúl"), true);
        click(
            app.sidebar()->findChild<QPushButton*>(QStringLiteral("btn_remove_") + q(missing.id)));
        // The next most recent vault takes over: bravo at 10:11 comes before alfa at 10:10.
        QCOMPARE(app.active_vault_id().value_or(""), bravo_.id);
        QVERIFY(shown<LockedView>() != nullptr);

        // Alfa goes first while bravo is active, so the loop covers unlinking a vault in the
        // background and then the last one.
        for (const Vault* vault : {&alfa_, &bravo_}) {
            answer_confirmation(QStringLiteral("Desvincular Baúl"), true);
            click(app.sidebar()->findChild<QPushButton*>(QStringLiteral("btn_remove_") +
                                                         q(vault->id)));
        }
        QVERIFY(!app.active_vault_id());
        QVERIFY(app.workspace()->findChild<QLabel*>(QStringLiteral("lbl_workspace_empty")) !=
                nullptr);
        QCOMPARE(app.workspace()->findChild<QLabel*>(QStringLiteral("lbl_workspace_empty"))->text(),
                 QStringLiteral("Selecciona o crea un baúl en la barra lateral."));
        QVERIFY(has_label(app.sidebar(),
                          QStringLiteral("No hay baúles registrados.\nCrea uno nuevo arriba.")));
        QVERIFY(app.sidebar() != nullptr);
        QVERIFY(AppConfig(config_dir()).registered_vaults.empty());
        // Unlinking removes the registration only; the vault's files stay on disk.
        QVERIFY(fs::is_regular_file(alfa_.path / "vault.meta"));
    }

    void linking_an_open_vault_again_wipes_its_key() {
        write_config({&alfa_});
        FerrolumeApp& app = start();
        STEP(unlock_shown(alfa_));
        VaultManager* before = manager(alfa_);
        // The replaced manager goes to deferred deletion: it is looked at
        // when it is handed over, not afterwards.
        const VaultManager* retired = nullptr;
        bool wiped = false;
        connect(&app, &FerrolumeApp::manager_retired, this, [&](const VaultManager* old) {
            retired = old;
            wiped = !old->is_unlocked() && VaultManagerTestAccess::dek(*old) == nullptr;
        });

        click(app.sidebar()->findChild<QPushButton*>(QStringLiteral("btn_open_vault")));
        OpenVaultDialog* dialog = nullptr;
        // The dialog is a window of its own and this click does not wait for it, so it is looked
        // up among the top-level widgets. Closed ones can still be in that list, hence the
        // visibility check.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* open = qobject_cast<OpenVaultDialog*>(widget); open && open->isVisible()) {
                dialog = open;
            }
        }
        QVERIFY(dialog != nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))
            ->setText(q(alfa_.path.string()));
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_open")));

        QTRY_VERIFY(manager(alfa_) != before);
        // Both pointers are compared as addresses only, since the old manager may already be
        // deleted by now.
        QCOMPARE(retired, before);
        QVERIFY(wiped);
        QVERIFY(!manager(alfa_)->is_unlocked());
        QVERIFY(shown<LockedView>() != nullptr);
        QCOMPARE(app.config().registered_vaults.size(), size_t(1));
    }

    void appearance_switch_sets_the_window_background() {
        write_config({&alfa_}, true, false, /*theme=*/"light");
        FerrolumeApp& app = start();
        QCOMPARE(current_appearance_mode(), QStringLiteral("light"));
        // The stored mode is drawn from the start, not only after a switch.
        QCOMPARE(app.window_background(), QColor(Theme::BG_LIGHT));

        // The sidebar is built again in the new colours at every switch.
        const auto theme_switch = [&app] {
            return app.sidebar()->findChild<QAbstractButton*>(QStringLiteral("theme_switch"));
        };
        QVERIFY(theme_switch() != nullptr);
        // Unchecked stands for light and checked for dark.
        QVERIFY(!theme_switch()->isChecked());
        click(theme_switch());
        QCOMPARE(current_appearance_mode(), QStringLiteral("dark"));
        QCOMPARE(app.window_background(), QColor(Theme::BG_DARK));
        QVERIFY(theme_switch()->isChecked());
        click(theme_switch());
        QCOMPARE(current_appearance_mode(), QStringLiteral("light"));
        QCOMPARE(app.window_background(), QColor(Theme::BG_LIGHT));
        QCOMPARE(AppConfig(config_dir()).theme.value_or(""), std::string("light"));
    }

    void closing_wipes_every_key_and_saves() {
        write_config({&bravo_, &alfa_});
        FerrolumeApp& app = start();
        STEP(unlock_shown(alfa_));
        STEP(select(bravo_));
        STEP(unlock_shown(bravo_));
        // Taken while the window is open and read after it has closed. Closing does not destroy
        // the window object, which app_ owns until cleanup.
        VaultManager* a = manager(alfa_);
        VaultManager* b = manager(bravo_);
        // Removed first, so finding the file after closing proves that closing wrote it.
        fs::remove(config_dir() / "config.json");

        QVERIFY(app.close());
        QVERIFY(!app.isVisible());
        QVERIFY(VaultManagerTestAccess::dek(*a) == nullptr && !a->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*b) == nullptr && !b->is_unlocked());
        QVERIFY(fs::exists(config_dir() / "config.json"));
    }

    void closing_from_the_start_screens_closes_at_once() {
        {
            // The wizard comes first, with no configuration stored; the one written below puts the
            // second window on the PIN screen. Neither has a workspace yet.
            FerrolumeApp& app = start();
            QVERIFY(app.close());
            QVERIFY(!app.isVisible());
        }
        write_config({&alfa_}, true, /*with_pin=*/true);
        FerrolumeApp& app = start();
        QVERIFY(app.findChild<PinScreenView*>() != nullptr);
        QVERIFY(app.close());
        QVERIFY(!app.isVisible());
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared. The moc file is included below because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(AppTest)
#include "app_test.moc"
