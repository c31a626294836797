#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QPushButton;
class QWidget;

namespace ferrolume {

// True for Return and the keypad's Enter, pressed with no other modifier.
bool is_plain_return(const QKeyEvent* event);

// What Return does inside `form`: it presses the push button that has the
// focus, or, when the focus is on anything else of the form (an entry, a
// box), the form's `main_button`. A disabled or hidden button is not
// pressed. True when Return was taken (a button was pressed or refused it).
bool press_button_for_return(QWidget* form, QPushButton* main_button);

// Makes Return act as press_button_for_return in `form` (a screen that is no
// dialog), for every key that the focused widget leaves unused. It belongs to
// `form`.
class ReturnPressesButtons : public QObject {
    Q_OBJECT
  public:
    explicit ReturnPressesButtons(QWidget* form, QPushButton* main_button = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* form_;
    QPointer<QPushButton> main_button_;
};

}  // namespace ferrolume
