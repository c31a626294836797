// Every screen of the window and every dialog, rendered offscreen in both
// appearance modes: in the light mode no surface may show a dark fill, in the
// dark mode none a light one. The mode stored at start is the one drawn, and
// the switch re-colours the shown screen without locking anything. The
// renders land in docs/screens/<mode>/ of the build folder for review.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/appearance.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/change_pin_dialog.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/components/duplicate_import_dialog.h"
#include "ui/components/existing_vault_question.h"
#include "ui/components/export_conflict_dialog.h"
#include "ui/components/health_dialog.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/progress_dialog.h"
#include "ui/components/rename_vault_dialog.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/jobs/job_control.h"
#include "ui/jobs/pin_checker.h"
#include "ui/jobs/vault_operations.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/theme.h"
#include "ui/views/file_list_model.h"
#include "ui/views/locked_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/pin_screen.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// Draws a screen to an image, finds the dominant colour under each visible widget and reports the
// widgets whose brightness belongs to the other appearance mode. A case writes a configuration,
// starts the window on it, brings up the screen named in its row and hands it to check_render.
// render_screen handles the states of the window itself and passes the remaining names to
// render_dialog. The last two tests reuse the same check after a restart and after pressing the
// theme switch. The appearance mode is shared by the whole process, so cleanup sets it back
// between cases.
constexpr const char* PASSWORD = "tema-claro-123";
constexpr const char* PIN = "2468";
// A normal window for the renders, small enough to keep the files light.
constexpr int SCREEN_WIDTH = 1000;
constexpr int SCREEN_HEIGHT = 700;
// Below this relative luminance a surface reads as one of the dark mode's
// fills (the lightest, the switch track, is about 0.07); the light mode's
// darkest fills, its warning and danger buttons, are near 0.1.
constexpr double DARK_FILL = 0.08;
// Above this a surface reads as one of the light mode's fills (the darkest,
// the sidebar, is about 0.78); the dark mode's brightest fill, the cyan
// accent, is under 0.4.
constexpr double LIGHT_FILL = 0.6;
// Smaller widgets are glyphs and marks, not surfaces.
constexpr int MIN_SURFACE_PIXELS = 400;

// Turns an sRGB channel from 0 to 255 into linear light from 0 to 1. The darkest values use the
// straight part of the curve: 10 gives 0.0392 / 12.92 = 0.003, while 11 is already past the limit
// and uses the power.
double channel(int value) {
    const double share = value / 255.0;
    return share <= 0.03928 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black is 0 and white is 1. Green counts ten times as much as blue,
// and the alpha of the colour is ignored.
double luminance(QRgb colour) {
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The colour covering most of `area` (every second pixel each way is enough).
QRgb dominant_colour(const QImage& image, const QRect& area) {
    // Counts exact colours, so a flat fill wins over text and smoothed edges, which spread over
    // many shades. The area must lie within the image, which the caller ensures by clipping. A 20
    // by 20 widget gives 100 samples.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    // Starts below any real count, so the first colour is always taken. On a tie the one met first
    // stays, and the order of a QHash is not fixed.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1#%2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                       widget->objectName());
}

// The visible widgets of `root` (itself included) whose rendered surface in
// `image` is a fill of the other mode.
QStringList fills_of_the_other_mode(QWidget* root, const QImage& image, bool light) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, and the background of the screen has to
    // be checked too.
    widgets.prepend(root);
    QStringList wrong;
    for (QWidget* widget : widgets) {
        // A 20 by 20 widget has exactly 400 pixels and is checked; one of 19 by 21 has 399 and is
        // skipped.
        if (!widget->isVisible() || widget->width() * widget->height() < MIN_SURFACE_PIXELS)
            continue;
        // The widget's place is turned into image coordinates and clipped, since content in a
        // scroll area can reach past the screen. This assumes one image pixel per widget unit,
        // which check_render has verified.
        const QRect area =
            QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()).intersected(image.rect());
        if (area.isEmpty())
            continue;
        // The colour comes from the finished picture, so children painted on top count as well: a
        // container mostly covered by a card is judged by the card's colour.
        const QRgb colour = dominant_colour(image, area);
        const double shade = luminance(colour);
        // A fill of #202020 has a luminance near 0.014 and is reported in the light mode; white
        // has 1.0 and is reported in the dark one. A mid grey such as #808080, near 0.22, lies
        // between the limits and passes in both.
        if (light ? shade < DARK_FILL : shade > LIGHT_FILL)
            wrong << QStringLiteral("%1 (%2)").arg(describe(widget), QColor(colour).name());
    }
    return wrong;
}

