#pragma once

#include <QFrame>
#include <QString>
#include <exception>
#include <memory>

#include "crypto/secret_text.h"

class QCheckBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrolume {

// What the workspace shows for a locked vault: a card with the vault's name and
// path, a master-password entry and an unlock button. It unlocks nothing
// itself: it moves the password out of the entry into wipeable memory, asks
// for the unlock through `unlockRequested` and shows the answer it is given.
class LockedView : public QFrame {
    Q_OBJECT
  public:
    LockedView(QWidget* master, QString vault_name, QString vault_path);
    ~LockedView() override;

    // The answer to `unlockRequested`: what the unlock raised, null on
    // success (InvalidPasswordError for a wrong password, another
    // FerrolumeCryptoError for a damaged vault, anything else for other
    // failures). Until it comes the view shows its busy state.
    void finish_unlock(const std::exception_ptr& failure);
    // The busy state of an unlock already running (a view rebuilt meanwhile).
    void show_busy();
    bool is_busy() const;

    // "⚠ " + message on the error line; empties and focuses the entry.
    void show_error(const QString& message);
    // A standing warning above the entry, e.g. that this vault's header asks for
    // a key derivation long enough to look like a hang. Empty hides it.
    void show_notice(const QString& message);
    // Why the vault locked when the user did not lock it ("Bloqueado por
    // inactividad"), under the path. Empty hides it.
    void show_lock_reason(const QString& reason);

  signals:
    // The button or Return in a non-empty entry. The password is already out
    // of the entry; the receiver keeps it as long as the unlock needs it.
    void unlockRequested(std::shared_ptr<SecretText> password);

  protected:
    // A hidden view drops whatever was typed, so no password waits in a widget.
    void hideEvent(QHideEvent* event) override;

  private:
    void _build();
    void _attempt_unlock();
    void _set_busy(bool busy);

    QString vault_name_;
    QString vault_path_;
    QLineEdit* pwd_entry_ = nullptr;     // "entry_password"
    QCheckBox* btn_show_pwd_ = nullptr;  // "chk_show_pwd"
    QLabel* error_label_ = nullptr;      // "lbl_error"
    QLabel* notice_label_ = nullptr;     // "lbl_notice"
    QLabel* reason_label_ = nullptr;     // "lbl_lock_reason"
    QPushButton* btn_unlock_ = nullptr;  // "btn_unlock"
};

}  // namespace ferrolume
