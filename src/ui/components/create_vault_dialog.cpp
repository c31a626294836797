/*
 * Builds the form for a new vault and turns its input into a vault on disk. The constructor lays
 * the fields out in a scroll area and shows the dialog; the create button then runs _on_create,
 * which checks name, folder and passwords in turn, derives the vault's folder and looks for a
 * vault already there before it creates one. On success the vault waits in created_vault_ while
 * the signal goes out from the event loop, and the receiver must take it during that signal. A
 * refused check or a failed creation returns without hiding the dialog, so the user can try again.
 */
#include "ui/components/create_vault_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <system_error>

#include "crypto/password_rule.h"
#include "storage/vault_manager.h"
#include "ui/components/choosers.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/existing_vault_question.h"
#include "ui/components/new_password_fields.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/path_text.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int CREATE_DIALOG_WIDTH = 520;
constexpr int CREATE_DIALOG_HEIGHT = 580;
constexpr const char* BASE_FOLDER_NAME = "Ferrolume_Vaults";

// The entry is made without a parent: the layout it is added to hands it to the content widget,
// which then owns it.
QLineEdit* make_entry(const QString& object_name, const QString& placeholder, bool masked,
                      const QString& accessible_name) {
    return Theme::text_entry(nullptr, object_name, placeholder, 36, Theme::default_font(12), masked,
                             accessible_name);
}

}  // namespace

CreateVaultDialog::CreateVaultDialog(QWidget* parent) : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Crear Nuevo Baúl - Ferrolume"), CREATE_DIALOG_WIDTH,
                   CREATE_DIALOG_HEIGHT);
    QVBoxLayout* card = build_card();

    auto* scroll = new QScrollArea();
    // The object names set here are what the style sheet's # selectors match. Selecting by name
    // keeps the transparent background to these widgets, where a bare rule would cascade into the
    // entries and buttons inside them.
    scroll->setObjectName(QStringLiteral("create_scroll"));
    // The content follows the width of the viewport, so no horizontal bar is needed; what does not
    // fit in height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#create_scroll { background: transparent; border: none; }"
                       " QWidget#create_viewport, QWidget#create_content"
                       " { background: transparent; }"));
    scroll->viewport()->setObjectName(QStringLiteral("create_viewport"));
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("create_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(0);
    scroll->setWidget(content);
    card->addWidget(scroll);

    add_dialog_heading(
        column, QStringLiteral("Crear un Nuevo Baúl Cifrado"),
        QStringLiteral(
            "Configura un espacio seguro aislado con su propia contraseña y clave maestra."));

    add_field_label(column, QStringLiteral("Nombre del Baúl:"));
    name_entry_ = make_entry(QStringLiteral("name_entry"),
                             QStringLiteral("Ej: Personal, Finanzas, Laboral..."), false,
                             QStringLiteral("Nombre del Baúl"));
    column->addWidget(name_entry_);
    column->addSpacing(12);

    add_field_label(column, QStringLiteral("Ubicación en disco (Carpeta destino):"));
    auto* path_row = new QHBoxLayout();
    path_row->setSpacing(8);
    path_entry_ = make_entry(QStringLiteral("path_entry"), default_base_folder(), false,
                             QStringLiteral("Ubicación en disco"));
    // The default is both text and placeholder: a user who clears the field still sees it as a
    // hint, but _on_create reads the text alone and refuses an empty one.
    path_entry_->setText(default_base_folder());
    path_row->addWidget(path_entry_, 1);
    auto* browse = make_outline_button(QStringLiteral("Examinar..."), QStringLiteral("btn_browse"));
    browse->setFixedSize(90, 36);
    connect(browse, &QPushButton::clicked, this, [this] { _on_browse(); });
    path_row->addWidget(browse);
    column->addLayout(path_row);
    column->addSpacing(12);

    password_fields_ = new NewPasswordFields(
        content,
        NewPasswordTexts{
            QStringLiteral("Contraseña Maestra del Baúl:"), QStringLiteral("pwd_entry"),
            QStringLiteral("Contraseña maestra..."), QStringLiteral("Contraseña Maestra del Baúl"),
            QStringLiteral("Confirmar Contraseña:"), QStringLiteral("confirm_pwd_entry"),
            QStringLiteral("Repite la contraseña..."), QStringLiteral("Confirmar Contraseña")},
        NewPasswordLook::dialog());
    column->addWidget(password_fields_);
    column->addSpacing(20);
    // Takes up the spare height, which keeps the fields together at the top and the buttons at the
    // bottom.
    column->addStretch(1);

    column->addLayout(make_dialog_actions(this, QStringLiteral("Crear Baúl Cifrado"),
                                          QStringLiteral("btn_create"), 40,
                                          [this] { _on_create(); }));
    // Looked up by object name, so this must follow the action row that creates the button, and
    // both names must stay the same.
    set_default_button(findChild<QPushButton*>(QStringLiteral("btn_create")));

    present();
    // Typing starts in the first field, not in the void.
    name_entry_->setFocus();
}

