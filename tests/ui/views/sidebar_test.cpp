// The sidebar: vault cards and their states, the actions it reports, and the
// auto-lock and appearance preferences.

#include "ui/views/sidebar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "storage/vault_manager.h"
#include "ui/support/screenshots.h"
#include "ui/theme.h"
#include "ui/views/toggle_switch.h"
#include "utils/version.h"

using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Drives a real sidebar widget through its public calls and through simulated clicks, then checks
// what it shows and which signals it emits. Each test owns a list of recorded events and a fresh
// sidebar whose signals append text to that list, so one comparison covers which signals fired,
// their order and their arguments. Widgets are looked up by object name, which makes those names
// part of what the tests depend on. The list of events is declared before the sidebar, since the
// connected lambdas keep a reference to it for as long as the sidebar lives.
VaultRegistryItem item(const std::string& id, const std::string& name) {
    VaultRegistryItem result;
    result.id = id;
    result.name = name;
    result.path = "/tmp/" + id;
    result.created_at = "2026-01-01T00:00:00+00:00";
    return result;
}

// What the sidebar reported, in order.
struct Reports {
    // One string per signal, with the arguments written into it, for example "select b" or
    // "auto-lock 5". Comparing the whole vector also catches an extra or repeated signal.
    std::vector<std::string> events;
};

// Builds the sidebar without a parent, so the returned pointer is its sole owner. `reports` is
// captured by reference and must outlive the result; callers ensure this by declaring it first,
// because locals are destroyed in reverse order.
std::unique_ptr<SidebarView> make_sidebar(Reports& reports, const std::string& theme = "dark",
                                          int auto_lock = 10) {
    auto record = [&reports](const std::string& event) { reports.events.push_back(event); };
    auto sidebar = std::make_unique<SidebarView>(nullptr, theme, auto_lock);
    SidebarView* view = sidebar.get();
    // The signals are connected once the constructor has returned, so recording covers what the
    // sidebar emits from here on, including during the resize and show below.
    QObject::connect(view, &SidebarView::vaultSelected,
                     [record](const std::string& id) { record("select " + id); });
    QObject::connect(view, &SidebarView::createVaultRequested, [record] { record("create"); });
    QObject::connect(view, &SidebarView::openVaultRequested, [record] { record("open"); });
    QObject::connect(view, &SidebarView::lockAllRequested, [record] { record("lock all"); });
    QObject::connect(view, &SidebarView::removeVaultRequested,
                     [record](const std::string& id) { record("remove " + id); });
    QObject::connect(view, &SidebarView::autoLockChanged,
                     [record](int minutes) { record("auto-lock " + std::to_string(minutes)); });
    QObject::connect(view, &SidebarView::themeChanged,
                     [record](const std::string& value) { record("theme " + value); });
    QObject::connect(view, &SidebarView::lockTriggersChanged,
                     [record](bool on_screen_lock, bool on_sleep) {
                         // A bool converts to 1 or 0 here, so (true, false) is recorded as "lock
                         // triggers 1 0".
                         record("lock triggers " + std::to_string(on_screen_lock) + " " +
                                std::to_string(on_sleep));
                     });
    // A fixed size gives the geometry checks and screenshots the same starting point. The widget
    // has to be shown as well, since isVisible() is false for the children of a hidden window.
    sidebar->resize(280, 640);
    sidebar->show();
    return sidebar;
}

// Searches below one card, not the whole sidebar, because every card uses the same object names
// for its labels. The search is recursive and yields null if the card has no such label.
QLabel* child_label(QWidget* card, const char* name) {
    return card->findChild<QLabel*>(QLatin1String(name));
}

}  // namespace

