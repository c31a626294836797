/*
 * Saves rendered widgets as PNG files below the build folder, which is found by walking up from
 * the test executable, and sets up fonts for tests.
 */
#include "ui/support/screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include "ui/theme.h"

namespace ferrolume::testing {

namespace {

// The build folder is the nearest ancestor of the test executable holding CMakeCache.txt.
QString build_dir() {
    // An executable in /b/tests/ui with the cache file in /b yields /b. cdUp() fails at the root,
    // and the executable's own folder is then used.
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt")))) {
            return dir.absolutePath();
        }
    } while (dir.cdUp());
    return QCoreApplication::applicationDirPath();
}

}  // namespace

QString screens_dir() {
    const QString path = build_dir() + QStringLiteral("/docs/screens");
    QDir().mkpath(path);
    return path;
}

QString save_screen(QWidget* widget, const QString& name) {
    const QString path = screens_dir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

void prepare_interface_for_tests() {
    Theme::install_font_substitutions();
}

}  // namespace ferrolume::testing
