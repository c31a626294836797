// A vault's life in the window beyond unlocking: a returning user linking the
// vault they have from the wizard, a registry entry pointed at the folder's
// new place (and never at another vault), renaming from the header, and the
// password dialog closed by the inactivity lock.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "storage/app_config.h"
#include "storage/atomic_write.h"
#include "storage/cheap_vault.h"
#include "storage/failing_write_steps.h"
#include "storage/storage_test_support.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/components/elided_label.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/rename_vault_dialog.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/jobs/job_control.h"
#include "ui/jobs/job_runner.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/views/locked_view.h"
#include "ui/views/missing_folder_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// Drives a complete FerrolumeApp against vaults and a configuration kept in a temporary folder. A
// test usually writes both to disk, starts the app, acts through its buttons and dialogs, and then
// checks the screen shown, the vault managers and the configuration read again from disk. The
// order matters: folders and registry entries are prepared before the app is built, and answers to
// dialogs are set up before the click that opens them. Time comes from a field of the test class,
// so the inactivity lock can be reached without waiting.
constexpr const char* PASSWORD = "ciclo-de-vida-1";

// QString::fromStdString reads the bytes as UTF-8, which matters for folder names with accents
// such as "Baúl Principal".
QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

class VaultLifecycleTest : public QObject {
    Q_OBJECT

  private:
    // Declared before app_, so the members' reverse destruction order removes the folder only
    // after the app that uses it.
    std::unique_ptr<QTemporaryDir> case_dir_;
    std::unique_ptr<FerrolumeApp> app_;
    // Seconds on the app's clock. The value is not reset between tests, which is harmless to them
    // because only differences from the last marked activity count.
    double clock_ = 1'000'000.0;

    fs::path dir() const { return fs::path(case_dir_->path().toStdString()); }
    fs::path config_dir() const { return dir() / "config"; }

    // Returns the vault's id, which is the key in the registry and in vault_managers(), and part
    // of the sidebar card's object name. Every vault made here opens with PASSWORD.
    std::string make_vault(const fs::path& folder, const std::string& name) {
        return testing_support::create_cheap_vault(folder, name, PASSWORD);
    }

    // Writes the configuration that the app will load, so it has to run before start(). It also
    // marks the user as onboarded; the wizard tests leave it out for that reason. All the vaults
    // passed in one call get the same name.
    void register_vaults(const std::vector<std::pair<std::string, fs::path>>& vaults,
                         const std::string& name = "Alfa") {
        AppConfig config(config_dir());
        config.is_onboarded = true;
        for (const auto& [id, path] : vaults)
            config.register_vault(id, name, path);
        config.save();
    }

    FerrolumeApp& start() {
        app_ = std::make_unique<FerrolumeApp>(config_dir());
        // The clock is replaced before activity is marked, so that the last activity and later
        // checks are measured on the same time scale.
        app_->set_clock([this] { return clock_; });
        app_->inactivity()->mark_activity();
        app_->show();
        return *app_;
    }

    // Gives null when the workspace currently shows another kind of view, so a test can use it
    // both to fetch a view and to ask which one is on screen.
    template <typename View>
    View* shown() const {
        return qobject_cast<View*>(app_->workspace_content());
    }

    // Null means that unlocking did not end in the vault's view, so callers check the result
    // before using it.
    VaultView* unlocked_view(const std::string& id) {
        FerrolumeAppTestAccess::unlock(*app_, id, PASSWORD);
        return shown<VaultView>();
    }

  private slots:
    // Tests close dialogs and windows again and again; without this, closing the last one would
    // ask the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Qt Test calls this before each data row as well, so rows of one test do not share vaults or
    // a configuration.
    void init() {
        case_dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(case_dir_->isValid());
    }

    void cleanup() {
        // A test that fails early returns with its hook still installed, and the hook refers to
        // that test's local variables. It is therefore removed first, before the steps below can
        // lead to another write.
        set_write_step_hook({});
        take_messages();
        close_all_dialogs();
        // The dialogs are closed before the app goes, and the temporary folder outlives the app
        // because only the next init() replaces it.
        app_.reset();
    }

