// Long vault work on a real worker thread: progress, the progress dialog and
// its "Cancelar", a stop at several points of import, export and delete, a
// batch with a file that cannot be read, and the health check with recovery.

#include <sys/stat.h>

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "crypto/exceptions.h"
#include "storage/atomic_write.h"
#include "storage/cheap_vault.h"
#include "storage/failing_write_steps.h"
#include "storage/payload_stream.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/health_dialog.h"
#include "ui/components/job_progress_dialogs.h"
#include "ui/components/progress_dialog.h"
#include "ui/components/rename_file_dialog.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/vault_operations.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/fake_choosers.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Protects the template vault, and so opens every copy made from it.
constexpr const char* PASSWORD = "clave-de-prueba-1";
// Two chunks per file, so that a stop can come inside a file.
constexpr int FILE_SIZE = static_cast<int>(PAYLOAD_CHUNK_SIZE + PAYLOAD_CHUNK_SIZE / 2);

QString qpath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Seed 1 gives the bytes 1, 8, 15 and so on, modulo 253. Seeds 1, 2 and 3 give files that differ
// at every position, so a comparison would notice one file's content under another's name.
QByteArray content_for(int seed) {
    QByteArray content(FILE_SIZE, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + seed) % 253);
    return content;
}

// Looks at the folder itself and not below it. A folder that does not exist counts as empty, and
// the names are sorted because directory_iterator promises no order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Asks the running job to stop when its worker reaches the `occurrence`-th
// `step` of a write: a deterministic point inside the work.
class StopAtStep {
  public:
    StopAtStep(std::string step, int occurrence) : step_(std::move(step)), occurrence_(occurrence) {
        // The hook is global and holds `this`, which is why the object can't be copied and why the
        // destructor takes the hook away. It must outlive the job it watches.
        set_write_step_hook([this](const char* step) {
            // The counter moves only when the step's name matches, because `||` stops at the first
            // true part. With "write" and 4, the first three writes pass, the fourth asks for the
            // stop, and later ones pass again.
            if (step_ != step || ++seen_ != occurrence_)
                return;
            // The job's control exists only once the operation has started, and the worker may get
            // here before the test has fetched it. Waiting makes the stop land exactly on this
            // step, whichever thread is faster.
            while (!armed_.load())
                std::this_thread::yield();
            control_->request_cancel();
        });
    }
    ~StopAtStep() { set_write_step_hook({}); }
    StopAtStep(const StopAtStep&) = delete;
    StopAtStep& operator=(const StopAtStep&) = delete;

    // The job to stop; the worker waits at the step until it is known.
    void arm(std::shared_ptr<JobControl> control) {
        // Stored before the flag is raised: the worker reads `control_` only after it has seen
        // `armed_` true, so the atomic also publishes the plain pointer.
        control_ = std::move(control);
        armed_.store(true);
    }

  private:
    std::string step_;
    int occurrence_;
    // Counts matching steps only. The hook raises it on whichever thread is writing.
    std::atomic<int> seen_{0};
    std::shared_ptr<JobControl> control_;
    std::atomic<bool> armed_{false};
};

// Counts how often the manifest is replaced while a job runs: at every step
// of every write the worker makes, and once more at the end, it notes the
// manifest's inode. A save writes a new file and renames it over the old
// one, so each save shows as one change of inode.
class ManifestReplacements {
  public:
    // The first note takes the inode the manifest has now as the starting point, before the hook
    // is set, so saves made earlier don't count.
    explicit ManifestReplacements(fs::path manifest) : manifest_(std::move(manifest)) {
        note();
        set_write_step_hook([this](const char*) { note(); });
    }
    ~ManifestReplacements() { set_write_step_hook({}); }
    ManifestReplacements(const ManifestReplacements&) = delete;
    ManifestReplacements& operator=(const ManifestReplacements&) = delete;

    // Call once the job has ended (its thread is joined).
    int count() {
        // The rename of the last save may come after the last reported step, so one more look is
        // needed to see it.
        note();
        return changes_;
    }

  private:
    // Runs on the worker's thread through the hook and on the test's thread from the constructor
    // and `count`. The fields have no lock, so those calls must not overlap with a running job.
    void note() {
        struct stat info {};
        // A manifest that can't be looked up at this moment is passed over and leaves the last
        // known inode in place.
        if (::stat(manifest_.c_str(), &info) != 0)
            return;
        // Without `seen_`, the first inode found would differ from the initial 0 and count as a
        // save. Inodes seen as 10, 10, 11, 11 give one change.
        if (seen_ && info.st_ino != last_)
            ++changes_;
        last_ = info.st_ino;
        seen_ = true;
    }

    fs::path manifest_;
    bool seen_ = false;
    ino_t last_ = 0;
    int changes_ = 0;
};

