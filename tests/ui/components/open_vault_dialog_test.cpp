// The open vault dialog: its checks and messages, and the locked manager,
// name, path and vault id it hands over after closing.

#include "ui/components/open_vault_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/vault_manager.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Drives the dialog through its named child widgets, against folders made in a temporary
// directory. Results come back two ways: take_messages() returns the messages shown since it was
// last called, and the vaultOpened handler fills an Opened record. The announcement may arrive
// after the click has returned, so tests that expect it wait with QTRY macros, while tests that
// expect none run the event loop first and then check that calls is still 0. One host widget and
// one root folder serve all tests, and cleanup() clears messages and dialogs between them.
struct Opened {
    int calls = 0;
    bool dialog_hidden = false;  // when the vault is announced: the input grab released
    std::unique_ptr<VaultManager> manager;
    std::string name;
    fs::path path;
    std::optional<std::string> vault_id;
};

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

class OpenVaultDialogTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    std::unique_ptr<QWidget> host_;
    // Follows the dialog opened last and turns null once it is deleted, which lets tests wait for
    // its end without touching a dangling pointer.
    QPointer<OpenVaultDialog> guard_;
    // Not reset between tests: they share one root, so the names vault_1, vault_2 and so on must
    // keep rising to stay distinct.
    int folders_ = 0;

    fs::path folder_with_header(const std::string& header) {
        const fs::path folder =
            fs::path(root_.path().toStdString()) / ("vault_" + std::to_string(++folders_));
        fs::create_directories(folder);
        // The temporary stream is destroyed at the end of this statement, so the header is flushed
        // and closed before any dialog reads it. An empty header still creates the file, which
        // keeps the "empty file" row apart from a missing one.
        std::ofstream(folder / "vault.meta") << header;
        return folder;
    }

    // The handler keeps a reference to opened, so the record must still exist whenever a vault is
    // announced. It also reaches the dialog through guard_, which is why guard_ is set before the
    // caller gets the dialog and can click anything. The host is the connection's context, so the
    // connection ends with either widget.
    OpenVaultDialog* open_dialog(Opened& opened) {
        auto* dialog = new OpenVaultDialog(host_.get());
        QObject::connect(dialog, &OpenVaultDialog::vaultOpened, host_.get(),
                         [this, &opened](const std::string& name, const fs::path& path,
                                         const std::optional<std::string>& vault_id) {
                             ++opened.calls;
                             opened.dialog_hidden = !guard_->isVisible();
                             // Taken inside the handler because the dialog is deleted soon after
                             // announcing. From here the record owns the manager, and the tests
                             // can examine it once the dialog is gone.
                             opened.manager = guard_->take_vault();
                             opened.name = name;
                             opened.path = path;
                             opened.vault_id = vault_id;
                         });
        guard_ = dialog;
        return dialog;
    }

    // Replaces whatever the field held and clicks the button. The click is delivered before this
    // returns, so callers read the resulting messages straight away.
    static void link(OpenVaultDialog* dialog, const QString& typed) {
        dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"))->setText(typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_open")),
                          Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        // Checked first because every header folder is created below this root.
        QVERIFY(root_.isValid());
        host_ = std::make_unique<QWidget>();
        host_->resize(900, 640);
        host_->show();
    }

    // Qt Test runs this after each test and each data row, failed ones included. Messages left
    // over would otherwise upset the exact counts in the next test, and an open modal dialog would
    // keep blocking input to the host.
    void cleanup() {
        take_messages();
        close_all_modal_dialogs();
        QApplication::processEvents();
    }

    void empty_folder_and_missing_header_are_reported() {
        Opened opened;
        OpenVaultDialog* dialog = open_dialog(opened);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Abrir Baúl Existente - Ferrolume"));
        QCOMPARE(dialog->size(), QSize(480, 280));
        QApplication::processEvents();
        save_screen(dialog, QStringLiteral("open_vault_dialog"));

        // Three blanks must count as an empty field and get their own message, not the one for a
        // folder without a header.
        link(dialog, QStringLiteral("   "));
        auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Campo Vacío"));
        QCOMPARE(messages[0].icon, QStringLiteral("!"));
        QCOMPARE(messages[0].message, QStringLiteral("Por favor, selecciona la carpeta del baúl."));

        // This subfolder is never created. It is typed with a blank on each side, yet the expected
        // message holds the bare path, so the dialog has to trim before it checks and reports.
        const QString typed = QString::fromStdString(root_.path().toStdString() + "/nada");
        link(dialog, QStringLiteral(" ") + typed + QStringLiteral(" "));
        messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Baúl Inválido"));
        QCOMPARE(messages[0].icon, QStringLiteral("⚠"));
        QCOMPARE(messages[0].message,
                 QStringLiteral("No se encontró 'vault.meta' en la carpeta:\n") + typed +
                     QStringLiteral("\nAsegúrate de seleccionar la raíz de un baúl creado por "
                                    "Ferrolume."));
        QVERIFY(dialog->isVisible());
        // Lets any queued announcement arrive. Without this, a count of 0 could just mean that it
        // was still waiting.
        QApplication::processEvents();
        QCOMPARE(opened.calls, 0);
    }

    void unreadable_header_is_reported_and_dialog_stays_data() {
        QTest::addColumn<QString>("header");
        QTest::newRow("not JSON") << QStringLiteral("esto no es JSON");
        // Valid JSON, so parsing alone does not reject it; the kind of the top-level value has to
        // be checked too.
        QTest::newRow("JSON but not an object") << QStringLiteral("[1, 2, 3]");
        QTest::newRow("empty file") << QString();
    }

    void unreadable_header_is_reported_and_dialog_stays() {
        QFETCH(QString, header);
        Opened opened;
        OpenVaultDialog* dialog = open_dialog(opened);
        link(dialog, qpath(folder_with_header(header.toStdString())));
        const auto messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].title, QStringLiteral("Error al Cargar Baúl"));
        // Only the fixed beginning is compared, as the detail after it may differ from row to row.
        QVERIFY(messages[0].message.startsWith(
            QStringLiteral("No se pudo cargar la cabecera del baúl:\n")));
        QVERIFY(dialog->isVisible());
        QApplication::processEvents();
        QCOMPARE(opened.calls, 0);
    }

    // An object without the id is still accepted: the absence is passed on as an empty optional,
    // not reported as an error.
    void header_without_vault_id_calls_back_with_absent_id() {
        const fs::path folder = folder_with_header(R"({"format": "ferrolume-vault"})");
        const fs::path named = folder.parent_path() / "mi baúl";
        // The new name has a blank and an accented letter, so the test also covers passing such a
        // name from the field to the handler.
        fs::rename(folder, named);
        Opened opened;
        OpenVaultDialog* dialog = open_dialog(opened);
        // Typed with blanks around and a trailing separator.
        link(dialog, QStringLiteral("  ") + qpath(named) + QStringLiteral("/  "));

        QTRY_COMPARE(opened.calls, 1);
        QVERIFY(opened.dialog_hidden);
        // The dialog must be deleted in the end, not merely hidden as it was during the
        // announcement.
        QTRY_VERIFY(guard_.isNull());
        // The outer blanks are dropped but the trailing slash stays in the path. For "/x/mi
        // baúl/", std::filesystem's filename() is empty, so the name cannot come from a plain
        // filename() on the path handed over.
        QCOMPARE(opened.name, std::string("mi baúl"));
        QCOMPARE(opened.path, fs::path(named.string() + "/"));
        QVERIFY(!opened.vault_id.has_value());
        QVERIFY(opened.manager && !opened.manager->is_unlocked());
        QVERIFY(take_messages().empty());
    }

    void header_with_vault_id_hands_it_over_locked() {
        const std::string id = "3f2b8c1e-8d4a-4c2b-9a7e-1b2c3d4e5f60";
        const fs::path folder = folder_with_header(R"({"vault_id": ")" + id + R"("})");
        Opened opened;
        OpenVaultDialog* dialog = open_dialog(opened);
        link(dialog, qpath(folder));
        QTRY_COMPARE(opened.calls, 1);
        // Comparing optionals fails for an absent id as well as for a different one.
        QCOMPARE(opened.vault_id, std::optional<std::string>(id));
        QCOMPARE(opened.name, folder.filename().string());
        QVERIFY(!opened.manager->is_unlocked());
    }

    void browse_fills_path_and_cancel_calls_nothing() {
        ScopedFakeChoosers choosers;
        Opened opened;
        OpenVaultDialog* dialog = open_dialog(opened);
        auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("path_entry"));
        // A known text, so the cancelled choice can be seen to leave the field alone.
        path->setText(QStringLiteral("/antes"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_browse")),
                          Qt::LeftButton);  // cancelled
        QCOMPARE(path->text(), QStringLiteral("/antes"));
        // Queued only now: the first click found no answer waiting, which the fake treats as a
        // cancel.
        choosers->folder_answers.push_back(QStringLiteral("/elegida"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_browse")),
                          Qt::LeftButton);
        QCOMPARE(path->text(), QStringLiteral("/elegida"));
        QCOMPARE(choosers->folder_titles.front(),
                 QStringLiteral("Seleccionar Carpeta del Baúl Existente"));

        // Return in the field submits, as "Vincular Baúl" does: no vault
        // there, so the user is told and the dialog stays with the path.
        path->setFocus();
        QTest::keyClick(path, Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(!guard_.isNull() && dialog->isVisible());
        QCOMPARE(take_messages().size(), std::size_t{1});
        QCOMPARE(path->text(), QStringLiteral("/elegida"));

        QTest::keyClick(path, Qt::Key_Escape);  // cancels
        // Escape has to delete the dialog. The count is read after that and after another turn of
        // the event loop, so a late announcement would be noticed.
        QTRY_VERIFY(guard_.isNull());
        QApplication::processEvents();
        QCOMPARE(opened.calls, 0);
    }
};

QTEST_MAIN(OpenVaultDialogTest)
#include "open_vault_dialog_test.moc"
