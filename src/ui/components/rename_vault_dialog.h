#pragma once

#include <QString>

#include "ui/components/modal_base.h"

class QLineEdit;

namespace ferrolume {

class VaultManager;

// Asks for a new display name of an unlocked vault and stores it in the
// vault itself. Shows itself and returns at once; deletes itself when closed.
// Reports `renamed` once, with the stored name, once the dialog is hidden;
// the dialog is destroyed right after.
class RenameVaultDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    RenameVaultDialog(QWidget* parent, VaultManager* manager);

  signals:
    void renamed(const QString& name);

  private:
    void _on_save();

    VaultManager* manager_;
    QLineEdit* name_entry_ = nullptr;
};

}  // namespace ferrolume
