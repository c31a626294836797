#pragma once

#include <QString>

namespace ferrolume {

// The toolkit's appearance mode: "dark", or "light" for any other value. It
// colours what the views give no colour of their own (default widget
// surfaces, text, selection), with the built-in blue accent for selections.
void apply_appearance_mode(const QString& mode);

// "dark" or "light", as last applied ("dark" before any call).
QString current_appearance_mode();

}  // namespace ferrolume
