#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <initializer_list>

#include "crypto/secret_text.h"

class QBoxLayout;
class QCheckBox;
class QDialog;
class QFont;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ferrolume {

// Widgets shared by the create and link vault dialogs, so both look alike.

QLabel* make_dialog_label(const QString& text, const QFont& font, const char* colour);

// Transparent button with a BORDER_DARK border, as every cancel/browse button.
QPushButton* make_outline_button(const QString& text, const QString& object_name);

// The bottom row: "Cancelar" (closes the dialog) then the cyan primary action.
QHBoxLayout* make_dialog_actions(QDialog* dialog, const QString& primary_text,
                                 const QString& primary_name, int height,
                                 const std::function<void()>& on_primary);

// The title (size 18 bold) and the wrapped subtitle at the top of a form.
void add_dialog_heading(QBoxLayout* column, const QString& title, const QString& subtitle);
// The bold label above one of a form's fields.
void add_field_label(QBoxLayout* column, const QString& text);

// A row holding `entry` and, to its right, the "Ver" box that shows the
// dialog's passwords while ticked (returned through `show_box`).
QHBoxLayout* make_password_row(QLineEdit* entry, QCheckBox** show_box);
// Shows the text of `entries` when `shown`, masks it otherwise.
void show_passwords(bool shown, std::initializer_list<QLineEdit*> entries);

// Checks a new master password and its confirmation, telling the user what is
// wrong in a message over `dialog` (empty, different, too weak by the shared
// password rule); true when the password can be used.
bool accept_new_password(QWidget* dialog, const SecretText& password,
                         const SecretText& confirmation);

// True when anything at all (file, folder, even a dangling link) has that name.
bool name_taken(const std::filesystem::path& path);

}  // namespace ferrolume
