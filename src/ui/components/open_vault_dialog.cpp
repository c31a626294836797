/*
 * Links an existing vault by folder, without unlocking it. The path typed or picked goes through
 * find_vault_in_folder(), which either shows a message and gives nothing, or gives a manager whose
 * header has been read together with that header's id. On success the dialog stores the manager in
 * opened_vault_, hides, and then announces the vault; the receiver collects the manager through
 * take_vault() while the dialog still exists. A refusal leaves the dialog open with the path as
 * typed.
 */
#include "ui/components/open_vault_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "crypto/exceptions.h"
#include "storage/vault_manager.h"
#include "ui/components/choosers.h"
#include "ui/components/dialog_completion.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/path_text.h"
#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int OPEN_DIALOG_WIDTH = 480;
constexpr int OPEN_DIALOG_HEIGHT = 280;

// The last component of the folder as typed; a trailing separator is ignored.
QString folder_name(const QString& folder) {
    // Separators are unified first, then cleanPath() drops the trailing one, because fileName() of
    // a path ending in "/" is empty: "/datos/Casa/" becomes "/datos/Casa" and gives "Casa". It
    // also resolves "..", so "/datos/Casa/../Viejo" gives "Viejo". A bare root "/" has no last
    // component and gives an empty name.
    return QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(folder))).fileName();
}

// The header's "vault_id" as text, read the way the vault manager reads it.
std::optional<std::string> header_vault_id(const Json& header) {
    // A missing key and a JSON null both count as no id. An empty string is still an id, and comes
    // back as an empty string rather than nullopt.
    const auto found = header.find("vault_id");
    if (found == header.end() || found->is_null()) {
        return std::nullopt;
    }
    // A string is taken without its JSON quotes; another type is written out as JSON, so the
    // number 42 and the string "42" both give "42".
    return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

OpenVaultDialog::OpenVaultDialog(QWidget* parent) : FerrolumeDialog(parent) {
    prepare_window(QStringLiteral("Abrir Baúl Existente - Ferrolume"), OPEN_DIALOG_WIDTH,
                   OPEN_DIALOG_HEIGHT);
    QVBoxLayout* column = build_card();
    column->setContentsMargins(16, 16, 16, 16);

    column->addWidget(make_dialog_label(QStringLiteral("Abrir Baúl Existente"),
                                        Theme::font(16, true), Theme::colours().text_primary));
    column->addSpacing(4);
    auto* hint = make_dialog_label(
        QStringLiteral("Selecciona la carpeta que contiene el archivo vault.meta de tu baúl:"),
        Theme::font(11), Theme::colours().text_muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addSpacing(16);

    auto* path_row = new QHBoxLayout();
    path_row->setSpacing(8);
    path_entry_ = Theme::text_entry(
        nullptr, QStringLiteral("path_entry"), QStringLiteral("Ruta de la carpeta del baúl..."), 36,
        Theme::default_font(12), false, QStringLiteral("Carpeta del baúl"));
    path_row->addWidget(path_entry_, 1);
    auto* browse = make_outline_button(QStringLiteral("Examinar..."), QStringLiteral("btn_browse"));
    browse->setFixedSize(90, 36);
    connect(browse, &QPushButton::clicked, this, [this] { _on_browse(); });
    path_row->addWidget(browse);
    column->addLayout(path_row);
    column->addStretch(1);

    column->addLayout(make_dialog_actions(this, QStringLiteral("Vincular Baúl"),
                                          QStringLiteral("btn_open"), 36, [this] { _on_open(); }));
    // make_dialog_actions() hands back a layout, not the button, so the button is looked up by its
    // object name. The name here must match the one given in the call above, and the lookup must
    // follow it.
    set_default_button(findChild<QPushButton*>(QStringLiteral("btn_open")));

    present();
    path_entry_->setFocus();
}

// Defaulted here and not in the header, where VaultManager is only declared: destroying the
// unique_ptr needs the complete type.
OpenVaultDialog::~OpenVaultDialog() = default;

void OpenVaultDialog::_on_browse() {
    const std::optional<QString> folder =
        choose_folder(ChooserPurpose::vault_folder, this,
                      QStringLiteral("Seleccionar Carpeta del Baúl Existente"));
    // A cancelled choice leaves what was typed untouched. A chosen folder only fills the entry; it
    // is checked when the user presses "Vincular Baúl".
    if (folder.has_value() && !folder->isEmpty()) {
        path_entry_->setText(*folder);
    }
}

// Expects `folder` already trimmed: a text of blanks alone would pass the empty check and be
// looked up as a path. The checks run from cheapest to dearest, and the first that fails creates
// its own message, so a caller just stops when it gets nullopt.
std::optional<FoundVault> find_vault_in_folder(QWidget* parent, const QString& folder) {
    if (folder.isEmpty()) {
        new MessageDialog(parent, QStringLiteral("Campo Vacío"),
                          QStringLiteral("Por favor, selecciona la carpeta del baúl."),
                          QStringLiteral("warning"));
        return std::nullopt;
    }
    const std::filesystem::path vault_folder = to_fs_path(folder);
    // Looked for before a manager is made, so that picking the wrong folder gets advice about the
    // vault's root instead of a header reading error.
    if (!name_taken(vault_folder / META_FILENAME)) {
        new MessageDialog(parent, QStringLiteral("Baúl Inválido"),
                          QStringLiteral("No se encontró 'vault.meta' en la carpeta:\n%1\n"
                                         "Asegúrate de seleccionar la raíz de un baúl creado por "
                                         "Ferrolume.")
                              .arg(folder),
                          QStringLiteral("error"));
        return std::nullopt;
    }
    FoundVault found;
    try {
        found.manager = std::make_unique<VaultManager>(vault_folder);
        const Json& header = found.manager->load_header();
        // Text such as [] or 42 is valid JSON but no header. Throwing inside the try sends this
        // case through the same message as a header that fails to load.
        if (!header.is_object()) {
            throw InvalidVaultHeaderError("La cabecera vault.meta no es un objeto JSON.");
        }
        // The id is copied out as text, so it does not depend on the header, which is held by
        // reference here.
        found.vault_id = header_vault_id(header);
    } catch (const std::exception& error) {
        new MessageDialog(
            parent, QStringLiteral("Error al Cargar Baúl"),
            QStringLiteral("No se pudo cargar la cabecera del baúl:\n%1").arg(error_message(error)),
            QStringLiteral("error"));
        return std::nullopt;
    }
    return found;
}

void OpenVaultDialog::_on_open() {
    const QString folder = path_entry_->text().trimmed();
    std::optional<FoundVault> found = find_vault_in_folder(this, folder);
    if (!found)
        return;
    // Stored before the report, since the receiver of vaultOpened calls take_vault() to get it.
    opened_vault_ = std::move(found->manager);
    // The report runs later from the event loop, when `folder` and `found` no longer exist; the
    // lambda therefore captures its own copies of the name, path and id.
    hide_then_report(
        this, [this, name = folder_name(folder).toStdString(), vault_folder = to_fs_path(folder),
               vault_id = found->vault_id] { emit vaultOpened(name, vault_folder, vault_id); });
}

std::unique_ptr<VaultManager> OpenVaultDialog::take_vault() {
    // Moving from the member leaves it null, so a second call returns an empty pointer. A vault
    // nobody takes is destroyed with the dialog.
    return std::move(opened_vault_);
}

}  // namespace ferrolume
