#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
class QWidget;

namespace ferrolume {
class ElidedLabel;
}

// The widget makers of the look in theme.h. They build components (elided
// names, entries that keep their secrets wipeable), so they live beside those
// components; the look itself knows no widget class of the program's own.
namespace ferrolume::Theme {

// A label for a user- or file-supplied name on one line, as plain text:
// elided in the middle when it does not fit, the whole name as tooltip and
// accessible name.
ElidedLabel* name_label(QWidget* parent, const QString& text, const QFont& font,
                        const char* colour);
// The one maker of text entries: the look of apply_entry_style, the mask "•"
// when `masked`, and `accessible_name` (the text of the label above the entry,
// so a screen reader announces the field rather than its placeholder).
QLineEdit* text_entry(QWidget* parent, const QString& object_name, const QString& placeholder,
                      int height, const QFont& font, bool masked, const QString& accessible_name);

}  // namespace ferrolume::Theme
