/*
 * Builds the rows, labels and buttons of the vault dialogs and checks what is typed into them. The
 * makers create their widgets and layouts without a parent, so they get an owner only when the
 * caller puts them into a dialog's layout. Colours and fonts are read from Theme at the moment of
 * each call. The checks at the end answer with a bool and leave it to the caller to go on or stop.
 */
#include "ui/components/vault_dialog_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <system_error>

#include "crypto/password_rule.h"
#include "ui/components/dialogs.h"
#include "ui/components/tick_box.h"
#include "ui/theme.h"

namespace ferrolume {

QLabel* make_dialog_label(const QString& text, const QFont& font, const char* colour) {
    return Theme::plain_label(nullptr, text, font, colour);
}

QPushButton* make_outline_button(const QString& text, const QString& object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setFont(Theme::font(12));
    button->setCursor(Qt::PointingHandCursor);
    // In a QDialog push buttons are auto-default unless told otherwise, so without this the Enter
    // key in an entry could press the button.
    button->setAutoDefault(false);
    button->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    return button;
}

// Both buttons share `height`, and the stretch before them keeps them at the right edge. The row
// spacing is 0, so the gap between them is exactly the 8 pixels added by hand.
QHBoxLayout* make_dialog_actions(QDialog* dialog, const QString& primary_text,
                                 const QString& primary_name, int height,
                                 const std::function<void()>& on_primary) {
    auto* actions = new QHBoxLayout();
    actions->setSpacing(0);
    actions->addStretch(1);
    auto* cancel = make_outline_button(QStringLiteral("Cancelar"), QStringLiteral("btn_cancel"));
    cancel->setFixedHeight(height);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->close(); });
    actions->addWidget(cancel);
    actions->addSpacing(8);
    auto* primary = new QPushButton(primary_text);
    primary->setObjectName(primary_name);
    primary->setFont(Theme::font(12, true));
    primary->setFixedHeight(height);
    primary->setCursor(Qt::PointingHandCursor);
    primary->setAutoDefault(false);
    primary->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    // The lambda holds its own copy of `on_primary`, so the caller's function object may go out of
    // scope; whatever it captured by reference must still outlive the dialog. It must not be
    // empty, since calling an empty std::function throws.
    QObject::connect(primary, &QPushButton::clicked, dialog, [on_primary] { on_primary(); });
    actions->addWidget(primary);
    return actions;
}

void add_dialog_heading(QBoxLayout* column, const QString& title, const QString& subtitle) {
    column->addWidget(
        make_dialog_label(title, Theme::font(18, true), Theme::colours().text_primary));
    column->addSpacing(4);
    QLabel* below = make_dialog_label(subtitle, Theme::font(11), Theme::colours().text_muted);
    below->setWordWrap(true);
    column->addWidget(below);
    column->addSpacing(16);
}

void add_field_label(QBoxLayout* column, const QString& text) {
    column->addWidget(
        make_dialog_label(text, Theme::font(12, true), Theme::colours().text_primary));
    column->addSpacing(4);
}

// The box is not connected to anything here: the caller takes it from `show_box`, which must not
// be null, and ties its toggling to show_passwords.
QHBoxLayout* make_password_row(QLineEdit* entry, QCheckBox** show_box) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The stretch of 1 gives the entry all the width that the fixed box leaves.
    row->addWidget(entry, 1);
    auto* box = new TickBox(QStringLiteral("Ver"));
    box->setObjectName(QStringLiteral("btn_show_pwd"));
    box->setAccessibleName(QStringLiteral("Mostrar contraseñas"));
    box->setFixedWidth(50);
    box->setFont(Theme::default_font(12));
    box->setStyleSheet(Theme::checkbox_style());
    row->addWidget(box);
    *show_box = box;
    return row;
}

// Only the echo mode changes, so the typed text stays as it is.
void show_passwords(bool shown, std::initializer_list<QLineEdit*> entries) {
    for (QLineEdit* entry : entries)
        entry->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

// Stops at the first rule that fails, so the user sees one message at a time.
bool accept_new_password(QWidget* dialog, const SecretText& password,
                         const SecretText& confirmation) {
    // Tested before the comparison, because two empty fields are equal and would pass it.
    if (password.empty()) {
        new MessageDialog(dialog, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, introduce una contraseña maestra."),
                          QStringLiteral("warning"));
        return false;
    }
    if (!(password == confirmation)) {
        new MessageDialog(dialog, QStringLiteral("Contraseñas No Coinciden"),
                          QStringLiteral("Las contraseñas introducidas no son iguales."),
                          QStringLiteral("error"));
        return false;
    }
    // The limit is decided by meets_master_password_minimum; the number in the message is plain
    // text and has to be kept in step with it by hand.
    if (!meets_master_password_minimum(password)) {
        new MessageDialog(dialog, QStringLiteral("Contraseña Débil"),
                          QStringLiteral("Por motivos de seguridad criptográfica, la contraseña "
                                         "debe contener al menos 6 caracteres (recomendado 12+)."),
                          QStringLiteral("warning"));
        return false;
    }
    return true;
}

// symlink_status looks at the link itself, where status would follow it and report a dangling one
// as not found. The error_code overload makes a failed lookup return false instead of throwing.
bool name_taken(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace ferrolume
