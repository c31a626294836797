// The icon each stored file gets in the list: a stored file is never shown
// with the folder icon, whatever its name.
#include "ui/views/file_list_model.h"

#include <QTest>
#include <string>
#include <vector>

#include "storage/models.h"

namespace ferrolume {

// Feeds one stored file per data row to a fresh FileListModel and compares the icon read back
// through IconRole with the expected one. The data function fills the table and QTest runs
// icon_of_each_row once for each row, so no model state carries over.
class FileListModelTest : public QObject {
    Q_OBJECT

  private slots:
    void icon_of_each_row_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::newRow("recovered file") << "recuperado-ce3c4600"
                                        << "📃";
        QTest::newRow("unknown extension") << "disco.iso"
                                           << "📃";
        QTest::newRow("no extension") << "LEEME"
                                      << "📃";
        // The dot is the first character, so what follows it must not be taken for an extension.
        QTest::newRow("only a leading dot") << ".bashrc"
                                            << "📃";
        QTest::newRow("ends in a dot") << "raro."
                                       << "📃";
        // The upper-case extension requires matching to ignore case.
        QTest::newRow("known image") << "foto.PNG"
                                     << "🖼";
        QTest::newRow("known document") << "informe.pdf"
                                        << "📄";
    }

    void icon_of_each_row() {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        FileEntry entry;
        entry.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
        entry.original_name = name.toStdString();
        entry.added_at = "2026-01-31T12:00:00";
        FileListModel model;
        model.set_files({entry});
        QCOMPARE(model.rowCount(), 1);
        const QString shown = model.data(model.index(0), FileListModel::IconRole).toString();
        QCOMPARE(shown, icon);
        // Independent of the table: it would still fail if a row's expected icon were changed to
        // the folder.
        QVERIFY(shown != QStringLiteral("📁"));
    }
};

}  // namespace ferrolume

QTEST_MAIN(ferrolume::FileListModelTest)
#include "file_list_model_test.moc"