// Counts the queued calls an object receives.
class QueuedCallCounter : public QObject {
  public:
    // Calls queued with Qt::QueuedConnection or a queued invokeMethod arrive as MetaCall events.
    // Returning false lets each event go on to its receiver, so counting does not alter what
    // happens.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

// Each test works on its own copy of one template vault, opened by `open_vault` and, where a
// screen is needed, shown by `make_view` inside the shared host window. The tests start an
// operation as the user would, wait for its job through the event loop, and then compare the
// vault, the disk, the view's list and the messages. `cleanup` takes it all down before the next
// test or data row.
class VaultJobsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    fs::path template_;
    // Goes up with each folder made, whatever its name, so no two tests share one.
    int copies_ = 0;
    std::unique_ptr<QWidget> host_;
    // The views work on this manager, so it has to outlive them; `cleanup` deletes the views
    // first.
    std::unique_ptr<VaultManager> manager_;

    // The number is shared between names: "vault" and then "sources" give "vault_1" and
    // "sources_2".
    fs::path fresh_folder(const std::string& name) {
        const fs::path folder =
            fs::path(root_.path().toStdString()) / (name + "_" + std::to_string(++copies_));
        fs::create_directories(folder);
        return folder;
    }

    // The reference returned is good until `cleanup` or the next call, either of which destroys
    // the manager behind it.
    VaultManager& open_vault() {
        const fs::path copy = fresh_folder("vault");
        // `fresh_folder` has already made the folder; it is removed so that fs::copy creates it
        // from the template directory instead of filling an existing one.
        fs::remove(copy);
        fs::copy(template_, copy, fs::copy_options::recursive);
        manager_ = std::make_unique<VaultManager>(copy);
        manager_->unlock(SecretText::copy_of(PASSWORD));
        return *manager_;
    }

