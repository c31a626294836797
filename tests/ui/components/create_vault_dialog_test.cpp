// The create vault dialog: checks in order, the safe folder name, where the
// vault lands, and the callback that runs only after the dialog is gone.

#include "ui/components/create_vault_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/vault_manager.h"
#include "ui/components/existing_vault_question.h"
#include "ui/components/strength_meter.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/password_rule_rows.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/weak_password_answers.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Fills the fields of a CreateVaultDialog, presses its button and judges the outcome by the
// messages shown, the files on disk and what the dialog announces. open_dialog() ties a new dialog
// to a Created owned by the case, which records the announcement and takes over the vault. The
// lambda holds that Created by reference, so it must live as long as the dialog can still
// announce. Base folders are new for each use and don't exist at first, so a refused attempt can
// be proved by finding nothing there. Messages are taken out as they are checked, and cleanup()
// clears what is left.
struct Created {
    int calls = 0;
    bool dialog_hidden = false;  // when the vault is announced: the input grab released
    // Owned here once taken, so a case can still question the open vault after the dialog is
    // destroyed.
    std::unique_ptr<VaultManager> manager;
    std::string name;
    fs::path path;
};

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Every entry in the folder tree, for proving that nothing was written.
std::vector<fs::path> tree_of(const fs::path& folder) {
    std::vector<fs::path> entries;
    // The iterator would throw for a missing folder; here that simply counts as an empty tree.
    if (fs::exists(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            entries.push_back(entry.path());
        }
    }
    return entries;
}

}  // namespace

class CreateVaultDialogTest : public QObject {
    Q_OBJECT
    // The passwords here are about other rules: a weak one goes on when asked.
    WeakPasswordAnswers weak_answers_;

  private:
    QTemporaryDir root_;
    // Parent of the dialogs and the context of their connections. It stays for the whole run,
    // while dialogs come and go.
    std::unique_ptr<QWidget> host_;
    // Never set back, so that two cases, or two rows of one case, can't share a folder.
    int folders_ = 0;

    // Gives a path only, such as base_1 and then base_2, and creates nothing. A case that needs
    // the folder to exist has to make it.
    fs::path fresh_base() {
        return fs::path(root_.path().toStdString()) / ("base_" + std::to_string(++folders_));
    }

    // The dialog isn't owned by the caller: it deletes itself when it is done, or cleanup() closes
    // it. Watch it through guard_ after anything that may close it.
    CreateVaultDialog* open_dialog(Created& created) {
        auto* dialog = new CreateVaultDialog(host_.get());
        QObject::connect(dialog, &CreateVaultDialog::vaultCreated, host_.get(),
                         [this, &created](const std::string& name, const fs::path& path) {
                             ++created.calls;
                             // The announcement comes when the dialog is hidden but not yet
                             // destroyed. That is the moment to take the vault, since the dialog
                             // is gone soon after.
                             created.dialog_hidden = !guard_->isVisible();
                             created.manager = guard_->take_vault();
                             created.name = name;
                             created.path = path;
                         });
        // Can follow the connect because the lambda reads guard_ only when the signal arrives.
        guard_ = dialog;
        return dialog;
    }

    // Turns null by itself when the dialog is destroyed. There is one for the whole class, so a
    // case must have no more than one dialog open.
    QPointer<CreateVaultDialog> guard_;

