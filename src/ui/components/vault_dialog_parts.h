#pragma once

#include <QString>
#include <filesystem>
#include <functional>

class QDialog;
class QFont;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace ferrolume {

// Widgets shared by the create and link vault dialogs, so both look alike.

QLabel* make_dialog_label(const QString& text, const QFont& font, const char* colour);

// Transparent button with a BORDER_DARK border, as every cancel/browse button.
QPushButton* make_outline_button(const QString& text, const QString& object_name);

// The bottom row: "Cancelar" (closes the dialog) then the cyan primary action.
QHBoxLayout* make_dialog_actions(QDialog* dialog, const QString& primary_text,
                                 const QString& primary_name, int height,
                                 const std::function<void()>& on_primary);

// Return neither closes these forms nor presses a button (the inputs typed so
// far stay); Escape cancels, as "Cancelar" does. True when the key was taken.
bool handle_return_and_escape(QDialog* dialog, QKeyEvent* event);

// True when anything at all (file, folder, even a dangling link) has that name.
bool name_taken(const std::filesystem::path& path);

}  // namespace ferrolume
