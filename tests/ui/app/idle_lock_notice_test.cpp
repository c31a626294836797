// The inactivity lock as the user meets it: thirty seconds before, a line
// of the window warns of it without taking the focus, and activity takes the
// warning away; once it has locked, the locked view says why.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/appearance.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/theme.h"
#include "ui/views/locked_view.h"
#include "ui/views/sidebar.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

const std::string PASSWORD = "clave-larga-123";
const QString IDLE_REASON = QStringLiteral("Bloqueado por inactividad");

}  // namespace

class IdleLockNoticeTest : public QObject {
    Q_OBJECT

  private:
    // Shared by all the tests: the vault is created in it once, and each start writes the
    // configuration again.
    QTemporaryDir root_;
    std::string vault_id_;
    std::unique_ptr<FerrolumeApp> app_;
    // The time in seconds that the window's clock reads. Tests move it forward instead of waiting,
    // and it is not set back between them.
    double clock_ = 1'000'000.0;

    fs::path root() const { return fs::path(root_.path().toStdString()); }

    // One vault, unlocked, auto-lock after one minute.
    FerrolumeApp& start_unlocked() {
        {
            // The block ends with the configuration on disk, before the window is built from that
            // folder.
            AppConfig config(root() / "config");
            config.is_onboarded = true;
            config.auto_lock_minutes = 1;
            config.register_vault(vault_id_, "Alfa", root() / "alfa");
            config.save();
        }
        app_ = std::make_unique<FerrolumeApp>(root() / "config");
        app_->set_clock([this] { return clock_; });
        app_->show();
        FerrolumeAppTestAccess::unlock(*app_, vault_id_, PASSWORD);
        // Idle time counts from the present `clock_`, wherever the previous test left it, so each
        // test begins with the full 60 s.
        app_->inactivity()->mark_activity();
        return *app_;
    }

    // Null unless the locked view is the one shown. Looked up at each call, since locking and
    // unlocking replace the workspace content and a kept pointer could dangle.
    QLabel* reason_label() const {
        auto* locked = qobject_cast<LockedView*>(app_->workspace_content());
        return locked == nullptr ? nullptr
                                 : locked->findChild<QLabel*>(QStringLiteral("lbl_lock_reason"));
    }

  private slots:
    void initTestCase() {
        // Windows come and go between tests; closing the last one must not ask the application to
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // This manager lives only until the end of the function. The tests keep just the id and
        // open the vault through the window.
        auto manager =
            testing_support::create_cheap_vault_manager(root() / "alfa", "Alfa", PASSWORD);
        vault_id_ = manager->vault_id().value();
    }

    // Runs after each test, failed ones included, so no dialog or window reaches the next.
    void cleanup() {
        close_all_dialogs();
        app_.reset();
    }

    void the_notice_comes_thirty_seconds_before_and_goes_with_activity() {
        FerrolumeApp& app = start_unlocked();
        QVERIFY(qobject_cast<VaultView*>(app.workspace_content()) != nullptr);
        auto* search = app.workspace_content()->findChild<QLineEdit*>();
        QVERIFY(search != nullptr);
        search->setFocus();
        // Focus may arrive only after some events. Without the wait, the later check that the
        // notice left it alone could fail for another reason.
        QTRY_VERIFY(search->hasFocus());

        // 29 s idle out of 60 leaves 31, one more than the notice waits for.
        clock_ += 29;
        app.inactivity()->check();
        QVERIFY(!app.idle_notice()->isVisible());

        clock_ += 2;  // 29 s left
        app.inactivity()->check();
        QVERIFY(app.idle_notice()->isVisible());
        QVERIFY(app.idle_notice()->text().contains(QStringLiteral("se bloquearán en 29 s")));
        QVERIFY2(search->hasFocus(), "the notice took the focus");
        QCOMPARE(app.idle_notice()->focusPolicy(), Qt::NoFocus);

        // Shift types nothing into the search, yet counts as activity. The notice has to go at
        // once, with no `check()` in between.
        QTest::keyClick(search, Qt::Key_Shift);
        QVERIFY(!app.idle_notice()->isVisible());
        // 62 s have now passed since the start, which would have locked the vault; counted from
        // the key press it is only 31.
        clock_ += 31;
        app.inactivity()->check();
        QVERIFY2(qobject_cast<VaultView*>(app.workspace_content()) != nullptr,
                 "activity started the idle time again");
    }

    void the_lock_says_it_came_from_inactivity_until_the_next_unlock() {
        FerrolumeApp& app = start_unlocked();
        // 45 s idle leaves 15, so the notice shows; the next 15 reach exactly 60, and the lock
        // falls at the limit itself, not after it.
        clock_ += 45;
        app.inactivity()->check();
        QVERIFY(app.idle_notice()->isVisible());
        clock_ += 15;
        app.inactivity()->check();
        QVERIFY(!app.idle_notice()->isVisible());
        QVERIFY(reason_label() != nullptr);
        QCOMPARE(reason_label()->text(), IDLE_REASON);
        // Asks whether the label is hidden within its view, whatever the state of the window
        // around it.
        QVERIFY(reason_label()->isVisibleTo(app.workspace_content()));

        // Unlocking and then locking by hand must clear the reason. The label still exists in the
        // new locked view, so its being hidden is what counts.
        FerrolumeAppTestAccess::unlock(app, vault_id_, PASSWORD);
        FerrolumeAppTestAccess::lock_vault(app, vault_id_);
        QVERIFY(reason_label() != nullptr);
        QVERIFY2(!reason_label()->isVisibleTo(app.workspace_content()),
                 "a lock by hand is no lock for inactivity");
    }

    // The notice is a line of the window that survives a theme switch: it
    // is painted in the colours of the mode switched to, each way.
    void the_notice_follows_a_theme_switch() {
        FerrolumeApp& app = start_unlocked();
        QCOMPARE(current_appearance_mode(), QStringLiteral("dark"));
        // Gives an invalid colour when the notice is hidden, which makes the comparison fail
        // instead of reading a widget not on show. The pixel lies near the corner, away from the
        // text.
        const auto notice_fill = [&app]() -> QColor {
            app.inactivity()->check();
            if (!app.idle_notice()->isVisible())
                return {};
            return app.idle_notice()->grab().toImage().pixelColor(2, 2);
        };
        // Starting from dark, the first click leads to light and the second back to dark, the mode
        // the test began in.
        for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            click(app.sidebar()->findChild<QAbstractButton*>(QStringLiteral("theme_switch")));
            // Lets the work queued by the click run before the mode and colours are read.
            QCoreApplication::processEvents();
            QCOMPARE(current_appearance_mode(), mode);
            clock_ += 31;
            QCOMPARE(notice_fill(), QColor(QString::fromLatin1(Theme::colours().warning)));
            // Starts the idle time again, so that the next 31 s leave 29 as before instead of
            // adding up to 62 and locking the vault.
            app.inactivity()->mark_activity();
        }
    }

    void without_an_open_vault_there_is_nothing_to_announce() {
        FerrolumeApp& app = start_unlocked();
        FerrolumeAppTestAccess::lock_vault(app, vault_id_);
        // With the vault open, 50 s would leave 10 and bring the notice, so its absence here comes
        // from the lock.
        clock_ += 50;
        app.inactivity()->check();
        QVERIFY(!app.idle_notice()->isVisible());
    }
};

QTEST_MAIN(IdleLockNoticeTest)
#include "idle_lock_notice_test.moc"
