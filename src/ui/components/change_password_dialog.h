#pragma once

#include <exception>

#include "crypto/secret_text.h"
#include "ui/components/modal_base.h"

class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;

namespace ferrolume {

class JobRunner;
class VaultManager;
class NewPasswordFields;

// Asks for the current master password, a new one (with the strength meter)
// and its confirmation, then has the vault's header rewrapped under the new
// one as a job of `jobs` (the key derivation takes long): the window keeps
// answering while the dialog shows that it is busy. Without `jobs` the dialog
// runs the job on a runner of its own. The vault stays unlocked throughout.
// Shows itself and returns at once; it deletes itself when closed, wiping
// what was typed. Reports `passwordChanged` once, on success only, once the
// dialog is hidden; the dialog is destroyed right after.
class ChangePasswordDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    ChangePasswordDialog(QWidget* parent, VaultManager* manager, JobRunner* jobs = nullptr);
    ~ChangePasswordDialog() override;

    // Wipes what was typed at once: the window may empty the entries of the
    // view this dialog belongs to before the dialog itself is destroyed. Also
    // closes while the change runs (whoever closes so stops the vault's job).
    void close_with_negative_answer() override;

    // While the change runs on the worker.
    bool is_changing() const { return changing_; }

  signals:
    void passwordChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void _on_submit();
    void _start_change(SecretText current, SecretText password);
    void _on_change_done(const std::exception_ptr& failure);
    void _set_changing(bool changing);
    void _wipe_typed();

    VaultManager* manager_;
    JobRunner* jobs_;
    bool changing_ = false;
    bool forced_close_ = false;
    QWidget* form_ = nullptr;
    QPushButton* btn_change_ = nullptr;
    QLineEdit* current_entry_ = nullptr;
    NewPasswordFields* password_fields_ = nullptr;
};

}  // namespace ferrolume
