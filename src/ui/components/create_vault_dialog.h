#pragma once

#include <QString>
#include <filesystem>
#include <memory>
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

  signals:
    // `name` trimmed; `folder` the base folder joined with the safe folder
    // name, not made absolute.
    void vaultCreated(const std::string& name, const std::filesystem::path& folder);

  private:
    void _on_browse();
    void _on_create();

    std::unique_ptr<VaultManager> created_vault_;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* path_entry_ = nullptr;
    NewPasswordFields* password_fields_ = nullptr;
};

}  // namespace ferrolume
