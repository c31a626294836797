// The window and its jobs: locking by hand, "Bloquear Todos", the inactivity
// lock and closing while a job runs stop the job first and leave no partial
// file; a running job holds the inactivity lock off; closing with a question
// open still locks, saves and quits; unlocking runs in the background. A job
// holds only its own vault: its progress shows in that vault's view while
// another vault is unlocked and used, and closing asks before cancelling it.

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "storage/app_config.h"
#include "storage/atomic_write.h"
#include "storage/cheap_vault.h"
#include "storage/failing_write_steps.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/app.h"
#include "ui/components/close_during_jobs.h"
#include "ui/components/dialogs.h"
#include "ui/components/job_panel.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/file_list_reading.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/locked_view.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "clave-de-prueba-2";
constexpr const char* OTHER_PASSWORD = "otra-clave-de-casa";

// Holds the worker at the first payload write until the job is asked to
// stop or the test lets it go, so that the test acts while it surely runs.
class HeldWorker {
  public:
    HeldWorker() {
        set_write_step_hook([this](const char* step) {
            if (std::string(step) != "write" || reached_.exchange(true))
                return;
            while (!armed_.load())
                std::this_thread::yield();
            while (!released_.load() && !control_->cancel_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldWorker() { set_write_step_hook({}); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void arm(std::shared_ptr<JobControl> control) {
        control_ = std::move(control);
        armed_.store(true);
    }
    bool reached() const { return reached_.load(); }
    void release() { released_.store(true); }

  private:
    std::atomic<bool> reached_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> released_{false};
    std::shared_ptr<JobControl> control_;
};

}  // namespace

class JobsInAppTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    fs::path template_;
    fs::path other_template_;
    fs::path other_path_;
    std::string other_id_;
    int cases_ = 0;
    fs::path case_dir_;
    fs::path vault_path_;
    std::string vault_id_;
    std::unique_ptr<FerrolumeApp> app_;
    double clock_ = 5'000'000.0;

    VaultManager* manager() const { return app_->vault_managers().at(vault_id_).get(); }
    VaultManager* other_manager() const { return app_->vault_managers().at(other_id_).get(); }

    template <typename View>
    View* shown() const {
        return qobject_cast<View*>(app_->workspace_content());
    }

    // A fresh copy of the vault, registered, and the window showing it
    // unlocked; with `second_vault`, another vault ("Casa") registered too,
    // still locked.
    void start_unlocked(bool second_vault = false) {
        case_dir_ = fs::path(root_.path().toStdString()) / ("case_" + std::to_string(++cases_));
        vault_path_ = case_dir_ / "vault";
        fs::create_directories(case_dir_);
        fs::copy(template_, vault_path_, fs::copy_options::recursive);
        vault_id_ = VaultManager(vault_path_).load_header().at("vault_id").get<std::string>();
        {
            AppConfig config(case_dir_ / "config");
            config.is_onboarded = true;
            config.register_vault(vault_id_, "Trabajo", vault_path_);
            if (second_vault) {
                other_path_ = case_dir_ / "casa";
                fs::copy(other_template_, other_path_, fs::copy_options::recursive);
                other_id_ =
                    VaultManager(other_path_).load_header().at("vault_id").get<std::string>();
                config.register_vault(other_id_, "Casa", other_path_);
            }
            config.save();
        }
        app_ = std::make_unique<FerrolumeApp>(case_dir_ / "config");
        app_->set_clock([this] { return clock_; });
        app_->inactivity()->mark_activity();
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
        app_->activateWindow();
        STEP(select_vault(vault_id_));
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QTRY_VERIFY(shown<VaultView>() != nullptr);
    }

    // A click on the vault's card in the sidebar.
    void select_vault(const std::string& id) {
        QWidget* card = app_->sidebar()->findChild<QWidget*>(
            QStringLiteral("vault_card_%1").arg(QString::fromStdString(id)));
        QVERIFY(card != nullptr);
        QTest::mouseClick(card, Qt::LeftButton);
    }

    // The other vault selected and unlocked through its locked view.
    void unlock_other_vault() {
        STEP(select_vault(other_id_));
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(OTHER_PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QTRY_VERIFY(shown<VaultView>() != nullptr);
        QCOMPARE(shown<VaultView>()->vault_manager(), other_manager());
    }

    // The progress panel of a vault view, once it shows a job.
    static JobPanel* shown_panel(const VaultView* view) {
        auto* panel = view->findChild<JobPanel*>();
        return panel != nullptr && panel->isVisible() ? panel : nullptr;
    }

    // Starts importing a file of a few chunks; the worker is held at its
    // first write.
    void start_import(HeldWorker& held) {
        const fs::path source = case_dir_ / "grande.bin";
        write_file(source, QByteArray(3 * 1024 * 1024, 'x'));
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) { dialog->_on_proceed(); });
        VaultViewTestAccess::import_paths(shown<VaultView>(),
                                          {QString::fromStdString(source.string())});
        QVERIFY(app_->jobs()->is_busy(manager()));
        held.arm(app_->jobs()->control(manager()));
        QTRY_VERIFY(held.reached());
    }

    // Nothing of the stopped import: no entry, no payload, no temporary.
    void expect_nothing_imported() {
        QVERIFY(!app_->jobs()->any_busy());
        QVERIFY(std::filesystem::is_empty(vault_path_ / "data"));
        for (const auto& item : fs::directory_iterator(vault_path_))
            QVERIFY2(item.path().extension() != ".tmp", item.path().c_str());
        VaultManager reopened(vault_path_);
        reopened.unlock(SecretText::copy_of(PASSWORD));
        QVERIFY(reopened.list_files().empty());
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        template_ = fs::path(root_.path().toStdString()) / "template";
        testing_support::create_cheap_vault(template_, "Trabajo", PASSWORD);
        other_template_ = fs::path(root_.path().toStdString()) / "other_template";
        testing_support::create_cheap_vault(other_template_, "Casa", OTHER_PASSWORD);
    }

    void cleanup() {
        set_write_step_hook({});
        close_all_dialogs();
        app_.reset();
    }

    void locking_during_a_job_stops_it_before_wiping_the_key_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("this vault") << "this vault";
        QTest::newRow("every vault") << "every vault";
        QTest::newRow("closing the window") << "closing the window";
    }
    void locking_during_a_job_stops_it_before_wiping_the_key() {
        QFETCH(QString, how);
        start_unlocked();
        if (QTest::currentTestFailed())
            return;
        HeldWorker held;
        start_import(held);

        if (how == QLatin1String("this vault"))
            FerrolumeAppTestAccess::lock_vault(*app_, vault_id_);
        else if (how == QLatin1String("every vault"))
            app_->lock_all_vaults();
        else {
            // Asked first; the answer cancels the job and quits.
            when(
                [] { return visible_dialog(QString::fromUtf8(CloseDuringJobs::TITLE)) != nullptr; },
                [] {
                    click(visible_dialog(QString::fromUtf8(CloseDuringJobs::TITLE))
                              ->findChild<QPushButton*>(QStringLiteral("btn_confirm")));
                });
            QVERIFY(app_->close());
        }

        QVERIFY(!manager()->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*manager()) == nullptr);
        expect_nothing_imported();
        // A stopped job's summary would show names over a locked vault.
        QCoreApplication::processEvents();
        QVERIFY(take_messages().empty());
        if (how != QLatin1String("closing the window"))
            QVERIFY(shown<LockedView>() != nullptr);
    }

