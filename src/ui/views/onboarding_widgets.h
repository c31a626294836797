#pragma once

#include <QString>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ferrolume {

// The wizard's own controls, shared by its steps so that they look alike.

QLabel* make_wizard_label(QWidget* parent, const QString& text, const QFont& font,
                          const char* colour);
// The bold label above one of a step's fields.
QLabel* make_wizard_field_label(QWidget* parent, const QString& text);
QLineEdit* make_wizard_entry(QWidget* parent, const QString& object_name,
                             const QString& placeholder, int height, bool masked,
                             const QString& accessible_name);
// The filled accent button that moves the wizard on.
QPushButton* make_wizard_primary_button(QWidget* parent, const QString& object_name,
                                        const QString& text, int height);
QPushButton* make_wizard_outline_button(QWidget* parent, const QString& object_name,
                                        const QString& text, int font_size);

}  // namespace ferrolume
