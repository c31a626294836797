#pragma once

#include <functional>
#include <string>

#include "ui/components/modal_base.h"

class QKeyEvent;
class QLineEdit;

namespace ferrolume {

class VaultManager;

// Asks for a new display name of an unlocked vault and stores it in the
// vault itself. Shows itself and returns at once; deletes itself when closed.
// `on_renamed` runs once, with the stored name, after the dialog is gone.
class RenameVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    RenameVaultDialog(QWidget* parent, VaultManager* manager,
                      std::function<void(const std::string& name)> on_renamed);

    void _on_save();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VaultManager* manager_;
    std::function<void(const std::string&)> on_renamed_;
    QLineEdit* name_entry_ = nullptr;
};

}  // namespace ferrolume
