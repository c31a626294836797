#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QFrame;
class QKeyEvent;
class QPushButton;
class QVBoxLayout;

namespace ferrolume {

// Base of every Ferrolume modal window: fixed size, transient for its parent,
// holding the application's input grab, centred on the parent, content on a
// rounded card. Every instance is registered while it exists, so that
// close_all_modal_dialogs() can answer all open questions "no" before vaults
// are locked. Instances delete themselves when closed.
class FerrolumeDialog : public QDialog {
    Q_OBJECT
  public:
    explicit FerrolumeDialog(QWidget* parent);
    ~FerrolumeDialog() override;

    // Gives the dialog's negative answer and closes it. The default only closes,
    // which leaves every answer field at its initial (negative) value.
    virtual void close_with_negative_answer();

    // Every Ferrolume dialog that currently exists, oldest first.
    static QList<QPointer<FerrolumeDialog>> registered_dialogs();

    // Runs a nested event loop until `dialog` has closed or was destroyed
    // (for instance with its parent). Timers and other windows keep running.
    static void wait_until_closed(QDialog* dialog);

  protected:
    // Return presses the focused button, or, from anywhere else in the
    // dialog, the default button (if any); Escape gives the negative answer.
    void keyPressEvent(QKeyEvent* event) override;
    // The form's main button: what Return in one of its fields submits.
    void set_default_button(QPushButton* button);
    // Window title, fixed size, modality and position; call first in a constructor.
    void prepare_window(const QString& title, int width, int height);
    // The rounded CARD_DARK frame that fills the window with a margin of 16;
    // its layout has no margins and no spacing.
    QVBoxLayout* build_card();
    // Shows the window above its parent with the keyboard focus.
    void present();

  private:
    QPointer<QPushButton> default_button_;
};

}  // namespace ferrolume
