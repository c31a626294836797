// Every screen by keyboard and screen reader: which control has the focus
// when a screen opens, where Tab goes from there, and what the accessibility
// interfaces announce for every control a keyboard can reach.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/return_key.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_list_model.h"
#include "ui/views/locked_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

// Builds one screen per table row on a shown host widget, then drives it with simulated keys or
// reads its accessibility interfaces. add_screens supplies the same rows to the focus test and the
// naming test, so a row added there is checked by both. A row stores a function instead of a
// widget, because the table is filled before init has made the host for the case. The other slots
// cover the rows of the file list, the Return key on a bare form and in the real window, and the
// cards of the sidebar.
constexpr const char* PASSWORD = "clave-123456";

// A screen under test: built on a shown host, it returns the window that
// holds the keyboard focus (the host, or a dialog of its own).
using ScreenMaker = std::function<QWidget*(QWidget* host, const fs::path& root)>;

// Reaches a step by pressing the wizard's own buttons from the first page on. The wizard is a
// child of the host, so the host is the window returned. A pointer handed out through config_out
// is borrowed and dies with the wizard.
QWidget* wizard_at_step(QWidget* host, const fs::path& root, int step, AppConfig** config_out) {
    auto* config = new AppConfig(root / "config");
    auto* wizard = new OnboardingView(host, *config);
    // The view takes the configuration by reference and outlives this function, so the
    // configuration lives on the heap and is freed with the view. QObject emits destroyed from its
    // base destructor, after the view's own destructor body has run, so that body can still use
    // it.
    QObject::connect(wizard, &QObject::destroyed, [config] { delete config; });
    wizard->resize(host->size());
    wizard->show();
    // The tests are cumulative: step 1 presses nothing, step 2 presses btn_start, step 3 presses
    // btn_start and then btn_skip.
    if (step >= 2)
        click(wizard->findChild<QPushButton*>(QStringLiteral("btn_start")));
    if (step >= 3)
        click(wizard->findChild<QPushButton*>(QStringLiteral("btn_skip")));
    if (config_out != nullptr)
        *config_out = config;
    // A step's page is shown by its layout at the next turn of the event loop.
    QApplication::processEvents();
    return host;
}

// Object names along the Tab chain from the focused control, `count` long.
QStringList tab_chain(QWidget* window, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // The focus is asked of the whole application, so the chain is followed even into another
        // window. When nothing has the focus the list ends early, and the caller's comparison then
        // fails on its length.
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr)
            break;
        // The name is noted before Tab is pressed, so the first entry is the control focused on
        // arrival. With a count of 4 on wizard step 2 the list runs from pin_entry to
        // btn_continue, and one last Tab follows that is not recorded.
        names << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    Q_UNUSED(window);
    return names;
}

// What a screen reader would say for a control: its accessible name.
QString announced(QWidget* widget) {
    // Qt owns the interface and keeps it in a cache, so it must not be deleted here. A widget
    // without one yields an empty name, which has_letters rejects, so it is reported like any
    // unnamed control.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface == nullptr ? QString() : iface->text(QAccessible::Name);
}

// A QChar is one UTF-16 unit, so an emoji such as "🔄" arrives as two surrogates, neither of which
// is a letter. Empty text, digits alone and punctuation alone are refused too; "Baúl 2" passes on
// its first character.
bool has_letters(const QString& text) {
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

}  // namespace

// Lets the function type travel through the QVariant behind addColumn and QFETCH. The macro has to
// stand outside any namespace and ahead of the class that uses the type.
Q_DECLARE_METATYPE(ScreenMaker)

class KeyboardAndAccessibilityTest : public QObject {
    Q_OBJECT

  private:
    // Declared first and so destroyed last: the folder is deleted once the host and the manager
    // that worked in it are gone.
    QTemporaryDir root_;
    // Counts on through all cases of the run, so no two screens share a folder.
    int screens_ = 0;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<VaultManager> manager_;

    // Only makes up a path, starting at screen_1; the folder itself is left for the caller's code
    // to create.
    fs::path fresh() {
        return fs::path(root_.path().toStdString()) / ("screen_" + std::to_string(++screens_));
    }

