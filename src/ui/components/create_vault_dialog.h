#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/components/modal_base.h"

class QKeyEvent;
class QLineEdit;

namespace ferrolume {

class VaultManager;
class NewPasswordFields;

// Called with the new, unlocked vault, its trimmed name and its folder (the
// base folder joined with the safe folder name, not made absolute).
using VaultCreatedCallback =
    std::function<void(std::unique_ptr<VaultManager> manager, const std::string& name,
                       const std::filesystem::path& path)>;

// Asks for a name, a base folder and a master password (twice), creates the
// vault and hands it over. Shows itself and returns at once; it deletes
// itself when closed. The callback runs once, on success only, from the event
// loop after the dialog has been destroyed (so the input grab is released).
class CreateVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    CreateVaultDialog(QWidget* parent, VaultCreatedCallback on_vault_created);
    ~CreateVaultDialog() override;

    // The user's home folder joined with "Ferrolume_Vaults", in native form.
    static QString default_base_folder();
    // Letters and numbers of any script, spaces, '_' and '-', trimmed of spaces.
    static QString safe_folder_name(const QString& name);

    void _on_browse();
    void _on_create();

  protected:
    // Neither Return nor Escape does anything here: a stray key must not
    // create, link or throw away what was typed.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VaultCreatedCallback on_vault_created_;
    QLineEdit* name_entry_ = nullptr;
    QLineEdit* path_entry_ = nullptr;
    NewPasswordFields* password_fields_ = nullptr;
};

}  // namespace ferrolume
