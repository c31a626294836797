#include "ui/components/change_password_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "crypto/exceptions.h"
#include "storage/vault_manager.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/dialogs.h"
#include "ui/components/secret_entry.h"
#include "ui/components/strength_meter.h"
#include "ui/components/tick_box.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int DIALOG_WIDTH = 520;
constexpr int DIALOG_HEIGHT = 520;

QLineEdit* make_secret_entry(const QString& object_name, const QString& placeholder,
                             const QString& accessible_name) {
    return Theme::text_entry(nullptr, object_name, placeholder, 36, Theme::default_font(12), true,
                             accessible_name);
}

}  // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, VaultManager* manager,
                                           std::function<void()> on_changed)
    : FerrolumeDialog(parent), manager_(manager), on_changed_(std::move(on_changed)) {
    prepare_window(QStringLiteral("Cambiar Contraseña - Ferrolume"), DIALOG_WIDTH, DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("change_password_content"));
    content->setStyleSheet(
        QStringLiteral("QWidget#change_password_content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    card->addWidget(content);

    add_dialog_heading(
        column, QStringLiteral("Cambiar la Contraseña Maestra"),
        QStringLiteral("Los archivos no se vuelven a cifrar: solo cambia la contraseña que "
                       "protege la clave del baúl."));

    add_field_label(column, QStringLiteral("Contraseña Actual:"));
    current_entry_ = make_secret_entry(QStringLiteral("current_pwd_entry"),
                                       QStringLiteral("Contraseña actual..."),
                                       QStringLiteral("Contraseña Actual"));
    column->addWidget(current_entry_);
    column->addSpacing(12);

    add_field_label(column, QStringLiteral("Nueva Contraseña Maestra:"));
    new_entry_ = make_secret_entry(QStringLiteral("new_pwd_entry"),
                                   QStringLiteral("Nueva contraseña maestra..."),
                                   QStringLiteral("Nueva Contraseña Maestra"));
    connect(new_entry_, &QLineEdit::textChanged, this, [this] { _on_password_change(); });
    QHBoxLayout* pwd_row = make_password_row(new_entry_, &btn_show_pwd_);
    connect(btn_show_pwd_, &QCheckBox::toggled, this, [this] { _toggle_show_pwd(); });
    column->addLayout(pwd_row);
    column->addSpacing(8);

    meter_ = new PasswordStrengthMeter(content);
    column->addWidget(meter_);
    column->addSpacing(12);

    add_field_label(column, QStringLiteral("Confirmar Nueva Contraseña:"));
    confirm_entry_ = make_secret_entry(QStringLiteral("confirm_pwd_entry"),
                                       QStringLiteral("Repite la nueva contraseña..."),
                                       QStringLiteral("Confirmar Nueva Contraseña"));
    column->addWidget(confirm_entry_);
    column->addSpacing(20);
    column->addStretch(1);

    column->addLayout(make_dialog_actions(this, QStringLiteral("Cambiar Contraseña"),
                                          QStringLiteral("btn_change_password"), 40,
                                          [this] { _on_submit(); }));
    present();
    current_entry_->setFocus();
}

ChangePasswordDialog::~ChangePasswordDialog() {
    // Changed, cancelled, refused or closed by the inactivity lock: nothing
    // typed outlives the dialog.
    wipe_entries({current_entry_, new_entry_, confirm_entry_});
}

void ChangePasswordDialog::close_with_negative_answer() {
    wipe_entries({current_entry_, new_entry_, confirm_entry_});
    FerrolumeDialog::close_with_negative_answer();
}

void ChangePasswordDialog::_on_password_change() {
    meter_->update_password(new_entry_->text());
}

void ChangePasswordDialog::_toggle_show_pwd() {
    show_passwords(btn_show_pwd_->isChecked(), {new_entry_, confirm_entry_});
}

void ChangePasswordDialog::_on_submit() {
    const SecretText current = secret_text_of(*current_entry_);
    if (current.empty()) {
        new MessageDialog(this, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, introduce la contraseña actual."),
                          QStringLiteral("warning"));
        return;
    }
    const SecretText password = secret_text_of(*new_entry_);
    if (!accept_new_password(this, password, secret_text_of(*confirm_entry_)))
        return;
    try {
        manager_->change_password(current, password);
    } catch (const InvalidPasswordError&) {
        wipe_entry(*current_entry_);
        current_entry_->setFocus();
        new MessageDialog(this, QStringLiteral("Contraseña Incorrecta"),
                          QStringLiteral("La contraseña actual no es correcta. No se ha cambiado "
                                         "nada."),
                          QStringLiteral("error"));
        return;
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Cambiar Contraseña"),
                          QStringLiteral("No se pudo guardar la nueva contraseña; el baúl sigue "
                                         "abriéndose con la anterior:\n%1")
                              .arg(QString::fromUtf8(error.what())),
                          QStringLiteral("error"));
        return;
    }
    destroy_then(this, [callback = on_changed_] {
        if (callback)
            callback();
    });
}

void ChangePasswordDialog::keyPressEvent(QKeyEvent* event) {
    if (!handle_return_and_escape(this, event))
        FerrolumeDialog::keyPressEvent(event);
}

}  // namespace ferrolume