// Qt Test runs each private slot as a test, with initTestCase once before the others. A slot
// ending in `_data` supplies the rows for the slot of the same name, which then runs once per row
// and reads its values with QFETCH.
class SidebarTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { prepare_interface_for_tests(); }

    void empty_list_shows_two_line_hint_and_no_card() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        sidebar->update_vaults_list({}, std::nullopt, VaultManagerMap{});
        auto* hint = sidebar->findChild<QLabel*>(QStringLiteral("vaults_empty"));
        QVERIFY(hint != nullptr);
        QCOMPARE(hint->text(),
                 QStringLiteral("No hay baúles registrados.\nCrea uno nuevo arriba."));
        // Cards are named "vault_card_" plus the vault id, so the anchored prefix finds a card for
        // any id.
        QVERIFY(sidebar->findChildren<QFrame*>(QRegularExpression("^vault_card_")).isEmpty());
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        save_screen(sidebar.get(), QStringLiteral("sidebar_empty"));
    }

    void brand_tooltip_names_the_version() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        auto* brand = sidebar->findChild<QFrame*>(QStringLiteral("brand_square"));
        QVERIFY(brand != nullptr);
        // Built from the version constant, so raising the version needs no edit here.
        QCOMPARE(brand->toolTip(),
                 QStringLiteral("Ferrolume ") + QString::fromUtf8(APPLICATION_VERSION));
    }

    void cards_show_active_and_unlocked_states() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        // A registered vault without a manager, and one with a locked manager.
        VaultManagerMap managers;
        managers["b"] = std::make_unique<VaultManager>("/tmp/ferrolume-no-such-vault");
        sidebar->update_vaults_list({item("a", "Personal"), item("b", "Finanzas")},
                                    std::string("a"), managers);
        // Both vaults must read as locked: "a" has no entry in the map, and a missing manager
        // counts as locked just like the locked one of "b". Being the active vault does not alter
        // the lock text or its colour.
        for (const char* id : {"a", "b"}) {
            auto* card = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_%1").arg(id));
            QVERIFY(card != nullptr);
            QCOMPARE(child_label(card, "vault_state_icon")->text(), QStringLiteral("🔒"));
            QCOMPARE(child_label(card, "vault_state")->text(), QStringLiteral("Bloqueado"));
            QVERIFY(
                child_label(card, "vault_state")->styleSheet().contains(Theme::TEXT_LIGHT_MUTED));
        }
        auto* active = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_a"));
        auto* other = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_b"));
        // The active vault is told apart by its card alone: background, border, and a bold name in
        // the primary colour. The other card must have none of these, so a style left on every
        // card would fail below.
        QVERIFY(active->styleSheet().contains(Theme::CARD_HOVER_DARK));
        QVERIFY(
            active->styleSheet().contains(QStringLiteral("1px solid %1").arg(Theme::ACCENT_CYAN)));
        QVERIFY(child_label(active, "vault_name")->font().bold());
        QVERIFY(
            child_label(active, "vault_name")->styleSheet().contains(Theme::TEXT_LIGHT_PRIMARY));
        QVERIFY(other->styleSheet().contains(QStringLiteral("transparent")));
        QVERIFY(other->styleSheet().contains(QStringLiteral("border: none")));
        QVERIFY(!child_label(other, "vault_name")->font().bold());
        QVERIFY(child_label(other, "vault_name")->styleSheet().contains(Theme::TEXT_LIGHT_MUTED));
    }

    // A screen reader gets the vaults as a list of selectable items, the one
    // shown in the workspace selected, and follows a change of vault.
    void cards_are_selectable_list_items_for_screen_readers() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        VaultManagerMap managers;
        const auto show = [&](const char* active_id) {
            sidebar->update_vaults_list({item("a", "Personal"), item("b", "Finanzas")},
                                        std::string(active_id), managers);
        };
        // Looks the card up again on each call instead of keeping a pointer, since another update
        // of the list may replace the cards. A card that is not found gives a null interface.
        const auto interface_of = [&](const char* id) {
            return QAccessible::queryAccessibleInterface(
                sidebar->findChild<QFrame*>(QStringLiteral("vault_card_%1").arg(id)));
        };
        show("a");
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(
            sidebar->findChild<QWidget*>(QStringLiteral("vaults_list")));
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Tus baúles"));
        for (const char* id : {"a", "b"}) {
            QAccessibleInterface* card = interface_of(id);
            QCOMPARE(card->role(), QAccessible::ListItem);
            QVERIFY(card->state().selectable);
            QVERIFY(card->state().focusable);
        }
        QCOMPARE(interface_of("a")->text(QAccessible::Name), QStringLiteral("Baúl Personal"));
        QVERIFY(interface_of("a")->state().selected);
        QVERIFY(!interface_of("b")->state().selected);
        show("b");
        // Retries while events are processed, so the check holds whether the new cards take over
        // at once or through the event loop. The null test comes first because a lookup in between
        // may find no card.
        QTRY_VERIFY(interface_of("b") != nullptr && interface_of("b")->state().selected);
        QVERIFY(!interface_of("a")->state().selected);
    }

    void unlocked_vault_shows_open_lock_even_when_not_active() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        // This overload takes a function that tells whether an id is unlocked, so the open state
        // can be shown without opening a vault on disk. Here "b" is unlocked while "a" is the
        // active one, which keeps the two states apart.
        sidebar->update_vaults_list({item("a", "Personal"), item("b", "Finanzas")},
                                    std::string("a"),
                                    [](const std::string& id) { return id == "b"; });
        auto* card = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_b"));
        QCOMPARE(child_label(card, "vault_state_icon")->text(), QStringLiteral("🔓"));
        QCOMPARE(child_label(card, "vault_state")->text(), QStringLiteral("Desbloqueado"));
        QVERIFY(child_label(card, "vault_state")->styleSheet().contains(Theme::SUCCESS));
        QVERIFY(child_label(card, "vault_state_icon")->styleSheet().contains(Theme::SUCCESS));
        QApplication::processEvents();
        save_screen(sidebar.get(), QStringLiteral("sidebar_vaults"));
    }

    void rebuilding_replaces_every_card() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        sidebar->update_vaults_list({item("a", "Personal"), item("b", "Finanzas")}, std::nullopt,
                                    VaultManagerMap{});
        // The second list shares no id with the first, so a leftover "a" or "b" would push the
        // count above 1.
        sidebar->update_vaults_list({item("c", "Laboral")}, std::nullopt, VaultManagerMap{});
        // Waits for the count to settle, as the old cards need not be gone when the update
        // returns. The count does not say which card remains, hence the lookup of "c" after it.
        QTRY_COMPARE(sidebar->findChildren<QFrame*>(QRegularExpression("^vault_card_")).size(), 1);
        QVERIFY(sidebar->findChild<QFrame*>(QStringLiteral("vault_card_c")) != nullptr);
    }

    void pressing_a_card_selects_and_remove_only_removes() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        sidebar->update_vaults_list({item("a", "Personal"), item("b", "Finanzas")}, std::nullopt,
                                    VaultManagerMap{});
        auto* card = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_b"));
        // Clicks on the labels must count as clicks on the card around them, so the whole card
        // works as one target.
        QTest::mouseClick(child_label(card, "vault_name"), Qt::LeftButton);
        QTest::mouseClick(child_label(card, "vault_state_icon"), Qt::LeftButton);
        // Aims near the card's top-left corner, because a click without a position goes to the
        // centre. The right click at the same spot must report nothing.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(card, Qt::RightButton, {}, QPoint(3, 3));
        QTest::mouseClick(sidebar->findChild<QPushButton*>(QStringLiteral("btn_remove_a")),
                          Qt::LeftButton);
        // Five clicks give four events: three left clicks on "b" select it, the right click adds
        // nothing, and the button on "a" reports the removal with no "select a" before it.
        QCOMPARE(reports.events,
                 std::vector<std::string>({"select b", "select b", "select b", "remove a"}));
    }

    // However long a vault's name, its card keeps the "✕" inside the visible
    // list, so every vault can be unlinked; the name gives way in the middle.
    void remove_button_stays_visible_at_any_name_length_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short") << 8;
        QTest::newRow("34 characters") << 34;
        QTest::newRow("60 characters") << 60;
        QTest::newRow("200 characters") << 200;
    }

    void remove_button_stays_visible_at_any_name_length() {
        QFETCH(int, length);
        Reports reports;
        auto sidebar = make_sidebar(reports);
        // The base text has 33 characters and no spaces. It is cut or padded with "x" to the exact
        // length: 8 gives "Archivo_", 34 adds one "x", and 200 adds 167.
        const QString name = QStringLiteral("Archivo_de_proyectos_compartidos_")
                                 .leftJustified(length, QLatin1Char('x'), true);
        // The short name next to the long one shows whether a wide card pushes its neighbour's
        // button out as well.
        sidebar->update_vaults_list({item("a", name.toStdString()), item("b", "Corto")}, "a",
                                    VaultManagerMap{});
        // The layout has to run before positions are read, or the rectangles below would not be
        // the final ones.
        QApplication::processEvents();
        auto* viewport =
            sidebar->findChild<QScrollArea*>(QStringLiteral("vaults_scroll"))->viewport();
        for (const char* id : {"a", "b"}) {
            auto* remove = sidebar->findChild<QPushButton*>(QStringLiteral("btn_remove_") + id);
            QVERIFY(remove->isVisible());
            // isVisible() stays true for a button that is clipped or scrolled out of sight, so its
            // rectangle is mapped into the viewport and must lie wholly inside it.
            const QRect in_viewport(remove->mapTo(viewport, QPoint(0, 0)), remove->size());
            QVERIFY2(viewport->rect().contains(in_viewport),
                     qPrintable(QStringLiteral("✕ at %1,%2 outside %3 px")
                                    .arg(in_viewport.x())
                                    .arg(in_viewport.y())
                                    .arg(viewport->width())));
        }
        auto* card_name = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_a"))
                              ->findChild<QLabel*>(QStringLiteral("vault_name"));
        // The accessible name keeps the full text even when the label shows a shortened one, so a
        // screen reader still gets the whole name.
        QCOMPARE(card_name->accessibleName(), name);
        // Names of up to 20 characters are expected unchanged and longer ones shortened: the row
        // with 8 must match in full, while 34, 60 and 200 must differ.
        QCOMPARE(card_name->text() == name, length <= 20);
        QTest::mouseClick(sidebar->findChild<QPushButton*>(QStringLiteral("btn_remove_a")),
                          Qt::LeftButton);
        QCOMPARE(reports.events, std::vector<std::string>({"remove a"}));
        // The length goes into the picture's name so that the rows do not overwrite each other.
        save_screen(sidebar.get(), QStringLiteral("sidebar_name_%1").arg(length));
    }

    void action_buttons_report_their_callbacks() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        for (const char* name : {"btn_new_vault", "btn_open_vault", "btn_lock_all"}) {
            QTest::mouseClick(sidebar->findChild<QPushButton*>(QLatin1String(name)),
                              Qt::LeftButton);
        }
        QCOMPARE(reports.events, std::vector<std::string>({"create", "open", "lock all"}));
    }

    void stored_auto_lock_shows_its_label_without_reporting_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << 1 << QStringLiteral("1 minuto");
        QTest::newRow("2") << 2 << QStringLiteral("2 minutos");
        QTest::newRow("5") << 5 << QStringLiteral("5 minutos");
        QTest::newRow("30") << 30 << QStringLiteral("30 minutos");
        QTest::newRow("off") << 0 << QStringLiteral("Desactivado");
        // A stored value that the menu does not offer falls back to the 10 minute entry. Zero is
        // no such case: it is the valid value for "Desactivado".
        QTest::newRow("unknown 20 shows the default") << 20 << QStringLiteral("10 minutos");
        QTest::newRow("negative shows the default") << -1 << QStringLiteral("10 minutos");
    }

    void stored_auto_lock_shows_its_label_without_reporting() {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        Reports reports;
        auto sidebar = make_sidebar(reports, "dark", stored);
        auto* menu = sidebar->findChild<QComboBox*>(QStringLiteral("autolock_menu"));
        QCOMPARE(menu->currentText(), shown);
        // The menu keeps its seven entries even for an unknown stored value, so 20 or -1 must not
        // add an entry of its own.
        QCOMPARE(menu->count(), 7);
        QCOMPARE(menu->itemText(0), QStringLiteral("1 minuto"));
        QCOMPARE(menu->itemText(1), QStringLiteral("2 minutos"));
        QCOMPARE(menu->itemText(2), QStringLiteral("5 minutos"));
        QVERIFY(reports.events.empty());
    }

    void choosing_an_auto_lock_label_reports_its_minutes_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::string>("report");
        QTest::newRow("off") << QStringLiteral("Desactivado") << std::string("auto-lock 0");
        QTest::newRow("30") << QStringLiteral("30 minutos") << std::string("auto-lock 30");
        QTest::newRow("5") << QStringLiteral("5 minutos") << std::string("auto-lock 5");
        QTest::newRow("1") << QStringLiteral("1 minuto") << std::string("auto-lock 1");
        QTest::newRow("2") << QStringLiteral("2 minutos") << std::string("auto-lock 2");
    }

    void choosing_an_auto_lock_label_reports_its_minutes() {
        QFETCH(QString, label);
        QFETCH(std::string, report);
        Reports reports;
        // 20 is not on offer, so the menu starts at 10 minutes and the label in every row is a
        // real change.
        auto sidebar = make_sidebar(reports, "dark", 20);
        auto* menu = sidebar->findChild<QComboBox*>(QStringLiteral("autolock_menu"));
        const int index = menu->findText(label);
        // Setting the index from code does not emit activated(), so the signal is emitted by hand
        // to stand for a user's choice. The single expected event also shows that the index change
        // alone reports nothing.
        menu->setCurrentIndex(index);
        emit menu->activated(index);
        QCOMPARE(reports.events, std::vector<std::string>({report}));
        // A label with no known minutes must report the default of 10. The new entry is activated
        // but never made current, so the minutes have to come from the index in the signal;
        // reading the current entry would repeat the row's own value.
        menu->addItem(QStringLiteral("no es una etiqueta"));
        emit menu->activated(menu->count() - 1);
        QCOMPARE(reports.events.back(), std::string("auto-lock 10"));
    }

    // The stored triggers are shown without a report; each toggle reports the
    // state of both switches.
    void lock_trigger_switches_show_stored_state_and_report_both() {
        Reports reports;
        auto sidebar = make_sidebar(reports);
        // The two values differ so that switches wired the wrong way round would fail the checks
        // below.
        sidebar->show_lock_triggers(false, true);
        auto* screen_lock =
            sidebar->findChild<QAbstractButton*>(QStringLiteral("screen_lock_switch"));
        auto* sleep = sidebar->findChild<QAbstractButton*>(QStringLiteral("sleep_switch"));
        QVERIFY(!screen_lock->isChecked());
        QVERIFY(sleep->isChecked());
        QVERIFY(reports.events.empty());
        screen_lock->click();
        sleep->click();
        // Starting from 0 1, the first click turns the screen lock on and gives 1 1; the second
        // turns sleep off and gives 1 0. Each report carries the unchanged switch too.
        QCOMPARE(reports.events,
                 std::vector<std::string>({"lock triggers 1 1", "lock triggers 1 0"}));
    }

    void theme_switch_reflects_and_reports_appearance_data() {
        QTest::addColumn<std::string>("stored");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("after_toggle");
        QTest::newRow("dark") << std::string("dark") << true << QStringLiteral("Oscuro")
                              << std::string("theme light");
        QTest::newRow("light") << std::string("light") << false << QStringLiteral("Claro")
                               << std::string("theme dark");
        // Only "dark" turns the switch on. With "system" it starts off and reads "Claro", so the
        // first toggle reports dark.
        QTest::newRow("anything else counts as light")
            << std::string("system") << false << QStringLiteral("Claro")
            << std::string("theme dark");
    }

    void theme_switch_reflects_and_reports_appearance() {
        QFETCH(std::string, stored);
        QFETCH(bool, on);
        QFETCH(QString, text);
        QFETCH(std::string, after_toggle);
        Reports reports;
        auto sidebar = make_sidebar(reports, stored);
        auto* toggle = sidebar->findChild<ToggleSwitch*>(QStringLiteral("theme_switch"));
        QCOMPARE(toggle->isChecked(), on);
        QCOMPARE(toggle->text(), text);
        QVERIFY(reports.events.empty());

        // The report names the theme being switched to, not the one left behind, and the switch's
        // text changes along with it.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(reports.events, std::vector<std::string>({after_toggle}));
        QCOMPARE(toggle->text(), on ? QStringLiteral("Claro") : QStringLiteral("Oscuro"));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(SidebarTest)
#include "sidebar_test.moc"