    // An unlocked cheap vault holding two files.
    VaultManager* unlocked_vault(const fs::path& root) {
        // The vault is created on disk first and then opened by a second object, which the fixture
        // keeps. The returned pointer is borrowed: it lasts until cleanup or until the next call
        // replaces manager_.
        testing_support::create_cheap_vault(root / "vault", "Documentos", PASSWORD);
        manager_ = std::make_unique<VaultManager>(root / "vault");
        manager_->unlock(SecretText::copy_of(PASSWORD));
        for (const char* name : {"informe.pdf", "notas.txt"}) {
            // The content is 9 bytes long, the "9 B" that file_rows_announce_name_size_and_date
            // expects.
            write_file(root / "sources" / name, QByteArray("contenido"));
            manager_->import_file(root / "sources" / name);
        }
        return manager_.get();
    }

    // The naming test fetches only the first column, but a row must still fill both. The lambdas
    // run inside the test body, so the host they receive is the one init made for that case.
    void add_screens() {
        QTest::addColumn<ScreenMaker>("make");
        QTest::addColumn<QStringList>("tab_order");
        QTest::newRow("wizard step 1") << ScreenMaker([](QWidget* host, const fs::path& root) {
            return wizard_at_step(host, root, 1, nullptr);
        }) << QStringList({"btn_start"});
        QTest::newRow("wizard step 2") << ScreenMaker([](QWidget* host, const fs::path& root) {
            return wizard_at_step(host, root, 2, nullptr);
        }) << QStringList({"pin_entry", "pin_confirm_entry", "btn_skip", "btn_continue"});
        QTest::newRow("wizard step 3")
            << ScreenMaker([](QWidget* host, const fs::path& root) {
                   return wizard_at_step(host, root, 3, nullptr);
               })
            << QStringList({"vault_name_entry", "vault_path_entry", "btn_browse", "v_pwd_entry",
                            "v_confirm_entry", "btn_open_existing", "btn_finish"});
        QTest::newRow("locked view") << ScreenMaker([](QWidget* host, const fs::path&) {
            auto* view = new LockedView(host, QStringLiteral("Documentos"),
                                        QStringLiteral("/tmp/Documentos"));
            view->resize(host->size());
            view->show();
            return host;
        }) << QStringList({"entry_password", "chk_show_pwd", "btn_unlock"});
        // The dialog is returned without a call to show(), so the test's wait for an active window
        // relies on the constructor to open it. The same holds for the link dialog below.
        QTest::newRow("create dialog")
            << ScreenMaker([](QWidget* host, const fs::path&) -> QWidget* {
                   return new CreateVaultDialog(host);
               })
            << QStringList({"name_entry", "path_entry", "btn_browse", "pwd_entry", "btn_show_pwd",
                            "confirm_pwd_entry", "btn_cancel", "btn_create"});
        QTest::newRow("link dialog") << ScreenMaker([](QWidget* host, const fs::path&) -> QWidget* {
            return new OpenVaultDialog(host);
        }) << QStringList({"path_entry", "btn_browse", "btn_cancel", "btn_open"});
        // The 14 names cover 13 controls: file_list closes the list again to prove that Tab wraps
        // from the last column header back to the start. The view gets a raw manager pointer,
        // which is why the manager is kept in the fixture.
        QTest::newRow("file browser")
            << ScreenMaker([this](QWidget* host, const fs::path& root) {
                   auto* view = new VaultView(host, unlocked_vault(root));
                   view->load();
                   view->resize(host->size());
                   view->show();
                   return host;
               })
            << QStringList({"file_list", "btn_rename_vault", "btn_open_vault_folder",
                            "btn_check_health", "btn_lock", "btn_change_password", "search_entry",
                            "btn_add_files", "btn_extract_all", "btn_refresh", "col_name",
                            "col_original_size", "col_date", "file_list"});
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        // Code that finds the home folder through HOME now lands in the temporary folder instead
        // of the real one of whoever runs the tests.
        qputenv("HOME", root_.path().toUtf8());
    }

    void init() {
        host_ = std::make_unique<QWidget>();
        host_->setObjectName(QStringLiteral("host"));
        host_->resize(1120, 700);
        host_->show();
        host_->activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so
        // without this wait the focus checks could fail on a correct screen.
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
    }

    // The order matters: deleting the host deletes the views parented to it, and that has to
    // happen while the manager they were given still exists.
    void cleanup() {
        close_all_dialogs();
        host_.reset();
        manager_.reset();
    }

