#pragma once

#include <exception>

#include "ui/components/modal_base.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ferrolume {

class PinChecker;
class WaitCountdown;

// "Cambiar PIN" and "Quitar PIN": asks for the current PIN (and for a
// change, the new one twice), then has `checker` check it and store the
// change away from the window's thread. A wrong current PIN costs the same
// growing wait as at the start of the program, counted down in the dialog.
// Without a PIN set, "change" sets one and asks for no current PIN. Shows
// itself and returns at once; deletes itself when closed, wiping what was
// typed. Reports `pinChanged` once, on success only, once hidden.
class ChangePinDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    enum class Mode { change, remove };

    ChangePinDialog(QWidget* parent, PinChecker* checker, Mode mode, bool pin_set);
    ~ChangePinDialog() override;

    void close_with_negative_answer() override;
    bool is_checking() const { return checking_; }

  signals:
    void pinChanged();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_fields();
    void _on_submit();
    void on_checked(const std::exception_ptr& failure, bool accepted);
    void show_problem(const QString& message, QLineEdit* focus);
    void set_input_enabled(bool enabled);
    void _wipe_typed();

    PinChecker* checker_;
    Mode mode_;
    bool pin_set_;
    bool checking_ = false;
    bool forced_close_ = false;
    QWidget* form_ = nullptr;
    QLineEdit* current_entry_ = nullptr;
    QLineEdit* new_entry_ = nullptr;
    QLineEdit* confirm_entry_ = nullptr;
    QLabel* error_label_ = nullptr;
    QPushButton* btn_primary_ = nullptr;
    WaitCountdown* countdown_ = nullptr;
};

}  // namespace ferrolume