    // With a five-minute lock, the user away this long while a job runs.
    void a_running_job_holds_the_inactivity_lock_off_until_it_ends_data() {
        QTest::addColumn<int>("away_minutes");
        QTest::addColumn<bool>("locks_when_it_ends");
        QTest::newRow("still away") << 20 << true;
        QTest::newRow("back in time") << 4 << false;
    }
    void a_running_job_holds_the_inactivity_lock_off_until_it_ends() {
        QFETCH(int, away_minutes);
        QFETCH(bool, locks_when_it_ends);
        start_unlocked();
        if (QTest::currentTestFailed())
            return;
        FerrolumeAppTestAccess::config(*app_).auto_lock_minutes = 5;
        HeldWorker held;
        start_import(held);

        clock_ += away_minutes * 60;  // without a key press
        app_->inactivity()->check();
        QVERIFY(manager()->is_unlocked());
        QVERIFY(app_->jobs()->is_busy(manager()));

        held.release();
        QTRY_VERIFY(!app_->jobs()->any_busy());
        // The check that follows the end of the job, whatever it decides.
        QTRY_VERIFY(manager()->is_unlocked() != locks_when_it_ends);
        QVERIFY((shown<LockedView>() != nullptr) == locks_when_it_ends);
        if (!locks_when_it_ends)
            QCOMPARE(take_messages().front().title, QStringLiteral("Importación Exitosa"));
        // Either way the import finished whole.
        VaultManager reopened(vault_path_);
        reopened.unlock(SecretText::copy_of(PASSWORD));
        QCOMPARE(reopened.list_files().size(), 1U);
    }

