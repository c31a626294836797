// A first run from start to finish as a person does it: the wizard with a
// PIN, the first vault, a file imported and exported again, locking, and the
// next start through the PIN screen and the unlock.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "storage/app_config.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/components/elided_label.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_row_layout.h"
#include "ui/views/locked_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/pin_screen.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

// Plays one long session through the application's own widgets. A first FerrolumeApp over a fresh
// config folder goes through the wizard, makes a vault, imports a file, exports it and locks. A
// second one, built over the same config folder after the first is destroyed, must find the PIN,
// the vault and its file again. Folder and file choices come from a script that is filled just
// before the click that uses it. Each step needs the state left by the one before, so the order
// can't change.
class WalkthroughTest : public QObject {
    Q_OBJECT

  private:
    // Holds the home, config, vault, source and export folders alike. As a member it outlives both
    // application instances, and its destructor removes everything.
    QTemporaryDir root_;

    fs::path root() const { return fs::path(root_.path().toStdString()); }

    // Finds a descendant by type and object name, however deep. It gives null when nothing
    // matches, so a renamed widget shows up here first.
    template <typename T>
    static T* child(const QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Set before an application is built, so that anything derived from the home folder lands
        // in the temporary one and not in the home of whoever runs the test.
        qputenv("HOME", root_.path().toUtf8());
        // The case closes the main window and then builds another in the same process; by default
        // Qt would take the first close as the end of the application.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void first_run_to_an_exported_file_and_back() {
        ScopedChoosers choosers;
        const fs::path config = root() / "config";
        const fs::path source = root() / "documentos" / "informe.pdf";
        // The line is 30 bytes long, so 500 copies make a file of 15000 bytes.
        const QByteArray content = QByteArray("%PDF-1.7 informe confidencial\n").repeated(500);
        write_file(source, content);

        auto app = std::make_unique<FerrolumeApp>(config);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        auto* wizard = app->findChild<OnboardingView*>();
        QVERIFY(wizard != nullptr);

        // Step 1 → 2: a PIN of four digits.
        click(child<QPushButton>(wizard, "btn_start"));
        type_into(child<QLineEdit>(wizard, "pin_entry"), QStringLiteral("4321"));
        type_into(child<QLineEdit>(wizard, "pin_confirm_entry"), QStringLiteral("4321"));
        click(child<QPushButton>(wizard, "btn_continue"));

        // Step 3: a name, a folder picked with the chooser, the password twice.
        auto* name = child<QLineEdit>(wizard, "vault_name_entry");
        // Typed keys replace a selection, so a name already in the field doesn't end up in front
        // of the new one.
        name->selectAll();
        type_into(name, QStringLiteral("Documentos Personales"));
        // Queued before the click, since the answer must be ready when the chooser is asked. The
        // folder does not exist yet; making it is left to the wizard.
        choosers.script().folders.push_back(QString::fromStdString((root() / "baules").string()));
        click(child<QPushButton>(wizard, "btn_browse"));
        type_into(child<QLineEdit>(wizard, "v_pwd_entry"), QStringLiteral("mi clave larga 77"));
        type_into(child<QLineEdit>(wizard, "v_confirm_entry"), QStringLiteral("mi clave larga 77"));
        click(child<QPushButton>(wizard, "btn_finish"));

        // Read straight after the click without polling: the vault view must already be in place
        // when the wizard's last click returns. The cast gives null for any other view.
        auto* browser = qobject_cast<VaultView*>(app->workspace_content());
        QVERIFY(browser != nullptr);
        QVERIFY(fs::is_regular_file(root() / "baules" / "Documentos Personales" / "vault.meta"));
        QTRY_VERIFY(app->findChild<OnboardingView*>() == nullptr);

        // Import, keeping the original.
        choosers.script().files.push_back({QString::fromStdString(source.string())});
        // Armed before the click that opens the options dialog, so the answer is ready even if
        // that click doesn't return until the dialog is closed.
        when(
            [] {
                return visible_dialog(QStringLiteral("Opciones de Importación Segura")) != nullptr;
            },
            [] {
                click(visible_dialog(QStringLiteral("Opciones de Importación Segura"))
                          ->findChild<QPushButton*>(QStringLiteral("btn_proceed")));
            });
        click(child<QPushButton>(browser, "btn_add_files"));
        QTRY_VERIFY(visible_dialog(QStringLiteral("Importación Exitosa")) != nullptr);
        click(visible_dialog(QStringLiteral("Importación Exitosa"))
                  ->findChild<QPushButton*>(QStringLiteral("btn_accept")));
        QVERIFY(fs::exists(source));
        QCOMPARE(VaultViewTestAccess::current_files(browser).size(), size_t(1));

        // Export with the row's "⬇ Extraer" button.
        const fs::path out = root() / "exportados";
        fs::create_directories(out);
        choosers.script().folders.push_back(QString::fromStdString(out.string()));
        auto* list = child<QListView>(browser, "file_list");
        QVERIFY(list != nullptr);
        // The row's button is aimed at by geometry, not looked up as a widget. visualRect() is in
        // viewport coordinates, so the click has to go to the viewport and not to the list.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          export_button_rect(row).center());
        QTRY_VERIFY(visible_dialog(QStringLiteral("Extracción Exitosa")) != nullptr);
        // Comparing all the bytes proves the whole round trip, and the path proves that the
        // exported file gets its original name back.
        QCOMPARE(read_file(out / "informe.pdf"), content);
        click(visible_dialog(QStringLiteral("Extracción Exitosa"))
                  ->findChild<QPushButton*>(QStringLiteral("btn_accept")));

        // Lock, close, start again: PIN screen, then the vault's password.
        click(child<QPushButton>(browser, "btn_lock"));
        QTRY_VERIFY(qobject_cast<LockedView*>(app->workspace_content()) != nullptr);
        QVERIFY(app->close());
        // The first instance is destroyed before the second opens the same config folder, so what
        // the second knows can only come from disk.
        app.reset();

        app = std::make_unique<FerrolumeApp>(config);
        app->show();
        auto* pin = app->findChild<PinScreenView*>();
        QVERIFY(pin != nullptr);
        type_into(pin->pin_entry(), QStringLiteral("4321"));
        QTest::keyClick(pin->pin_entry(), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<LockedView*>(app->workspace_content()) != nullptr);
        auto* locked = qobject_cast<LockedView*>(app->workspace_content());
        QVERIFY(locked != nullptr);
        // The name is shown while the vault is still locked, so it must be readable without the
        // vault's password.
        QCOMPARE(locked->findChild<ElidedLabel*>(QStringLiteral("lbl_vault_name"))->full_text(),
                 QStringLiteral("Documentos Personales"));
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QStringLiteral("mi clave larga 77"));
        QTest::keyClick(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                        Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<VaultView*>(app->workspace_content()) != nullptr);
        // The old pointer belonged to the destroyed first instance and has to be replaced before
        // it is used again.
        browser = qobject_cast<VaultView*>(app->workspace_content());
        QCOMPARE(VaultViewTestAccess::current_files(browser).size(), size_t(1));
        QCOMPARE(QString::fromStdString(
                     VaultViewTestAccess::current_files(browser).front().original_name),
                 QStringLiteral("informe.pdf"));
        QVERIFY(app->close());
    }
};

QTEST_MAIN(WalkthroughTest)
#include "walkthrough_test.moc"
