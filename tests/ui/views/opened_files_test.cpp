// Files opened in the desktop's program from the window: decrypted into a
// private folder of the runtime folder, their changes saved back under the
// same name, and every copy shredded on lock, on close and after a crash.
// The desktop's program is played by the test through the opener seam, on
// real files in a runtime folder of the test's own.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/open_copy_folder.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/components/file_opener.h"
#include "ui/components/opened_file_notice.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_row_menu.h"
#include "ui/views/locked_view.h"
#include "ui/views/opened_copy.h"
#include "ui/views/vault_view.h"

namespace fs = std::filesystem;
using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

constexpr const char* PASSWORD = "clave-de-prueba-2";
const QByteArray ORIGINAL("contenido original\n");
const QByteArray EDITED("contenido editado en otra aplicación\n");

// The desktop's program: remembers what it was asked to open, and how the
// file and its folder were protected at that moment.
class RecordingOpener : public FileOpener {
  public:
    // The true tells the caller that a program was started. No program runs: the test itself then
    // reads or changes the file at the recorded path.
    bool open_file(const QString& path) override {
        opened.append(path);
        struct stat file {};
        struct stat folder {};
        const fs::path file_path = path.toStdString();
        // lstat does not follow links, so a link in place of the file would show its own mode. If
        // either call fails, both modes stay 0 and the comparisons with 0600 and 0700 fail.
        if (::lstat(file_path.c_str(), &file) == 0 &&
            ::lstat(file_path.parent_path().c_str(), &folder) == 0) {
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky: 0100600 becomes 0600.
            file_mode = file.st_mode & 07777;
            folder_mode = folder.st_mode & 07777;
        }
        return true;
    }

    QStringList opened;
    unsigned file_mode = 0;
    unsigned folder_mode = 0;
};

// How the program writes its changes.
void save_in_place(const fs::path& file, const QByteArray& content) {
    // Truncates and rewrites the same file, so its inode stays the same, unlike in save_by_rename.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.constData(), content.size());
}

// Writes ".~informe.txt" beside the copy and moves it over the original. The name then belongs to
// a new inode, so watching just the old file would miss the change. The same folder keeps the
// rename within one file system.
void save_by_rename(const fs::path& file, const QByteArray& content) {
    const fs::path temporary = file.parent_path() / (".~" + file.filename().string());
    save_in_place(temporary, content);
    fs::rename(temporary, file);
}

QByteArray stored_content(const VaultManager& vault, const std::string& file_id) {
    QByteArray content;
    vault.read_verified(file_id, [&content](ByteView chunk) {
        // Content arrives in chunks; each is copied at once, so nothing refers to a chunk after
        // the callback returns.
        content.append(reinterpret_cast<const char*>(chunk.data()),
                       static_cast<qsizetype>(chunk.size()));
    });
    return content;
}

std::vector<fs::path> copy_folders_in(const fs::path& runtime) {
    std::vector<fs::path> found;
    for (const auto& item : fs::directory_iterator(runtime)) {
        // rfind with position 0 can match at the very start only, which makes this a test for the
        // prefix.
        if (item.path().filename().string().rfind(OPEN_COPY_FOLDER_PREFIX, 0) == 0)
            found.push_back(item.path());
    }
    return found;
}

}  // namespace