    // Sets the texts directly instead of typing them, so blanks and unusual characters arrive
    // exactly as given.
    static void fill(CreateVaultDialog* dialog, const QString& name, const QString& base,
                     const QString& password, const QString& confirmation) {
        dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))->setText(name);
        dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))->setText(base);
        dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry"))->setText(password);
        dialog->findChild<QLineEdit*>(QStringLiteral("confirm_pwd_entry"))->setText(confirmation);
    }

    // The checks run within the click, so their messages can be taken right after it. A successful
    // creation is announced later and has to be waited for.
    static void press_create(CreateVaultDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_create")),
                          Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        host_ = std::make_unique<QWidget>();
        // Larger than the dialog, which is 520 by 580.
        host_->resize(900, 640);
        host_->show();
    }

    // Leftover messages would be counted by the next case, and an open dialog could stay in its
    // way. Pending events then run before the next case starts.
    void cleanup() {
        take_messages();
        close_all_modal_dialogs();
        QApplication::processEvents();
    }

    void checks_run_in_order_and_keep_the_dialog_open_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("with_base");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("message");
        const QString name_missing = QStringLiteral("Por favor, introduce un nombre para el baúl.");
        QTest::newRow("empty name") << "" << true << "secreto1"
                                    << "secreto1"
                                    << "Campo Obligatorio"
                                    << "!" << name_missing;
        // Everything is wrong at once here: blank name, blank folder, no password and a different
        // confirmation. Only the name may be reported.
        QTest::newRow("blank name reported before every other problem") << "   " << false << ""
                                                                        << "x"
                                                                        << "Campo Obligatorio"
                                                                        << "!" << name_missing;
        // The password is missing too, so this row puts the folder check before the password
        // checks.
        QTest::newRow("blank base folder") << "Personal" << false << ""
                                           << ""
                                           << "Campo Obligatorio"
                                           << "!"
                                           << "Por favor, selecciona una carpeta de destino.";
        // The confirmation differs as well; the missing password has to be named first.
        QTest::newRow("empty password") << "Personal" << true << ""
                                        << "otra"
                                        << "Campo Obligatorio"
                                        << "!"
                                        << "Por favor, introduce una contraseña maestra.";
        // "abc" is also shorter than six characters, yet the difference is what gets reported.
        QTest::newRow("mismatch reported before length")
            << "Personal" << true << "abc"
            << "abd"
            << "Contraseñas No Coinciden"
            << "⚠"
            << "Las contraseñas introducidas no son iguales.";
        // The two differ only by the blank at the end, so trimming either one would wrongly make
        // them match.
        QTest::newRow("passwords are not trimmed")
            << "Personal" << true << "secreto1 "
            << "secreto1"
            << "Contraseñas No Coinciden"
            << "⚠"
            << "Las contraseñas introducidas no son iguales.";
        // Five characters but seven bytes in UTF-8, since ñ and ú take two each. Counting bytes
        // would let this password through the minimum of six.
        QTest::newRow("five characters")
            << "Personal" << true << "ñandú"
            << "ñandú"
            << "Contraseña Débil"
            << "!"
            << "Por motivos de seguridad criptográfica, la contraseña debe contener al menos 6 "
               "caracteres (recomendado 12+).";
    }

    void checks_run_in_order_and_keep_the_dialog_open() {
        QFETCH(QString, name);
        QFETCH(bool, with_base);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QString, message);
        const fs::path base = fresh_base();
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        // Without a base the field gets two blanks and not an empty text, so the check has to trim
        // before it decides.
        fill(dialog, name, with_base ? qpath(base) : QStringLiteral("  "), password, confirmation);

        press_create(dialog);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, title);
        QCOMPARE(messages[0].icon, icon);
        QCOMPARE(messages[0].message, message);
        QVERIFY(!guard_.isNull() && dialog->isVisible());
        // A refusal must not make the person type the password again.
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry"))->text(), password);
        QVERIFY(!fs::exists(base));
        // An announcement may be waiting in the event queue; running it first gives the count of
        // zero its meaning.
        QApplication::processEvents();
        QCOMPARE(created.calls, 0);
    }

    // The shared minimum counts characters: a password long enough passes
    // on to the next check (here the vault already in the folder).
    void password_rule_counts_characters_data() { add_password_rule_rows(); }

    // A vault planted in the target makes both outcomes end in one message without creating
    // anything: a password that is too short stops at its own check, and one long enough goes on
    // to meet the existing vault.
    void password_rule_counts_characters() {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const fs::path base = fresh_base();
        fs::create_directories(base / "Personal");
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the dialog looks for it.
        std::ofstream(base / "Personal" / "vault.meta") << "{}";
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        fill(dialog, QStringLiteral("Personal"), qpath(base), password, password);
        press_create(dialog);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title,
                 accepted ? QStringLiteral("Baúl Existente") : QStringLiteral("Contraseña Débil"));
        QCOMPARE(created.calls, 0);
    }

    // A password the meter rates weak ("abc123": "Muy Débil") is questioned
    // once; a strong one is not. "Cambiar" returns to the entry with
    // nothing written.
    void weak_password_is_questioned_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("created");
        QTest::newRow("weak, Cambiar")
            << QStringLiteral("abc123") << QStringLiteral("btn_cancel") << 1 << false;
        QTest::newRow("weak, Usar")
            << QStringLiteral("abc123") << QStringLiteral("btn_confirm") << 1 << true;
        // The prepared answer would stop the creation, so a created vault shows that the question
        // never came up.
        QTest::newRow("strong, not asked")
            << QStringLiteral("nueva-clave-larga-2") << QStringLiteral("btn_cancel") << 0 << true;
    }

    void weak_password_is_questioned() {
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(int, asked);
        QFETCH(bool, created);
        const fs::path base = fresh_base();
        Created made;
        CreateVaultDialog* dialog = open_dialog(made);
        fill(dialog, QStringLiteral("Personal"), qpath(base), password, password);
        // Must come before the press, which is what raises the question.
        weak_answers_.answer_with(answer);
        press_create(dialog);
        QTRY_COMPARE(made.calls, created ? 1 : 0);
        QCOMPARE(weak_answers_.asked(), asked);
        QVERIFY(take_messages().empty());
        QCOMPARE(fs::exists(base / "Personal" / "vault.meta"), created);
        if (!created) {
            QVERIFY(!guard_.isNull() && dialog->isVisible());
            // The focus returns to the password, ready for another one to be typed.
            QCOMPARE(dialog->focusWidget()->objectName(), QStringLiteral("pwd_entry"));
        }
        // The answering object is shared by all cases, and the others use weak passwords that have
        // to go through.
        weak_answers_.answer_with(QStringLiteral("btn_confirm"));
    }

    void existing_vault_is_refused_before_anything_is_written_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // The outer blanks are trimmed, so " Personal " meets the vault in "Personal".
        QTest::newRow("named folder") << QStringLiteral(" Personal ") << QStringLiteral("Personal");
        // Nothing of this name survives as a folder name, so the vault would go into the base
        // folder, and that is where the existing one is planted.
        QTest::newRow("only punctuation means the base folder itself")
            << QStringLiteral("¡¿?!...") << QString();
    }

    void existing_vault_is_refused_before_anything_is_written() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        const fs::path base = fresh_base();
        const fs::path target = folder.isEmpty() ? base : base / folder.toStdString();
        fs::create_directories(target);
        std::ofstream(target / "vault.meta") << "{}";
        // Taken after planting the vault and compared after the refusal, so an extra file or
        // folder anywhere below the base is noticed.
        const std::vector<fs::path> before = tree_of(base);
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        fill(dialog, name, qpath(base), QStringLiteral("secreto1"), QStringLiteral("secreto1"));

        press_create(dialog);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Baúl Existente"));
        // The planted header is just "{}" and has no id to look up, so the expected text is the
        // one without a vault name.
        QCOMPARE(messages[0].message,
                 existing_vault_text(target, std::nullopt) +
                     QStringLiteral("\nNo se creó nada. Puedes abrir ese baúl en lugar de crear "
                                    "uno nuevo."));
        QCOMPARE(tree_of(base), before);
        QCOMPARE(created.calls, 0);
    }

    // The message names the folder (its last part always whole) and the
    // vault, when its header's id is one known here; a header that cannot
    // be read, or an unknown vault, leaves the neutral form.
    void existing_vault_message_names_folder_and_vault_data() {
        QTest::addColumn<QString>("header");  // "real", "unknown" or "damaged"
        QTest::addColumn<QString>("expected");
        QTest::newRow("known vault")
            << "real" << QStringLiteral("ya contiene el baúl «Documentos Personales».");
        QTest::newRow("vault not known here")
            << "unknown" << QStringLiteral("ya contiene un baúl.");
        QTest::newRow("unreadable header") << "damaged" << QStringLiteral("ya contiene un baúl.");
    }

    void existing_vault_message_names_folder_and_vault() {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        // Long enough to make the message shorten the path, which the "…" in the check below
        // relies on.
        const fs::path base = fresh_base() / "una carpeta con un nombre bastante largo" / "y otra";
        const fs::path target = base / "Baúl Principal";
        fs::create_directories(target);
        if (header == QLatin1String("damaged")) {
            std::ofstream(target / "vault.meta") << "no es json";
        } else {
            // Rows "real" and "unknown" write this same header; they differ only in what the
            // lookup below answers.
            std::ofstream(target / "vault.meta") << R"({"vault_id": "id-del-baul"})";
        }
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        // Set before the press, since the message is built during it. The row's name is copied
        // into the lambda, which therefore doesn't depend on this function's variables.
        dialog->set_name_lookup([header](const std::string& id) -> std::optional<std::string> {
            if (header == QLatin1String("real") && id == "id-del-baul")
                return std::string("Documentos Personales");
            return std::nullopt;
        });
        fill(dialog, QStringLiteral("Baúl Principal"), qpath(base), QStringLiteral("secreto1"),
             QStringLiteral("secreto1"));
        press_create(dialog);
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QVERIFY2(messages[0].message.startsWith(QStringLiteral("La carpeta «")),
                 qPrintable(messages[0].message));
        // Only the end of the folder is compared, because its beginning is the temporary path and
        // changes from run to run.
        QVERIFY2(messages[0].message.contains(QStringLiteral("…/Baúl Principal» ") + expected),
                 qPrintable(messages[0].message));
    }

    // "Abrir baúl" closes the message and the dialog, then asks for the
    // vault in that folder to be opened; "Aceptar" leaves the dialog open.
    void existing_vault_can_be_opened_instead_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("open it") << true;
        QTest::newRow("stay") << false;
    }

    void existing_vault_can_be_opened_instead() {
        QFETCH(bool, open);
        const fs::path base = fresh_base();
        fs::create_directories(base / "Personal");
        std::ofstream(base / "Personal" / "vault.meta") << "{}";
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        std::vector<fs::path> asked;
        QObject::connect(dialog, &CreateVaultDialog::openExistingRequested, host_.get(),
                         [&asked](const fs::path& folder) { asked.push_back(folder); });
        fill(dialog, QStringLiteral("Personal"), qpath(base), QStringLiteral("secreto1"),
             QStringLiteral("secreto1"));
        press_create(dialog);
        // The message is looked up while it is open instead of being taken with take_messages(),
        // because one of its buttons has to be pressed.
        const auto shown = open_dialogs_of<MessageDialog>();
        QCOMPARE(shown.size(), std::size_t{1});
        click(shown[0]->findChild<QPushButton*>(open ? QStringLiteral("btn_open_existing")
                                                     : QStringLiteral("btn_accept")));
        if (open) {
            QTRY_VERIFY(guard_.isNull());
            // Read as soon as the dialog is gone, without more waiting, so the request must have
            // arrived by then, and just once.
            QCOMPARE(asked, std::vector<fs::path>{base / "Personal"});
        } else {
            // There is no event to wait for when nothing should happen. The short wait gives a
            // dialog that closes late the time to show itself.
            QTest::qWait(20);
            QVERIFY(!guard_.isNull() && dialog->isVisible());
            QVERIFY(asked.empty());
        }
        QVERIFY(open_dialogs_of<MessageDialog>().empty());
        QCOMPARE(created.calls, 0);
    }

    void folder_is_elided_in_the_middle_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short stays whole") << QStringLiteral("/home/ana/Baúl Principal")
                                           << QStringLiteral("/home/ana/Baúl Principal");
        QTest::newRow("trailing separator dropped") << QStringLiteral("/home/ana/Baúl Principal/")
                                                    << QStringLiteral("/home/ana/Baúl Principal");
        // The two folders before the last one give way to a single "…". The result has 45
        // characters; keeping "Proyectos antiguos" as well would make it 64.
        QTest::newRow("long keeps the head and the last folder")
            << QStringLiteral("/home/ana/Documentos/Trabajo/Proyectos antiguos/2019/Baúl Principal")
            << QStringLiteral("/home/ana/Documentos/Trabajo/…/Baúl Principal");
        // The first folder doesn't fit, so nothing of the head is kept, not even the leading
        // separator. The short "x" goes too, since the head can only be kept from its beginning.
        QTest::newRow("a long first folder leaves only the last")
            << QStringLiteral("/una-carpeta-de-nombre-larguisimo-que-no-cabe/x/Baúl Principal")
            << QStringLiteral("…/Baúl Principal");
    }

    void folder_is_elided_in_the_middle() {
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        QCOMPARE(middle_elided_folder(fs::path(folder.toStdString())), shown);
    }

    // Follows the whole successful path: the name and the folder carry outer blanks, the name has
    // a character that a folder name may not keep, and the password is made of blanks.
    void creates_vault_in_safe_folder_and_calls_back_after_closing() {
        const fs::path base = fresh_base();
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        // Six blanks are a valid password: passwords are never trimmed.
        fill(dialog, QStringLiteral("  Baúl Ñandú 2024!  "), qpath(base) + QStringLiteral("  "),
             QStringLiteral("      "), QStringLiteral("      "));
        // Lets the dialog be painted before its picture is taken.
        QTest::qWait(50);
        save_screen(dialog, QStringLiteral("create_vault_dialog_filled"));

        press_create(dialog);

        // Polled because the announcement waits for the dialog to close and doesn't come within
        // the click.
        QTRY_COMPARE(created.calls, 1);
        QVERIFY(created.dialog_hidden);
        // Destroyed right after.
        QVERIFY(guard_.isNull());
        // The name and the folder part ways here: trimming gives "Baúl Ñandú 2024!" for the vault,
        // and the folder also loses the "!".
        QCOMPARE(created.name, std::string("Baúl Ñandú 2024!"));
        QCOMPARE(created.path, base / "Baúl Ñandú 2024");
        QVERIFY(fs::exists(base / "Baúl Ñandú 2024" / "vault.meta"));
        // The dialog is already destroyed at this point, so the vault taken from it has to work on
        // its own.
        QVERIFY(created.manager && created.manager->is_unlocked());
        QCOMPARE(created.manager->vault_name(), std::string("Baúl Ñandú 2024!"));
        QVERIFY(take_messages().empty());
    }

    void name_of_only_punctuation_creates_vault_in_base_folder() {
        const fs::path base = fresh_base();
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        // Dropping the signs and the emoji leaves only the blanks between them, and trimming those
        // leaves nothing, so no subfolder is used.
        fill(dialog, QStringLiteral("¿¡ 🔐 !?"), qpath(base), QStringLiteral("secreto1"),
             QStringLiteral("secreto1"));

        press_create(dialog);

        QTRY_COMPARE(created.calls, 1);
        QCOMPARE(created.path, base);
        QVERIFY(fs::exists(base / "vault.meta"));
        // Only the folder name is reduced; the vault keeps the name as typed.
        QCOMPARE(created.name, std::string("¿¡ 🔐 !?"));
    }

    void creation_failure_is_reported_and_dialog_stays() {
        // A regular file stands where the base folder should be, so "Personal" can't be created
        // beneath it. This fails on disk after all the field checks have passed.
        const fs::path blocker = fresh_base();
        std::ofstream(blocker) << "a file where a folder should be";
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        fill(dialog, QStringLiteral("Personal"), qpath(blocker), QStringLiteral("secreto1"),
             QStringLiteral("secreto1"));

        press_create(dialog);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error al Crear Baúl"));
        QVERIFY(messages[0].message.startsWith(
            QStringLiteral("No se pudo inicializar el baúl en el disco:\n")));
        // Longer than the fixed beginning, so some cause must follow it.
        QVERIFY(messages[0].message.size() >
                QStringLiteral("No se pudo inicializar el baúl en el disco:\n").size());
        QVERIFY(dialog->isVisible());
        QApplication::processEvents();
        QCOMPARE(created.calls, 0);
    }

    // The file system's own text is English and technical; the person reads
    // the cause in Spanish, with the path.
    void creation_failure_names_its_cause_in_spanish() {
        const fs::path blocker = fresh_base();
        std::ofstream(blocker) << "a file where a folder should be";
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        fill(dialog, QStringLiteral("Personal"), qpath(blocker), QStringLiteral("secreto1"),
             QStringLiteral("secreto1"));

        press_create(dialog);

        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // The path named is the file in the way, not the "Personal" folder that was to be made
        // under it.
        QCOMPARE(messages[0].message,
                 QStringLiteral("No se pudo inicializar el baúl en el disco:\nUna parte de la "
                                "ruta «%1» no es una carpeta.")
                     .arg(qpath(blocker)));
        QCOMPARE(created.calls, 0);
    }

    void safe_folder_name_keeps_letters_numbers_blank_underscore_hyphen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        // Characters are dropped, not replaced: "ñ/á" closes up to "ñá" and no blank takes the
        // place of the slash.
        QTest::newRow("accents kept, outer blanks and punctuation dropped")
            << "  Mis Fotos ñ/á 2024! "
            << "Mis Fotos ñá 2024";
        QTest::newRow("underscore and hyphen kept") << "a_b-c.d"
                                                    << "a_b-cd";
        // Letters and digits go by Unicode and not by ASCII, so the Arabic digit stays as it is.
        QTest::newRow("other scripts and digits") << "日本語 ٣"
                                                  << "日本語 ٣";
        // Removing the emoji leaves " Caja ". Trimming must therefore come after the dropping, or
        // the blanks would remain.
        QTest::newRow("emoji dropped, blanks trimmed after") << "🔐 Caja 🔐"
                                                             << "Caja";
        // Dots, slash and backslash all go, so a name can't lead out of the base folder.
        QTest::newRow("path separators dropped") << "../..\\x"
                                                 << "x";
        QTest::newRow("only punctuation") << "!!??"
                                          << "";
        // Only the plain blank is kept, so a tab disappears and the letters on its two sides join.
        QTest::newRow("tabs are not blanks") << "a\tb"
                                             << "ab";
    }

    void safe_folder_name_keeps_letters_numbers_blank_underscore_hyphen() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        // The function is static and needs no dialog, so this case leaves nothing to close.
        QCOMPARE(CreateVaultDialog::safe_folder_name(name), safe);
    }

    void starts_with_default_base_folder_and_browse_replaces_it() {
        // Starts with no answers, so the first press of the browse button counts as cancelled.
        ScopedFakeChoosers choosers;
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"));
        const QString expected =
            QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Ferrolume_Vaults"));
        QCOMPARE(CreateVaultDialog::default_base_folder(), expected);
        QCOMPARE(path->text(), expected);
        // The same default is also the placeholder, so it stays in view when the field is emptied.
        QCOMPARE(path->placeholderText(), expected);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Crear Nuevo Baúl - Ferrolume"));
        QCOMPARE(dialog->size(), QSize(520, 580));
        QApplication::processEvents();
        save_screen(dialog, QStringLiteral("create_vault_dialog"));

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_browse")),
                          Qt::LeftButton);  // cancelled
        QCOMPARE(path->text(), expected);
        choosers->folder_answers.push_back(QStringLiteral("/otra/carpeta"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_browse")),
                          Qt::LeftButton);
        QCOMPARE(path->text(), QStringLiteral("/otra/carpeta"));
        // Two titles show that both presses asked, the cancelled one included.
        QCOMPARE(choosers->folder_titles, QStringList({"Seleccionar Carpeta para el Baúl",
                                                       "Seleccionar Carpeta para el Baúl"}));
    }

    void show_password_unmasks_both_entries_and_typing_drives_the_meter() {
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        auto* pwd = dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry"));
        auto* confirm = dialog->findChild<QLineEdit*>(QStringLiteral("confirm_pwd_entry"));
        QCOMPARE(pwd->echoMode(), QLineEdit::Password);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);
        auto* show = dialog->findChild<QCheckBox*>(QStringLiteral("btn_show_pwd"));
        QVERIFY(!show->isChecked());
        // One box controls both entries; the second click further down proves that they are masked
        // again together.
        show->click();
        QCOMPARE(pwd->echoMode(), QLineEdit::Normal);
        QCOMPARE(confirm->echoMode(), QLineEdit::Normal);
        show->click();
        QCOMPARE(pwd->echoMode(), QLineEdit::Password);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);

        auto* meter = dialog->findChild<PasswordStrengthMeter*>();
        // The text before any typing is kept for comparison, so the case doesn't depend on how the
        // meter words its ratings.
        const QString empty_status = meter->status_label->text();
        QTest::keyClicks(pwd, QStringLiteral("Tr0mb0n!-Azul-9"));
        QVERIFY(meter->status_label->text() != empty_status);
        const QString typed_status = meter->status_label->text();
        // Only the password itself is rated; typing in the confirmation must leave the meter as it
        // was.
        QTest::keyClicks(confirm, QStringLiteral("x"));
        QCOMPARE(meter->status_label->text(), typed_status);
    }

    void typed_passwords_are_overwritten_when_the_dialog_goes_data() {
        QTest::addColumn<bool>("create");
        QTest::newRow("created") << true;
        QTest::newRow("cancelled") << false;
    }

    // Whoever still shares the entries' text afterwards sees only zeros.
    void typed_passwords_are_overwritten_when_the_dialog_goes() {
        QFETCH(bool, create);
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        // The passwords stay empty here and are typed key by key below, as a person would enter
        // them.
        fill(dialog, QStringLiteral("Privado"), qpath(fresh_base()), QString(), QString());
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry"));
        auto* confirmation = dialog->findChild<QLineEdit*>(QStringLiteral("confirm_pwd_entry"));
        QTest::keyClicks(password, QStringLiteral("tecleada-123"));
        QTest::keyClicks(confirmation, QStringLiteral("tecleada-123"));
        // A QString copy shares its characters with the original. The copy keeps that memory alive
        // after the dialog is gone, so it can show whether the characters themselves were
        // overwritten or merely let go.
        const QString password_holder = password->text();
        const QString confirmation_holder = confirmation->text();
        if (create) {
            press_create(dialog);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel")),
                              Qt::LeftButton);
        }
        // Waits for the dialog's end, since the entries may be overwritten as late as their
        // destruction.
        QTRY_VERIFY(guard_.isNull());
        QCOMPARE(created.calls, create ? 1 : 0);
        QVERIFY(overwritten(password_holder));
        QVERIFY(overwritten(confirmation_holder));
    }

    void cancel_after_a_failed_attempt_calls_nothing() {
        Created created;
        CreateVaultDialog* dialog = open_dialog(created);
        press_create(dialog);  // empty name
        // Takes away the message about the empty name, so that the next one can be counted alone.
        take_messages();
        // Return in a field submits, as "Crear Baúl Cifrado" does: with no
        // password yet the user is told so, and the dialog keeps what was typed.
        dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))->setText(QStringLiteral("P"));
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("name_entry")),
                        Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(!guard_.isNull() && dialog->isVisible());
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        // The name is now given and the folder still has its default, so the password is the next
        // thing missing.
        QCOMPARE(messages.front().message,
                 QStringLiteral("Por favor, introduce una contraseña maestra."));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))->text(),
                 QStringLiteral("P"));
        // Escape cancels, from any field.
        QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry")), Qt::Key_Escape);
        QTRY_VERIFY(guard_.isNull());
        // Lets a late announcement arrive before the count is checked.
        QApplication::processEvents();
        QCOMPARE(created.calls, 0);
    }
};

QTEST_MAIN(CreateVaultDialogTest)
#include "create_vault_dialog_test.moc"
