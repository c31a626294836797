// The file browser follows the vault folder: changes another program makes
// (simulated by a second manager of the same folder, as the command-line
// tool would) appear without losing the search, the selection or the scroll
// position, and a folder that now holds another vault locks the view.
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/file_list_reading.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_screen_helpers.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/file_list_model.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* PASSWORD = "clave-123456";
constexpr int FILE_COUNT = 60;

}  // namespace

class VaultLiveViewTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    int folders_ = 0;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<VaultManager> shown_;
    std::unique_ptr<VaultManager> other_program_;

    fs::path fresh() {
        const fs::path folder = fs::path(root_.path().toStdString()) / std::to_string(++folders_);
        fs::create_directories(folder);
        return folder;
    }

    fs::path source(const fs::path& folder, const std::string& name) {
        const fs::path path = folder / "sources" / name;
        write_file(path, QByteArray::fromStdString("contenido de " + name));
        return path;
    }

    // A cheap vault of FILE_COUNT files ("archivo 00.txt"…) shown unlocked
    // in a view too short for them all; a second manager of the same folder
    // stands for another program.
    VaultView* show_vault(
        const fs::path& folder, std::function<void()> on_lock = [] {}) {
        testing_support::create_cheap_vault(folder / "vault", "Documentos", PASSWORD);
        shown_ = std::make_unique<VaultManager>(folder / "vault");
        shown_->unlock(SecretText::copy_of(PASSWORD));
        for (int i = 0; i < FILE_COUNT; ++i) {
            const std::string name =
                (i < 10 ? "archivo 0" : "archivo ") + std::to_string(i) + ".txt";
            shown_->import_file(source(folder, name));
        }
        other_program_ = std::make_unique<VaultManager>(folder / "vault");
        other_program_->unlock(SecretText::copy_of(PASSWORD));
        auto* view = new VaultView(host_.get(), shown_.get());
        QObject::connect(view, &VaultView::lockRequested, view, std::move(on_lock));
        view->load();
        view->resize(host_->size());
        view->show();
        QApplication::processEvents();
        return view;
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
        host_.reset();
        other_program_.reset();
        shown_.reset();
    }

    void another_programs_changes_appear_keeping_search_selection_and_scroll() {
        const fs::path folder = fresh();
        VaultView* view = show_vault(folder);
        auto* search = view->findChild<QLineEdit*>(QStringLiteral("search_entry"));
        QListView* list = VaultViewTestAccess::file_list(view);
        type_into(search, QStringLiteral("archivo"));
        QCOMPARE(list->model()->rowCount(), FILE_COUNT);
        list->setCurrentIndex(list->model()->index(30, 0));
        list->selectionModel()->select(list->model()->index(31, 0), QItemSelectionModel::Select);
        QScrollBar* scroll = list->verticalScrollBar();
        QVERIFY(scroll->maximum() > 600);
        scroll->setValue(500);
        const QStringList selected = selected_names(list);
        QCOMPARE(selected, QStringList({"archivo 30.txt", "archivo 31.txt"}));

        // Added and deleted by the other program, the first change above
        // the rows in sight so that a lost scroll position would show.
        const FileEntry added = other_program_->import_file(source(folder, "archivo nuevo.txt"));
        const std::string gone = other_program_->list_files().at(0).id;
        QVERIFY(other_program_->delete_file(gone));
        other_program_->import_file(source(folder, "otro.txt"));

        QTRY_VERIFY(shown_names(VaultViewTestAccess::file_model(view))
                        .contains(QStringLiteral("archivo nuevo.txt")));
        QTRY_VERIFY(!shown_names(VaultViewTestAccess::file_model(view))
                         .contains(QStringLiteral("archivo 00.txt")));
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(view)).size(), FILE_COUNT);
        QCOMPARE(search->text(), QStringLiteral("archivo"));
        QVERIFY(!shown_names(VaultViewTestAccess::file_model(view))
                     .contains(QStringLiteral("otro.txt")));
        QCOMPARE(VaultViewTestAccess::current_files(view).size(), std::size_t{FILE_COUNT + 1});
        QCOMPARE(selected_names(list), selected);
        QCOMPARE(list->currentIndex().data(FileListModel::NameRole).toString(),
                 QStringLiteral("archivo 30.txt"));
        QCOMPARE(scroll->value(), 500);
        QTRY_VERIFY(view->findChild<QLabel*>(QStringLiteral("lbl_stats"))
                        ->text()
                        .startsWith(QStringLiteral("61 archivo(s)")));

        // The watch holds after the manifest was replaced: a later change
        // is seen too, and this view's own manager can work on what it shows.
        QVERIFY(other_program_->delete_file(added.id));
        QTRY_VERIFY(!shown_names(VaultViewTestAccess::file_model(view))
                         .contains(QStringLiteral("archivo nuevo.txt")));
        QCOMPARE(shown_->delete_file(added.id), false);
        QVERIFY(take_messages().empty());
    }

    // Refreshing reads the folder at once, not only the list held in
    // memory: the way to see changes where the system reports none.
    void refresh_reads_the_folder_at_once() {
        const fs::path folder = fresh();
        VaultView* view = show_vault(folder);
        QListView* list = VaultViewTestAccess::file_list(view);
        list->setCurrentIndex(list->model()->index(4, 0));
        other_program_->import_file(source(folder, "recién llegado.txt"));
        QTest::keyClick(list, Qt::Key_F5);
        QVERIFY(shown_names(VaultViewTestAccess::file_model(view))
                    .contains(QStringLiteral("recién llegado.txt")));
        QCOMPARE(selected_names(list), QStringList({"archivo 04.txt"}));
        QVERIFY(take_messages().empty());
    }

    // A folder that now holds another vault (moved or copied in over it):
    // the view asks to be locked and says why; the key is gone.
    void another_vault_in_the_folder_locks_with_a_message() {
        const fs::path folder = fresh();
        int lock_requests = 0;
        show_vault(folder, [&lock_requests] { ++lock_requests; });
        testing_support::create_cheap_vault(folder / "intruso", "Otro", PASSWORD);
        for (const char* name : {META_FILENAME, MANIFEST_FILENAME}) {
            fs::copy_file(folder / "intruso" / name,
                          folder / "vault" / (std::string(name) + ".tmp"));
            fs::rename(folder / "vault" / (std::string(name) + ".tmp"), folder / "vault" / name);
        }
        QTRY_COMPARE(lock_requests, 1);
        QVERIFY(!shown_->is_unlocked());
        const std::vector<ShownMessage> messages = take_messages();
        QCOMPARE(messages.size(), std::size_t{1});
        QVERIFY2(messages[0].message.contains(QStringLiteral("otro baúl")),
                 qPrintable(messages[0].message));
    }
};

QTEST_MAIN(VaultLiveViewTest)
#include "vault_live_view_test.moc"
