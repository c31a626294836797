#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/components/modal_base.h"

class QKeyEvent;
class QLineEdit;

namespace ferrolume {

class VaultManager;

// Called with a locked manager whose header was read, the folder's last
// component as name, the folder as typed (trimmed) and the header's
// "vault_id" (nullopt when the header has none).
using VaultOpenedCallback = std::function<void(
    std::unique_ptr<VaultManager> manager, const std::string& name,
    const std::filesystem::path& path, const std::optional<std::string>& vault_id)>;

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
// itself when closed. The callback runs once, on success only, from the event
// loop after the dialog has been destroyed.
class OpenVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    OpenVaultDialog(QWidget* parent, VaultOpenedCallback on_vault_opened);
    ~OpenVaultDialog() override;

    void _on_browse();
    void _on_open();

  protected:
    // Neither Return nor Escape does anything here: a stray key must not
    // create, link or throw away what was typed.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VaultOpenedCallback on_vault_opened_;
    QLineEdit* path_entry_ = nullptr;
};

}  // namespace ferrolume