    // Three two-chunk files "a.bin", "b.bin", "c.bin" in a new folder.
    std::vector<fs::path> three_sources() {
        const fs::path folder = fresh_folder("sources");
        std::vector<fs::path> paths;
        int seed = 0;
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            // Seeds 1, 2 and 3 in the order of the names, so the content tells which file it came
            // from.
            write_file(folder / name, content_for(++seed));
            paths.push_back(folder / name);
        }
        return paths;
    }

    VaultView* make_view(VaultManager& manager) { return show_vault_view(host_.get(), manager); }

    // QTRY keeps the event loop turning, which the job needs to be reported as over. On a timeout
    // only this helper returns: the failure is recorded, but the calling test goes on to its next
    // line.
    static void wait_for_job(VaultView* view) {
        QTRY_VERIFY_WITH_TIMEOUT(!VaultViewTestAccess::job_running(view), 20000);
    }

    static void import_through(VaultView* view, const std::vector<fs::path>& paths) {
        QStringList list;
        for (const fs::path& path : paths)
            list.append(qpath(path));
        // The answer is set up before the import is asked for, because the choice dialog opens
        // during that call. Proceeding without touching the options keeps the originals, which the
        // import rows below check.
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) { dialog->_on_proceed(); });
        VaultViewTestAccess::import_paths(view, list);
    }

  private slots:
    // Makes the vault once for the whole class. Later tests only copy its folder, so nothing they
    // do reaches the template.
    void initTestCase() {
        QVERIFY(root_.isValid());
        template_ = fs::path(root_.path().toStdString()) / "template";
        testing_support::create_cheap_vault(template_, "Trabajos", PASSWORD);
        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->show();
    }

    // Runs after every test and every data row, also when a check failed half way. The order
    // matters: dialogs go first, then the write hook, then the views, and last the manager the
    // views use.
    void cleanup() {
        close_all_dialogs();
        set_write_step_hook({});
        qDeleteAll(host_->findChildren<VaultView*>(QString(), Qt::FindDirectChildrenOnly));
        manager_.reset();
    }

    void progress_reaches_the_whole_batch_on_success() {
        VaultManager& vault = open_vault();
        const std::vector<fs::path> sources = three_sources();
        JobRunner runner;
        JobSnapshot last;
        bool finished = false;
        std::exception_ptr failure;
        auto outcome = std::make_shared<ImportOutcome>();
        QVERIFY(runner.start(
            &vault, QStringLiteral("Importando"),
            [&](JobControl& control) {
                import_files_job(vault, sources, false, control, *outcome);
                // Taken on the worker after the import has returned, so it holds the final
                // figures. The test reads it only once `finished` is true, when the worker no
                // longer touches it.
                last = control.snapshot();
            },
            [&](std::exception_ptr error) {
                failure = error;
                finished = true;
            }));
        QVERIFY(runner.is_busy(&vault));
        QTRY_VERIFY(finished);
        QVERIFY(!failure);
        QCOMPARE(outcome->imported.size(), 3U);
        QCOMPARE(last.file_count, 3);
        // The index counts from zero, so the last of three files is 2.
        QCOMPARE(last.file_index, 2);
        // Each file is one and a half chunks of plaintext, so the total is four and a half chunks.
        // What encryption adds is not part of it.
        QCOMPARE(last.bytes_total, 3U * FILE_SIZE);
        QCOMPARE(last.bytes_done, last.bytes_total);
        QVERIFY(!runner.is_busy(&vault));
        QCOMPARE(vault.list_files().size(), 3U);
    }

    void a_long_job_shows_its_progress_and_stops_on_cancel() {
        JobRunner runner;
        auto* dialogs = new JobProgressDialogs(&runner);
        QWidget parent;
        parent.show();
        // Passes control back and forth: the worker sets 1 when the first file is through and then
        // holds still, and the test sets 2 once it has read the dialog. Without the pause, the
        // figures for the first file could be gone before they were looked at.
        std::atomic<int> stage{0};
        bool finished = false;
        std::exception_ptr failure;
        // The runner tells jobs apart by an address, so that of any object will do and no vault is
        // needed.
        const int key = 0;
        QVERIFY(runner.start(
            &key, QStringLiteral("Cifrando e importando"),
            [&](JobControl& control) {
                // Two files with 200 bytes in all, which keeps the percentages easy to follow: 100
                // of 200 is 50, and later 100 + 50 of 200 is 75.
                control.set_totals(2, 200);
                control.begin_file(0, "informe.pdf");
                const ProgressCallback progress = control.file_progress();
                progress(100, 100);
                stage = 1;
                while (stage.load() < 2)
                    std::this_thread::yield();
                control.finish_file(100);
                control.begin_file(1, "segundo.pdf");
                for (;;) {  // a chunk loop that only a stop ends
                    // The loop has no exit of its own. After "Cancelar" a call on the control
                    // throws, which ends the work and reaches the end callback as the failure that
                    // `is_cancellation` recognises.
                    control.file_progress()(50, 100);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            },
            [&](std::exception_ptr error) {
                failure = error;
                finished = true;
            },
            &parent));
        // Short jobs show only a busy cursor; the dialog comes after the delay.
        QVERIFY(dialogs->dialog(&key) == nullptr);
        QTRY_VERIFY(dialogs->dialog(&key) != nullptr);
        JobProgressDialog* dialog = dialogs->dialog(&key);
        QVERIFY(dialog->isVisible());
        // Waited for, not read at once, because the dialog takes over the job's figures some time
        // after the worker has set them.
        QTRY_COMPARE(dialog->bar()->value(), 50);
        QCOMPARE(dialog->file_count_label()->text(), QStringLiteral("Archivo 1 de 2"));
        stage = 2;
        QTRY_COMPARE(dialog->file_count_label()->text(), QStringLiteral("Archivo 2 de 2"));
        QTRY_COMPARE(dialog->bar()->value(), 75);
        QVERIFY(dialog->bytes_label()->text().startsWith(QStringLiteral("150 B de 200 B")));

        // The dialog may be hidden or deleted when the job ends. QPointer turns null on deletion,
        // so the check further down never follows a dead pointer.
        QPointer<JobProgressDialog> watched = dialog;
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_cancel")));
        QTRY_VERIFY(finished);
        QVERIFY(is_cancellation(failure));
        QTRY_VERIFY(watched.isNull() || !watched->isVisible());
        QVERIFY(!runner.is_busy(&key));
    }

    void remaining_time_reads_as_people_say_it_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64{42} << QStringLiteral("42 s");
        // Less than a second still reads as one second, so the user never sees "0 s".
        QTest::newRow("under_one") << qint64{0} << QStringLiteral("1 s");
        // 65 seconds are 1 minute and 5 seconds, and the smaller unit is padded to two digits.
        QTest::newRow("minutes") << qint64{65} << QStringLiteral("1 min 05 s");
        // 3 × 3600 + 7 × 60 is 11220 seconds. From an hour on the text stops at minutes, with no
        // seconds after them.
        QTest::newRow("hours") << qint64{3 * 3600 + 7 * 60} << QStringLiteral("3 h 07 min");
    }
    void remaining_time_reads_as_people_say_it() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(remaining_time_text(seconds), text);
    }

    void a_second_job_on_the_same_vault_is_refused() {
        VaultManager& vault = open_vault();
        VaultView* view = make_view(vault);
        std::atomic<bool> release{false};
        // Started on the view's own runner under the vault's address, the key the view's jobs use
        // too, so the import that follows finds the vault taken. The work spins until `release` is
        // set, which keeps it taken for as long as the checks need.
        QVERIFY(VaultViewTestAccess::jobs(view)->start(&vault, QStringLiteral("Ocupado"),
                                                       [&](JobControl&) {
                                                           while (!release.load())
                                                               std::this_thread::yield();
                                                       },
                                                       {}));
        const std::vector<fs::path> sources = three_sources();
        VaultViewTestAccess::import_paths(view, {qpath(sources[0])});
        QVERIFY(visible_dialog(QStringLiteral("Operación en Curso")) != nullptr);
        // The refusal comes before the question about the originals, so the user is not asked
        // about something that can't start.
        QVERIFY(open_dialogs_of<ChoiceDialog>().empty());
        release = true;
        wait_for_job(view);
        QVERIFY(vault.list_files().empty());
    }

    // The window's thread uses what a job built (a fresh vault manager, a
    // list) as soon as the job is over, with no lock of its own: the runner
    // must hand it over whether the work finished, failed or was stopped.
    // Plain, unguarded data here, so a thread checker sees any gap.
    void what_a_job_built_is_handed_to_the_window_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("finished") << QStringLiteral("finished");
        QTest::newRow("failed") << QStringLiteral("failed");
        QTest::newRow("stopped") << QStringLiteral("stopped");
    }
    void what_a_job_built_is_handed_to_the_window() {
        QFETCH(QString, ending);
        const bool stopped = ending == QStringLiteral("stopped");
        const bool fails = ending == QStringLiteral("failed");
        JobRunner runner;
        const int vault = 0;
        // Shared with the worker, which holds its own copy of the pointer. The vector has neither
        // a lock nor an atomic: only the runner's hand-over makes it right to read here.
        auto built = std::make_shared<std::vector<std::string>>();
        std::atomic<bool> running{false};
        bool done_called = false;
        std::exception_ptr outcome;
        QVERIFY(runner.start(
            &vault, QStringLiteral("Construyendo"),
            [built, stopped, fails, &running](JobControl& control) {
                built->assign({"uno", "dos"});
                running = true;
                // Only the "stopped" row waits here. `cancel_requested` merely reports the stop
                // and does not throw, so the work still adds "tres" and leaves three items in
                // every ending.
                while (stopped && !control.cancel_requested())
                    std::this_thread::yield();
                built->push_back("tres");
                if (fails)
                    throw DataCorruptionError("Datos dañados.");
            },
            [&](std::exception_ptr failure) {
                done_called = true;
                outcome = failure;
                // Checked inside the callback as well, since that is the first moment at which the
                // window's thread may use the result.
                QCOMPARE(built->size(), std::size_t{3});
            }));
        if (stopped) {
            // Without this wait the stop could come before the worker had begun, and `built` might
            // still be empty.
            QTRY_VERIFY_WITH_TIMEOUT(running.load(), 20000);
            runner.stop_and_wait(&vault);
            QVERIFY(!done_called);  // whoever stops a job takes over the vault
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(done_called, 20000);
            // The callback receives an error exactly when the work threw: true for "failed", false
            // for "finished".
            QCOMPARE(static_cast<bool>(outcome), fails);
        }
        QVERIFY(!runner.is_busy(&vault));
        QCOMPARE(*built, (std::vector<std::string>{"uno", "dos", "tres"}));
    }

    // A worker never calls into Qt, not even to post its end: Qt's event
    // queue hands an event over between threads under locks a thread
    // checker cannot see, and the window's thread would seem to race with
    // the worker over it.
    void a_worker_ends_without_posting_to_the_window() {
        JobRunner runner;
        QueuedCallCounter posted;
        // Installed before the start, so that not even a call queued at once could slip by
        // uncounted.
        runner.installEventFilter(&posted);
        const int vault = 0;
        bool done_called = false;
        QVERIFY(runner.start(
            &vault, QStringLiteral("Breve"), [](JobControl&) {},
            [&](std::exception_ptr) { done_called = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(done_called, 20000);
        // The callback has run by now, yet nothing was queued to the runner, so the end was learnt
        // some other way than by a posted call.
        QCOMPARE(posted.count, 0);
    }

    void stopping_leaves_only_whole_files_data() {
        // Each row gives the operation, the write step and the occurrence at which the stop is
        // asked for, then how many files must be complete and the title of the message, empty for
        // none. For import, writes 1 to 4 belong to the first file, 5 to 8 to the second, 9 to 12
        // to the third, and 13 is the manifest.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("done");
        QTest::addColumn<QString>("summary");
        // Import seals every file (writes: nonce, two chunks, tag), then
        // saves the manifest once. A stop drops the file being sealed.
        QTest::newRow("import_first_chunk") << "import"
                                            << "write" << 2 << 0 << "Importación Cancelada";
        // Its last byte written, the first file is whole: the stop is seen
        // at the start of the second.
        QTest::newRow("import_first_file_tag") << "import"
                                               << "write" << 4 << 1 << "Importación Cancelada";
        // Write 7 is the third of the second file: 5 is its nonce, 6 and 7 its chunks. The tag is
        // still to come, so only the first file counts.
        QTest::newRow("import_second_file_last_chunk")
            << "import"
            << "write" << 7 << 1 << "Importación Cancelada";
        // Write 10 follows the third file's nonce at 9, so two files are already whole.
        QTest::newRow("import_third_file_first_chunk")
            << "import"
            << "write" << 10 << 2 << "Importación Cancelada";
        // Every file sealed: the save goes on and the batch is complete.
        QTest::newRow("import_during_manifest_save") << "import"
                                                     << "write" << 13 << 3 << "Importación Exitosa";
        // Export writes per file: two chunks of plaintext.
        QTest::newRow("export_first_chunk") << "export"
                                            << "write" << 1 << 0 << "Extracción Cancelada";
        // With two writes per file, 1 and 2 belong to the first file and 3 opens the second.
        QTest::newRow("export_second_file_first_chunk")
            << "export"
            << "write" << 3 << 1 << "Extracción Cancelada";
        // Write 4 is the second file's last, yet the file is dropped. This differs from the import
        // row with the tag, where a stop at the final write still keeps the file.
        QTest::newRow("export_second_file_last_chunk")
            << "export"
            << "write" << 4 << 1 << "Extracción Cancelada";
        // Delete removes every entry in one save, then shreds the payloads:
        // a stop once the entries are gone changes nothing, and nothing is
        // reported as cancelled.
        QTest::newRow("delete_while_shredding") << "delete"
                                                << "shred" << 1 << 3 << "";
    }
    void stopping_leaves_only_whole_files() {
        QFETCH(QString, operation);
        QFETCH(QString, step);
        QFETCH(int, occurrence);
        QFETCH(int, done);
        QFETCH(QString, summary);
        VaultManager& vault = open_vault();
        const std::vector<fs::path> sources = three_sources();
        // These imports run directly on the test's thread, before the view is built, so that it
        // lists them from the start. They also come before the step counter exists and so don't
        // move it.
        if (operation != QLatin1String("import")) {
            for (const fs::path& source : sources)
                vault.import_file(source);
        }
        VaultView* view = make_view(vault);
        ScopedFakeChoosers choosers;
        const fs::path out = fresh_folder("out");
        // Empty for the import rows. For export it also fixes the order in which the files are
        // written.
        const std::vector<std::string> ids = VaultViewTestAccess::visible_file_ids(view);

        // Set only now, after the preparations, so that occurrence 1 is the first matching step of
        // the operation under test.
        StopAtStep stop(step.toStdString(), occurrence);
        if (operation == QLatin1String("import")) {
            import_through(view, sources);
        } else if (operation == QLatin1String("export")) {
            choosers->folder_answers.push_back(qpath(out));
            VaultViewTestAccess::export_files(view, ids);
        } else {
            answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
            VaultViewTestAccess::delete_files(view, ids);
        }
        // Can't miss a job that was too quick: its worker is held at the chosen step until `arm`
        // is called on the next line.
        QVERIFY(VaultViewTestAccess::job_running(view));
        stop.arm(VaultViewTestAccess::jobs(view)->control(&vault));
        wait_for_job(view);

        const std::vector<FileEntry> listed = vault.list_files();
        if (operation == QLatin1String("import")) {
            QCOMPARE(static_cast<int>(listed.size()), done);
            for (const fs::path& source : sources)
                QVERIFY(fs::exists(source));  // kept: nothing was asked to be shredded
        } else if (operation == QLatin1String("export")) {
            QCOMPARE(listed.size(), 3U);
            // Files go out in the order asked for.
            std::vector<std::string> expected;
            // Export follows the order of `ids`, so with `done` at 1 only the first id's file may
            // be in the folder. The names are then sorted to match what `names_in` returns.
            for (int i = 0; i < done; ++i)
                expected.push_back(
                    vault.get_file_entry(ids[static_cast<std::size_t>(i)])->original_name);
            std::sort(expected.begin(), expected.end());
            // Nothing half written, under any name.
            QCOMPARE(names_in(out), expected);
            for (const std::string& name : expected)
                QCOMPARE(read_file(out / name), read_file(sources[0].parent_path() / name));
        } else {
            // The delete row has `done` at 3, so nothing may be left in the list although a stop
            // was asked for.
            QCOMPARE(static_cast<int>(listed.size()), 3 - done);
        }
        if (summary.isEmpty())
            QVERIFY(visible_dialogs().isEmpty());
        else
            QVERIFY(visible_dialog(summary) != nullptr);
        // Every entry has its whole payload, and no payload lacks an entry
        // (entry records and tombstones sit beside the payloads).
        std::vector<std::string> payloads = names_in(vault.data_dir());
        // Only payloads end in ".dat", so equal counts here, together with no orphans, pair every
        // payload with an entry.
        std::erase_if(payloads, [](const std::string& name) { return !name.ends_with(".dat"); });
        QCOMPARE(payloads.size(), listed.size());
        for (const FileEntry& entry : listed)
            vault.verify_file(entry.id);
        QVERIFY(vault.find_orphans().empty());
        // A write that was broken off must not leave its temporary file in the vault's folder
        // either.
        for (const std::string& name : names_in(vault.vault_path()))
            QVERIFY2(!QString::fromStdString(name).endsWith(QStringLiteral(".tmp")), name.c_str());
        QCOMPARE(VaultViewTestAccess::current_files(view).size(), listed.size());
    }

    void a_batch_saves_the_manifest_once_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("listed");
        // `listed` is how many files the vault holds afterwards: three imported, two when one
        // source is missing, none after the deletion.
        QTest::newRow("import") << "import" << 3;
        QTest::newRow("import_with_an_unreadable_file") << "import_missing" << 2;
        QTest::newRow("delete") << "delete" << 0;
    }
    void a_batch_saves_the_manifest_once() {
        QFETCH(QString, operation);
        QFETCH(int, listed);
        VaultManager& vault = open_vault();
        std::vector<fs::path> sources = three_sources();
        if (operation == QLatin1String("delete")) {
            for (const fs::path& source : sources)
                vault.import_file(source);
        }
        VaultView* view = make_view(vault);
        // Created after the files were stored one by one, whose saves would otherwise be counted
        // with the batch's single one.
        ManifestReplacements saves(vault.manifest_file());
        if (operation == QLatin1String("delete")) {
            answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
            VaultViewTestAccess::delete_files(view, VaultViewTestAccess::visible_file_ids(view));
        } else {
            // "Unreadable" is brought about by removing "b.bin" after its path was taken, so the
            // batch meets the trouble in the middle and must go on to "c.bin".
            if (operation == QLatin1String("import_missing"))
                fs::remove(sources[1]);
            import_through(view, sources);
        }
        wait_for_job(view);
        QCOMPARE(saves.count(), 1);
        QCOMPARE(static_cast<int>(vault.list_files().size()), listed);
        QCOMPARE(static_cast<int>(VaultViewTestAccess::current_files(view).size()), listed);
        QVERIFY(vault.find_orphans().empty());

        const std::vector<ShownMessage> messages = take_messages();
        if (operation == QLatin1String("delete")) {
            QVERIFY(messages.empty());
        } else if (operation == QLatin1String("import_missing")) {
            // The unreadable file is skipped and named; the others are stored.
            QCOMPARE(messages.size(), 1U);
            QCOMPARE(messages[0].title, QStringLiteral("Aviso de Importación"));
            // Only the start is compared, since the reason after "b.bin: " depends on the error
            // met.
            QVERIFY(messages[0].message.startsWith(
                QStringLiteral("Se importaron 2 archivos, pero ocurrieron errores:\nb.bin: ")));
        } else {
            QCOMPARE(messages.size(), 1U);
            QCOMPARE(messages[0].title, QStringLiteral("Importación Exitosa"));
            // The spaces around the number make it match as a whole: "13 archivo(s)" would not
            // pass.
            QVERIFY(messages[0].message.contains(QStringLiteral(" 3 archivo(s) ")));
        }
    }

    // Prepares one vault with three kinds of trouble: a payload with changed bytes, an entry
    // without its payload and a payload without its entry. The check must list them in that order,
    // and recovery must bring the last one back.
    void health_check_lists_damage_and_recovers_orphans() {
        VaultManager& vault = open_vault();
        const std::vector<fs::path> sources = three_sources();
        const FileEntry damaged = vault.import_file(sources[0]);
        const FileEntry missing = vault.import_file(sources[1]);
        // An orphan: a payload whose entry never reached the saved manifest.
        const QByteArray manifest_before = read_file(vault.manifest_file());
        const FileEntry orphan = vault.import_file(sources[2]);
        // Puts back the manifest saved before the third import, which drops that entry while its
        // payload stays in the data folder.
        write_file(vault.manifest_file(), manifest_before);
        // As in a vault from before entry records: no record names the
        // orphan, and none makes the missing payload look still on its way.
        fs::remove(vault.data_dir() / (orphan.id + ".entry"));
        fs::remove(vault.data_dir() / (missing.id + ".entry"));
        {
            // The inner block closes the file, and so writes the change out, before the vault is
            // checked. Four bytes are overwritten in place, so the size stays the same and only
            // the content can give the damage away.
            QFile payload(qpath(vault.data_dir() / (damaged.id + ".dat")));
            QVERIFY(payload.open(QIODevice::ReadWrite));
            payload.seek(100);
            payload.write("XXXX");
        }
        fs::remove(vault.data_dir() / (missing.id + ".dat"));
        // The open manager still remembers the third entry until it reads the older manifest from
        // disk. A false here would mean that the change went unnoticed and there is no orphan to
        // find.
        QVERIFY(vault.reload_if_changed());
        VaultView* view = make_view(vault);

        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        wait_for_job(view);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        QListWidget* findings = reports[0]->findings();
        QCOMPARE(findings->count(), 3);
        QVERIFY(findings->item(0)->text().startsWith(QStringLiteral("DAÑADO  a.bin")));
        // The terminal's word for the same state.
        QVERIFY(findings->item(1)->text().startsWith(QStringLiteral("FALTA  b.bin")));
        // The name was lost with the entry, so the finding can only show the payload's id.
        QVERIFY(findings->item(2)->text().startsWith(QStringLiteral("HUÉRFANO  ") +
                                                     QString::fromStdString(orphan.id)));
        QVERIFY(reports[0]->recover_button() != nullptr);

        click(reports[0]->recover_button());
        wait_for_job(view);
        const std::vector<ShownMessage> messages = take_messages();
        QCOMPARE(messages.size(), 1U);
        QCOMPARE(messages[0].title, QStringLiteral("Recuperación"));
        // The made-up name is "recuperado-" and the first eight characters of the id.
        const std::string recovered_name = "recuperado-" + orphan.id.substr(0, 8);
        QVERIFY(messages[0].message.contains(QString::fromStdString(recovered_name)));
        bool listed = false;
        for (const FileEntry& entry : VaultViewTestAccess::current_files(view))
            listed = listed || entry.original_name == recovered_name;
        QVERIFY(listed);
    }

    // The recovered file comes back under a made-up name; the message about
    // it offers to give it its own, which is stored for the same payload.
    void recovered_file_can_be_renamed_from_the_message() {
        VaultManager& vault = open_vault();
        const fs::path source = three_sources()[0];
        const QByteArray manifest_before = read_file(vault.manifest_file());
        const FileEntry orphan = vault.import_file(source);
        write_file(vault.manifest_file(), manifest_before);
        fs::remove(vault.data_dir() / (orphan.id + ".entry"));
        QVERIFY(vault.reload_if_changed());
        VaultView* view = make_view(vault);

        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        wait_for_job(view);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        click(reports[0]->recover_button());
        wait_for_job(view);
        // Looked up and left open, where other tests take the messages away: the button for
        // renaming is inside this one.
        const std::vector<MessageDialog*> messages = open_dialogs_of<MessageDialog>();
        QCOMPARE(messages.size(), 1U);
        auto* rename = messages[0]->findChild<QPushButton*>(QStringLiteral("btn_rename_recovered"));
        QVERIFY(rename != nullptr);
        click(rename);
        QTRY_COMPARE(open_dialogs_of<RenameFileDialog>().size(), 1U);
        RenameFileDialog* dialog = open_dialogs_of<RenameFileDialog>().front();
        auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("file_name_entry"));
        // The field starts out with the made-up name, so the user edits it instead of facing an
        // empty box.
        QCOMPARE(entry->text(), QString::fromStdString("recuperado-" + orphan.id.substr(0, 8)));
        entry->setText(QStringLiteral("a.bin"));
        click(dialog->findChild<QPushButton*>(QStringLiteral("btn_rename_file")));
        // The view's own list changes once the rename's job has ended; the
        // vault's entry is read only then, since the job writes it on its
        // own thread.
        const auto shown_name = [view, &orphan] {
            for (const FileEntry& file : VaultViewTestAccess::current_files(view)) {
                if (file.id == orphan.id)
                    return file.original_name;
            }
            return std::string();
        };
        QTRY_COMPARE(shown_name(), std::string("a.bin"));
        wait_for_job(view);
        // Checked first because the next line reads through the optional, which must not be empty.
        QVERIFY(vault.get_file_entry(orphan.id).has_value());
        QCOMPARE(vault.get_file_entry(orphan.id)->original_name, std::string("a.bin"));
        // A rename that worked ends quietly: the new name in the list is answer enough.
        QVERIFY(take_messages().empty());
    }

    void missing_payload_is_taken_off_the_list_once_confirmed_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("kept") << false;
    }

    // "Quitar de la lista" asks first; yes removes only the entry whose
    // payload is gone, no leaves the list as it was.
    void missing_payload_is_taken_off_the_list_once_confirmed() {
        QFETCH(bool, confirm);
        VaultManager& vault = open_vault();
        const std::vector<fs::path> sources = three_sources();
        const FileEntry kept = vault.import_file(sources[0]);
        const FileEntry missing = vault.import_file(sources[1]);
        // Gone for good: no record makes it look still on its way.
        fs::remove(vault.data_dir() / (missing.id + ".entry"));
        // The manifest is left alone here, so the entry stays listed while its payload is gone:
        // the opposite of an orphan.
        fs::remove(vault.data_dir() / (missing.id + ".dat"));
        VaultView* view = make_view(vault);

        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        wait_for_job(view);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        // The report offers only what fits its findings: with no orphan there is nothing to
        // recover, only an entry to take off.
        QVERIFY(reports[0]->recover_button() == nullptr);
        QVERIFY(reports[0]->remove_missing_button() != nullptr);
        // Set up before the click, because the question opens in answer to it.
        answer_next<ConfirmDialog>([confirm](ConfirmDialog* dialog) {
            if (confirm)
                dialog->_on_confirm();
            else
                dialog->close_with_negative_answer();
        });
        click(reports[0]->remove_missing_button());
        wait_for_job(view);

        const std::vector<FileEntry> listed = vault.list_files();
        // Yes leaves one of the two entries, no leaves both. The first is the intact file in
        // either case, so the next check also shows that the wrong entry was not removed.
        QCOMPARE(listed.size(), confirm ? 1U : 2U);
        QCOMPARE(listed.front().id, kept.id);
        QCOMPARE(static_cast<int>(VaultViewTestAccess::current_files(view).size()),
                 confirm ? 1 : 2);
        const std::vector<ShownMessage> messages = take_messages();
        // After a no the list did not change, and the user is told nothing.
        QCOMPARE(messages.size(), confirm ? 1U : 0U);
        if (confirm) {
            QCOMPARE(messages[0].title, QStringLiteral("Lista Corregida"));
            QCOMPARE(messages[0].message, QStringLiteral("Se quitaron 1 archivo(s) de la lista."));
        }
    }

    void health_check_discards_damaged_orphans_after_confirming() {
        VaultManager& vault = open_vault();
        const std::vector<fs::path> sources = three_sources();
        const QByteArray manifest_before = read_file(vault.manifest_file());
        const FileEntry orphan = vault.import_file(sources[0]);
        write_file(vault.manifest_file(), manifest_before);
        // As in a vault from before records: nothing else names the payload.
        fs::remove(vault.data_dir() / (orphan.id + ".entry"));
        // Cut, as a kill during shredding leaves it: it can never come back.
        const fs::path payload = vault.data_dir() / (orphan.id + ".dat");
        // Ten bytes are left of a file that held more than a chunk, so its content can't be
        // restored.
        fs::resize_file(payload, 10);
        QVERIFY(vault.reload_if_changed());
        VaultView* view = make_view(vault);

        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        wait_for_job(view);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        QCOMPARE(reports[0]->findings()->count(), 1);
        QVERIFY(reports[0]->findings()->item(0)->text().startsWith(
            QStringLiteral("HUÉRFANO DAÑADO  ") + QString::fromStdString(orphan.id)));
        // A damaged orphan can't be brought back, so discarding is the only way out offered, and
        // it asks first because it deletes the payload.
        QVERIFY(reports[0]->recover_button() == nullptr);
        QVERIFY(reports[0]->discard_button() != nullptr);

        answer_next<ConfirmDialog>([](ConfirmDialog* dialog) { dialog->_on_confirm(); });
        click(reports[0]->discard_button());
        wait_for_job(view);
        QVERIFY(!fs::exists(payload));
        QVERIFY(vault.find_orphans().empty());
        const std::vector<ShownMessage> messages = take_messages();
        QCOMPARE(messages.size(), 1U);
        QCOMPARE(messages[0].title, QStringLiteral("Archivos Descartados"));
    }

    // Imports through a symbolic link with shredding asked for. The content is stored under the
    // link's name, but neither the link nor its target may be touched, and the message has to say
    // where the readable original still lies.
    void shredding_a_link_keeps_both_ends_and_says_where_the_plaintext_is() {
        VaultManager& vault = open_vault();
        const fs::path target = three_sources()[0];
        const fs::path link = target.parent_path() / "enlace.bin";
        fs::remove(link);
        fs::create_symlink(target, link);
        // Kept from before the import, to show afterwards that the target was not overwritten.
        const QByteArray content = read_file(target);
        VaultView* view = make_view(vault);
        answer_next<ChoiceDialog>([](ChoiceDialog* dialog) {
            dialog->findChild<QRadioButton*>(QStringLiteral("radio_shred"))->setChecked(true);
            dialog->_on_proceed();
        });
        VaultViewTestAccess::import_paths(view, {qpath(link)});
        wait_for_job(view);
        QCOMPARE(vault.list_files().size(), 1U);
        QCOMPARE(vault.list_files()[0].original_name, std::string("enlace.bin"));
        QVERIFY(fs::is_symlink(link));
        QCOMPARE(read_file(target), content);
        const std::vector<ShownMessage> messages = take_messages();
        QCOMPARE(messages.size(), 1U);
        QCOMPARE(messages[0].title, QStringLiteral("Aviso de Importación"));
        // Compared with the resolved path, because the message names the real file and the
        // temporary folder's own path could contain links as well.
        QVERIFY2(messages[0].message.contains(QStringLiteral("«") + qpath(fs::canonical(target)) +
                                              QStringLiteral("»")),
                 qPrintable(messages[0].message));
    }

    void a_healthy_vault_offers_no_recovery() {
        VaultManager& vault = open_vault();
        vault.import_file(three_sources()[0]);
        VaultView* view = make_view(vault);
        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        wait_for_job(view);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        // The report opens even when all is well, so that the user sees the check has run; it just
        // has no findings and offers no recovery.
        QCOMPARE(reports[0]->findings()->count(), 0);
        QVERIFY(reports[0]->recover_button() == nullptr);
    }
};

// Starts a full QApplication, which the real windows and dialogs in these tests need.
QTEST_MAIN(VaultJobsTest)
#include "vault_jobs_test.moc"
