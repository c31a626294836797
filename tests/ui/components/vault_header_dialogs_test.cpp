// The two dialogs of an unlocked vault's header: changing the master password
// (the vault stays open, the files untouched, the old password refused) and
// renaming the vault (stored in the vault, shown as plain text).

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "crypto/exceptions.h"
#include "storage/atomic_write.h"
#include "storage/cheap_vault.h"
#include "storage/failing_write_steps.h"
#include "storage/storage_test_support.h"
#include "storage/vault_manager.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/rename_vault_dialog.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/password_rule_rows.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/weak_password_answers.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Tests that expect a successful change use this pair, so the new one has to pass the shared
// password rule and must differ from the old one.
constexpr const char* OLD_PASSWORD = "antigua-clave-1";
constexpr const char* NEW_PASSWORD = "nueva-clave-larga-2";

QString text_of(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Asks the files on disk through a second manager, so the answer does not depend on what the
// already unlocked vault_ holds in memory. Only InvalidPasswordError counts as "no"; another
// exception passes through to the test rather than looking like a refused password.
bool opens_with(const fs::path& folder, const char* password) {
    VaultManager manager(folder);
    try {
        manager.unlock(SecretText::copy_of(password));
    } catch (const InvalidPasswordError&) {
        return false;
    }
    return true;
}

}  // namespace

// Drives both dialogs as a user would, by filling their entries and pressing buttons or keys, then
// checks three things: the messages shown, the signals sent and the files left in the vault
// folder. Each test starts with open_fresh_vault(), and cleanup() removes what it left on the
// screen. The window, the folder and the weak-password answers are shared by the whole run.
class VaultHeaderDialogsTest : public QObject {
    Q_OBJECT
    // The passwords here are about other rules: a weak one goes on when asked.
    WeakPasswordAnswers weak_answers_;

  private:
    // Declared before vault_, so it is destroyed after it and the folder outlives the manager
    // working in it.
    testing_support::TempDir root_;
    // Parent of every dialog and context of the signal connections.
    std::unique_ptr<QWidget> host_;
    // The dialogs hold this as a plain pointer. open_fresh_vault() replaces the object, so no
    // dialog may still be open when it is called.
    std::unique_ptr<VaultManager> vault_;
    // Numbers the folders vault_1, vault_2 and so on, so a test does not meet the files of an
    // earlier one.
    int vaults_ = 0;
    // passwordChanged signals since the last open_change(), which sets it back to zero.
    int changed_calls_ = 0;
    // Becomes null by itself when the dialog is deleted, which is how the tests recognise that it
    // closed. Test it before each use after a submit.
    QPointer<ChangePasswordDialog> change_;

    // A fresh unlocked cheap vault holding one file.
    void open_fresh_vault() {
        const fs::path folder = root_ / ("vault_" + std::to_string(++vaults_));
        testing_support::create_cheap_vault(folder, "Personal", OLD_PASSWORD);
        // Locked until the next line unlocks it; the manager of the previous test is destroyed by
        // this assignment.
        vault_ = std::make_unique<VaultManager>(folder);
        vault_->unlock(SecretText::copy_of(OLD_PASSWORD));
        // The source lies in root_, outside the vault folder, so it does not appear among the
        // vault's own names.
        testing_support::write_file(root_ / "nota.txt", "contenido");
        vault_->import_file(root_ / "nota.txt");
    }

    // Fills the dialog but does not submit it. The returned pointer is good only while change_ is
    // not null: a successful change deletes the dialog.
    ChangePasswordDialog* open_change(const QString& current, const QString& password,
                                      const QString& confirmation) {
        changed_calls_ = 0;
        change_ = new ChangePasswordDialog(host_.get(), vault_.get());
        QObject::connect(change_, &ChangePasswordDialog::passwordChanged, host_.get(),
                         [this] { ++changed_calls_; });
        // Set whole: the shared password cases hold characters no key types.
        change_->findChild<QLineEdit*>(QStringLiteral("current_pwd_entry"))->setText(current);
        change_->findChild<QLineEdit*>(QStringLiteral("new_pwd_entry"))->setText(password);
        change_->findChild<QLineEdit*>(QStringLiteral("confirm_pwd_entry"))->setText(confirmation);
        return change_;
    }

    // A real click, so a disabled button ignores it as it would for a user, which calling the slot
    // directly would not show.
    static void press(QWidget* dialog, const char* button) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

