// Ordering the file list by a column title: the order each column gives in
// both directions (Spanish names, sizes, dates), the titles as buttons that
// show and announce the order, the selection staying on its files, and the
// order kept for the whole run of the program.
#include "ui/views/file_list_sort.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "storage/app_config.h"
#include "storage/cheap_vault.h"
#include "storage/vault_manager.h"
#include "ui/app.h"
#include "ui/support/app_test_access.h"
#include "ui/support/app_test_helpers.h"
#include "ui/support/file_list_reading.h"
#include "ui/support/screenshots.h"
#include "ui/support/vault_view_test_access.h"
#include "ui/views/column_bar.h"
#include "ui/views/file_list_model.h"
#include "ui/views/vault_view.h"

using namespace ferrolume;
using namespace ferrolume::testing;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(FileSortColumn)
Q_DECLARE_METATYPE(Qt::SortOrder)

namespace {

constexpr const char* PASSWORD = "clave-123456";

FileEntry entry(const char* id, const char* name, std::int64_t size, const char* added_at) {
    FileEntry file;
    file.id = id;
    file.original_name = name;
    file.original_size = size;
    file.encrypted_size = size + 28;
    file.added_at = added_at;
    return file;
}

// In manifest order. Byte order, case or accents, or digits compared as
// text would each put some of these names elsewhere; "nube" and "Banco"
// have the same size, so ties show whether the order is stable.
std::vector<FileEntry> sample_files() {
    return {
        entry("1", "nube.txt", 300, "2026-03-01T09:00:00+00:00"),
        entry("2", "Árbol.txt", 20, "2026-01-05T09:00:00+00:00"),
        entry("3", "archivo10.txt", 1000, "2026-02-10T09:00:00.500000+00:00"),
        entry("4", "ñandú.png", 5, "2026-04-01T09:00:00+00:00"),
        entry("5", "archivo9.txt", 7000, "2025-12-31T23:59:59+00:00"),
        entry("6", "Banco.pdf", 300, "2026-01-20T09:00:00+00:00"),
    };
}

}  // namespace

class FileListSortTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir root_;
    int folders_ = 0;

    fs::path fresh() {
        const fs::path folder = fs::path(root_.path().toStdString()) / std::to_string(++folders_);
        fs::create_directories(folder);
        return folder;
    }

    // A cheap vault holding files of the given names, a name's length
    // giving its size so that size and name orders differ.
    std::string make_vault(const fs::path& folder, const QStringList& names,
                           const std::string& vault_name = "Documentos") {
        const std::string id = testing_support::create_cheap_vault(folder, vault_name, PASSWORD);
        VaultManager manager(folder);
        manager.unlock(SecretText::copy_of(PASSWORD));
        for (const QString& name : names) {
            const fs::path source = folder.parent_path() / "sources" / name.toStdString();
            write_file(source, QByteArray(static_cast<int>(100 - name.size()), 'x'));
            manager.import_file(source);
        }
        return id;
    }

    std::unique_ptr<VaultManager> shown_;
    std::unique_ptr<QWidget> host_;

    // A new vault of `names`, unlocked in a view of its own.
    VaultView* show_vault(const QStringList& names) {
        const fs::path folder = fresh();
        make_vault(folder / "vault", names);
        shown_ = std::make_unique<VaultManager>(folder / "vault");
        shown_->unlock(SecretText::copy_of(PASSWORD));
        host_ = std::make_unique<QWidget>();
        host_->resize(1000, 640);
        host_->show();
        auto* view = new VaultView(host_.get(), shown_.get());
        view->load();
        view->resize(host_->size());
        view->show();
        return view;
    }

  private slots:
    void initTestCase() {
        prepare_interface_for_tests();
        QVERIFY(root_.isValid());
        qputenv("HOME", root_.path().toUtf8());
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup() {
        close_all_dialogs();
        host_.reset();
        shown_.reset();
    }

    void each_column_in_both_directions_data() {
        QTest::addColumn<FileSortColumn>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::addColumn<QStringList>("expected");
        const QStringList by_name = {"Árbol.txt", "archivo9.txt", "archivo10.txt",
                                     "Banco.pdf", "nube.txt",     "ñandú.png"};
        QStringList by_name_reversed = by_name;
        std::reverse(by_name_reversed.begin(), by_name_reversed.end());
        const QStringList by_date = {"archivo9.txt",  "Árbol.txt", "Banco.pdf",
                                     "archivo10.txt", "nube.txt",  "ñandú.png"};
        QStringList by_date_reversed = by_date;
        std::reverse(by_date_reversed.begin(), by_date_reversed.end());
        QTest::newRow("name ascending") << FileSortColumn::Name << Qt::AscendingOrder << by_name;
        QTest::newRow("name descending")
            << FileSortColumn::Name << Qt::DescendingOrder << by_name_reversed;
        QTest::newRow("size ascending")
            << FileSortColumn::Size << Qt::AscendingOrder
            << QStringList({"ñandú.png", "Árbol.txt", "nube.txt", "Banco.pdf", "archivo10.txt",
                            "archivo9.txt"});
        // Equal sizes keep the order the files were added in either way.
        QTest::newRow("size descending")
            << FileSortColumn::Size << Qt::DescendingOrder
            << QStringList({"archivo9.txt", "archivo10.txt", "nube.txt", "Banco.pdf", "Árbol.txt",
                            "ñandú.png"});
        QTest::newRow("date ascending") << FileSortColumn::Date << Qt::AscendingOrder << by_date;
        QTest::newRow("date descending")
            << FileSortColumn::Date << Qt::DescendingOrder << by_date_reversed;
    }

    void each_column_in_both_directions() {
        QFETCH(FileSortColumn, column);
        QFETCH(Qt::SortOrder, order);
        QFETCH(QStringList, expected);
        FileListModel model;
        model.set_files(sample_files());
        model.set_sort(FileSort{column, order});
        QCOMPARE(shown_names(&model), expected);

        // A search keeps the order among the files it lets through.
        model.set_query(QStringLiteral("ARCH"));
        QStringList searched = expected.filter(QStringLiteral("archivo"));
        QCOMPARE(shown_names(&model), searched);

        // So does a reload, and dropping the order gives the manifest's back.
        model.set_query(QString());
        model.set_files(sample_files());
        QCOMPARE(shown_names(&model), expected);
        model.set_sort(std::nullopt);
        QCOMPARE(shown_names(&model), QStringList({"nube.txt", "Árbol.txt", "archivo10.txt",
                                                   "ñandú.png", "archivo9.txt", "Banco.pdf"}));
    }

    // Each click on a title orders by its column, the next one reverses;
    // the title shows and announces which way, the others show nothing.
    void clicking_titles_orders_reverses_and_announces() {
        VaultView* view = show_vault({"b.txt", "C.txt", "a.txt"});
        auto* bar = view->findChild<ColumnBar*>();
        QPushButton* name = bar->name_title();
        QPushButton* size = bar->original_size_title();

        QCOMPARE(shown_names(VaultViewTestAccess::file_model(view)),
                 QStringList({"b.txt", "C.txt", "a.txt"}));
        QCOMPARE(name->text(), QStringLiteral("Nombre del Archivo"));
        QVERIFY(name->focusPolicy() & Qt::TabFocus);

        QTest::mouseClick(name, Qt::LeftButton);
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(view)),
                 QStringList({"a.txt", "b.txt", "C.txt"}));
        QCOMPARE(name->text(), QStringLiteral("Nombre del Archivo ▲"));
        QCOMPARE(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name),
                 QStringLiteral("Nombre del Archivo, orden ascendente"));

        // The keyboard does what the pointer does.
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Space);
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(view)),
                 QStringList({"C.txt", "b.txt", "a.txt"}));
        QCOMPARE(name->text(), QStringLiteral("Nombre del Archivo ▼"));
        QCOMPARE(name->accessibleName(), QStringLiteral("Nombre del Archivo, orden descendente"));

        QTest::mouseClick(size, Qt::LeftButton);
        // Longer names were given smaller contents.
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(view)),
                 QStringList({"b.txt", "C.txt", "a.txt"}));
        QCOMPARE(size->text(), QStringLiteral("Tamaño Original ▲"));
        // The mark fits beside the title in the narrow size column.
        QVERIFY2(size->fontMetrics().horizontalAdvance(size->text()) + 4 <= size->width(),
                 qPrintable(QString::number(size->width())));
        QCOMPARE(name->text(), QStringLiteral("Nombre del Archivo"));
        QCOMPARE(name->accessibleName(), QStringLiteral("Nombre del Archivo"));
        QVERIFY(!size->accessibleDescription().isEmpty());
    }

    // Re-ordering moves the rows, not the user's place: the selected files
    // and the current one stay selected and current, and in sight.
    void the_selection_and_current_row_follow_their_files() {
        QStringList names;
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("archivo %1.txt").arg(i);
        VaultView* view = show_vault(names);
        QListView* list = VaultViewTestAccess::file_list(view);
        auto* model = VaultViewTestAccess::file_model(view);
        QCOMPARE(model->rowCount(), 40);
        list->setCurrentIndex(model->index(2, 0));
        list->selectionModel()->select(model->index(5, 0), QItemSelectionModel::Select);
        const QStringList selected = selected_names(list);
        QCOMPARE(selected.size(), 2);

        view->findChild<ColumnBar*>()->name_title()->click();
        view->findChild<ColumnBar*>()->name_title()->click();  // descending: 39 first

        QCOMPARE(selected_names(list), selected);
        QCOMPARE(list->currentIndex().data(FileListModel::NameRole).toString(),
                 QStringLiteral("archivo 2.txt"));
        QCOMPARE(list->currentIndex().row(), 37);
        QApplication::processEvents();
        QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    }

    // The chosen order holds for every vault until the program closes:
    // after locking and unlocking, and after switching to another vault.
    void the_order_is_kept_after_relock_and_switching_vaults() {
        const fs::path folder = fresh();
        const std::string first = make_vault(folder / "uno", {"b.txt", "C.txt", "a.txt"}, "Uno");
        const std::string second = make_vault(folder / "dos", {"y.txt", "z.txt", "x.txt"}, "Dos");
        {
            AppConfig config(folder / "config");
            config.is_onboarded = true;
            config.register_vault(first, "Uno", folder / "uno");
            config.register_vault(second, "Dos", folder / "dos");
            config.save();
        }
        const QStringList keys_before =
            QJsonDocument::fromJson(read_file(folder / "config" / "config.json")).object().keys();
        QVERIFY(!keys_before.isEmpty());
        FerrolumeApp app(folder / "config");
        app.resize(FerrolumeApp::MIN_WIDTH, FerrolumeApp::MIN_HEIGHT);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));

        const auto shown_view = [&app] {
            return qobject_cast<VaultView*>(app.workspace_content());
        };
        emit app.sidebar()->vaultSelected(first);
        FerrolumeAppTestAccess::unlock(app, first, PASSWORD);
        QVERIFY(shown_view() != nullptr);
        QPushButton* name = shown_view()->findChild<ColumnBar*>()->name_title();
        name->click();
        name->click();
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(shown_view())),
                 QStringList({"C.txt", "b.txt", "a.txt"}));

        FerrolumeAppTestAccess::lock_vault(app, first);
        QVERIFY(shown_view() == nullptr);
        FerrolumeAppTestAccess::unlock(app, first, PASSWORD);
        QVERIFY(shown_view() != nullptr);
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(shown_view())),
                 QStringList({"C.txt", "b.txt", "a.txt"}));
        QCOMPARE(shown_view()->findChild<ColumnBar*>()->name_title()->text(),
                 QStringLiteral("Nombre del Archivo ▼"));
        // Rendered for review at the smallest window and a large one.
        QTest::qWait(50);
        QVERIFY(!save_screen(&app, QStringLiteral("file_list_sorted_minimum")).isEmpty());
        app.resize(1600, 1000);
        QTRY_COMPARE(app.size(), QSize(1600, 1000));
        QTest::qWait(50);
        QVERIFY(!save_screen(&app, QStringLiteral("file_list_sorted_large")).isEmpty());

        emit app.sidebar()->vaultSelected(second);
        FerrolumeAppTestAccess::unlock(app, second, PASSWORD);
        QVERIFY(shown_view() != nullptr);
        QCOMPARE(shown_names(VaultViewTestAccess::file_model(shown_view())),
                 QStringList({"z.txt", "y.txt", "x.txt"}));

        // Nothing about the order reaches the configuration on disk.
        const QJsonObject saved =
            QJsonDocument::fromJson(read_file(folder / "config" / "config.json")).object();
        QCOMPARE(saved.keys(), keys_before);
    }
};

QTEST_MAIN(FileListSortTest)
#include "file_list_sort_test.moc"
