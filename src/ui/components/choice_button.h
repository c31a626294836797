#pragma once

#include <QPushButton>
#include <QString>

namespace ferrolume {

// A button of a per-file question (an export conflict, an import of a file
// already stored): the same size, font and manners in every such dialog.
// Return goes to the dialog's default button only, never to whichever choice
// happens to have the focus, hence no auto-default.
QPushButton* make_choice_button(QWidget* parent, const char* name, const QString& text,
                                const QString& style, const QString& description);

}  // namespace ferrolume