    void wizard_opens_the_vault_a_returning_user_has() {
        const fs::path folder = dir() / "mi_baul";
        const std::string id = make_vault(folder, "Mío");
        FerrolumeApp& app = start();
        auto* wizard = app.findChild<OnboardingView*>();
        QVERIFY(wizard != nullptr);
        // Three steps lead to the page that offers both creating a vault and opening an existing
        // one.
        advance_wizard(wizard, 3);

        // A folder without a vault is refused with the link dialog's message.
        answer_next<OpenVaultDialog>([&](OpenVaultDialog* dialog) {
            // dir() is the parent of the vault's folder: it exists, but has no vault directly
            // inside it.
            dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))->setText(q(dir()));
            click(dialog->findChild<QPushButton*>(QStringLiteral("btn_open")));
        });
        click(button_with_text(wizard, QStringLiteral("📂 Abrir baúl existente")));
        QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        auto messages = take_messages();
        QCOMPARE(messages[0].title, QStringLiteral("Baúl Inválido"));
        // The refusal leaves the link dialog open for another try and stores nothing. The second
        // attempt below goes on in this same dialog.
        QVERIFY(!open_dialogs_of<OpenVaultDialog>().empty());
        QVERIFY(AppConfig(config_dir()).registered_vaults.empty());

        auto* dialog = open_dialogs_of<OpenVaultDialog>().front();
        dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))->setText(q(folder));
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_open")));
        QTRY_VERIFY(shown<LockedView>() != nullptr);
        QCOMPARE(app.active_vault_id().value_or(""), id);
        // Linking only registers and selects the vault; the password is still needed to open it.
        QVERIFY(!app.vault_managers().at(id)->is_unlocked());
        // A new AppConfig reads the file again, so these checks cover what was saved and not just
        // what the app holds in memory.
        const AppConfig stored(config_dir());
        QVERIFY(stored.is_onboarded);
        QVERIFY(stored.registered_vaults.find(id) != nullptr);
        click(shown<LockedView>()->findChild<QPushButton*>(
            QStringLiteral("btn_unlock")));  // empty: refused, nothing else happens
        FerrolumeAppTestAccess::unlock(app, id, PASSWORD);
        QVERIFY(shown<VaultView>() != nullptr);
    }

    // Linking names a vault after its folder, since its manifest cannot be
    // read before the password; once unlocked, the sidebar, the header and
    // the stored list all use the name the manifest holds.
    void linked_vault_is_listed_under_its_own_name_once_unlocked() {
        const fs::path folder = dir() / "Baúl Principal";
        const std::string id = make_vault(folder, "Documentos Personales");
        // Registers the vault under its folder's name, the state that linking leaves behind, while
        // the manifest holds a different name.
        register_vaults({{id, folder}}, "Baúl Principal");
        FerrolumeApp& app = start();
        // Reads the name from the card that is visible. Pending events run first so that a queued
        // sidebar refresh is included, and hidden cards with the same object name are skipped. An
        // empty string means that no card is visible.
        const auto card_name = [&app, &id] {
            QCoreApplication::processEvents();
            for (QWidget* card : app.sidebar()->findChildren<QWidget*>(
                     QStringLiteral("vault_card_") + QString::fromStdString(id))) {
                if (!card->isHidden())
                    return card->accessibleName();
            }
            return QString();
        };
        // The accessible name is the word "Baúl" followed by the vault's name, so a vault called
        // "Baúl Principal" gives the word twice.
        QCOMPARE(card_name(), QStringLiteral("Baúl Baúl Principal"));

        VaultView* view = unlocked_view(id);
        QVERIFY(view != nullptr);
        QCOMPARE(view->findChild<ElidedLabel*>(QStringLiteral("lbl_title"))->full_text(),
                 QStringLiteral("Documentos Personales"));
        QCOMPARE(card_name(), QStringLiteral("Baúl Documentos Personales"));
        // The corrected name must also reach the file, or the next start would list the folder's
        // name again.
        QCOMPARE(AppConfig(config_dir()).registered_vaults.find(id)->name,
                 std::string("Documentos Personales"));
    }

    // Creating over a vault the user renamed earlier (its folder kept the
    // old name) names that vault, and "Abrir baúl" shows it instead; one not
    // listed yet is linked as "Abrir Existente" links it.
    void creating_over_a_vault_offers_to_open_it_data() {
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed already") << true;
        QTest::newRow("not listed") << false;
    }

    // The dialog puts a new vault in a subfolder named after it: the name "Baúl Principal" under
    // "baules" leads to "baules/Baúl Principal", where this test has already made a vault.
    void creating_over_a_vault_offers_to_open_it() {
        QFETCH(bool, listed);
        const fs::path base = dir() / "baules";
        const std::string other = make_vault(dir() / "otro", "Otro");
        const std::string id = make_vault(base / "Baúl Principal", "Baúl Principal");
        // In the listed row the registry name differs from the folder's name, as after a rename.
        // The helper gives the other vault that name too, which does not matter because the checks
        // look entries up by id.
        if (listed)
            register_vaults({{other, dir() / "otro"}, {id, base / "Baúl Principal"}},
                            "Documentos Personales");
        else
            register_vaults({{other, dir() / "otro"}}, "Otro");
        FerrolumeApp& app = start();
        // Another vault is opened first, so that the test can show that switching to the existing
        // one does not lock it.
        emit app.sidebar()->vaultSelected(other);
        FerrolumeAppTestAccess::unlock(app, other, PASSWORD);

        click(app.findChild<QPushButton*>(QStringLiteral("btn_new_vault")));
        QTRY_VERIFY(app.findChild<CreateVaultDialog*>() != nullptr);
        auto* dialog = app.findChild<CreateVaultDialog*>();
        dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))->setText("Baúl Principal");
        dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))->setText(q(base));
        dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry"))
            ->setText("Otra-Clave-Larga-2026!x");
        dialog->findChild<QLineEdit*>(QStringLiteral("confirm_pwd_entry"))
            ->setText("Otra-Clave-Larga-2026!x");
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_create")));
        // Waits for exactly one message, so a second report of the same collision would fail here.
        QTRY_COMPARE(open_dialogs_of<MessageDialog>().size(), std::size_t{1});
        MessageDialog* message = open_dialogs_of<MessageDialog>().front();
        const QString text = message->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
        // Only a listed vault can be named in the message, because the registry supplies the name;
        // for the other one the text merely says that a vault is there.
        QVERIFY2(
            text.contains(listed ? QStringLiteral("ya contiene el baúl «Documentos Personales»")
                                 : QStringLiteral("ya contiene un baúl.")),
            qPrintable(text));
        click(message->findChild<QPushButton*>(QStringLiteral("btn_open_existing")));

        QTRY_COMPARE(app.active_vault_id().value_or(""), id);
        QTRY_VERIFY(shown<LockedView>() != nullptr);
        QVERIFY(app.findChild<CreateVaultDialog*>() == nullptr);
        QVERIFY2(app.vault_managers().at(other)->is_unlocked(), "the open vault stayed open");
        const AppConfig stored(config_dir());
        // Both rows end with two entries: the listed vault is not registered a second time, and
        // the unlisted one is added to the single entry that existed. The added one takes its
        // folder's name.
        QCOMPARE(stored.registered_vaults.size(), std::size_t{2});
        QCOMPARE(stored.registered_vaults.find(id)->name,
                 std::string(listed ? "Documentos Personales" : "Baúl Principal"));
    }

    // The vault exists once created: a configuration that cannot be saved
    // (its folder lies under a regular file) neither hides it nor is
    // reported as a failed creation.
    void wizard_opens_the_new_vault_when_the_configuration_cannot_be_saved() {
        write_file(dir() / "blocker", QByteArray("x"));
        // Built by hand because start() would use config_dir(), which can be written.
        app_ = std::make_unique<FerrolumeApp>(dir() / "blocker" / "config");
        app_->set_clock([this] { return clock_; });
        app_->show();
        auto* wizard = app_->findChild<OnboardingView*>();
        QVERIFY(wizard != nullptr);
        advance_wizard(wizard, 3);
        // Only the parent folder and the password are filled in. The name stays at the wizard's
        // default, which is why the vault is expected in "Baúl Principal" below.
        wizard->findChild<QLineEdit*>(QStringLiteral("vault_path_entry"))->setText(q(dir()));
        wizard->findChild<QLineEdit*>(QStringLiteral("v_pwd_entry"))->setText(PASSWORD);
        wizard->findChild<QLineEdit*>(QStringLiteral("v_confirm_entry"))->setText(PASSWORD);
        click(wizard->findChild<QPushButton*>(QStringLiteral("btn_finish")));

        QTRY_VERIFY(shown<VaultView>() != nullptr);
        const std::string id = app_->active_vault_id().value_or("");
        QVERIFY(app_->vault_managers().at(id)->is_unlocked());
        QVERIFY(fs::is_regular_file(dir() / "Baúl Principal" / "vault.meta"));
        const auto messages = take_messages();
        // One message in total: the failed save is reported once, and nothing claims that the
        // creation failed.
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error de Configuración"));
        QVERIFY(messages[0].message.startsWith(
            QStringLiteral("No se pudo guardar la configuración:\nUna parte de la ruta")));
    }

    // An empty refusal marks the row in which the chosen folder is accepted; otherwise it is the
    // title of the message expected.
    void moved_folder_is_found_again_only_when_it_holds_the_same_vault_data() {
        QTest::addColumn<QString>("chosen");  // "moved", "other", "empty"
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the same vault in its new place") << "moved" << QString();
        QTest::newRow("a different vault") << "other" << QStringLiteral("Baúl Distinto");
        QTest::newRow("a folder without a vault") << "empty" << QStringLiteral("Baúl Inválido");
    }

    void moved_folder_is_found_again_only_when_it_holds_the_same_vault() {
        QFETCH(QString, chosen);
        QFETCH(QString, refusal);
        const fs::path old_place = dir() / "antes";
        const std::string id = make_vault(old_place, "Alfa");
        make_vault(dir() / "otro", "Otro");
        fs::create_directories(dir() / "vacia");
        register_vaults({{id, old_place}});
        // The folder moves after it was registered and before the app starts, so the app finds an
        // entry whose path no longer exists.
        fs::rename(old_place, dir() / "despues");
        // Read back as stored, so the later comparison shows that a refusal left the entry
        // untouched, whatever form the path was saved in.
        const std::string registered_path =
            AppConfig(config_dir()).registered_vaults.find(id)->path;

        ScopedChoosers choosers;
        const std::map<QString, fs::path> folders{
            {"moved", dir() / "despues"}, {"other", dir() / "otro"}, {"empty", dir() / "vacia"}};
        // The scripted answer stands in for the folder chooser and has to be queued before the
        // button that opens it is clicked.
        choosers.script().folders.push_back(q(folders.at(chosen)));
        start();
        auto* missing = shown<MissingFolderView>();
        QVERIFY(missing != nullptr);
        click(button_with_text(missing, QStringLiteral("Buscar carpeta…")));

        const AppConfig stored(config_dir());
        if (refusal.isEmpty()) {
            QVERIFY(take_messages().empty());
            QVERIFY(shown<LockedView>() != nullptr);
            // The stored path is the canonical one, which can differ from dir() when the temporary
            // folder is reached through a symbolic link.
            QCOMPARE(stored.registered_vaults.find(id)->path,
                     fs::weakly_canonical(dir() / "despues").string());
            FerrolumeAppTestAccess::unlock(*app_, id, PASSWORD);
            // Unlocking shows that the manager works in the new place and that the change is not
            // limited to the registry's text.
            QCOMPARE(app_->vault_managers().at(id)->vault_path(), fs::path(dir() / "despues"));
        } else {
            const auto messages = take_messages();
            QCOMPARE(messages.size(), std::size_t{1});
            QCOMPARE(messages[0].title, refusal);
            QCOMPARE(stored.registered_vaults.find(id)->path, registered_path);
            QVERIFY(shown<MissingFolderView>() != nullptr);
            // A refused folder must not leave a manager behind. Either no entry for the id or an
            // entry holding null is accepted.
            QVERIFY(app_->vault_managers().find(id) == app_->vault_managers().end() ||
                    !app_->vault_managers().at(id));
        }
    }

    // Uses a vault whose folder was deleted after registration. Once confirmed, the entry must
    // leave the stored list and the vault must stop being the active one.
    void missing_folder_entry_can_be_removed_from_the_list() {
        const fs::path gone = dir() / "desaparecida";
        const std::string id = make_vault(gone, "Alfa");
        register_vaults({{id, gone}});
        fs::remove_all(gone);
        start();
        // Set up before the click, because the click is what brings up the question.
        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
        click(button_with_text(shown<MissingFolderView>(), QStringLiteral("Quitar de la lista")));
        QTRY_VERIFY(AppConfig(config_dir()).registered_vaults.empty());
        QVERIFY(!app_->active_vault_id().has_value());
    }

    void renaming_from_the_header_updates_vault_list_and_title() {
        const fs::path folder = dir() / "alfa";
        const std::string id = make_vault(folder, "Alfa");
        register_vaults({{id, folder}});
        start();
        VaultView* view = unlocked_view(id);
        QVERIFY(view != nullptr);
        answer_next<RenameVaultDialog>([](RenameVaultDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))
                ->setText(QStringLiteral("<i>Trabajo</i>"));
            click(dialog->findChild<QPushButton*>(QStringLiteral("btn_save_name")));
        });
        click(view->findChild<QPushButton*>(QStringLiteral("btn_rename_vault")));
        // Waits for the saved file first; the events processed afterwards let the sidebar catch up
        // before its labels are read.
        QTRY_COMPARE(AppConfig(config_dir()).registered_vaults.find(id)->name,
                     std::string("<i>Trabajo</i>"));
        QCoreApplication::processEvents();
        QStringList listed;
        for (auto* name :
             app_->sidebar()->findChildren<ElidedLabel*>(QStringLiteral("vault_name"))) {
            if (!name->isHidden())
                listed << name->full_text();
        }
        // Comparing the whole list also shows that no visible label still carries the old name.
        QCOMPARE(listed, QStringList{QStringLiteral("<i>Trabajo</i>")});
        QCOMPARE(view->findChild<ElidedLabel*>(QStringLiteral("lbl_title"))->full_text(),
                 QStringLiteral("<i>Trabajo</i>"));
        QCOMPARE(app_->vault_managers().at(id)->vault_name(), std::string("<i>Trabajo</i>"));
        // The same view object is still on screen, so renaming updates it in place and does not
        // reopen the vault.
        QVERIFY(shown<VaultView>() == view);
    }

    void inactivity_lock_closes_the_password_dialog_and_wipes_it_data() {
        QTest::addColumn<bool>("while_changing");
        QTest::newRow("while typing") << false;
        // The change already on the worker ends before the key is wiped.
        QTest::newRow("while the change runs") << true;
    }
    // Locks by inactivity with the password dialog open, either with half-typed entries or with a
    // change already running. Both ways the dialog must go, its texts must be overwritten and the
    // vault must be locked; the rows differ in whether the header on disk has changed.
    void inactivity_lock_closes_the_password_dialog_and_wipes_it() {
        QFETCH(bool, while_changing);
        const fs::path folder = dir() / "alfa";
        const std::string id = make_vault(folder, "Alfa");
        register_vaults({{id, folder}});
        FerrolumeApp& app = start();
        // One minute is 60 seconds on the test's clock, so the later step of 61 passes the limit.
        FerrolumeAppTestAccess::config(app).auto_lock_minutes = 1;
        VaultView* view = unlocked_view(id);
        QVERIFY(view != nullptr);
        click(view->findChild<QPushButton*>(QStringLiteral("btn_change_password")));
        QCOMPARE(open_dialogs_of<ChangePasswordDialog>().size(), std::size_t{1});
        QPointer<ChangePasswordDialog> dialog = open_dialogs_of<ChangePasswordDialog>().front();
        // Copies of a QString share one buffer until one is modified, so these let overwritten()
        // look at the typed characters after the dialog is gone.
        QStringList held;
        for (QLineEdit* entry : dialog->findChildren<QLineEdit*>()) {
            // The running change needs the right current password. The other entries get one
            // common text, so new password and confirmation match and "a medio escribir" becomes
            // the new password.
            type_into(entry, while_changing && entry->objectName() == "current_pwd_entry"
                                 ? QString::fromLatin1(PASSWORD)
                                 : QStringLiteral("a medio escribir"));
            held << entry->text();
        }
        const std::string header_before = testing_support::read_file(folder / META_FILENAME);

        // A plain pointer shared with the worker: the main thread assigns it before setting the
        // atomic flag, and the hook reads it only after seeing that flag set.
        std::shared_ptr<JobControl> change;  // set before `locking`
        std::atomic<bool> locking{false};
        std::atomic<bool> held_too_long{false};
        if (while_changing) {
            // The worker holds in the header's write until the lock has
            // asked the change to stop, that is, until the lock waits for it.
            set_write_step_hook([&](const char*) {
                // The limit turns a lock that never asks for the stop into a failed test instead
                // of an endless wait.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // The flag is tested first, so the pointer is not touched while it may still be
                // unset.
                while (!(locking.load() && change->cancel_requested())) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        // The hook runs on the worker, so it only records the failure; the test
                        // function checks it on its own thread.
                        held_too_long = true;
                        return;
                    }
                    std::this_thread::yield();
                }
            });
            click(dialog->findChild<QPushButton*>(QStringLiteral("btn_change_password")));
            QVERIFY(dialog->is_changing());
            // Jobs are looked up by the address of the vault manager they work on.
            change = app.jobs()->control(app.vault_managers().at(id).get());
            QVERIFY(change != nullptr);
        }
        clock_ += 61;
        // Set just before the check, so the worker keeps holding until the lock itself has
        // requested cancellation.
        locking = true;
        app.inactivity()->check();
        // Removed before the checks, so the writes that follow no longer run through the hook's
        // local variables.
        set_write_step_hook({});
        QVERIFY(!held_too_long);
        // The dialog may be deleted later from the event loop; QPointer becomes null when that
        // happens.
        QTRY_VERIFY(dialog.isNull());
        for (const QString& text : held)
            QVERIFY(overwritten(text));
        QVERIFY(!app.vault_managers().at(id)->is_unlocked());
        QVERIFY(take_messages().empty());
        if (while_changing) {
            // A separate manager reads the result from disk. The new password opens it, so the
            // change was carried through to the end although cancellation had been requested.
            VaultManager reopened(folder);
            reopened.unlock(SecretText::copy_of("a medio escribir"));
            QVERIFY(reopened.is_unlocked());
        } else {
            // With nothing submitted, the header must still match byte for byte.
            QCOMPARE(testing_support::read_file(folder / META_FILENAME), header_before);
        }
    }

    // Two devices changed the password before they met: the sync engine
    // kept one header as vault.meta and the other as a conflict copy. The
    // password of the copy opens the vault, says where it comes from, and
    // becomes the vault's password only when the user says so.
    void a_password_from_another_devices_header_is_offered_to_be_kept_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("not now") << false;
    }
    void a_password_from_another_devices_header_is_offered_to_be_kept() {
        QFETCH(bool, keep);
        const fs::path folder = dir() / "compartido";
        const std::string id = make_vault(folder, "Compartido");
        const fs::path copy = folder / "vault.sync-conflict-20261216-101010-ABCDEFG.meta";
        // Copied before the password changes, so the copy still accepts PASSWORD while vault.meta
        // will accept only the other device's password.
        fs::copy_file(folder / "vault.meta", copy);
        {
            // The block ends this manager before the app opens the same folder.
            VaultManager other_device(folder);
            other_device.unlock(SecretText::copy_of(PASSWORD));
            other_device.change_password(SecretText::copy_of(PASSWORD),
                                         SecretText::copy_of("la-del-otro-equipo"),
                                         testing_support::cheap_kdf_params());
        }
        register_vaults({{id, folder}});
        start();

        QString question;
        // Registered before unlocking, since unlocking with the copy's password is what raises the
        // question. The text is saved because the dialog is gone by the time it is checked.
        answer_next<ConfirmDialog>([&question, keep](ConfirmDialog* dialog) {
            question = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"))->text();
            keep ? dialog->_on_confirm() : dialog->_on_cancel();
        });
        QVERIFY(unlocked_view(id) != nullptr);
        QTRY_VERIFY(!question.isEmpty());
        QVERIFY(question.contains(QStringLiteral("otro equipo")));
        // The answer is taken once the question's window has closed.
        QTRY_VERIFY(open_dialogs_of<ConfirmDialog>().empty());
        // Only keeping the password leads to a message, so only then is one awaited; taking the
        // messages at once could miss it.
        if (keep)
            QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        const std::vector<ShownMessage> messages = take_messages();

        VaultManager again(folder);
        again.unlock(SecretText::copy_of(PASSWORD));
        // PASSWORD opens the vault in both rows, but by different ways. If kept, vault.meta itself
        // accepts it and no copy is involved; if not, the manager reports again that it used the
        // copy, which is still in its place.
        QCOMPARE(again.unlocked_with_header_copy().has_value(), !keep);
        QCOMPARE(fs::exists(copy), !keep);
        if (keep) {
            QCOMPARE(messages.size(), std::size_t{1});
            QCOMPARE(messages[0].title, QStringLiteral("Contraseña Conservada"));
            // The other header is set aside, never deleted.
            QVERIFY(fs::exists(folder / "conflicts-merged"));
        }
    }
};

QTEST_MAIN(VaultLifecycleTest)
#include "vault_lifecycle_test.moc"