// One locked template vault is made for the whole run, and start_unlocked gives each test its own
// copy with a configuration and a window. The path of a test is then open_first_file, a change to
// the copy on disk, and a check of the notice, the vault and the runtime folder. The runtime
// folder is shared by the tests, so cleanup has to empty it.
class OpenedFilesTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    // The runtime folder must be in memory, as a session manager makes it.
    QTemporaryDir memory_{QStringLiteral("/dev/shm/ferrolume-test-XXXXXX")};
    fs::path template_;
    fs::path runtime_;
    // root_ lasts for the whole run, so the number keeps the cases apart: case_1, case_2 and so
    // on.
    int cases_ = 0;
    fs::path case_dir_;
    fs::path vault_path_;
    std::string vault_id_;
    std::unique_ptr<FerrolumeApp> app_;
    // Owned by the installed opener, not by this class. Valid from init until cleanup calls
    // set_file_opener(nullptr).
    RecordingOpener* opener_ = nullptr;

    // Looked up at each call and not kept, since locking and unlocking can change which manager
    // belongs to the id.
    VaultManager* manager() const { return app_->vault_managers().at(vault_id_).get(); }
    // Null while the workspace shows something else, such as the LockedView; unlock waits on
    // exactly that.
    VaultView* view() const { return qobject_cast<VaultView*>(app_->workspace_content()); }

    // A fresh copy of the vault holding informe.txt, and the window showing it unlocked.
    void start_unlocked() {
        case_dir_ = fs::path(root_.path().toStdString()) / ("case_" + std::to_string(++cases_));
        vault_path_ = case_dir_ / "vault";
        fs::create_directories(case_dir_);
        fs::copy(template_, vault_path_, fs::copy_options::recursive);
        // The id is read from the header of the copy without a password. The configuration needs
        // it to register the vault before the window starts.
        vault_id_ = VaultManager(vault_path_).load_header().at("vault_id").get<std::string>();
        {
            AppConfig config(case_dir_ / "config");
            // Marks the first-run wizard as done, so that the window comes up with the registered
            // vault, where unlock expects a LockedView.
            config.is_onboarded = true;
            config.register_vault(vault_id_, "Trabajo", vault_path_);
            config.save();
        }
        start_app();
        unlock();
    }

    void start_app() {
        app_ = std::make_unique<FerrolumeApp>(case_dir_ / "config");
        app_->show();
        QVERIFY(QTest::qWaitForWindowExposed(app_.get()));
    }

    // Used after start_app and again once a vault has been locked. The view appears before its
    // list of files is filled, hence the second wait; the vault must contain at least one file.
    void unlock() {
        auto* locked = qobject_cast<LockedView*>(app_->workspace_content());
        QVERIFY(locked != nullptr);
        type_into(locked->findChild<QLineEdit*>(QStringLiteral("entry_password")),
                  QString::fromLatin1(PASSWORD));
        click(locked->findChild<QPushButton*>(QStringLiteral("btn_unlock")));
        QTRY_VERIFY(view() != nullptr);
        QTRY_VERIFY(!VaultViewTestAccess::current_files(view()).empty());
    }

    // "Abrir con…" from the row menu of the first file; waits until the
    // program was given the copy.
    fs::path open_first_file() {
        // The menu is opened by keyboard, so the list needs the focus and a current row first. An
        // empty path is returned if the menu or the opener does not respond in time, and callers
        // that need the copy check for it. The last wait relies on init having installed an opener
        // with an empty list.
        QListView* list = VaultViewTestAccess::file_list(view());
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Menu);
        FileRowMenu* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = app_->findChild<FileRowMenu*>()) != nullptr; },
                             5000))
            return {};
        menu->findChild<QAction*>(QStringLiteral("action_open_with"))->trigger();
        menu->close();
        if (!QTest::qWaitFor([this] { return !opener_->opened.isEmpty(); }, 10000))
            return {};
        return opener_->opened.back().toStdString();
    }

    // Empty when the label is missing or hidden, so comparing with QString() means that no opened
    // file is shown.
    QString opened_count_text() const {
        auto* label = view()->findChild<QLabel*>(QStringLiteral("lbl_opened_files"));
        return label != nullptr && label->isVisible() ? label->text() : QString();
    }

    // A notice that exists but is hidden does not count as an offer.
    OpenedFileNotice* offered_notice() const {
        for (auto* notice : app_->findChildren<OpenedFileNotice*>()) {
            if (notice->isVisible())
                return notice;
        }
        return nullptr;
    }

  private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        template_ = fs::path(root_.path().toStdString()) / "template";
        std::unique_ptr<VaultManager> vault =
            testing_support::create_cheap_vault_manager(template_, "Trabajo", PASSWORD);
        const fs::path source = fs::path(root_.path().toStdString()) / "informe.txt";
        write_file(source, ORIGINAL);
        vault->import_files({source});
        // Locked before any test copies the folder, so the copies are taken from a vault that is
        // not in use.
        vault->lock();
        QVERIFY(memory_.isValid());
        runtime_ = fs::path(memory_.path().toStdString()) / "run";
        fs::create_directory(runtime_);
        // Set explicitly because create_directory leaves the mode to the umask. With access for
        // others this folder would be refused, as the "open to others" row shows.
        fs::permissions(runtime_, fs::perms::owner_all);
        // A system temporary folder private to this run, so that its listing means something.
        const fs::path temporary = fs::path(root_.path().toStdString()) / "tmp";
        fs::create_directory(temporary);
        qputenv("TMPDIR", QByteArray::fromStdString(temporary.string()));
    }

    void init() {
        // Set again for every test, as without_a_private_runtime_folder_nothing_is_decrypted
        // removes or redirects it.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.string()));
        auto opener = std::make_unique<RecordingOpener>();
        opener_ = opener.get();
        set_file_opener(std::move(opener));
    }

    // The window goes before the opener it may still use. Folders left in runtime_ by a failed
    // test are removed, because other tests count what is in there.
    void cleanup() {
        close_all_dialogs();
        app_.reset();
        set_file_opener(nullptr);
        for (const fs::path& folder : copy_folders_in(runtime_))
            fs::remove_all(folder);
    }

    void an_edited_copy_is_saved_under_the_same_name_data() {
        QTest::addColumn<bool>("by_rename");
        QTest::newRow("written in place") << false;
        QTest::newRow("replaced by rename") << true;
    }
    void an_edited_copy_is_saved_under_the_same_name() {
        QFETCH(bool, by_rename);
        STEP(start_unlocked());
        const FileEntry before = manager()->list_files().at(0);
        const fs::path copy = open_first_file();
        QVERIFY(!copy.empty());
        // The copy lies in a folder of its own, directly below the runtime folder.
        QCOMPARE(copy.parent_path().parent_path(), runtime_);
        QCOMPARE(opener_->folder_mode, 0700u);
        QCOMPARE(opener_->file_mode, 0600u);
        QCOMPARE(read_file(copy), ORIGINAL);
        QCOMPARE(opened_count_text(), QStringLiteral("1 archivo abierto"));

        if (by_rename)
            save_by_rename(copy, EDITED);
        else
            save_in_place(copy, EDITED);
        QTRY_VERIFY(offered_notice() != nullptr);
        // The notice may not take the focus from what the user is doing. No focus at all is
        // accepted too, since the test window need not be active.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused == nullptr || !offered_notice()->isAncestorOf(focused));
        click(offered_notice()->findChild<QPushButton*>(QStringLiteral("btn_save_opened_changes")));

        // Saving gives the file a new id, so the change of id together with idle jobs marks the
        // end of the work. The entry must still be the single one, under its old name, with the
        // data file of the former id gone.
        QTRY_VERIFY(!app_->jobs()->any_busy() && manager()->list_files().at(0).id != before.id);
        const std::vector<FileEntry> after = manager()->list_files();
        QCOMPARE(after.size(), std::size_t{1});
        QCOMPARE(after.at(0).original_name, before.original_name);
        QCOMPARE(stored_content(*manager(), after.at(0).id), EDITED);
        QVERIFY(!fs::exists(vault_path_ / "data" / (before.id + ".dat")));
        QTRY_COMPARE(VaultViewTestAccess::current_files(view()).at(0).id, after.at(0).id);
        QVERIFY(take_messages().empty());
        QCOMPARE(opened_count_text(), QStringLiteral("1 archivo abierto"));

        // Still watched: a second round of changes is offered again.
        save_in_place(copy, EDITED + "más\n");
        QTRY_VERIFY(offered_notice() != nullptr);
    }

    void an_untouched_copy_offers_nothing_and_changes_nothing() {
        STEP(start_unlocked());
        const std::vector<FileEntry> before = manager()->list_files();
        const fs::path copy = open_first_file();
        QVERIFY(!copy.empty());
        // Read by the program, as a viewer does.
        QCOMPARE(read_file(copy), ORIGINAL);
        // There is no event for a notice that does not come, so the test waits for several
        // settling periods before it looks. The unchanged id then shows that nothing was saved
        // silently either.
        QTest::qWait(4 * OpenedCopy::SETTLE_MS);
        QVERIFY(offered_notice() == nullptr);
        QCOMPARE(manager()->list_files().size(), before.size());
        QCOMPARE(manager()->list_files().at(0).id, before.at(0).id);
    }

    void locking_or_closing_shreds_the_copies_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("this vault") << "this vault";
        QTest::newRow("every vault") << "every vault";
        QTest::newRow("closing the window") << "closing the window";
    }
    void locking_or_closing_shreds_the_copies() {
        QFETCH(QString, how);
        STEP(start_unlocked());
        const fs::path copy = open_first_file();
        QVERIFY(!copy.empty());
        // The change is not saved to the vault, so the copy has to go even with changes pending.
        save_in_place(copy, EDITED);

        if (how == QLatin1String("this vault"))
            FerrolumeAppTestAccess::lock_vault(*app_, vault_id_);
        else if (how == QLatin1String("every vault"))
            app_->lock_all_vaults();
        else
            QVERIFY(app_->close());

        // Checked without waiting: the folder must be gone by the time the lock or the close
        // returns.
        QVERIFY(!fs::exists(copy.parent_path()));
        QVERIFY(copy_folders_in(runtime_).empty());
        QTRY_VERIFY(offered_notice() == nullptr);
        if (how != QLatin1String("closing the window")) {
            STEP(unlock());
            QCOMPARE(opened_count_text(), QString());
        }
    }

    void an_entry_changed_meanwhile_keeps_both_versions() {
        STEP(start_unlocked());
        const FileEntry before = manager()->list_files().at(0);
        const fs::path copy = open_first_file();
        QVERIFY(!copy.empty());
        {
            // Another program renames the stored file while the copy is open.
            VaultManager other(vault_path_);
            // A second manager on the same folder, with its own state, gone again before the copy
            // is changed. The window's manager has to find the new name by itself when it saves.
            other.unlock(SecretText::copy_of(PASSWORD));
            other.rename_file(before.id, "informe-revisado.txt");
        }
        save_in_place(copy, EDITED);
        QTRY_VERIFY(offered_notice() != nullptr);
        click(offered_notice()->findChild<QPushButton*>(QStringLiteral("btn_save_opened_changes")));

        QTRY_VERIFY(!app_->jobs()->any_busy() && manager()->list_files().size() == 2);
        std::map<std::string, QByteArray> by_name;
        for (const FileEntry& entry : manager()->list_files())
            by_name[entry.original_name] = stored_content(*manager(), entry.id);
        // The edited text goes back under the name the copy was opened with, and the renamed entry
        // keeps the original content.
        QCOMPARE(by_name["informe.txt"], EDITED);
        QCOMPARE(by_name["informe-revisado.txt"], ORIGINAL);
        const std::vector<ShownMessage> shown = take_messages();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown.at(0).title, QStringLiteral("Se Conservan las Dos Versiones"));
        QVERIFY(shown.at(0).message.contains(QStringLiteral("se conservan las dos versiones")));
    }

    // The program is killed while a copy is open; the next start shreds it.
    void the_next_start_removes_the_copies_of_a_killed_run() {
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        // The child stands for the killed run: it makes a folder with a file in it, reports with
        // one byte and then sleeps. SIGKILL lets no destructor run, so the folder stays behind as
        // after a crash.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                std::unique_ptr<OpenCopyFolder> folder = OpenCopyFolder::create(runtime_);
                std::ofstream(folder->path() / "informe.txt") << "secreto";
                (void)!::write(ready[1], "x", 1);
                folder.release();
                for (;;)
                    ::pause();
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(ready[1]);
        char signal_byte = 0;
        // The parent has closed its own writing end, so if the child exits early the read returns
        // 0 instead of blocking.
        const bool child_ready = ::read(ready[0], &signal_byte, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        // Waits until the child has been reaped. Until then its process id would still exist, and
        // the folder could pass for one in use.
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        QVERIFY2(child_ready, "the child could not make its folder");
        QCOMPARE(copy_folders_in(runtime_).size(), std::size_t{1});

        STEP(start_unlocked());
        QTRY_VERIFY(copy_folders_in(runtime_).empty());
    }

    void without_a_private_runtime_folder_nothing_is_decrypted_data() {
        QTest::addColumn<QString>("runtime");
        // An empty value stands for a variable that is not set at all.
        QTest::newRow("unset") << QString();
        QTest::newRow("open to others") << "shared";
    }
    void without_a_private_runtime_folder_nothing_is_decrypted() {
        QFETCH(QString, runtime);
        fs::path shared;
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            shared = fs::path(root_.path().toStdString()) / runtime.toStdString();
            fs::create_directories(shared);
            // Mode 0755: others may list and enter the folder but not write to it, and that is
            // already enough for it to be refused.
            fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(shared.string()));
        }
        STEP(start_unlocked());
        const QDir temporary(QDir::tempPath());
        // Confirms that TMPDIR took effect. In a temporary folder shared with other programs the
        // comparison of listings at the end would mean nothing.
        QVERIFY(temporary.path().startsWith(root_.path()));
        const QStringList temporary_before =
            temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        (void)open_first_file();

        QTRY_VERIFY(visible_dialog(QStringLiteral("Sin Carpeta Privada")) != nullptr);
        FerrolumeDialog* message = visible_dialog(QStringLiteral("Sin Carpeta Privada"));
        QVERIFY(message->findChild<QPushButton*>(QStringLiteral("btn_export_instead")) != nullptr);
        QVERIFY(opener_->opened.isEmpty());
        QCOMPARE(opened_count_text(), QString());
        if (!shared.empty())
            QVERIFY(fs::is_empty(shared));
        // The same listing as before the attempt: without a private folder the copy is not put in
        // the temporary folder instead.
        QCOMPARE(temporary.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 temporary_before);
    }
};

QTEST_MAIN(OpenedFilesTest)
#include "opened_files_test.moc"
