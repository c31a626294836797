#include "ui/application_identity.h"

#include <QApplication>
#include <QDirIterator>

#include "utils/version.h"

namespace ferrolume {
namespace {

// Every size rendered from the icon's drawing at build time; each file's
// own header tells the icon which size it is.
QIcon bundled_icon() {
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files);
    while (files.hasNext())
        icon.addFile(files.next());
    return icon;
}

}  // namespace

QIcon application_icon() {
    return QIcon::fromTheme(QString::fromUtf8(APPLICATION_ID), bundled_icon());
}

void apply_application_identity() {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(APPLICATION_ID));
    QApplication::setWindowIcon(application_icon());
}

}  // namespace ferrolume
