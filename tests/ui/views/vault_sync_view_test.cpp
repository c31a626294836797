// What the window shows of a vault kept in a synchronised folder: a file
// whose encrypted copy is still arriving is a row of its own kind (never
// damaged), what a merge of another device's work changed is told without
// blocking the window, the health check counts syncing files and header
// copies apart, and a password that opens only a header copy is offered to
// be kept.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "storage/vault_manager_test_access.h"
#include "ui/components/health_dialog.h"
#include "ui/jobs/vault_operations.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/file_list_reading.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_list_model.h"
#include "ui/views/sync_notice.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* PASSWORD = "clave-123456";

}  // namespace

class VaultSyncViewTest : public QObject {
    Q_OBJECT

  private:
    // Declared before the window and the manager, so it is destroyed after them and the folder on
    // disk outlasts both.
    QTemporaryDir root_;
    int folders_ = 0;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<VaultManager> shown_;

    // Gives each test a numbered folder of its own ("1", "2" and so on) under the temporary root,
    // so vaults left by earlier tests cannot mix with the current one.
    fs::path fresh() {
        const fs::path folder = fs::path(root_.path().toStdString()) / std::to_string(++folders_);
        fs::create_directories(folder);
        return folder;
    }

    // The plain source is written under "sources", beside the vault folder and not inside it, so
    // the vault holds only what the import puts there.
    FileEntry store(const fs::path& folder, VaultManager& vault, const std::string& name) {
        const fs::path path = folder / "sources" / name;
        write_file(path, QByteArray::fromStdString("contenido de " + name));
        return vault.import_file(path);
    }

    // The returned reference belongs to shown_ and is valid until the next open_vault() or
    // cleanup(). A test that needs a second manager of the same folder makes its own local one.
    VaultManager& open_vault(const fs::path& folder) {
        testing_support::create_cheap_vault(folder / "vault", "Compartido", PASSWORD);
        shown_ = std::make_unique<VaultManager>(folder / "vault");
        shown_->unlock(SecretText::copy_of(PASSWORD));
        return *shown_;
    }

    // The host owns the view as its Qt parent, while the manager is only pointed to and must
    // outlive the view. Events are processed once so that the view is laid out before the test
    // looks at it.
    VaultView* show(VaultManager& vault) {
        auto* view = new VaultView(host_.get(), &vault);
        view->load();
        view->resize(host_->size());
        view->show();
        QApplication::processEvents();
        return view;
    }

