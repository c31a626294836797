#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "crypto/secret_text.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrolume {

// The application PIN screen: a centred card asking for the PIN that guards
// the start of the program. The view checks nothing itself: `on_login`
// answers whether the PIN is right (it raises when the check itself fails).
// A right PIN is the caller's business (it replaces this screen); a wrong one
// shows "PIN incorrecto." and empties the entry.
class PinScreenView : public QWidget {
    Q_OBJECT
  public:
    using LoginCallback = std::function<bool(const SecretText& pin)>;

    PinScreenView(QWidget* master, LoginCallback on_login);
    ~PinScreenView() override;

    // Reads the entry as typed and asks `on_login`; Return and "Acceder".
    void _attempt_login();

    QLineEdit* pin_entry() const { return pin_entry_; }
    QLabel* error_label() const { return error_label_; }

  private:
    void _show_error(const QString& message);

    LoginCallback on_login_;
    QLineEdit* pin_entry_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* btn_login_ = nullptr;
};

}  // namespace ferrolume
