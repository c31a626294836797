#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace ferrolume::testing {

// The modal dialog in front: the newest visible Ferrolume dialog, else the
// application's active modal widget; null when none is open.
QWidget* front_dialog();

// Runs `action` on the next modal dialog as soon as it is visible, from the
// event loop (so it also works while a caller waits inside ConfirmDialog::ask
// or ChoiceDialog::ask). Gives up, failing no test by itself, after
// `timeout_ms`; `answered()` then stays false.
class DialogAnswer {
  public:
    using Action = std::function<void(QWidget* dialog)>;
    explicit DialogAnswer(Action action, int timeout_ms = 5000);
    bool answered() const { return *answered_; }

  private:
    std::shared_ptr<bool> answered_;
};

// Common actions on a dialog.
void click_button(QWidget* dialog, const QString& object_name);
void press_key(QWidget* dialog, int key);
// The window manager's close control: a close request to the dialog's window.
void close_window(QWidget* widget);

// Shorthands: answer the next dialog by clicking / pressing / closing.
DialogAnswer click_in_next_dialog(const QString& object_name);
DialogAnswer press_in_next_dialog(int key);
DialogAnswer close_next_dialog();

}  // namespace ferrolume::testing