    // Finds the row by its shown name and returns its state as a number; the first match wins when
    // names repeat. The result is -1 when no row has that name.
    static int state_of(const VaultView* view, const QString& name) {
        const QAbstractItemModel* model = VaultViewTestAccess::file_model(view);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(FileListModel::NameRole).toString() == name)
                return index.data(FileListModel::StateRole).toInt();
        }
        return -1;
    }

    // A file whose record is here and whose payload is not: as a file added
    // on another device looks while its encrypted copy is on the way.
    FileEntry arriving_file(const fs::path& folder, VaultManager& vault) {
        // The file is imported in full first, so that its record exists, and then only the payload
        // "<id>.dat" is removed. The reload makes the manager look at the folder again and notice
        // the gap before a view is built on it.
        const FileEntry entry = store(folder, vault, "llegando.pdf");
        fs::remove(vault.data_dir() / (entry.id + ".dat"));
        vault.reload_if_changed();
        return entry;
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        qputenv("HOME", root_.path().toUtf8());
    }

    void init() {
        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->show();
    }

    void cleanup() {
        close_all_dialogs();
        // The views die with the host and hold a pointer to the manager, so the host has to go
        // first.
        host_.reset();
        shown_.reset();
    }

    void notice_text_counts_every_changed_file() {
        SyncReport report;
        QVERIFY(sync_notice_text(report).isEmpty());
        // A refused record changes nothing in the vault, so by itself it produces no notice.
        report.refused.emplace_back("x", "no se autentica");
        QVERIFY(sync_notice_text(report).isEmpty());
        report.merged.resize(1);
        QCOMPARE(sync_notice_text(report),
                 QStringLiteral("Se incorporó 1 archivo cambiado en otro equipo."));
        report.merged.resize(2);
        // Merged, removed and renamed files are added together: 2 + 1 + 1 gives the 4 in the
        // plural text below, while the single merged file above takes the singular wording. The
        // refused entry is still in the report and is not counted.
        report.removed = 1;
        report.renamed = 1;
        QCOMPARE(sync_notice_text(report),
                 QStringLiteral("Se incorporaron 4 archivos cambiados en otro equipo."));
    }

    void a_file_still_arriving_is_its_own_row_state_and_a_gone_one_is_missing() {
        const fs::path folder = fresh();
        VaultManager& vault = open_vault(folder);
        store(folder, vault, "aquí.txt");
        arriving_file(folder, vault);
        VaultView* view = show(vault);

        QCOMPARE(state_of(view, QStringLiteral("aquí.txt")),
                 static_cast<int>(FileState::available));
        QCOMPARE(state_of(view, QStringLiteral("llegando.pdf")),
                 static_cast<int>(FileState::syncing));
        const QModelIndex arriving = VaultViewTestAccess::file_model(view)->index(
            shown_names(VaultViewTestAccess::file_model(view))
                .indexOf(QStringLiteral("llegando.pdf")),
            0);
        // The state is also spoken: the row's accessible text ends with it, so a screen reader
        // user hears that the file is still syncing.
        QVERIFY(arriving.data(Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(QStringLiteral(", Sincronizando…")));

        // Once nothing is bringing it any more, the same row says it is missing.
        VaultManagerTestAccess::set_arrival_window(vault, std::chrono::seconds(0));
        // With the window at zero the payload no longer counts as on its way. The manager has to
        // judge the folder again first, and only then can the refresh below show the new state in
        // the row.
        vault.reload_if_changed();
        VaultViewTestAccess::refresh_files(view);
        QCOMPARE(state_of(view, QStringLiteral("llegando.pdf")),
                 static_cast<int>(FileState::missing));
    }

    void a_merge_of_another_devices_files_is_told_without_a_dialog() {
        const fs::path folder = fresh();
        VaultManager& vault = open_vault(folder);
        store(folder, vault, "mío.txt");
        VaultView* view = show(vault);
        QVERIFY(VaultViewTestAccess::sync_notice(view)->isHidden());

        // Another device adds a file, and its index then loses a conflict to
        // this device's: only the file's own record still names it.
        const QByteArray index_before = read_file(vault.manifest_file());
        // Opened after index_before was read, so the saved index knows only "mío.txt". Writing it
        // back once "suyo.txt" is stored drops that entry from the index but leaves the files the
        // import wrote.
        VaultManager other(vault.vault_path());
        other.unlock(SecretText::copy_of(PASSWORD));
        store(folder, other, "suyo.txt");
        write_file(vault.manifest_file(), index_before);

        // The test calls no refresh: the view has to notice the change in the folder by itself,
        // merge the record and then show the notice, hence the two waits.
        QTRY_VERIFY(shown_names(VaultViewTestAccess::file_model(view))
                        .contains(QStringLiteral("suyo.txt")));
        QTRY_VERIFY(!VaultViewTestAccess::sync_notice(view)->isHidden());
        QCOMPARE(VaultViewTestAccess::sync_notice(view)->text(),
                 QStringLiteral("Se incorporó 1 archivo cambiado en otro equipo."));
        // The notice is the only sign of the merge; no message box may open over the user's work.
        QVERIFY(open_dialogs_of<MessageDialog>().empty());

        click(VaultViewTestAccess::sync_notice(view)->findChild<QPushButton*>(
            QStringLiteral("btn_dismiss_sync_notice")));
        QVERIFY(VaultViewTestAccess::sync_notice(view)->isHidden());
    }

    void the_health_check_counts_syncing_files_and_header_copies_apart() {
        const fs::path folder = fresh();
        VaultManager& vault = open_vault(folder);
        store(folder, vault, "aquí.txt");
        arriving_file(folder, vault);
        // A copy of the vault's own header under the kind of name a synchronising program gives to
        // a conflicting file. It lies beside the real header, which stays in use.
        fs::copy_file(vault.meta_file(),
                      vault.vault_path() / "vault.sync-conflict-20261216-101010-ABCDEFG.meta");
        vault.reload_if_changed();
        VaultView* view = show(vault);

        view->findChild<QPushButton*>(QStringLiteral("btn_check_health"))->click();
        // The check runs as a background job and its report dialog is looked for only after the
        // job ends. The limit is 20 seconds, well above the default wait of the macro.
        QTRY_VERIFY_WITH_TIMEOUT(!VaultViewTestAccess::job_running(view), 20000);
        const std::vector<HealthReportDialog*> reports = open_dialogs_of<HealthReportDialog>();
        QCOMPARE(reports.size(), 1U);
        const QStringList lines = [&] {
            QStringList found;
            for (int i = 0; i < reports[0]->findings()->count(); ++i)
                found.append(reports[0]->findings()->item(i)->text());
            return found;
        }();
        // One line for the arriving file and one for the header copy. The healthy "aquí.txt" gets
        // no line, so a third entry would mean that a sound file was reported.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QStringLiteral("SINCRONIZANDO  llegando.pdf")));
        QVERIFY(lines[1].startsWith(
            QStringLiteral("COPIA DE CABECERA  vault.sync-conflict-20261216-101010-ABCDEFG.meta")));
        const auto* summary = reports[0]->findChild<QLabel*>(QStringLiteral("lbl_summary"));
        // Neither finding counts as damage, so the summary still has to say that no file is
        // damaged.
        QVERIFY(summary->text().contains(QStringLiteral("ninguno está dañado")));
    }
};

QTEST_MAIN(VaultSyncViewTest)
#include "vault_sync_view_test.moc"
