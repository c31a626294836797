/*
 * Lets the user edit the vault's name and writes it through the manager before anyone is told. The
 * constructor loads the current name, and _on_save() trims the input, refuses an empty one and
 * calls rename_vault(). Either failure opens a message and leaves this dialog open with the typed
 * text, so the user can try again; `renamed` is emitted only after the manager has accepted the
 * name.
 */
#include "ui/components/rename_vault_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/vault_manager.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int RENAME_VAULT_DIALOG_WIDTH = 460;
constexpr int RENAME_VAULT_DIALOG_HEIGHT = 230;

}  // namespace

// `manager` is not owned and must not be null: it is read here and used again on saving, so it has
// to outlive the dialog.
RenameVaultDialog::RenameVaultDialog(QWidget* parent, VaultManager* manager)
    : FerrolumeDialog(parent), manager_(manager) {
    prepare_window(QStringLiteral("Renombrar Baúl - Ferrolume"), RENAME_VAULT_DIALOG_WIDTH,
                   RENAME_VAULT_DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("rename_content"));
    content->setStyleSheet(QStringLiteral("QWidget#rename_content { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    card->addWidget(content);

    add_field_label(column, QStringLiteral("Nombre del Baúl:"));
    name_entry_ = Theme::text_entry(
        nullptr, QStringLiteral("name_entry"), QStringLiteral("Ej: Personal, Finanzas, Laboral..."),
        36, Theme::default_font(12), false, QStringLiteral("Nombre del Baúl"));
    name_entry_->setText(QString::fromStdString(manager_->vault_name()));
    // The whole name is selected, so typing replaces it at once.
    name_entry_->selectAll();
    column->addWidget(name_entry_);
    column->addSpacing(20);
    column->addStretch(1);
    column->addLayout(make_dialog_actions(this, QStringLiteral("Guardar"),
                                          QStringLiteral("btn_save_name"), 40,
                                          [this] { _on_save(); }));
    // The lookup goes by object name and has to match the one given to make_dialog_actions()
    // above.
    set_default_button(findChild<QPushButton*>(QStringLiteral("btn_save_name")));
    present();
    name_entry_->setFocus();
}

void RenameVaultDialog::_on_save() {
    // Outer spaces are dropped before the test: "  Casa " is saved as "Casa", and a name of spaces
    // alone counts as empty.
    const std::string name = name_entry_->text().trimmed().toStdString();
    if (name.empty()) {
        new MessageDialog(this, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, introduce un nombre para el baúl."),
                          QStringLiteral("warning"));
        return;
    }
    try {
        // An unchanged name gets no special treatment: it is stored again and reported like a new
        // one. Failure is signalled by an exception, which skips the report below.
        manager_->rename_vault(name);
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Renombrar"),
                          QStringLiteral("No se pudo guardar el nuevo nombre del baúl:\n%1")
                              .arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }
    // The name is read back from the manager rather than taken from the entry, and it is copied
    // while the capture is made, so the signal does not need the manager later.
    hide_then_report(this, [this, stored = QString::fromStdString(manager_->vault_name())] {
        emit renamed(stored);
    });
}

}  // namespace ferrolume