    // A job in one vault while the user works in another: the progress
    // shows in the job's own view, nothing blocks the window, the other
    // vault is unlocked, listed and imported into, a second job in the busy
    // vault is refused, and coming back shows the same job. Its summary
    // comes whether the user is back before it ends or still elsewhere.
    void another_vault_is_used_while_a_job_runs_data() {
        QTest::addColumn<bool>("back_before_it_ends");
        QTest::newRow("back before it ends") << true;
        QTest::newRow("still in the other vault when it ends") << false;
    }
    void another_vault_is_used_while_a_job_runs() {
        QFETCH(bool, back_before_it_ends);
        STEP(start_unlocked(true));
        QPointer<VaultView> busy_view = shown<VaultView>();
        // The file list has the focus when the job starts.
        VaultViewTestAccess::file_list(busy_view)->setFocus();
        HeldWorker held;
        STEP(start_import(held));

        QTRY_VERIFY(shown_panel(busy_view) != nullptr);
        JobPanel* panel = shown_panel(busy_view);
        QVERIFY(QGuiApplication::modalWindow() == nullptr);
        QVERIFY(visible_dialogs().isEmpty());
        QCOMPARE(panel->accessibleName(),
                 QStringLiteral("Operación en curso: Cifrando e importando"));
        QVERIFY(panel->accessibleDescription().endsWith(QStringLiteral("\u00A0%")));
        QVERIFY(!VaultViewTestAccess::file_list(busy_view)->isEnabled());
        QVERIFY(panel->cancel_button()->isEnabled());
        // At the window's smallest size the panel keeps its whole label.
        app_->resize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        QTRY_COMPARE(app_->size(), QSize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT));
        QVERIFY(panel->cancel_button()->width() >= panel->cancel_button()->sizeHint().width());
        QVERIFY(panel->geometry().right() <= busy_view->width());
        QVERIFY(!save_screen(app_.get(), QStringLiteral("job_in_its_vault_view")).isEmpty());
        // The focus left the disabled list for "Cancelar", not for nowhere.
        QCOMPARE(app_->focusWidget(), panel->cancel_button());

        // A second job in the same vault is refused, the first goes on.
        const std::shared_ptr<JobControl> first = app_->jobs()->control(manager());
        VaultViewTestAccess::import_paths(
            busy_view, {QString::fromStdString((case_dir_ / "grande.bin").string())});
        std::vector<ShownMessage> refused = take_messages();
        QCOMPARE(refused.size(), 1U);
        QCOMPARE(refused.front().title, QStringLiteral("Operación en Curso"));
        QCOMPARE(app_->jobs()->control(manager()), first);

