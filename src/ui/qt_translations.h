#pragma once

class QCoreApplication;

namespace ferrolume {

// Loads Qt's own Spanish texts (file choosers, standard buttons, context
// menus of entries), so the toolkit's windows speak the interface's language.
// False when the translation file is not installed; the program then runs
// with the toolkit's English texts.
bool install_spanish_qt_translations(QCoreApplication& application);

}  // namespace ferrolume
