/*
 * Gives the wizard its first vault, either newly created from the name, location and password
 * typed here or taken over from the dialog that opens an existing one. Both ways register the
 * vault in the configuration, put its manager in ready_vault_ and then emit vaultReady, during
 * which the receiver collects it with take_vault(). They differ when the configuration cannot be
 * saved: an existing vault is then not adopted, while a new one is already on disk and is handed
 * over anyway. Creation runs in the interface thread, so the busy state is drawn before it starts.
 */
#include "ui/views/onboarding_vault_step.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <system_error>

#include "crypto/password_rule.h"
#include "storage/app_config.h"
#include "storage/vault_manager.h"
#include "ui/components/choosers.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/new_password_fields.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/return_key.h"
#include "ui/path_text.h"
#include "ui/theme.h"
#include "ui/views/onboarding_widgets.h"

namespace ferrolume {

namespace {

const QString FINISH_TEXT = QStringLiteral("🛡 Finalizar y Abrir Ferrolume");
const QString FINISH_BUSY_TEXT = QStringLiteral("Inicializando Baúl Cifrado...");

// "Anything named" vault.meta: a dangling link or a folder counts too, so an
// existing vault is never overwritten.
bool has_vault_header(const std::filesystem::path& folder) {
    // symlink_status() looks at the name itself and does not follow a link, which is why a
    // dangling one is found. The call stands left of && because it fills `ec`, which the right
    // side then reads.
    std::error_code ec;
    return std::filesystem::symlink_status(folder / META_FILENAME, ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

}  // namespace

// The helpers append to the layout installed here, so their order is the order on screen, and the
// layout has to exist before the first of them runs. The focus comes last, when the name entry has
// been created.
OnboardingVaultStep::OnboardingVaultStep(QWidget* parent, AppConfig& config)
    : QWidget(parent), config_(config) {
    setObjectName(QStringLiteral("onboarding_step_3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(make_wizard_label(this, QStringLiteral("Crear tu Primer Baúl Seguro"),
                                        Theme::font(20, true), Theme::colours().text_primary));
    auto* description = make_wizard_label(
        this,
        QStringLiteral(
            "Crea un baúl inicial para comenzar a almacenar tus archivos confidenciales."),
        Theme::font(11), Theme::colours().text_muted);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addSpacing(12);

    _add_location_fields();

    password_fields_ = new NewPasswordFields(
        this,
        NewPasswordTexts{
            QStringLiteral("Contraseña Maestra:"), QStringLiteral("v_pwd_entry"),
            QStringLiteral("Contraseña maestra..."), QStringLiteral("Contraseña Maestra"),
            QStringLiteral("Confirmar Contraseña:"), QStringLiteral("v_confirm_entry"),
            QStringLiteral("Repite la contraseña..."), QStringLiteral("Confirmar Contraseña")},
        NewPasswordLook::wizard());
    layout->addWidget(password_fields_);
    layout->addSpacing(16);

    _add_actions();
    vault_name_entry_->setFocus();
}

void OnboardingVaultStep::_add_location_fields() {
    // The cast holds because the constructor installs a QVBoxLayout on this widget before calling;
    // another layout type there would break it and the one in _add_actions.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(make_wizard_field_label(this, QStringLiteral("Nombre del Baúl:")));
    layout->addSpacing(2);
    vault_name_entry_ = make_wizard_entry(this, QStringLiteral("vault_name_entry"),
                                          QStringLiteral("Ej: Baúl Principal"), 34, false,
                                          QStringLiteral("Nombre del Baúl"));
    vault_name_entry_->setText(QString::fromUtf8(DEFAULT_VAULT_NAME_TEXT));
    layout->addWidget(vault_name_entry_);
    layout->addSpacing(8);

    layout->addWidget(make_wizard_field_label(this, QStringLiteral("Ubicación en disco:")));
    layout->addSpacing(2);
    auto* path_row = new QHBoxLayout();
    path_row->setSpacing(6);
    // The same folder serves as hint and as text. Clearing the entry shows it again as a hint
    // only: an empty location is refused on finishing, not replaced by this default.
    const QString base_folder = CreateVaultDialog::default_base_folder();
    vault_path_entry_ = make_wizard_entry(this, QStringLiteral("vault_path_entry"), base_folder, 34,
                                          false, QStringLiteral("Ubicación en disco"));
    vault_path_entry_->setText(base_folder);
    path_row->addWidget(vault_path_entry_, 1);
    auto* browse = make_wizard_outline_button(this, QStringLiteral("btn_browse"),
                                              QStringLiteral("Examinar"), 12);
    browse->setFixedSize(80, 34);
    // The fixed width leaves no room for the usual side padding.
    browse->setStyleSheet(browse->styleSheet() +
                          QStringLiteral(" QPushButton, QPushButton:focus { padding: 0px; }"));
    connect(browse, &QPushButton::clicked, this, [this] { _on_browse_vault_path(); });
    path_row->addWidget(browse);
    layout->addLayout(path_row);
    layout->addSpacing(8);
}

void OnboardingVaultStep::_add_actions() {
    // A returning user (a new machine, a reinstall) opens the vault they
    // already have instead of creating a throwaway one.
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    auto* open_existing = make_wizard_outline_button(this, QStringLiteral("btn_open_existing"),
                                                     QStringLiteral("📂 Abrir baúl existente"), 12);
    open_existing->setFixedHeight(40);
    connect(open_existing, &QPushButton::clicked, this, [this] { _on_open_existing_vault(); });
    actions->addWidget(open_existing, 1);
    btn_finish_ = make_wizard_primary_button(this, QStringLiteral("btn_finish"), FINISH_TEXT, 40);
    connect(btn_finish_, &QPushButton::clicked, this, [this] { _finish(); });
    actions->addWidget(btn_finish_, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(actions);
    new ReturnPressesButtons(this, btn_finish_);
}

// Moves the manager out, so a second call gives null, as does a call before a vault is ready.
std::unique_ptr<VaultManager> OnboardingVaultStep::take_vault() {
    return std::move(ready_vault_);
}

// Only the password and its confirmation are secret; the name and location keep their text.
void OnboardingVaultStep::wipe() {
    password_fields_->wipe();
}

// Cancelling leaves the location already typed. The folder picked is the base folder, to which
// _finish adds one named after the vault.
void OnboardingVaultStep::_on_browse_vault_path() {
    const std::optional<QString> folder = choose_folder(
        ChooserPurpose::vault_folder, this, QStringLiteral("Carpeta destino para el baúl"));
    if (folder && !folder->isEmpty())
        vault_path_entry_->setText(*folder);
}

// The checks stop at the first failure, so one attempt shows one message: "abc" against "abd" is
// told as a mismatch, and its length is not judged until both agree. False means the dialog has
// been shown and the caller just returns.
bool OnboardingVaultStep::_accept_inputs(const QString& name, const QString& base_folder,
                                         const SecretText& password) {
    if (name.isEmpty() || base_folder.isEmpty() || password.empty()) {
        new MessageDialog(this, QStringLiteral("Campos Incompletos"),
                          QStringLiteral("Por favor, completa todos los campos requeridos."),
                          QStringLiteral("warning"));
        return false;
    }
    if (!(password == password_fields_->confirmation())) {
        new MessageDialog(this, QStringLiteral("Contraseñas No Coinciden"),
                          QStringLiteral("Las contraseñas introducidas no son iguales."),
                          QStringLiteral("error"));
        return false;
    }
    if (!meets_master_password_minimum(password)) {
        new MessageDialog(this, QStringLiteral("Contraseña Débil"),
                          QStringLiteral("La contraseña debe contener al menos 6 caracteres."),
                          QStringLiteral("warning"));
        return false;
    }
    return true;
}

void OnboardingVaultStep::_finish() {
    // Name and location are trimmed, so one made of blanks counts as empty and is refused. The
    // password is taken without trimming, since blanks may belong to it.
    const QString name = vault_name_entry_->text().trimmed();
    const QString base_folder = vault_path_entry_->text().trimmed();
    const SecretText password = password_fields_->password();
    if (!_accept_inputs(name, base_folder, password))
        return;
    // This step can be gone by the time accept_strength() returns, and the guarded pointer notices
    // that. It is tested after the call, by the order of ||, and when it is null the function
    // leaves without touching a member.
    QPointer<OnboardingVaultStep> self(this);
    if (!password_fields_->accept_strength(this) || !self)
        return;
    // With base folder "/data" and safe name "Casa" the vault goes to "/data/Casa". A name that
    // leaves no usable folder name puts it in "/data" itself; joining an empty path instead would
    // add a trailing separator.
    const QString safe_name = CreateVaultDialog::safe_folder_name(name);
    const std::filesystem::path vault_folder =
        safe_name.isEmpty() ? to_fs_path(base_folder)
                            : to_fs_path(base_folder) / to_fs_path(safe_name);
    // Tested before the busy state is set, so returning here leaves the button ready for another
    // name or location.
    if (has_vault_header(vault_folder)) {
        new MessageDialog(this, QStringLiteral("Baúl Existente"),
                          QStringLiteral("Ya existe un baúl en la ruta especificada:\n%1")
                              .arg(to_path_text(vault_folder)),
                          QStringLiteral("error"));
        return;
    }

    // User input is held back while the events run, so a second click cannot start another
    // creation in between.
    _set_busy(true);
    // Draw the busy state before the key derivation blocks the interface.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    _create_first_vault(name.toStdString(), vault_folder, password);
}

// Only a failed creation calls this with false. After a successful one the button stays disabled,
// because the receiver replaces the wizard.
void OnboardingVaultStep::_set_busy(bool busy) {
    btn_finish_->setEnabled(!busy);
    btn_finish_->setText(busy ? FINISH_BUSY_TEXT : FINISH_TEXT);
}

void OnboardingVaultStep::_on_open_existing_vault() {
    auto* dialog = new OpenVaultDialog(this);
    // The manager is taken from the dialog while its signal is being delivered. A vault without an
    // id arrives as an empty string, the form that _adopt_existing_vault refuses.
    connect(dialog, &OpenVaultDialog::vaultOpened, this,
            [this, dialog](const std::string& name, const std::filesystem::path& path,
                           const std::optional<std::string>& vault_id) {
                _adopt_existing_vault(dialog->take_vault(), name, path,
                                      vault_id.value_or(std::string()));
            });
}

void OnboardingVaultStep::_adopt_existing_vault(std::unique_ptr<VaultManager> manager,
                                                const std::string& name,
                                                const std::filesystem::path& path,
                                                const std::string& vault_id) {
    // A header without an id cannot be told apart from other vaults later.
    if (vault_id.empty()) {
        new MessageDialog(this, QStringLiteral("Error al Cargar Baúl"),
                          QStringLiteral("La cabecera del baúl no tiene identificador."),
                          QStringLiteral("error"));
        return;
    }
    // The entry is registered before save() so that it is part of what is written. On failure
    // nothing is emitted and the manager is released on return; the vault's folder is untouched
    // and can be opened again.
    try {
        config_.is_onboarded = true;
        config_.register_vault(vault_id, name, path);
        config_.save();
    } catch (const std::exception& error) {
        new MessageDialog(
            this, QStringLiteral("Error de Configuración"),
            QStringLiteral("No se pudo guardar la configuración:\n%1").arg(error_message(error)),
            QStringLiteral("error"));
        return;
    }
    // The receiver replaces the wizard; nothing of it is touched afterwards.
    ready_vault_ = std::move(manager);
    // The receiver calls take_vault() during this emit, so ready_vault_ has to be filled before
    // it.
    emit vaultReady(name, path);
}

void OnboardingVaultStep::_create_first_vault(const std::string& name,
                                              const std::filesystem::path& vault_folder,
                                              const SecretText& password) {
    // Declared outside the try block because registering and handing over need it later. Creation
    // has its own try block, so that only its failure is told as a vault not created.
    std::unique_ptr<VaultManager> manager;
    try {
        manager = VaultManager::create_new_vault(vault_folder, name, password);
    } catch (const std::exception& error) {
        // The user stays on this step, so the button must work again for another attempt.
        _set_busy(false);
        new MessageDialog(this, QStringLiteral("Error de Creación"),
                          QStringLiteral("No se pudo crear el baúl:\n%1").arg(error_message(error)),
                          QStringLiteral("error"));
        return;
    }
    // The vault exists from here on. A configuration that cannot be saved
    // loses only the list entry, which linking the folder restores: the user
    // gets the vault, open, and is told about the configuration on its own,
    // never that the vault was not created.
    std::optional<QString> unsaved;
    // The error is only remembered here: a dialog now would belong to a wizard about to be
    // replaced, and the vault has yet to be shown.
    try {
        config_.is_onboarded = true;
        config_.register_vault(manager->vault_id().value_or(std::string()), name, vault_folder);
        config_.save();
    } catch (const std::exception& error) {
        unsaved = error_message(error);
    }
    // Shown over the window once the vault is, since the receiver replaces
    // this wizard.
    const QPointer<QWidget> top_level = window();
    // The window is looked up above, before the emit, because this step may no longer be part of
    // it afterwards. The guarded pointer turns null if the window itself goes, and then no dialog
    // is shown.
    ready_vault_ = std::move(manager);
    try {
        // Delivered directly: whatever the receiver throws comes back here.
        emit vaultReady(name, vault_folder);
    } catch (const std::exception& error) {
        if (top_level)
            new MessageDialog(top_level, QStringLiteral("Error al Abrir el Baúl"),
                              QStringLiteral("El baúl «%1» se creó en:\n%2\npero no se pudo "
                                             "mostrar:\n%3")
                                  .arg(QString::fromStdString(name), to_path_text(vault_folder),
                                       error_message(error)),
                              QStringLiteral("error"));
        return;
    }
    // From the emit on, only parameters and locals are used, as they outlive the replaced wizard.
    // When the receiver threw, the return above means that failure alone is told, even if saving
    // failed too.
    if (unsaved && top_level) {
        new MessageDialog(
            top_level, QStringLiteral("Error de Configuración"),
            QStringLiteral("No se pudo guardar la configuración:\n%1\n\n"
                           "El baúl «%2» se creó y está abierto. Si no aparece al "
                           "volver a abrir Ferrolume, ábrelo como baúl existente "
                           "desde su carpeta:\n%3")
                .arg(*unsaved, QString::fromStdString(name), to_path_text(vault_folder)),
            QStringLiteral("error"));
    }
}

}  // namespace ferrolume
