// A button's focus ring must not eat into its label: the focused button shows
// the same text as the unfocused one, pixel for pixel, both on its own at the
// size it asks for and on the screens at the window's minimum size. The
// screens are also saved under build/docs/screens for review.
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/screenshots.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// The band through the label's middle, inside where any border is drawn.
QImage label_band(QPushButton* button) {
    // Delivers pending style, layout and focus events first, so the grab shows the button's
    // current state.
    QCoreApplication::processEvents();
    const QImage image = button->grab().toImage();
    // The outer thirds are left out, and 2 pixels at either side. At a pixel ratio of 1, a button
    // 38 high gives band_top 12 and a band of 38 - 24 = 14 rows, 12 to 25.
    const int band_top = button->height() / 3;
    return image.copy(2, band_top, button->width() - 4, button->height() - 2 * band_top);
}

// Empty when focusing `button` leaves its label as it was drawn unfocused.
QString label_change_on_focus(QPushButton* button) {
    QWidget* window = button->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return QStringLiteral("the window never became active");
    // Activating the window may already have given the button focus. Without this both images
    // would show it focused, and the comparison would pass without testing anything.
    button->clearFocus();
    const QImage unfocused = label_band(button);
    button->setFocus(Qt::TabFocusReason);
    // Two unfocused images would be equal as well, so a refused focus has to be reported as a
    // failure of its own.
    if (!button->hasFocus())
        return QStringLiteral("the button took no focus");
    const QImage focused = label_band(button);
    return unfocused == focused ? QString()
                                : QStringLiteral("the focused label of «%1» is drawn differently")
                                      .arg(button->text());
}

}  // namespace

// The slots share one temporary folder, removed when the test object is destroyed. Each test that
// starts the application uses its own configuration folder in it, so no state passes from one to
// the other.
class ThemeTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    fs::path root() const { return fs::path(root_.path().toStdString()); }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Set before any test creates a window, so that whatever is looked up through HOME lands
        // in the temporary folder.
        qputenv("HOME", root_.path().toUtf8());
        prepare_interface_for_tests();
        // The tests close their windows one after another. Closing the last visible one would
        // otherwise ask the application to quit while later tests still need its event loop.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Qt Test runs the function of the same name without "_data" once for each row; `filled`
    // chooses between the two style sheets there.
    void focused_button_keeps_its_label_data() {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("text");
        QTest::newRow("filled, add files") << true << QStringLiteral("+ Añadir Archivo(s)");
        QTest::newRow("filled, wizard start") << true << QStringLiteral("Comenzar Configuración →");
        QTest::newRow("outline, extract all") << false << QStringLiteral("⬇ Extraer todo");
    }

    // At exactly the width it asks for, where a ring that takes room clips.
    void focused_button_keeps_its_label() {
        QFETCH(bool, filled);
        QFETCH(QString, text);
        QWidget window;
        auto* button = new QPushButton(text, &window);
        button->setFont(Theme::font(12, true));
        button->setStyleSheet(filled ? Theme::filled_button_style(Theme::colours().accent,
                                                                  Theme::colours().accent_hover)
                                     : Theme::outline_button_style(Theme::colours().border,
                                                                   Theme::colours().card_hover));
        button->setFixedHeight(38);
        // The size hint depends on font and style sheet, so both are set before it is read. The
        // window is made 20 pixels wider than the button, so it does not clip the button itself.
        button->resize(button->sizeHint().width(), 38);
        window.resize(button->width() + 20, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString change = label_change_on_focus(button);
        QVERIFY2(change.isEmpty(), qPrintable(change));
    }

    void wizard_start_at_minimum_size() {
        FerrolumeApp app(root() / "wizard_config");
        app.resize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* start = app.findChild<QPushButton*>(QStringLiteral("btn_start"));
        QVERIFY(start != nullptr);
        const QString change = label_change_on_focus(start);
        // Saved before the label check, because a failing QVERIFY2 returns at once: the picture is
        // then there for a failed comparison too, with the button still focused.
        QVERIFY(!save_screen(&app, QStringLiteral("minimum_wizard_start_focused")).isEmpty());
        QVERIFY2(change.isEmpty(), qPrintable(change));
        app.close();
    }

    void add_files_at_minimum_size() {
        const fs::path vault_path = root() / "vaults" / "Baúl Principal";
        std::string vault_id;
        {
            // The manager lives only in this block, so it is destroyed before the application
            // opens the same vault; just the id is kept for registering and unlocking it.
            auto manager = testing_support::create_cheap_vault_manager(vault_path, "Baúl Principal",
                                                                       "clave-123456");
            vault_id = manager->vault_id().value();
        }
        const fs::path config_dir = root() / "main_config";
        {
            // The configuration has to be on disk before the application is constructed with this
            // folder. The vault is registered under the id it was created with, which unlock() is
            // given below.
            AppConfig config(config_dir);
            config.is_onboarded = true;
            config.register_vault(vault_id, "Baúl Principal", vault_path);
            config.save();
        }
        FerrolumeApp app(config_dir);
        app.resize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        FerrolumeAppTestAccess::unlock(app, vault_id, "clave-123456");
        // Looked up only after unlocking, when the vault's screen is expected to be there.
        auto* add = app.findChild<QPushButton*>(QStringLiteral("btn_add_files"));
        QVERIFY(add != nullptr);
        const QString change = label_change_on_focus(add);
        QVERIFY(!save_screen(&app, QStringLiteral("minimum_add_files_focused")).isEmpty());
        QVERIFY2(change.isEmpty(), qPrintable(change));
        app.close();
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