        STEP(unlock_other_vault());
        VaultView* other_view = shown<VaultView>();
        QVERIFY(shown_panel(other_view) == nullptr);
        const fs::path note = case_dir_ / "nota.txt";
        write_file(note, "de casa");
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) { dialog->_on_proceed(); });
        VaultViewTestAccess::import_paths(other_view, {QString::fromStdString(note.string())});
        QTRY_VERIFY(!app_->jobs()->is_busy(other_manager()));
        QCOMPARE(take_messages().front().title, QStringLiteral("Importación Exitosa"));
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(other_view)),
                 QStringList{QStringLiteral("nota.txt")});
        QVERIFY(app_->jobs()->is_busy(manager()));
        // The keys act on the vault shown, not also on the one left waiting
        // for its job (two claims on a key would leave it doing nothing).
        QTest::keyClick(app_.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(app_->focusWidget() != nullptr);
        QCOMPARE(app_->focusWidget()->objectName(), QStringLiteral("search_entry"));
        QVERIFY(other_view->isAncestorOf(app_->focusWidget()));

        if (back_before_it_ends) {
            STEP(select_vault(vault_id_));
            QCOMPARE(shown<VaultView>(), busy_view.data());
            QVERIFY(shown_panel(busy_view) != nullptr);
        }
        held.release();
        QTRY_VERIFY(!app_->jobs()->is_busy(manager()));
        QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        QCOMPARE(take_messages().front().title, QStringLiteral("Importación Exitosa"));
        if (!back_before_it_ends) {
            QVERIFY(shown<VaultView>() == other_view);
            STEP(select_vault(vault_id_));
        }
        QVERIFY(busy_view != nullptr);
        QCOMPARE(shown<VaultView>(), busy_view.data());
        QVERIFY(shown_panel(busy_view) == nullptr);
        QVERIFY(VaultViewTestAccess::file_list(busy_view)->isEnabled());
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(busy_view)),
                 QStringList{QStringLiteral("grande.bin")});
    }

    // "Bloquear Todos" while a job runs in a vault that is not shown: the
    // job stops before any key goes, both vaults lock, and the view kept
    // for the job goes with its vault.
    void lock_all_stops_a_job_of_a_vault_not_shown() {
        STEP(start_unlocked(true));
        QPointer<VaultView> busy_view = shown<VaultView>();
        HeldWorker held;
        STEP(start_import(held));
        STEP(unlock_other_vault());

        click(app_->sidebar()->findChild<QPushButton*>(QStringLiteral("btn_lock_all")));

        QVERIFY(!manager()->is_unlocked());
        QVERIFY(!other_manager()->is_unlocked());
        QVERIFY(VaultManagerTestAccess::dek(*manager()) == nullptr);
        expect_nothing_imported();
        QCoreApplication::processEvents();
        QVERIFY(take_messages().empty());
        QVERIFY(shown<LockedView>() != nullptr);
        QTRY_VERIFY(busy_view == nullptr);
    }

    // "Cancelar" in the view's progress panel, by mouse or Escape: the job
    // stops, nothing of it stays, the panel says so while it winds down and
    // keeps the focus on an enabled control, and the summary tells.
    void the_progress_panel_cancels_its_job_data() {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("click") << false;
        QTest::newRow("Escape") << true;
    }
    void the_progress_panel_cancels_its_job() {
        QFETCH(bool, by_escape);
        STEP(start_unlocked());
        QPointer<VaultView> view = shown<VaultView>();
        HeldWorker held;
        STEP(start_import(held));
        QTRY_VERIFY(shown_panel(view) != nullptr);
        JobPanel* panel = shown_panel(view);
        panel->cancel_button()->setFocus();

        if (by_escape)
            QTest::keyClick(panel->cancel_button(), Qt::Key_Escape);
        else
            click(panel->cancel_button());

        QCOMPARE(panel->cancel_button()->text(), QStringLiteral("Cancelando…"));
        QTRY_VERIFY(!app_->jobs()->any_busy());
        QVERIFY(shown_panel(view) == nullptr);
        QVERIFY(app_->focusWidget() == nullptr || app_->focusWidget()->isEnabled());
        QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        QCOMPARE(take_messages().front().title, QStringLiteral("Importación Cancelada"));
        expect_nothing_imported();
    }

    // Closing while a job runs asks, naming the job as it stands. Staying
    // lets it finish whole; cancelling stops it, leaves nothing of it and
    // quits.
    void closing_during_a_job_asks_first_data() {
        QTest::addColumn<bool>("cancel_and_quit");
        QTest::newRow("stay") << false;
        QTest::newRow("cancel and quit") << true;
    }
    void closing_during_a_job_asks_first() {
        QFETCH(bool, cancel_and_quit);
        STEP(start_unlocked());
        HeldWorker held;
        STEP(start_import(held));
        QString question;
        when([] { return visible_dialog(QString::fromUtf8(CloseDuringJobs::TITLE)) != nullptr; },
             [&] {
                 FerrolumeDialog* dialog =
                     visible_dialog(QString::fromUtf8(CloseDuringJobs::TITLE));
                 for (QLabel* label : dialog->findChildren<QLabel*>())
                     question += label->text();
                 QVERIFY(!save_screen(dialog, QStringLiteral("close_during_a_job")).isEmpty());
                 // The safe answer has the focus.
                 // Read from the dialog: whether its window is the active one
                 // yet depends on how busy the machine is.
                 QVERIFY(dialog->focusWidget() != nullptr);
                 QCOMPARE(dialog->focusWidget()->objectName(), QStringLiteral("btn_cancel"));
                 click(dialog->findChild<QPushButton*>(cancel_and_quit
                                                           ? QStringLiteral("btn_confirm")
                                                           : QStringLiteral("btn_cancel")));
             });

        const bool closed = app_->close();

        QVERIFY2(question.contains(QStringLiteral(
                     "Hay una operación en curso (Cifrando e importando «grande.bin», ")),
                 qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("\u00A0%). ¿Cancelarla y salir?")),
                 qPrintable(question));
        QCOMPARE(closed, cancel_and_quit);
        QCOMPARE(app_->isVisible(), !cancel_and_quit);
        if (cancel_and_quit) {
            QVERIFY(!manager()->is_unlocked());
            expect_nothing_imported();
            return;
        }
        QVERIFY(app_->jobs()->is_busy(manager()));
        held.release();
        QTRY_VERIFY(!app_->jobs()->any_busy());
        QTRY_VERIFY(!open_dialogs_of<MessageDialog>().empty());
        QCOMPARE(take_messages().front().title, QStringLiteral("Importación Exitosa"));
        VaultManager reopened(vault_path_);
        reopened.unlock(SecretText::copy_of(PASSWORD));
        QCOMPARE(reopened.list_files().size(), 1U);
    }

    // An unlock ends while the user has moved on to another vault: the
    // vault shown stays as it is, with what was typed there.
    void an_unlock_ending_elsewhere_leaves_the_shown_vault_alone() {
        STEP(start_unlocked(true));
        app_->lock_all_vaults();
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        STEP(select_vault(other_id_));
        QPointer<LockedView> other = shown<LockedView>();
        QVERIFY(other != nullptr && other != locked);
        type_into(other->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QStringLiteral("a medio"));

        QTRY_VERIFY(manager()->is_unlocked());
        QCoreApplication::processEvents();
        QCOMPARE(shown<LockedView>(), other.data());
        QCOMPARE(other->findChild<QLineEdit*>(QStringLiteral("entry_password"))->text(),
                 QStringLiteral("a medio"));
        STEP(select_vault(vault_id_));
        QVERIFY(shown<VaultView>() != nullptr);
    }

    void closing_with_a_question_open_locks_saves_and_quits() {
        start_unlocked();
        if (QTest::currentTestFailed())
            return;
        const fs::path source = case_dir_ / "nota.txt";
        write_file(source, "contenido");
        const FileEntry entry = manager()->import_file(source);
        FerrolumeAppTestAccess::render_workspace(*app_);
        FerrolumeAppTestAccess::config(*app_).auto_lock_minutes = 7;  // in memory only, until saved
        QPointer<VaultView> browser = shown<VaultView>();
        bool closed = false;
        when([] { return visible_dialog(QStringLiteral("Eliminar Archivo Cifrado")) != nullptr; },
             [&] { closed = app_->close(); });
        // Waits in the question until the closing answers it "no".
        VaultViewTestAccess::delete_file(browser, entry.id, entry.original_name);

        QVERIFY(closed);
        QVERIFY(!app_->isVisible());
        QVERIFY(visible_dialogs().isEmpty());
        QVERIFY(!manager()->is_unlocked());
        QVERIFY(!app_->jobs()->any_busy());
        QCOMPARE(AppConfig(case_dir_ / "config").auto_lock_minutes, 7);
        VaultManager reopened(vault_path_);
        reopened.unlock(SecretText::copy_of(PASSWORD));
        QCOMPARE(reopened.list_files().size(), 1U);  // the "no" deleted nothing
    }

    void a_wrong_password_in_the_background_shows_the_error() {
        start_unlocked();
        if (QTest::currentTestFailed())
            return;
        app_->lock_all_vaults();
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QStringLiteral("no-es-esta"));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QVERIFY(locked->is_busy());
        QTRY_VERIFY(!locked->is_busy());
        QVERIFY(locked->findChild<QLabel*>(QStringLiteral("lbl_error"))
                    ->text()
                    .contains(QStringLiteral("Contraseña incorrecta")));
        QVERIFY(!manager()->is_unlocked());
        QVERIFY(shown<LockedView>() == locked);
    }
};

QTEST_MAIN(JobsInAppTest)
#include "jobs_in_app_test.moc"
