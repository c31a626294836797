// The desktop's close button, as a window manager sends it (a WM_DELETE_WINDOW
// message on X11), on a real display server: with a question open it still
// answers the question negatively, locks every vault, saves and quits; with
// nothing open it closes as before. Offscreen there is no such message, so
// this test runs on a virtual X server of its own.

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/app.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/locked_view.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "clave-de-prueba-3";
const QString DELETE_QUESTION = QStringLiteral("Eliminar Archivo Cifrado");

xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* connection = x11_connection();
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// What a window manager sends when the title bar's close button is pressed.
void press_desktop_close_button(const QWidget& window) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x11_connection(), 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x11_connection());
}

}  // namespace

class DesktopCloseRequestsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    fs::path vault_path_;
    std::string vault_id_;
    std::unique_ptr<FerrolumeApp> app_;

    VaultManager* manager() const { return app_->vault_managers().at(vault_id_).get(); }

    void start_unlocked(const std::string& case_name) {
        const fs::path case_dir = fs::path(root_.path().toStdString()) / case_name;
        vault_path_ = case_dir / "vault";
        vault_id_ = testing_support::create_cheap_vault(vault_path_, "Trabajo", PASSWORD);
        {
            AppConfig config(case_dir / "config");
            config.is_onboarded = true;
            config.register_vault(vault_id_, "Trabajo", vault_path_);
            config.save();
        }
        app_ = std::make_unique<FerrolumeApp>(case_dir / "config");
        FerrolumeAppTestAccess::config(*app_).auto_lock_minutes =
            7;  // in memory only, until the closing saves it
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
        auto* locked = qobject_cast<LockedView*>(app_->workspace_content());
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QTRY_VERIFY(qobject_cast<VaultView*>(app_->workspace_content()) != nullptr);
    }

    void expect_closed_locked_and_saved(const fs::path& config_dir) {
        QVERIFY(!app_->isVisible());
        QVERIFY(visible_dialogs().isEmpty());
        QVERIFY(!manager()->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*manager()) == nullptr);
        QCOMPARE(AppConfig(config_dir).auto_lock_minutes, 7);
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(x11_connection() != nullptr);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup() {
        close_all_dialogs();
        app_.reset();
    }

    void with_a_question_open_it_answers_no_locks_saves_and_quits() {
        start_unlocked("question");
        if (QTest::currentTestFailed())
            return;
        const fs::path source = vault_path_.parent_path() / "nota.txt";
        write_file(source, "contenido");
        const FileEntry entry = manager()->import_file(source);
        FerrolumeAppTestAccess::render_workspace(*app_);
        auto* browser = qobject_cast<VaultView*>(app_->workspace_content());
        QVERIFY(browser != nullptr);

        bool request_sent = false;
        when([] { return visible_dialog(DELETE_QUESTION) != nullptr; },
             [&] {
                 press_desktop_close_button(*app_);
                 request_sent = true;
                 // Were the request lost, the question would wait forever:
                 // answer it after a while so the checks below can fail.
                 QTimer::singleShot(5000, [] { close_all_dialogs(); });
             });
        // Waits in the question until the closing answers it "no".
        VaultViewTestAccess::delete_file(browser, entry.id, entry.original_name);

        QVERIFY(request_sent);
        expect_closed_locked_and_saved(vault_path_.parent_path() / "config");
        VaultManager reopened(vault_path_);
        reopened.unlock(SecretText::copy_of(PASSWORD));
        QCOMPARE(reopened.list_files().size(), 1U);  // the "no" deleted nothing
    }

    void with_nothing_open_it_closes_as_before() {
        start_unlocked("plain");
        if (QTest::currentTestFailed())
            return;
        press_desktop_close_button(*app_);
        QTRY_VERIFY(!app_->isVisible());
        expect_closed_locked_and_saved(vault_path_.parent_path() / "config");
    }
};

QTEST_MAIN(DesktopCloseRequestsTest)
#include "desktop_close_requests_test.moc"
