// The application's name for the desktop and its window icon: the installed
// theme icon when there is one, the copy built into the program otherwise.
#include "ui/application_identity.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "utils/version.h"

using namespace ferrolume;

namespace {

// Points the icon look-up at `folder` alone, so that an icon installed on
// the machine running the tests cannot stand in for the one under test.
void use_icon_themes_in(const QString& folder, const QString& theme) {
    QIcon::setThemeSearchPaths({folder});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(theme);
}

// A theme holding one 48 x 48 icon of a single colour under the application id.
void write_theme(const QString& folder, const QColor& colour) {
    QVERIFY(QDir(folder).mkpath(QStringLiteral("probe/48x48/apps")));
    QFile index(folder + QStringLiteral("/probe/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=probe\nDirectories=48x48/apps\n\n"
        "[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(folder + QStringLiteral("/probe/48x48/apps/") +
                       QString::fromUtf8(APPLICATION_ID) + QStringLiteral(".png")));
}

}  // namespace

class ApplicationIdentityTest : public QObject {
    Q_OBJECT

  private slots:
    void the_window_names_its_desktop_entry_and_has_an_icon() {
        QTemporaryDir no_themes;
        use_icon_themes_in(no_themes.path(), QStringLiteral("hicolor"));
        apply_application_identity();
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromUtf8(APPLICATION_ID));
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void without_a_theme_icon_every_built_in_size_is_drawn_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }

    void without_a_theme_icon_every_built_in_size_is_drawn() {
        QFETCH(int, size);
        QTemporaryDir no_themes;
        use_icon_themes_in(no_themes.path(), QStringLiteral("hicolor"));
        const QIcon icon = application_icon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The tile is opaque in the middle and transparent at its rounded corner.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void an_installed_theme_icon_comes_first() {
        QTemporaryDir themes;
        write_theme(themes.path(), Qt::red);
        use_icon_themes_in(themes.path(), QStringLiteral("probe"));
        const QImage image = application_icon().pixmap(QSize(48, 48)).toImage();
        QCOMPARE(QColor(image.pixel(24, 24)), QColor(Qt::red));
    }
};

QTEST_MAIN(ApplicationIdentityTest)
#include "application_identity_test.moc"
