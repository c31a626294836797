// Qt's own windows (the file choosers first of all) speak Spanish.
#include "ui/qt_translations.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

using namespace ferrolume;

// Checks the installed Spanish catalogue twice, through a direct lookup and through the buttons of
// a real file dialog. The first slot installs it on the application object; the second installs
// nothing itself and relies on Qt Test running slots in declaration order.
class QtTranslationsTest : public QObject {
    Q_OBJECT

  private slots:
    // Fails (never skips) when the translation package is missing.
    void spanish_texts_are_installed() {
        QVERIFY2(install_spanish_qt_translations(*QCoreApplication::instance()),
                 "qtbase_es.qm not found: install qt6-translations-l10n");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("Cancelar"));
    }

    void the_toolkit_file_chooser_is_in_spanish() {
        QFileDialog chooser(nullptr, QStringLiteral("Seleccionar Carpeta del Baúl"));
        // A native dialog would take its texts from the desktop and not from Qt's catalogue, and
        // would have no QPushButton children to inspect.
        chooser.setOption(QFileDialog::DontUseNativeDialog, true);
        chooser.setFileMode(QFileDialog::Directory);
        chooser.show();
        QStringList texts;
        for (const QPushButton* button : chooser.findChildren<QPushButton*>())
            texts << button->text();
        QVERIFY2(texts.contains(QStringLiteral("Cancelar")), qPrintable(texts.join(", ")));
        QVERIFY2(!texts.contains(QStringLiteral("Cancel")), qPrintable(texts.join(", ")));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
