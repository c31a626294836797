/*
 * Builds name labels and text entries that already carry the program's look, taking their style
 * sheets from theme.h so that callers pass only content, font, size and colour.
 */
#include "ui/components/themed_widgets.h"

#include <QLineEdit>

#include "ui/components/elided_label.h"
#include "ui/components/secret_entry.h"
#include "ui/theme.h"

namespace ferrolume::Theme {

ElidedLabel* name_label(QWidget* parent, const QString& text, const QFont& font,
                        const char* colour) {
    auto* label = new ElidedLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(text_style(colour));
    return label;
}

QLineEdit* text_entry(QWidget* parent, const QString& object_name, const QString& placeholder,
                      int height, const QFont& font, bool masked, const QString& accessible_name) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(object_name);
    entry->setPlaceholderText(placeholder);
    entry->setFixedHeight(height);
    entry->setFont(font);
    entry->setAccessibleName(accessible_name);
    // Only masked entries go through prepare_secret_entry, and with the echo mode already set;
    // apply_entry_style then follows for both kinds.
    if (masked) {
        entry->setEchoMode(QLineEdit::Password);
        prepare_secret_entry(*entry);
    }
    apply_entry_style(entry);
    return entry;
}

}  // namespace ferrolume::Theme