// Puts an entry into each of the four lists of findings, so the health dialog has something to
// draw for every one of them.
HealthReport report_with_findings() {
    HealthReport report;
    report.checked = 3;
    report.damaged.emplace_back("informe.pdf", "la autenticación falló");
    report.missing.emplace_back("foto.jpg");
    report.missing_ids.emplace_back("8d1e07b4");
    report.orphans.push_back({"5f2c9a", 2048});
    return report;
}

}  // namespace

class LightThemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> case_dir_;
    std::unique_ptr<FerrolumeApp> app_;
    std::unique_ptr<AppConfig> pin_config_;  // read by a "Cambiar PIN" dialog's checker
    // Empty while the case has no vault, as in the wizard; start() reads that as nothing to
    // select.
    std::string vault_id_;
    // Seconds of a hand-driven clock for the idle screens. It is not reset between cases, since
    // only differences from the last marked activity count.
    double clock_ = 1'000'000.0;

    fs::path dir() const { return fs::path(case_dir_->path().toStdString()); }
    fs::path config_dir() const { return dir() / "config"; }

    // A configuration in `theme` holding one vault and one whose folder is
    // gone, or, when `with_vaults` is false, none (the wizard).
    void write_config(std::optional<std::string> theme, bool with_vaults, bool with_pin = false) {
        AppConfig config(config_dir());
        config.is_onboarded = with_vaults;
        // An empty optional is stored as a null theme, which differs from storing "dark" or
        // "light".
        config.theme = std::move(theme);
        if (with_pin)
            config.set_app_pin(SecretText::copy_of(PIN), testing_support::cheap_kdf_params());
        if (with_vaults) {
            // The vault comes first because its id exists only once it has been created. The other
            // entry points to a folder that is never made.
            vault_id_ =
                testing_support::create_cheap_vault(dir() / "vault", "Documentos", PASSWORD);
            config.register_vault("perdido", "Fotos antiguas", dir() / "no_existe");
            config.register_vault(vault_id_, "Documentos", dir() / "vault");
        }
        config.save();
    }

    FerrolumeApp& start() {
        app_ = std::make_unique<FerrolumeApp>(config_dir());
        app_->resize(SCREEN_WIDTH, SCREEN_HEIGHT);
        app_->show();
        // The window can open without a sidebar, and a case can have no vault; selecting is
        // skipped in both situations. Otherwise the working vault is chosen explicitly, because
        // the lost one is registered ahead of it.
        if (app_->sidebar() && !vault_id_.empty())
            emit app_->sidebar()->vaultSelected(vault_id_);
        QCoreApplication::processEvents();
        return *app_;
    }

    // The vault unlocked holding `file_count` files, the second one selected.
    FerrolumeApp& start_unlocked(int file_count) {
        FerrolumeApp& app = start();
        FerrolumeAppTestAccess::unlock(app, vault_id_, PASSWORD);
        VaultManager* manager = app.vault_managers().at(vault_id_).get();
        const char* const names[] = {"informe_anual.pdf", "foto_playa.jpg", "notas.txt"};
        for (int index = 0; index < file_count; ++index) {
            // The first three files keep their plain names and later ones get a prefix: index 3
            // becomes copia_3_informe_anual.pdf and index 15 becomes copia_15_informe_anual.pdf.
            // The content includes the name, so no two files are alike in either.
            const std::string name =
                (index < 3 ? std::string() : "copia_" + std::to_string(index) + "_") +
                names[index % 3];
            write_file(dir() / "sources" / name, QByteArray::fromStdString("contenido " + name));
            manager->import_file(dir() / "sources" / name);
        }
        // The files went in through the manager, behind the back of the view, so the workspace is
        // drawn again to list them. The selection has to come after this, and needs at least two
        // rows because it picks row 1.
        FerrolumeAppTestAccess::render_workspace(app);
        if (auto* view = qobject_cast<VaultView*>(app.workspace_content());
            view != nullptr && file_count > 1)
            VaultViewTestAccess::file_list(view)->setCurrentIndex(
                VaultViewTestAccess::file_model(view)->index(1, 0));
        return app;
    }

    VaultManager* manager() const { return app_->vault_managers().at(vault_id_).get(); }

    // Renders `screen` into <mode>/<name>.png and fails on every surface
    // filled in the other mode's colours.
    void check_render(QWidget* screen, const QString& name) {
        QCoreApplication::processEvents();
        // The mode is the one in force, not the one the case asked for, so a window that ignored
        // its stored theme would pass here. Callers therefore compare the mode themselves.
        const QString mode = current_appearance_mode();
        QVERIFY(QDir().mkpath(screens_dir() + QLatin1Char('/') + mode));
        const QString path = save_screen(screen, mode + QLatin1Char('/') + name);
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        // The check reads the saved PNG back, so the picture kept for review is the very one that
        // was judged.
        const QImage image(path);
        // Equal sizes mean one image pixel per widget unit; on a scaled display the positions of
        // the widgets would not match the image.
        QCOMPARE(image.size(), screen->size());
        const QStringList wrong =
            fills_of_the_other_mode(screen, image, mode == QLatin1String("light"));
        QVERIFY2(wrong.isEmpty(), qPrintable(mode + QLatin1Char(' ') + name + QStringLiteral(": ") +
                                             wrong.join(QStringLiteral(", "))));
    }

    void check_dialog(QDialog* dialog, const QString& name) {
        // show() returns at once, unlike exec(), so the dialog can be drawn and closed from the
        // same function.
        dialog->show();
        check_render(dialog, name);
        dialog->close();
        QCoreApplication::processEvents();
    }

    // The screen named `name`, shown in the window of a fresh start in the
    // stored `theme`; dialogs open over the unlocked vault.
    void render_screen(const std::string& theme, const QString& name) {
        const bool wizard = name.startsWith(QLatin1String("wizard"));
        write_config(theme, !wizard, name.startsWith(QLatin1String("pin")));
        if (name == QLatin1String("pin_countdown")) {
            FerrolumeApp& app = start();
            // The smallest allowed size is the tightest fit for the text of this screen; the idle
            // screens use it too.
            app.resize(app.minimumSize());
            auto* pin = app.findChild<PinScreenView*>();
            QVERIFY(pin != nullptr);
            // The callback answers 8 every time, so the render does not change with real time.
            pin->refuse_pin([] { return 8; });
            check_render(&app, name);
            return;
        }
        if (name == QLatin1String("idle_notice") || name == QLatin1String("locked_idle")) {
            FerrolumeApp& app = start_unlocked(3);
            app.resize(app.minimumSize());
            app.set_clock([this] { return clock_; });
            // Activity is marked after the clock is replaced, so the idle time is measured from
            // this clock alone. Swapping the two lines would compare a real time with an invented
            // one.
            app.inactivity()->mark_activity();
            // 600 - 25 gives 575 idle seconds, when the notice must be showing but the vault is
            // still open. Another 30 make 605, past the ten minutes, and the second check must
            // lock it.
            clock_ += 10 * 60 - 25;
            app.inactivity()->check();
            QVERIFY(app.idle_notice()->isVisible());
            if (name == QLatin1String("locked_idle")) {
                clock_ += 30;
                app.inactivity()->check();
                QVERIFY(qobject_cast<LockedView*>(app.workspace_content()) != nullptr);
            }
            check_render(&app, name);
            return;
        }
        if (name == QLatin1String("pin") || wizard || name == QLatin1String("locked")) {
            FerrolumeApp& app = start();
            if (wizard) {
                auto* view = app.findChild<OnboardingView*>();
                QVERIFY(view != nullptr);
                // The last character of the name is the step, so "wizard_3" advances to step 3;
                // this works for single digits only.
                advance_wizard(view, name.back().digitValue());
            }
            check_render(&app, name);
        } else if (name == QLatin1String("locked_error")) {
            FerrolumeApp& app = start();
            auto* view = qobject_cast<LockedView*>(app.workspace_content());
            QVERIFY(view != nullptr);
            view->show_error(QStringLiteral("Contraseña incorrecta. Inténtalo de nuevo."));
            check_render(&app, name);
        } else if (name == QLatin1String("missing_folder")) {
            FerrolumeApp& app = start();
            emit app.sidebar()->vaultSelected("perdido");
            check_render(&app, name);
        } else if (name.startsWith(QLatin1String("unlocked"))) {
            // "unlocked_empty" has no files, "unlocked_many" has 16, and plain "unlocked" falls
            // through to 3.
            const int files = name == QLatin1String("unlocked_empty")  ? 0
                              : name == QLatin1String("unlocked_many") ? 16
                                                                       : 3;
            check_render(&start_unlocked(files), name);
        } else if (name == QLatin1String("tooltip")) {
            FerrolumeApp& app = start();
            QToolTip::showText(app.mapToGlobal(QPoint(200, 200)),
                               Theme::plain_tooltip(QStringLiteral("Desvincular Documentos")),
                               &app);
            QWidget* tip = nullptr;
            // Qt keeps the tooltip label in a private class, so it can only be found by its class
            // name among the top-level widgets.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QTipLabel") && widget->isVisible())
                    tip = widget;
            }
            QVERIFY(tip != nullptr);
            check_render(tip, name);
            QToolTip::hideText();
        } else if (name == QLatin1String("option_menu")) {
            FerrolumeApp& app = start();
            auto* menu = app.sidebar()->findChild<QComboBox*>(QStringLiteral("autolock_menu"));
            QVERIFY(menu != nullptr);
            menu->showPopup();
            QCoreApplication::processEvents();
            // The open list of a combo box is a separate top-level window, so a render of the main
            // window would not contain it.
            check_render(menu->view()->window(), name);
            menu->hidePopup();
        } else {
            // Every name not matched above is taken for a dialog; one that is unknown there as
            // well fails the case instead of being passed over.
            render_dialog(start_unlocked(3), name);
        }
    }

    void render_dialog(FerrolumeApp& app, const QString& name) {
        // The map holds functions, not dialogs, so only the one asked for is ever built. They
        // capture by reference and are used before this function returns.
        const std::map<QString, std::function<QDialog*()>> dialogs{
            {"dialog_create", [&] { return new CreateVaultDialog(&app); }},
            {"dialog_create_typed",
             [&] {
                 auto* dialog = new CreateVaultDialog(&app);
                 dialog->findChild<QLineEdit*>(QStringLiteral("name_entry"))
                     ->setText(QStringLiteral("Finanzas"));
                 type_into(dialog->findChild<QLineEdit*>(QStringLiteral("pwd_entry")),
                           QStringLiteral("abcdefgh12"));
                 return dialog;
             }},
            {"dialog_open", [&] { return new OpenVaultDialog(&app); }},
            {"dialog_change_password", [&] { return new ChangePasswordDialog(&app, manager()); }},
            {"dialog_rename", [&] { return new RenameVaultDialog(&app, manager()); }},
            {"dialog_message_error",
             [&] {
                 return new MessageDialog(&app, QStringLiteral("Error al importar"),
                                          QStringLiteral("No se pudo leer «notas.txt»."),
                                          QStringLiteral("error"));
             }},
            {"dialog_message_success",
             [&] {
                 return new MessageDialog(&app, QStringLiteral("Importación completada"),
                                          QStringLiteral("Se importaron 3 archivo(s)."),
                                          QStringLiteral("success"));
             }},
            {"dialog_confirm",
             [&] {
                 return new ConfirmDialog(&app, QStringLiteral("Confirmar eliminación"),
                                          QStringLiteral("¿Eliminar «notas.txt» del baúl?"),
                                          QStringLiteral("Eliminar"), QStringLiteral("Cancelar"),
                                          true);
             }},
            {"dialog_import_choice", [&] { return new ChoiceDialog(&app, 3); }},
            {"dialog_export_conflict",
             [&] {
                 return new ExportConflictDialog(&app, QStringLiteral("informe_anual.pdf"), 2);
             }},
            {"dialog_health", [&] { return new HealthReportDialog(&app, report_with_findings()); }},
            {"dialog_already_stored",
             [&] {
                 return new DuplicateImportDialog(&app, QStringLiteral("informe_anual.pdf"), 2);
             }},
            {"dialog_existing_vault",
             [&]() -> QDialog* {
                 // This call does not hand back its dialog, so the last open MessageDialog is
                 // taken. The callback is empty because the question is only drawn, never
                 // answered.
                 offer_existing_vault(&app, dir() / "Mis baúles de trabajo" / "Baúl Principal",
                                      std::string("Documentos Personales"), [] {});
                 return open_dialogs_of<MessageDialog>().back();
             }},
            {"dialog_weak_password",
             [&] {
                 return new ConfirmDialog(
                     &app, QStringLiteral("¿Usar una Contraseña Débil?"),
                     QStringLiteral("La contraseña es débil. ¿Usarla de todos modos?"),
                     QStringLiteral("Usar"), QStringLiteral("Cambiar"));
             }},
            {"dialog_change_pin",
             [&] {
                 // The checker takes the configuration by reference and lives on after this
                 // lambda, so the configuration is kept in a member of the fixture.
                 pin_config_ = std::make_unique<AppConfig>(config_dir());
                 pin_config_->load();
                 auto* checker = new PinChecker(&app, *pin_config_);
                 return new ChangePinDialog(&app, checker, ChangePinDialog::Mode::change, true);
             }},
            {"dialog_progress",
             [&] {
                 auto control = std::make_shared<JobControl>();
                 // Three files and 3 << 20 = 3,145,728 bytes in total, with the job placed at one
                 // file so that the dialog has a name to show.
                 control->set_totals(3, 3u << 20u);
                 control->begin_file(1, "foto_playa.jpg");
                 auto* dialog = new JobProgressDialog(&app, QStringLiteral("Importando"), control);
                 // Fills in the figures at once, so the render does not wait for an update of the
                 // dialog's own.
                 dialog->refresh();
                 return dialog;
             }},
        };
        const auto found = dialogs.find(name);
        QVERIFY2(found != dialogs.end(), qPrintable(name));
        check_dialog(found->second(), name);
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init() {
        // Each case gets an empty folder, and the assignment removes the previous one, so no
        // configuration or vault carries over.
        case_dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(case_dir_->isValid());
        vault_id_.clear();
    }

    // The window goes before pin_config_, because a PIN checker created with the window as its
    // parent refers to that configuration. Restoring the dark mode keeps a light case from setting
    // the colours the next one begins with.
    void cleanup() {
        close_all_dialogs();
        app_.reset();
        pin_config_.reset();
        apply_appearance_mode(QStringLiteral("dark"));
    }

    void every_screen_takes_the_colours_of_the_mode_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("screen");
        // The 31 names times two themes make 62 cases. A dialog name here needs an entry of the
        // same name in render_dialog.
        const QStringList screens{"pin",
                                  "pin_countdown",
                                  "idle_notice",
                                  "locked_idle",
                                  "dialog_already_stored",
                                  "dialog_existing_vault",
                                  "dialog_weak_password",
                                  "dialog_change_pin",
                                  "wizard_1",
                                  "wizard_2",
                                  "wizard_3",
                                  "locked",
                                  "locked_error",
                                  "unlocked",
                                  "unlocked_empty",
                                  "unlocked_many",
                                  "missing_folder",
                                  "option_menu",
                                  "tooltip",
                                  "dialog_create",
                                  "dialog_create_typed",
                                  "dialog_open",
                                  "dialog_change_password",
                                  "dialog_rename",
                                  "dialog_message_error",
                                  "dialog_message_success",
                                  "dialog_confirm",
                                  "dialog_import_choice",
                                  "dialog_export_conflict",
                                  "dialog_health",
                                  "dialog_progress"};
        for (const char* theme : {"dark", "light"}) {
            for (const QString& screen : screens)
                QTest::addRow("%s %s", theme, qPrintable(screen)) << theme << screen;
        }
    }

    void every_screen_takes_the_colours_of_the_mode() {
        QFETCH(QString, theme);
        QFETCH(QString, screen);
        STEP(render_screen(theme.toStdString(), screen));
        // Proves that the render above was judged in the mode of this row, which check_render
        // cannot tell by itself.
        QCOMPARE(current_appearance_mode(), theme);
    }

    // A restart in the light mode is light from the first screen, and the
    // switch agrees; a stored null keeps meaning "not dark".
    void a_stored_mode_is_in_force_from_the_start_data() {
        QTest::addColumn<std::optional<std::string>>("stored");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("switch_text");
        QTest::newRow("light") << std::optional<std::string>("light") << "light"
                               << "Claro";
        // The stored column is an optional so that this row can carry a real null, which has to
        // come out as the light mode.
        QTest::newRow("null") << std::optional<std::string>() << "light"
                              << "Claro";
        QTest::newRow("dark") << std::optional<std::string>("dark") << "dark"
                              << "Oscuro";
    }

    void a_stored_mode_is_in_force_from_the_start() {
        QFETCH(std::optional<std::string>, stored);
        QFETCH(QString, mode);
        QFETCH(QString, switch_text);
        write_config(stored, true);
        FerrolumeApp& app = start();
        QCOMPARE(current_appearance_mode(), mode);
        QCOMPARE(app.window_background(),
                 QColor(mode == QLatin1String("dark") ? Theme::BG_DARK : Theme::BG_LIGHT));
        auto* theme_switch =
            app.sidebar()->findChild<QAbstractButton*>(QStringLiteral("theme_switch"));
        QVERIFY(theme_switch != nullptr);
        QCOMPARE(theme_switch->text(), switch_text);
        // The switch is on for dark, so the light and null rows expect it to be off.
        QCOMPARE(theme_switch->isChecked(), mode == QLatin1String("dark"));
        STEP(check_render(
            &app, QStringLiteral("restart_") + QString::fromStdString(stored.value_or("null"))));
        // Starting writes nothing: the stored value is kept as it was.
        QCOMPARE(AppConfig(config_dir()).theme, stored);
    }

    // The switch re-colours the screen in place: the vault stays unlocked,
    // the new mode is stored and the focus stays on the switch.
    void switching_recolours_the_shown_screen() {
        write_config("dark", true);
        FerrolumeApp& app = start_unlocked(3);
        app.activateWindow();
        // The focus check further down needs an active window; without one no widget counts as
        // focused.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        STEP(check_render(&app, QStringLiteral("switch_before")));
        // Looked up anew at every use, so no pointer to the button is held across a change of
        // colours that might rebuild the sidebar.
        const auto theme_switch = [&app] {
            return app.sidebar()->findChild<QAbstractButton*>(QStringLiteral("theme_switch"));
        };

        click(theme_switch());
        QCoreApplication::processEvents();
        QCOMPARE(current_appearance_mode(), QStringLiteral("light"));
        QVERIFY(manager()->is_unlocked());
        auto* view = qobject_cast<VaultView*>(app.workspace_content());
        QVERIFY(view != nullptr);
        // Three rows after the change show that the list still has its files in the new colours,
        // not merely that a view exists.
        QCOMPARE(VaultViewTestAccess::file_model(view)->rowCount(), 3);
        QCOMPARE(theme_switch()->text(), QStringLiteral("Claro"));
        // Awaited, because the focus may return to the switch only after the event loop has run.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(theme_switch()));
        QCOMPARE(AppConfig(config_dir()).theme, std::optional<std::string>("light"));
        STEP(check_render(&app, QStringLiteral("switch_to_light")));

        // Pressing again covers the way back: light fills left over from the first change would be
        // reported in this dark render.
        click(theme_switch());
        QCoreApplication::processEvents();
        QCOMPARE(current_appearance_mode(), QStringLiteral("dark"));
        QVERIFY(manager()->is_unlocked());
        QCOMPARE(theme_switch()->text(), QStringLiteral("Oscuro"));
        STEP(check_render(&app, QStringLiteral("switch_back_to_dark")));
    }
};

QTEST_MAIN(LightThemeTest)
#include "light_theme_test.moc"
