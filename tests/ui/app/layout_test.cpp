// Geometry of the start screens and the main layout: centred cards that keep
// their size when the window is resized, the sidebar at the left. With
// FERROLUME_SCREENSHOT_DIR set, every screen is also saved as a PNG for review.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/views/locked_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/pin_screen.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

// Opens the real application window on configurations kept in a temporary folder and compares the
// position and size of its parts with fixed numbers. The wizard test starts from an empty folder
// and clicks through the steps, waiting for each old page to go before it measures. The other test
// first writes a vault and a configuration to disk, then walks from the PIN screen to the locked,
// unlocked, missing-folder and light views through the test access class and the sidebar's
// signals. snapshot can follow any step, since it only draws the window and checks nothing.
class LayoutTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    fs::path root() const { return fs::path(root_.path().toStdString()); }

    static void snapshot(QWidget* window, const QString& name) {
        const QString dir = qEnvironmentVariable("FERROLUME_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // Lets pending layout and paint events run first, so the picture shows the state just
        // reached.
        QCoreApplication::processEvents();
        window->grab().save(dir + "/" + name + ".png");
    }

    // The window must be an ancestor of the card for mapTo to work. QRect::center rounds down,
    // hence the margin of 2 pixels: a 540 wide card at x 290 in a window 1120 wide has its centre
    // at 290 + 269 = 559, the same as the window's. A failed check returns from this helper only,
    // so the calling test is marked as failed but goes on.
    static void expect_centred(QWidget* window, const QWidget* card) {
        const QPoint card_centre = card->mapTo(window, card->rect().center());
        const QPoint window_centre = window->rect().center();
        QVERIFY2(qAbs(card_centre.x() - window_centre.x()) <= 2, "card not centred horizontally");
        QVERIFY2(qAbs(card_centre.y() - window_centre.y()) <= 2, "card not centred vertically");
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        qputenv("HOME", root_.path().toUtf8());
        // Both tests close their window at the end, and closing the last one would otherwise ask
        // the application to quit with tests still to run.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void wizard_card_stays_centred_at_every_step() {
        FerrolumeApp app(root() / "wizard_config");
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* card = app.findChild<QFrame*>(QStringLiteral("onboarding_card"));
        QVERIFY(card != nullptr);
        QCOMPARE(card->width(), 540);
        expect_centred(&app, card);
        snapshot(&app, QStringLiteral("wizard_step_1"));

        click(app.findChild<QPushButton*>(QStringLiteral("btn_start")));
        // The old button disappearing is the sign that the page was replaced; measuring earlier
        // could catch the card between two pages.
        QTRY_VERIFY(app.findChild<QPushButton*>(QStringLiteral("btn_start")) == nullptr);
        expect_centred(&app, card);
        snapshot(&app, QStringLiteral("wizard_step_2"));

        click(app.findChild<QPushButton*>(QStringLiteral("btn_skip")));
        QTRY_VERIFY(app.findChild<QPushButton*>(QStringLiteral("btn_skip")) == nullptr);
        app.resize(1300, 820);
        // A window system may apply a resize later, so the new size is awaited before the card is
        // measured. The width must still be 540 afterwards: the card moves but does not grow.
        QTRY_COMPARE(app.size(), QSize(1300, 820));
        expect_centred(&app, card);
        QCOMPARE(card->width(), 540);
        app.resize(1120, 700);
        QTRY_COMPARE(app.size(), QSize(1120, 700));
        snapshot(&app, QStringLiteral("wizard_step_3"));
        app.close();
    }

    void pin_screen_and_main_layout() {
        const fs::path vault_path = root() / "vaults" / "Baúl Principal";
        std::string vault_id;
        {
            // The block ends the manager's life before the application opens the same vault
            // folder; only the id is carried out.
            auto manager = testing_support::create_cheap_vault_manager(vault_path, "Baúl Principal",
                                                                       "clave-123456");
            vault_id = manager->vault_id().value();
            const fs::path source = root() / "ejemplos" / "presupuesto.xlsx";
            write_file(source, QByteArray(2048, 'x'));
            manager->import_file(source);
        }
        const fs::path config_dir = root() / "main_config";
        {
            AppConfig config(config_dir);
            config.is_onboarded = true;
            config.register_vault(vault_id, "Baúl Principal", vault_path);
            // No folder is created for this second vault, which gives the missing-folder screen
            // near the end.
            config.register_vault("00000000-0000-4000-8000-000000000001", "Archivo Antiguo",
                                  root() / "vaults" / "Archivo Antiguo");
            config.app_auth = Json{{"kdf", {{"name", "argon2id"}}}, {"hash", "00"}};
            config.save();
        }
        FerrolumeApp app(config_dir);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* pin_card = app.findChild<QFrame*>(QStringLiteral("pin_card"));
        QVERIFY(pin_card != nullptr);
        QCOMPARE(pin_card->width(), 420);
        expect_centred(&app, pin_card);
        snapshot(&app, QStringLiteral("pin_screen"));

        // Past the PIN screen without a PIN check (its record above is a dummy).
        FerrolumeAppTestAccess::config(app).app_auth = nullptr;
        FerrolumeAppTestAccess::initialize(app);
        QVERIFY(app.sidebar() != nullptr);
        // The height follows from a layout pass and is awaited; the checks after it rely on that
        // pass being done. Sidebar and workspace must share the width without gap or overlap, so a
        // window 1120 wide leaves 840 for the workspace.
        QTRY_COMPARE(app.sidebar()->height(), app.height());
        QCOMPARE(app.sidebar()->width(), 280);
        QCOMPARE(app.sidebar()->geometry().left(), 0);
        QCOMPARE(app.workspace()->geometry().left(), 280);
        QCOMPARE(app.workspace()->width(), app.width() - 280);
        // Emitting the sidebar's signal takes the same path as choosing a card, without depending
        // on where the card is drawn.
        emit app.sidebar()->vaultSelected(vault_id);
        QVERIFY(qobject_cast<LockedView*>(app.workspace_content()) != nullptr);
        snapshot(&app, QStringLiteral("main_locked"));

        FerrolumeAppTestAccess::unlock(app, vault_id, "clave-123456");
        QVERIFY(qobject_cast<VaultView*>(app.workspace_content()) != nullptr);
        snapshot(&app, QStringLiteral("main_unlocked"));

        emit app.sidebar()->vaultSelected("00000000-0000-4000-8000-000000000001");
        snapshot(&app, QStringLiteral("main_missing_folder"));
        emit app.sidebar()->themeChanged("light");
        snapshot(&app, QStringLiteral("main_light"));
        app.close();
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
