#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "crypto/secret_text.h"

class QLineEdit;
class QPushButton;

namespace ferrolume {

class AppConfig;
class NewPasswordFields;
class VaultManager;

// The wizard's last step: the first vault, created here (or an existing one
// linked instead), registered in `config`, the configuration marked
// onboarded and saved. Reports `vaultReady` once, on success only; its
// receiver takes the vault with take_vault() while the signal is delivered.
class OnboardingVaultStep : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* DEFAULT_VAULT_NAME_TEXT = "Baúl Principal";

    OnboardingVaultStep(QWidget* parent, AppConfig& config);

    // The vault announced by `vaultReady`: the new one unlocked, a linked
    // one locked. Empty once taken, and before.
    std::unique_ptr<VaultManager> take_vault();

    // Overwrites the typed master password where it lies.
    void wipe();

  signals:
    // `name` trimmed; `folder` the base folder joined with the safe folder
    // name, not made absolute. A receiver that throws after taking the vault
    // is told to the user as a vault created but not shown.
    void vaultReady(const std::string& name, const std::filesystem::path& folder);

  private:
    void _add_location_fields();
    void _add_actions();
    void _on_browse_vault_path();
    void _on_open_existing_vault();
    void _finish();
    bool _accept_inputs(const QString& name, const QString& base_folder,
                        const SecretText& password);
    void _adopt_existing_vault(std::unique_ptr<VaultManager> manager, const std::string& name,
                               const std::filesystem::path& path, const std::string& vault_id);
    // The steps after the checks: create, register, save, hand over.
    void _create_first_vault(const std::string& name, const std::filesystem::path& vault_folder,
                             const SecretText& password);
    void _set_busy(bool busy);

    AppConfig& config_;
    std::unique_ptr<VaultManager> ready_vault_;
    QLineEdit* vault_name_entry_ = nullptr;
    QLineEdit* vault_path_entry_ = nullptr;
    NewPasswordFields* password_fields_ = nullptr;
    QPushButton* btn_finish_ = nullptr;
};

}  // namespace ferrolume