    // Presses the change button and waits until the change, which runs on a
    // worker, is over (or was never started).
    void submit_change() {
        press(change_, "btn_change_password");
        // The null check has to come first, since a change that succeeded has already deleted the
        // dialog. The macro runs the event loop while it waits, which lets the worker's result
        // arrive. Refusals that start no worker pass at once.
        QTRY_VERIFY(change_.isNull() || !change_->is_changing());
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        host_ = std::make_unique<QWidget>();
        host_->resize(900, 640);
        host_->show();
    }

    // Runs after every test, including one that stopped at a failed check. A hook left behind
    // could refer to local variables of a finished test, and messages not taken would be counted
    // by the next one.
    void cleanup() {
        set_write_step_hook({});
        take_messages();
        close_all_modal_dialogs();
        QApplication::processEvents();
    }

    void changing_the_password_keeps_the_vault_open_and_its_files() {
        open_fresh_vault();
        // The manifest must stay the same byte for byte: changing the password may rewrite the
        // header only.
        const std::string manifest_before = testing_support::read_file(vault_->manifest_file());
        ChangePasswordDialog* dialog =
            open_change(text_of(OLD_PASSWORD), text_of(NEW_PASSWORD), text_of(NEW_PASSWORD));
        // Fetched before submitting, because the entry disappears together with the dialog.
        QLineEdit* typed = dialog->findChild<QLineEdit*>(QStringLiteral("new_pwd_entry"));
        const QString held = typed->text();  // shares the entry's storage

        submit_change();
        // submit_change() waits for the dialog, not for the signal, so its arrival is awaited
        // separately.
        QTRY_COMPARE(changed_calls_, 1);
        QVERIFY(change_.isNull());
        QVERIFY(overwritten(held));
        QVERIFY(take_messages().empty());
        QVERIFY(vault_->is_unlocked());
        QCOMPARE(vault_->list_files().size(), std::size_t{1});
        QCOMPARE(testing_support::read_file(vault_->manifest_file()), manifest_before);
        QVERIFY(!opens_with(vault_->vault_path(), OLD_PASSWORD));
        // Opening and listing would not prove that the contents can still be decrypted. A new
        // manager therefore exports the file with only the new password, and the text is compared.
        VaultManager reopened(vault_->vault_path());
        reopened.unlock(SecretText::copy_of(NEW_PASSWORD));
        const fs::path exported =
            reopened.export_file(reopened.list_files().front().id, root_ / "fuera");
        QCOMPARE(testing_support::read_file(exported), std::string("contenido"));
    }

