#pragma once

#include <QIcon>

namespace ferrolume {

// The application's icon: the one the installed icon theme holds under the
// application id, or else the copy built into the program (a build that runs
// from its build folder, or a desktop without the hicolor theme).
QIcon application_icon();

// Names the application to the desktop: the desktop entry its windows belong
// to (the Wayland app id, the task bar's grouping) and the icon of every window.
// Call once, after the application object exists.
void apply_application_identity();

}  // namespace ferrolume
