#pragma once

#include <QFrame>
#include <QString>
#include <exception>
#include <functional>

#include "crypto/secret_text.h"

class QCheckBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrolume {

// What the workspace shows for a locked vault: a card with the vault's name and
// path, a master-password entry and an unlock button. It unlocks nothing
// itself: it moves the password out of
// the entry into wipeable memory, hands it to `on_unlock` and shows what that raised.
class LockedView : public QFrame {
    Q_OBJECT
  public:
    // Unlocks the vault or throws: InvalidPasswordError for a wrong password,
    // another FerrolumeCryptoError for a damaged vault, anything else for other
    // failures. A successful call may destroy this view before it returns.
    using UnlockCallback = std::function<void(const SecretText& password)>;
    // The same work done in the background: the callback takes the password
    // and later calls `done` on the window's thread with what the unlock
    // raised (null on success).
    using UnlockDone = std::function<void(std::exception_ptr failure)>;
    using BackgroundUnlock = std::function<void(SecretText password, UnlockDone done)>;

    LockedView(QWidget* master, const QString& vault_name, const QString& vault_path,
               UnlockCallback on_unlock);
    ~LockedView() override;

    // Unlocks in the background from now on: the view shows its busy state
    // and the window keeps painting while the key is derived.
    void set_background_unlock(BackgroundUnlock unlock);
    // The busy state of an unlock already running (a view rebuilt meanwhile).
    void show_busy();
    bool is_busy() const;

    // Runs one unlock attempt; the button and Return in the entry call it.
    void _attempt_unlock();
    // Shows or masks the typed characters after the "Ver" check box.
    void _toggle_show_pwd();
    // "⚠ " + message on the error line; empties and focuses the entry.
    void show_error(const QString& message);
    // A standing warning above the entry, e.g. that this vault's header asks for
    // a key derivation long enough to look like a hang. Empty hides it.
    void show_notice(const QString& message);

    QString vault_name;
    QString vault_path;
    UnlockCallback on_unlock;
    QLineEdit* pwd_entry;  // "entry_password"
    bool show_pwd_var = false;
    QCheckBox* btn_show_pwd;  // "chk_show_pwd"
    QLabel* error_label;      // "lbl_error"
    QLabel* notice_label;     // "lbl_notice"
    QPushButton* btn_unlock;  // "btn_unlock"

  protected:
    // A hidden view drops whatever was typed, so no password waits in a widget.
    void hideEvent(QHideEvent* event) override;

  private:
    void _build();
    void _set_busy(bool busy);
    void _unlock_in_background(SecretText password);

    BackgroundUnlock background_unlock_;
};

}  // namespace ferrolume
