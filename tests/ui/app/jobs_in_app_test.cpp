// The window and its jobs: locking by hand, "Bloquear Todos", the inactivity
// lock and closing while a job runs stop the job first and leave no partial
// file; a running job holds the inactivity lock off; closing with a question
// open still locks, saves and quits; unlocking runs in the background.

#include <QLabel>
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
#include "ui/components/dialogs.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/locked_view.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "clave-de-prueba-2";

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
    int cases_ = 0;
    fs::path case_dir_;
    fs::path vault_path_;
    std::string vault_id_;
    std::unique_ptr<FerrolumeApp> app_;
    double clock_ = 5'000'000.0;

    VaultManager* manager() const { return app_->vault_managers().at(vault_id_).get(); }

    template <typename View>
    View* shown() const {
        return qobject_cast<View*>(app_->workspace_content());
    }

    // A fresh copy of the vault, registered, and the window showing it unlocked.
    void start_unlocked() {
        case_dir_ = fs::path(root_.path().toStdString()) / ("case_" + std::to_string(++cases_));
        vault_path_ = case_dir_ / "vault";
        fs::create_directories(case_dir_);
        fs::copy(template_, vault_path_, fs::copy_options::recursive);
        vault_id_ = VaultManager(vault_path_).load_header().at("vault_id").get<std::string>();
        {
            AppConfig config(case_dir_ / "config");
            config.is_onboarded = true;
            config.register_vault(vault_id_, "Trabajo", vault_path_);
            config.save();
        }
        app_ = std::make_unique<FerrolumeApp>(case_dir_ / "config");
        app_->set_clock([this] { return clock_; });
        app_->inactivity()->mark_activity();
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
        auto* locked = shown<LockedView>();
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QTRY_VERIFY(shown<VaultView>() != nullptr);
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
        else
            QVERIFY(app_->close());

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
