#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/components/modal_base.h"

class QLineEdit;

namespace ferrolume {

class VaultManager;
class NewPasswordFields;

// Asks for a name, a base folder and a master password (twice), creates the
// vault and hands it over. Shows itself and returns at once; it deletes
// itself when closed. Reports `vaultCreated` once, on success only, from the
// event loop once the dialog is hidden (so the input grab is released); the
// receiver takes the vault with take_vault(), and the dialog is destroyed
// right after.
class CreateVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    explicit CreateVaultDialog(QWidget* parent);
    ~CreateVaultDialog() override;

    // The user's home folder joined with "Ferrolume_Vaults", in native form.
    static QString default_base_folder();
    // Letters and numbers of any script, spaces, '_' and '-', trimmed of spaces.
    static QString safe_folder_name(const QString& name);

    // The new, unlocked vault announced by `vaultCreated`; empty once taken.
    std::unique_ptr<VaultManager> take_vault();

    // The name under which a vault (by id) is known here, if it is: a vault
    // already in the chosen folder is named by it.
    using NameLookup = std::function<std::optional<std::string>(const std::string& vault_id)>;
    void set_name_lookup(NameLookup lookup) { name_lookup_ = std::move(lookup); }

  signals:
    // `name` trimmed; `folder` the base folder joined with the safe folder
    // name, not made absolute.
    void vaultCreated(const std::string& name, const std::filesystem::path& folder);
    // The chosen folder holds a vault already and the user chose to open it
    // instead (reported as vaultCreated is, once the dialog is hidden).
    void openExistingRequested(const std::filesystem::path& folder);

  private:
    void _on_browse();
    void _on_create();
    // The name of the vault in `folder`, when its header names one known here.
    std::optional<std::string> _known_name(const std::filesystem::path& folder) const;

    std::unique_ptr<VaultManager> created_vault_;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* path_entry_ = nullptr;
    NewPasswordFields* password_fields_ = nullptr;
    NameLookup name_lookup_;
};

}  // namespace ferrolume
