#pragma once

#include <QString>

class QWidget;

namespace ferrolume::testing {

// The folder for rendered screens: docs/screens in the build folder (created).
QString screens_dir();

// Renders `widget` offscreen (grab()) into screens_dir()/<name>.png and
// returns the file's path, or an empty text when it could not be written.
QString save_screen(QWidget* widget, const QString& name);

// Registers the font substitutes and makes the dark fills visible behind
// transparent widgets; call once from initTestCase().
void prepare_interface_for_tests();

}  // namespace ferrolume::testing