CreateVaultDialog::~CreateVaultDialog() {
    // Created, cancelled or closed: no typed password outlives the dialog.
    password_fields_->wipe();
}

QString CreateVaultDialog::default_base_folder() {
    const std::filesystem::path home = to_fs_path(QDir::homePath());
    return QDir::toNativeSeparators(to_path_text(home / BASE_FOLDER_NAME));
}

QString CreateVaultDialog::safe_folder_name(const QString& name) {
    QString kept;
    for (const char32_t code_point : name.toUcs4()) {
        const bool allowed = QChar::isLetterOrNumber(code_point) || code_point == U' ' ||
                             code_point == U'_' || code_point == U'-';
        if (allowed) {
            kept.append(QString::fromUcs4(&code_point, 1));
        }
    }
    // Trimmed after filtering, because dropping a sign can bare a space: "? Fotos" becomes "
    // Fotos" and then "Fotos". Spaces inside the name stay. When nothing but spaces is left, start
    // meets end and the result is empty.
    qsizetype start = 0;
    qsizetype end = kept.size();
    while (start < end && kept.at(start) == QLatin1Char(' ')) {
        ++start;
    }
    while (end > start && kept.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return kept.mid(start, end - start);
}

void CreateVaultDialog::_on_browse() {
    const std::optional<QString> folder = choose_folder(
        ChooserPurpose::vault_folder, this, QStringLiteral("Seleccionar Carpeta para el Baúl"));
    // A chooser closed without a choice leaves the typed path as it was.
    if (folder.has_value() && !folder->isEmpty()) {
        path_entry_->setText(*folder);
    }
}

void CreateVaultDialog::_on_create() {
    const QString name = name_entry_->text().trimmed();
    const QString base_folder = path_entry_->text().trimmed();
    // Passwords are taken exactly as typed: blanks are part of them.
    const SecretText password = password_fields_->password();

    if (name.isEmpty()) {
        // The message shows itself from its constructor and does not wait, so the return has to
        // follow at once.
        new MessageDialog(this, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, introduce un nombre para el baúl."),
                          QStringLiteral("warning"));
        return;
    }
    if (base_folder.isEmpty()) {
        new MessageDialog(this, QStringLiteral("Campo Obligatorio"),
                          QStringLiteral("Por favor, selecciona una carpeta de destino."),
                          QStringLiteral("warning"));
        return;
    }
    if (!accept_new_password(this, password, password_fields_->confirmation())) {
        return;
    }
    // The dialog may be destroyed while the strength check runs, so `self` is tested before any
    // member is used again.
    QPointer<CreateVaultDialog> self(this);
    if (!password_fields_->accept_strength(this) || !self) {
        return;
    }

    const QString safe_name = safe_folder_name(name);
    std::filesystem::path vault_folder = to_fs_path(base_folder);
    // With base "/home/u/B", the name "Mi baúl" gives "/home/u/B/Mi baúl". A name that leaves no
    // usable character puts the vault in the base folder itself.
    if (!safe_name.isEmpty()) {
        vault_folder /= to_fs_path(safe_name);
    }
    // Checked before anything is written, so an existing vault is never overwritten.
    if (name_taken(vault_folder / META_FILENAME)) {
        // The callback keeps its own copy of the path and a guarded pointer, so it relies neither
        // on the locals of this call nor on the dialog still being there.
        offer_existing_vault(this, vault_folder, _known_name(vault_folder), [self, vault_folder] {
            if (self) {
                hide_then_report(
                    self, [self, vault_folder] { emit self->openExistingRequested(vault_folder); });
            }
        });
        return;
    }

    std::unique_ptr<VaultManager> manager;
    try {
        // The vault gets the name as typed, apart from outer blanks, and not the filtered folder
        // name: signs lost from the path survive here.
        manager = VaultManager::create_new_vault(vault_folder, name.toStdString(), password);
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Crear Baúl"),
                          QStringLiteral("No se pudo inicializar el baúl en el disco:\n%1")
                              .arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }

    // Stored before the report is queued, because the receiver of vaultCreated calls take_vault().
    // A vault nobody takes is destroyed with the dialog. The plain `this` captured below is
    // enough, as hide_then_report skips the report once the dialog is gone.
    created_vault_ = std::move(manager);
    hide_then_report(this, [this, name = name.toStdString(), vault_folder] {
        emit vaultCreated(name, vault_folder);
    });
}

std::optional<std::string> CreateVaultDialog::_known_name(
    const std::filesystem::path& folder) const {
    // Without a lookup no id could be turned into a name, so the header is not even read.
    if (!name_lookup_)
        return std::nullopt;
    try {
        VaultManager existing(folder);
        existing.load_header();
        if (const std::optional<std::string> id = existing.vault_id())
            return name_lookup_(*id);
    } catch (const std::exception&) {
        // An unreadable header names nothing: the message stays neutral.
    }
    return std::nullopt;
}

std::unique_ptr<VaultManager> CreateVaultDialog::take_vault() {
    // Moving out leaves the member null, so a second call returns null.
    return std::move(created_vault_);
}

}  // namespace ferrolume