    // Each row breaks one rule and keeps the others, so the title tells which check refused. Only
    // the wrong current password empties its entry; the other refusals leave it as typed.
    void refusals_keep_the_dialog_and_the_old_password_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("current_emptied");
        QTest::newRow("no current password")
            << "" << text_of(NEW_PASSWORD) << text_of(NEW_PASSWORD) << "Campo Obligatorio" << false;
        // Both entries are empty and therefore equal: the missing field has to be reported, not a
        // mismatch or a password that is too short.
        QTest::newRow("empty new password") << text_of(OLD_PASSWORD) << ""
                                            << ""
                                            << "Campo Obligatorio" << false;
        QTest::newRow("confirmation differs")
            << text_of(OLD_PASSWORD) << text_of(NEW_PASSWORD) << "otra-cosa-distinta"
            << "Contraseñas No Coinciden" << false;
        QTest::newRow("too short") << text_of(OLD_PASSWORD) << "corta"
                                   << "corta"
                                   << "Contraseña Débil" << false;
        // The new password is valid and confirmed, so the change gets as far as checking the
        // current one.
        QTest::newRow("wrong current password")
            << "no-es-la-actual" << text_of(NEW_PASSWORD) << text_of(NEW_PASSWORD)
            << "Contraseña Incorrecta" << true;
    }

    void refusals_keep_the_dialog_and_the_old_password() {
        QFETCH(QString, current);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, title);
        QFETCH(bool, current_emptied);
        open_fresh_vault();
        const std::string header_before = testing_support::read_file(vault_->meta_file());
        ChangePasswordDialog* dialog = open_change(current, password, confirmation);

        submit_change();
        const auto messages = take_messages();
        // Exactly one message: the first check that fails ends the attempt.
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, title);
        QVERIFY(!change_.isNull() && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("current_pwd_entry"))->text(),
                 current_emptied ? QString() : current);
        QCOMPARE(testing_support::read_file(vault_->meta_file()), header_before);
        QVERIFY(vault_->is_unlocked());
        // Lets a signal still in the queue arrive before the count is compared with zero; without
        // this the check could pass too early.
        QApplication::processEvents();
        QCOMPARE(changed_calls_, 0);
    }

    // The helper has to supply the columns "password" and "accepted", which the test fetches by
    // name.
    void new_password_follows_the_shared_rule_data() { add_password_rule_rows(); }

    void new_password_follows_the_shared_rule() {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        open_fresh_vault();
        // The wrong current password is deliberate. Even an accepted new password then stops at
        // the following check, so each row ends in one message and the vault is left unchanged.
        open_change(QStringLiteral("no-es-la-actual"), password, password);
        submit_change();
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // Accepted passwords go on to the next check: the current password.
        QCOMPARE(messages[0].title, accepted ? QStringLiteral("Contraseña Incorrecta")
                                             : QStringLiteral("Contraseña Débil"));
    }

    // A password the meter rates weak is questioned once: "Cambiar" goes
    // back to the entry with nothing done, "Usar" goes on (here to the check
    // of the current password).
    void weak_new_password_is_questioned_data() {
        QTest::addColumn<QString>("answer");
        // Title of the message after the answer; empty when going back must show none.
        QTest::addColumn<QString>("then_said");
        QTest::newRow("Cambiar") << QStringLiteral("btn_cancel") << QString();
        QTest::newRow("Usar") << QStringLiteral("btn_confirm")
                              << QStringLiteral("Contraseña Incorrecta");
    }

    void weak_new_password_is_questioned() {
        QFETCH(QString, answer);
        QFETCH(QString, then_said);
        open_fresh_vault();
        // Holds for the questions that follow, not for this row only, which is why the last line
        // sets the answer back to going on for the tests after it.
        weak_answers_.answer_with(answer);
        open_change(QStringLiteral("no-es-la-actual"), QStringLiteral("abc123"),
                    QStringLiteral("abc123"));
        submit_change();
        QTRY_COMPARE(weak_answers_.asked(), 1);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), then_said.isEmpty() ? std::size_t{0} : std::size_t{1});
        if (!then_said.isEmpty())
            QCOMPARE(messages[0].title, then_said);
        QVERIFY(!change_.isNull() && change_->isVisible());
        if (then_said.isEmpty()) {
            // focusWidget() gives the focus inside the dialog even if its window is not the active
            // one, so this does not depend on the desktop.
            QCOMPARE(change_->focusWidget()->objectName(), QStringLiteral("new_pwd_entry"));
        }
        weak_answers_.answer_with(QStringLiteral("btn_confirm"));
    }

    // Return in a field submits the form, as its main button does; Escape
    // closes it with nothing done.
    void change_password_keys() {
        open_fresh_vault();
        // With all entries empty, Return is enough to earn a refusal, so the key is shown to
        // submit without starting a change.
        ChangePasswordDialog* dialog = open_change(QString(), QString(), QString());
        QLineEdit* current = dialog->findChild<QLineEdit*>(QStringLiteral("current_pwd_entry"));
        current->setFocus();
        QTest::keyClick(current, Qt::Key_Return);
        // No waiting is needed: the empty entry is refused during the key press itself.
        auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // The text is compared because the title "Campo Obligatorio" is also used for an empty new
        // password.
        QCOMPARE(messages[0].message, QStringLiteral("Por favor, introduce la contraseña actual."));
        QTest::keyClick(current, Qt::Key_Escape);
        QTRY_VERIFY(change_.isNull());
        QCOMPARE(changed_calls_, 0);
    }

    // Return and the keypad's Enter are different key codes, so each needs its own row. The key
    // travels as an int and is cast back for keyClick().
    void rename_keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<std::string>("stored");
        QTest::newRow("Return saves") << int(Qt::Key_Return) << std::string("Nuevo Nombre");
        QTest::newRow("keypad Enter saves") << int(Qt::Key_Enter) << std::string("Nuevo Nombre");
        QTest::newRow("Escape keeps the name") << int(Qt::Key_Escape) << std::string("Personal");
    }

    void rename_keys() {
        QFETCH(int, key);
        QFETCH(std::string, stored);
        open_fresh_vault();
        QPointer<RenameVaultDialog> dialog = new RenameVaultDialog(host_.get(), vault_.get());
        auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"));
        // The entry must have the focus from the start, so that the user can type the name without
        // a click.
        QCOMPARE(dialog->focusWidget(), entry);
        entry->setText(QStringLiteral("Nuevo Nombre"));
        QTest::keyClick(entry, Qt::Key(key));
        // Saving and cancelling both close the dialog; only the stored name tells them apart.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(vault_->vault_name(), stored);
        QVERIFY(take_messages().empty());
    }

    void failed_save_reports_and_the_old_password_still_opens_data() {
        QTest::addColumn<QString>("step");
        // The rows come from the storage helper, so a step added there is tested here too. Such a
        // step has to fail before the new header replaces the old one; the folder sync, which
        // fails afterwards, has its own test.
        for (const std::string& step : testing_support::write_steps())
            QTest::newRow(step.c_str()) << QString::fromStdString(step);
    }

    void failed_save_reports_and_the_old_password_still_opens() {
        QFETCH(QString, step);
        open_fresh_vault();
        const std::string header_before = testing_support::read_file(vault_->meta_file());
        open_change(text_of(OLD_PASSWORD), text_of(NEW_PASSWORD), text_of(NEW_PASSWORD));
        {
            // The scope covers the whole submit, including the wait for the worker, so the fault
            // is in place when the header is written. It ends before the checks below use the
            // vault again.
            testing_support::ScopedWriteFault fault(step.toStdString());
            submit_change();
        }
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error al Cambiar Contraseña"));
        QVERIFY(messages[0].message.contains(QStringLiteral("sigue abriéndose con la anterior")));
        QVERIFY(!change_.isNull());
        QVERIFY(vault_->is_unlocked());
        // Unlocking with the old password would also work with a rewritten header; equal bytes
        // show that it was not touched.
        QCOMPARE(testing_support::read_file(vault_->meta_file()), header_before);
        QVERIFY(opens_with(vault_->vault_path(), OLD_PASSWORD));
        // The exact list also catches a temporary file left behind by the failed write.
        QCOMPARE(testing_support::names_in(vault_->vault_path()),
                 (std::vector<std::string>{"data", "manifest.enc", "vault.meta"}));
    }

    // The new header is in place when only its folder's sync fails: only the
    // new password opens the vault, so this is never shown as a failure.
    void a_change_whose_folder_sync_fails_is_reported_as_made() {
        open_fresh_vault();
        open_change(text_of(OLD_PASSWORD), text_of(NEW_PASSWORD), text_of(NEW_PASSWORD));
        {
            testing_support::ScopedWriteFault fault("dirsync");
            submit_change();
            // Both are expected here, the signal and a message: the change counts as made, and the
            // message only says that it could not be confirmed. The wait stays inside the scope of
            // the fault.
            QTRY_COMPARE(changed_calls_, 1);
        }
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Cambio sin Confirmar"));
        QVERIFY(messages[0].message.contains(QStringLiteral(
            "La contraseña se cambió, pero no se pudo confirmar que esté en disco")));
        QVERIFY(opens_with(vault_->vault_path(), NEW_PASSWORD));
    }

    void the_window_keeps_answering_while_the_password_changes() {
        open_fresh_vault();
        open_change(text_of(OLD_PASSWORD), text_of(NEW_PASSWORD), text_of(NEW_PASSWORD));
        // The header's write waits here until the window has shown that it
        // is busy, or gives up after a while if the window never could.
        std::atomic<bool> reached{false};
        // Written on the thread that saves and read on the window's, hence atomic, like the two
        // flags beside it.
        std::atomic<bool> on_window_thread{false};
        std::atomic<bool> release{false};
        // The hook refers to local variables, so it has to be removed before this test returns.
        set_write_step_hook([&](const char*) {
            // exchange() returns the earlier value: the first write step waits, and the later ones
            // go straight through.
            if (reached.exchange(true))
                return;
            on_window_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
            QDeadlineTimer deadline(5000);
            while (!release.load() && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        bool timer_fired = false;
        // A zero timer fires only when the event loop runs, so it shows that the window still
        // handles events while the header's write is held.
        QTimer::singleShot(0, this, [&timer_fired] { timer_fired = true; });
        // Not submit_change(), which waits for the end of the change while the hook waits for
        // release.
        press(change_, "btn_change_password");
        QTRY_VERIFY(reached.load());
        QVERIFY(!on_window_thread.load());
        QTRY_VERIFY(timer_fired);
        QVERIFY(change_->is_changing());
        QPushButton* button =
            change_->findChild<QPushButton*>(QStringLiteral("btn_change_password"));
        // A disabled button cannot start a second change while the first one is running.
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Cambiando…"));
        // Escape does not interrupt the change.
        QTest::keyClick(change_, Qt::Key_Escape);
        QVERIFY(!change_.isNull() && change_->isVisible());
        // Released only after every check of the busy state; before this line the change cannot
        // finish unless the hook's five seconds run out.
        release = true;
        QTRY_COMPARE(changed_calls_, 1);
        set_write_step_hook({});
        QVERIFY(take_messages().empty());
        QVERIFY(vault_->is_unlocked());
        QVERIFY(opens_with(vault_->vault_path(), NEW_PASSWORD));
    }

    void closing_the_dialog_wipes_every_typed_password() {
        open_fresh_vault();
        ChangePasswordDialog* dialog =
            open_change(text_of(OLD_PASSWORD), text_of(NEW_PASSWORD), text_of(NEW_PASSWORD));
        // Each copy shares its entry's buffer and keeps it alive after the dialog is gone, so an
        // overwrite in place can be read here. The search takes every QLineEdit, so an entry added
        // later is covered as well.
        QStringList held;
        for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
            held << entry->text();
        close_all_modal_dialogs();
        QTRY_VERIFY(change_.isNull());
        for (const QString& text : held)
            QVERIFY(overwritten(text));
        QCOMPARE(changed_calls_, 0);
    }

    void renaming_stores_the_trimmed_name_as_plain_text() {
        open_fresh_vault();
        // A list rather than one string, so that a name reported twice is noticed.
        std::vector<std::string> reported;
        QPointer<RenameVaultDialog> dialog = new RenameVaultDialog(host_.get(), vault_.get());
        QObject::connect(
            dialog, &RenameVaultDialog::renamed, host_.get(),
            [&reported](const QString& name) { reported.push_back(name.toStdString()); });
        auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"));
        QCOMPARE(entry->text(), QStringLiteral("Personal"));
        // Spaces at both ends have to go and the inner ones stay. The tags and the ampersand must
        // come back as typed, neither escaped nor removed.
        entry->setText(QStringLiteral("  <b>Fotos</b> & más  "));
        press(dialog, "btn_save_name");
        QTRY_COMPARE(reported.size(), std::size_t{1});
        QVERIFY(dialog.isNull());
        QCOMPARE(reported[0], std::string("<b>Fotos</b> & más"));
        // Unlocks the folder anew, so the name is read from what was saved and not from the memory
        // of vault_.
        VaultManager reopened(vault_->vault_path());
        reopened.unlock(SecretText::copy_of(OLD_PASSWORD));
        QCOMPARE(reopened.vault_name(), std::string("<b>Fotos</b> & más"));
    }

    void renaming_refuses_a_blank_name_and_reports_a_failed_save() {
        open_fresh_vault();
        const std::string manifest_before = testing_support::read_file(vault_->manifest_file());
        int reported = 0;
        QPointer<RenameVaultDialog> dialog = new RenameVaultDialog(host_.get(), vault_.get());
        QObject::connect(dialog, &RenameVaultDialog::renamed, host_.get(),
                         [&reported](const QString&) { ++reported; });
        auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"));
        // Only spaces, so nothing is left after trimming and it is refused like an empty entry.
        entry->setText(QStringLiteral("   "));
        press(dialog, "btn_save_name");
        auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Campo Obligatorio"));

        // The same dialog is used again, which also shows that the refusal left it working.
        entry->setText(QStringLiteral("Nuevo"));
        {
            // "rename" is a step of writing the file here, not the renaming of the vault.
            testing_support::ScopedWriteFault fault("rename");
            press(dialog, "btn_save_name");
        }
        messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error al Renombrar"));
        QVERIFY(!dialog.isNull());
        // After the failed save the open vault must keep the old name in memory too, so that it
        // agrees with the unchanged manifest.
        QCOMPARE(vault_->vault_name(), std::string("Personal"));
        QCOMPARE(testing_support::read_file(vault_->manifest_file()), manifest_before);
        // A queued signal would arrive here, before the count is read.
        QApplication::processEvents();
        QCOMPARE(reported, 0);
    }
};

QTEST_MAIN(VaultHeaderDialogsTest)
#include "vault_header_dialogs_test.moc"
