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

// An existing vault folder whose header was read, nothing unlocked.
struct FoundVault {
    std::unique_ptr<VaultManager> manager;
    std::optional<std::string> vault_id;  // the header's "vault_id", when it has one
};

// The link checks on a folder as typed (trimmed): a folder given, "vault.meta"
// in it, a header that reads as a JSON object. Each refusal is told in its
// message over `parent`, and gives nothing.
std::optional<FoundVault> find_vault_in_folder(QWidget* parent, const QString& folder);

// Links an existing vault folder: checks for "vault.meta" and reads the header
// without unlocking anything. Shows itself and returns at once; it deletes
// itself when closed. Reports `vaultOpened` once, on success only, from the
// event loop once the dialog is hidden; the receiver takes the vault with
// take_vault(), and the dialog is destroyed right after.
class OpenVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    explicit OpenVaultDialog(QWidget* parent);
    ~OpenVaultDialog() override;

    // The locked vault whose header was read, announced by `vaultOpened`;
    // empty once taken.
    std::unique_ptr<VaultManager> take_vault();

  signals:
    // `name` is the folder's last component, `folder` the folder as typed
    // (trimmed), `vault_id` the header's "vault_id" (nullopt when it has none).
    void vaultOpened(const std::string& name, const std::filesystem::path& folder,
                     const std::optional<std::string>& vault_id);

  private:
    void _on_browse();
    void _on_open();

    std::unique_ptr<VaultManager> opened_vault_;
    QLineEdit* path_entry_ = nullptr;
};

}  // namespace ferrolume
