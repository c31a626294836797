#pragma once

#include <functional>

#include "ui/components/modal_base.h"

class QCheckBox;
class QKeyEvent;
class QLineEdit;

namespace ferrolume {

class VaultManager;
class PasswordStrengthMeter;

// Asks for the current master password, a new one (with the strength meter)
// and its confirmation, then has the vault's header rewrapped under the new
// one. The vault stays unlocked throughout. Shows itself and returns at once;
// it deletes itself when closed, wiping what was typed. `on_changed` runs once,
// on success only, after the dialog is gone.
class ChangePasswordDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    ChangePasswordDialog(QWidget* parent, VaultManager* manager, std::function<void()> on_changed);
    ~ChangePasswordDialog() override;

    // Wipes what was typed at once: the window may empty the entries of the
    // view this dialog belongs to before the dialog itself is destroyed.
    void close_with_negative_answer() override;

    void _on_password_change();
    void _toggle_show_pwd();
    void _on_submit();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VaultManager* manager_;
    std::function<void()> on_changed_;
    QLineEdit* current_entry_ = nullptr;
    QLineEdit* new_entry_ = nullptr;
    QLineEdit* confirm_entry_ = nullptr;
    QCheckBox* btn_show_pwd_ = nullptr;
    PasswordStrengthMeter* meter_ = nullptr;
};

}  // namespace ferrolume