    // The first field has the focus when a screen opens, so typing starts
    // there; Tab then walks the controls in reading order.
    void first_focus_and_tab_order_data() { add_screens(); }

    void first_focus_and_tab_order() {
        QFETCH(ScreenMaker, make);
        QFETCH(QStringList, tab_order);
        QWidget* window = make(host_.get(), fresh());
        // init has already activated the host; a dialog is a window of its own and has to become
        // active before it can hold the focus.
        if (window != host_.get())
            QVERIFY(QTest::qWaitForWindowActive(window));
        // The focus may settle only after some turns of the event loop, so the expression is
        // evaluated again until it matches or times out. The null test belongs inside it because
        // an early attempt may find no focus at all.
        QTRY_COMPARE(QApplication::focusWidget() == nullptr
                         ? QString()
                         : QApplication::focusWidget()->objectName(),
                     tab_order.front());
        // The walk is exactly as long as the expected list, so a control that follows the last
        // listed one goes unnoticed unless the row repeats its first name at the end.
        QCOMPARE(tab_chain(window, static_cast<int>(tab_order.size())), tab_order);
    }

    // Every control a keyboard reaches announces what it is or does (never
    // a bare symbol such as "✕" or "🔄"), entries by their label.
    void every_reachable_control_is_named_data() { add_screens(); }

