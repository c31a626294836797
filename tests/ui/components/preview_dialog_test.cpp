// The preview window gives back what it showed: closing it, or its parent's
// end when the vault locks, overwrites every copy of the file it held, even
// copies shared with others.

#include "ui/components/preview_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <memory>

#include "ui/jobs/preview_content.h"
#include "ui/support/screenshots.h"

using namespace ferrolume;
using namespace ferrolume::testing;

namespace {

// Decodes bytes into a PreviewContent, keeps copies that share its text and image storage, shows
// it in the dialog and then ends the dialog by closing it or by destroying its parent. Afterwards
// the content must be empty and the copies must read as zeros. Text and image each go through both
// endings, with png_bytes() supplying a small real picture for the decoder.
QByteArray png_bytes() {
    QImage image(4, 3, QImage::Format_ARGB32);
    // Magenta is not zero, so zeros found later can only come from an overwrite.
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    image.save(&device, "PNG");
    return bytes;
}

// The view owns nothing: the array must stay alive and unchanged while it is in use.
ByteView view_of(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// An empty text is refused because all_of is true for an empty range, and would pass without
// proving anything.
bool all_zero(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isNull(); });
}

bool all_zero(const QImage& image) {
    // constBits() reads the shared buffer itself, whereas bits() could detach and give a private
    // copy. sizeInBytes() covers whole scan lines, padding included.
    const uchar* pixels = image.constBits();
    return !image.isNull() &&
           std::all_of(pixels, pixels + image.sizeInBytes(), [](uchar byte) { return byte == 0; });
}

}  // namespace

class PreviewDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { prepare_interface_for_tests(); }

    void ending_overwrites_what_was_shown_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("by_lock");
        QTest::newRow("text, closed") << QByteArray("carta privada") << false;
        QTest::newRow("text, vault locked") << QByteArray("carta privada") << true;
        QTest::newRow("image, closed") << png_bytes() << false;
        QTest::newRow("image, vault locked") << png_bytes() << true;
    }

    void ending_overwrites_what_was_shown() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, by_lock);
        auto host = std::make_unique<QWidget>();
        host->show();
        // Shared ownership keeps the content alive after the dialog has gone, so it can still be
        // examined.
        auto content = std::make_shared<PreviewContent>();
        content->decode(view_of(bytes));
        QVERIFY(content->kind() != PreviewContent::Kind::other);
        // Copies sharing the decoded storage, as a caller may still hold.
        const QString shared_text = content->text();
        const QImage shared_image = content->image();
        FileEntry entry;
        entry.id = "c0ffee00-0000-4000-8000-000000000000";
        entry.original_name = "archivo";
        QPointer<PreviewDialog> dialog = new PreviewDialog(host.get());
        dialog->show_content(entry, content);
        // Each row fills only one of the two, and the checks below skip the empty one. This makes
        // sure that at least one of them runs.
        QVERIFY(!shared_text.isEmpty() || !shared_image.isNull());

        if (by_lock)
            host.reset();
        else
            dialog->close();

        QCOMPARE(content->kind(), PreviewContent::Kind::other);
        QVERIFY(content->text().isEmpty() && content->image().isNull());
        if (!shared_text.isEmpty())
            QVERIFY(all_zero(shared_text));
        if (!shared_image.isNull())
            QVERIFY(all_zero(shared_image));
        // Null when the host took the dialog with it. After close() the object may still exist,
        // and its text widget must then be empty as well.
        if (dialog) {
            QCOMPARE(
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("preview_text"))->toPlainText(),
                QString());
        }
    }
};

QTEST_MAIN(PreviewDialogTest)
#include "preview_dialog_test.moc"
