#pragma once

#include <QString>
#include <QWidget>
#include <exception>

#include "crypto/secret_text.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrolume {

// The application PIN screen: a centred card asking for the PIN that guards
// the start of the program. The view checks nothing itself: it asks through
// `loginRequested` and the receiver answers. A right PIN is the receiver's
// business (it replaces this screen); a wrong one is answered with
// `refuse_pin`, which shows "PIN incorrecto." and empties the entry.
class PinScreenView : public QWidget {
    Q_OBJECT
  public:
    explicit PinScreenView(QWidget* master);
    ~PinScreenView() override;

    void refuse_pin();
    // The check itself failed (for instance the key derivation is not
    // available): the PIN was neither accepted nor refused.
    void show_check_failure(const std::exception_ptr& failure);

    QLineEdit* pin_entry() const { return pin_entry_; }
    QLabel* error_label() const { return error_label_; }

  signals:
    // Return or "Acceder". The entry is already empty: only the wipeable
    // `pin` holds what was typed, for the length of the call.
    void loginRequested(const SecretText& pin);

  private:
    void _attempt_login();
    void _show_error(const QString& message);

    QLineEdit* pin_entry_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* btn_login_ = nullptr;
};

}  // namespace ferrolume