    void every_reachable_control_is_named() {
        QFETCH(ScreenMaker, make);
        QWidget* window = make(host_.get(), fresh());
        QApplication::processEvents();
        QStringList unnamed;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // A plain scroll area is a container and needs no name. A QListView also derives from
            // QAbstractScrollArea, so it is taken out of the exception and has to be named.
            const bool plain_scroll_area = qobject_cast<QAbstractScrollArea*>(widget) != nullptr &&
                                           qobject_cast<QListView*>(widget) == nullptr;
            // TabFocus is one bit of the policy: StrongFocus contains it and is checked,
            // ClickFocus lacks it and is skipped.
            if (!widget->isVisible() || (widget->focusPolicy() & Qt::TabFocus) == 0 ||
                plain_scroll_area)
                continue;
            const QString name = announced(widget);
            if (!has_letters(name))
                unnamed << widget->objectName() + QStringLiteral(" = '") + name + "'";
            if (auto* entry = qobject_cast<QLineEdit*>(widget)) {
                // An entry with neither name nor placeholder would compare equal here, so the
                // empty case is excluded; the letters check above has already listed it.
                if (!entry->placeholderText().isEmpty() && name == entry->placeholderText())
                    unnamed << entry->objectName() + QStringLiteral(" named by its placeholder");
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // A row announces its name, sizes and date.
    void file_rows_announce_name_size_and_date() {
        VaultManager* manager = unlocked_vault(fresh());
        auto* view = new VaultView(host_.get(), manager);
        view->load();
        view->resize(host_->size());
        view->show();
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(VaultViewTestAccess::file_list(view));
        QVERIFY(list != nullptr);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Archivos del baúl"));
        QStringList rows;
        for (int i = 0; i < list->childCount(); ++i)
            rows << list->child(i)->text(QAccessible::Name);
        QCOMPARE(rows.size(), 2);
        // The date depends on when the test runs, so it is read from the model's first row and not
        // written out.
        const QString date = VaultViewTestAccess::file_model(view)
                                 ->index(0, 0)
                                 .data(FileListModel::DateRole)
                                 .toString();
        // Both sizes are fixed by the 9 bytes of content: 9 B as imported and 37 B as stored, 28
        // bytes more. A change to the stored format that alters its overhead shows up here.
        QCOMPARE(rows.at(0), QStringLiteral("informe.pdf, 9 B, cifrado 37 B, añadido ") + date);
        QVERIFY(rows.at(1).startsWith(QStringLiteral("notas.txt, 9 B")));
    }

    // Return presses the button with the focus; from anything else of a
    // form (an entry) it presses the form's main button, if it can be pressed.
    void return_presses_the_focused_or_the_main_button_data() {
        // The first column is the object name of the widget to focus and the last is the single
        // click expected, where an empty string stands for no click.
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("main_enabled");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("other button focused → that button")
            << QStringLiteral("other") << true << QStringLiteral("other");
        QTest::newRow("entry focused → main button")
            << QStringLiteral("entry") << true << QStringLiteral("main");
        QTest::newRow("entry focused, main disabled → nothing")
            << QStringLiteral("entry") << false << QString();
    }

    void return_presses_the_focused_or_the_main_button() {
        QFETCH(QString, focused);
        QFETCH(bool, main_enabled);
        QFETCH(QString, pressed);
        QWidget form;
        auto* entry = new QLineEdit(&form);
        entry->setObjectName(QStringLiteral("entry"));
        auto* main = new QPushButton(QStringLiteral("Continuar"), &form);
        auto* other = new QPushButton(QStringLiteral("Omitir"), &form);
        other->setObjectName(QStringLiteral("other"));
        other->move(0, 40);
        main->setEnabled(main_enabled);
        // A QPushButton outside a QDialog answers Space but not Return, and a plain form has no
        // default button, so every press seen below comes from this object.
        new ReturnPressesButtons(&form, main);
        // A list instead of a flag, so a key handled twice gives two entries and fails the
        // comparison.
        QStringList clicks;
        QObject::connect(main, &QPushButton::clicked, [&] { clicks << QStringLiteral("main"); });
        QObject::connect(other, &QPushButton::clicked, [&] { clicks << QStringLiteral("other"); });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The main button carries no object name because no row gives it the focus.
        auto* target = form.findChild<QWidget*>(focused);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(clicks, pressed.isEmpty() ? QStringList() : QStringList({pressed}));
    }

    // On the main window too: a focused button takes Return.
    void return_on_a_focused_button_of_the_window() {
        const fs::path root = fresh();
        {
            // The inner block saves the configuration and lets go of it before the application
            // opens the same folder.
            AppConfig config(root / "config");
            config.is_onboarded = true;
            // Listed only: its folder is missing, which is a screen of its own.
            config.register_vault("00000000-0000-4000-8000-000000000001", "Archivo Antiguo",
                                  root / "no-such-vault");
            config.save();
        }
        FerrolumeApp app(root / "config");
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        auto* create = app.findChild<QPushButton*>(QStringLiteral("btn_new_vault"));
        QVERIFY(create != nullptr);
        create->setFocus();
        QTest::keyClick(create, Qt::Key_Return);
        QTRY_VERIFY(app.findChild<CreateVaultDialog*>() != nullptr);
        // The window is a local and is destroyed on return, before cleanup runs, so its dialogs
        // are closed here.
        close_all_dialogs();
        app.close();
    }

    // The sidebar's vaults are reached by Tab and opened with Return.
    void sidebar_vaults_are_chosen_by_keyboard() {
        std::vector<std::string> selected;
        auto* sidebar = new SidebarView(host_.get());
        QObject::connect(sidebar, &SidebarView::vaultSelected,
                         [&selected](const std::string& id) { selected.push_back(id); });
        sidebar->resize(280, 700);
        sidebar->show();
        VaultRegistryItem first;
        first.id = "a";
        first.name = "Personal";
        // Copies every other field from the first item, so the two differ in id and name alone.
        VaultRegistryItem second = first;
        second.id = "b";
        second.name = "Finanzas";
        // The list starts with "a" as the current vault, so choosing "b" below is a real change.
        sidebar->update_vaults_list({first, second}, std::string("a"),
                                    [](const std::string&) { return false; });
        QApplication::processEvents();
        auto* card = sidebar->findChild<QFrame*>(QStringLiteral("vault_card_b"));
        // A QFrame takes no focus by default, so this proves that the sidebar set a policy on its
        // cards.
        QVERIFY((card->focusPolicy() & Qt::TabFocus) != 0);
        QCOMPARE(announced(card), QStringLiteral("Baúl Finanzas"));
        QCOMPARE(announced(sidebar->findChild<QPushButton*>(QStringLiteral("btn_remove_b"))),
                 QStringLiteral("Desvincular Finanzas"));
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Return);
        // Comparing the whole list also proves that one Return emits the signal once.
        QCOMPARE(selected, std::vector<std::string>({"b"}));
        // Tab from a card reaches its own remove button.
        QTest::keyClick(card, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btn_remove_b"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after the class.
QTEST_MAIN(KeyboardAndAccessibilityTest)
#include "keyboard_and_accessibility_test.moc"
