// Renders every dialog offscreen into build/docs/screens/*.png for review
// without a display, and checks that each screen was drawn on its dark card.
#include <QImage>
#include <QRadioButton>
#include <QTest>

#include "ui/components/dialogs.h"
#include "ui/support/screenshots.h"
#include "ui/theme.h"

using namespace ferrolume;

// Each test builds a dialog in a particular state and passes it to render(), which saves a
// picture, loads it back from disk, compares its size and one pixel, and closes the dialog. The
// checks therefore cover the written file and not just the widget. The name given to render()
// identifies the picture, so each call uses its own.
class ScreensTest : public QObject {
    Q_OBJECT

    void render(QDialog* dialog, const QString& name) {
        const QString path = testing::save_screen(dialog, name);
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        const QImage image(path);
        // A file that cannot be loaded gives a null image of size 0 by 0, so it fails here before
        // any pixel is read. The sizes match only when one widget unit is drawn as one pixel.
        QCOMPARE(image.size(), dialog->size());
        // The card's fill shows 30 pixels in from the corner.
        QCOMPARE(image.pixelColor(30, 30), QColor(Theme::CARD_DARK));
        // Closed last, since the size comparison above still needs the dialog.
        dialog->close();
    }

  private slots:
    void initTestCase() { testing::prepare_interface_for_tests(); }

    void message_kinds_data() {
        // Serves both as the dialog's type and as the end of the picture's name: "error" gives
        // "message_error".
        QTest::addColumn<QString>("dialog_type");
        QTest::newRow("info") << "info";
        QTest::newRow("error") << "error";
        QTest::newRow("success") << "success";
        QTest::newRow("warning") << "warning";
    }

    void message_kinds() {
        QFETCH(QString, dialog_type);
        render(new MessageDialog(nullptr, QStringLiteral("Importación completada"),
                                 QStringLiteral("Se importaron 3 archivo(s) al baúl.\nLos "
                                                "originales se conservaron en su ubicación."),
                                 dialog_type),
               "message_" + dialog_type);
    }

    // The sentence is 81 characters long with its final blank, so four repeats make 324 without a
    // line break, and the dialog has to wrap them and still be drawn on its card.
    void long_message() {
        render(new MessageDialog(nullptr, QStringLiteral("Error"),
                                 QStringLiteral("No se pudo exportar el archivo porque la carpeta "
                                                "de destino no admite escritura. ")
                                     .repeated(4),
                                 QStringLiteral("error")),
               "message_long");
    }

    void confirm() {
        render(new ConfirmDialog(nullptr, QStringLiteral("Confirmar eliminación"),
                                 QStringLiteral("¿Eliminar «informe.pdf» del baúl? El archivo "
                                                "cifrado se triturará y no se podrá recuperar."),
                                 QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true),
               "confirm_destructive");
        // Leaves out the button labels and the flag, so this picture shows the defaults next to
        // the fully specified dialog above.
        render(new ConfirmDialog(nullptr, QStringLiteral("Desvincular baúl"),
                                 QStringLiteral("¿Quitar «Documentos» de la lista?")),
               "confirm");
    }

    void choice() {
        render(new ChoiceDialog(nullptr, 3), "choice");
        auto* shred = new ChoiceDialog(nullptr, 1);
        // Selected before rendering so that the picture shows this option chosen; the first dialog
        // is drawn with its initial selection.
        shred->findChild<QRadioButton*>("radio_shred")->setChecked(true);
        render(shred, "choice_shred");
    }
};

QTEST_MAIN(ScreensTest)
#include "screens_test.moc"
