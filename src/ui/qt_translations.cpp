/*
 * Loads Qt's Spanish base texts from the toolkit's translations folder and installs them in the
 * application.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ferrolume {

bool install_spanish_qt_translations(QCoreApplication& application) {
    // Qt does not take ownership of an installed translator; the application as parent keeps it
    // alive and deletes it at the end.
    auto* translator = new QTranslator(&application);
    // qtbase covers the choosers, message boxes and entry menus.
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ferrolume
