/*
 * Answers a modal dialog while the code that opened it is still blocked waiting. A DialogAnswer
 * starts a chain of one-shot timers, which fire in whatever event loop is running, and the first
 * one to find a front dialog runs the action on it. The chain shares the answered flag with the
 * object, so it keeps running even if the DialogAnswer is destroyed.
 */
#include "ui/support/modal_answer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "ui/components/modal_base.h"

namespace ferrolume::testing {

namespace {

constexpr int POLL_INTERVAL_MS = 5;

void poll(std::shared_ptr<bool> answered, DialogAnswer::Action action, int remaining_ms) {
    QTimer::singleShot(POLL_INTERVAL_MS, qApp, [answered, action, remaining_ms] {
        if (QWidget* dialog = front_dialog()) {
            *answered = true;
            action(dialog);
            return;
        }
        // The check comes before the countdown, so a timeout of 5000 allows 1001 looks: at 5000,
        // 4995 and so on down to 0.
        if (remaining_ms > 0) {
            poll(answered, action, remaining_ms - POLL_INTERVAL_MS);
        }
    });
}

}  // namespace

QWidget* front_dialog() {
    const auto dialogs = FerrolumeDialog::registered_dialogs();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if (*it && (*it)->isVisible()) {
            return it->data();
        }
    }
    return QApplication::activeModalWidget();
}

DialogAnswer::DialogAnswer(Action action, int timeout_ms)
    : answered_(std::make_shared<bool>(false)) {
    poll(answered_, std::move(action), timeout_ms);
}

void click_button(QWidget* dialog, const QString& object_name) {
    auto* button = dialog->findChild<QPushButton*>(object_name);
    // A missing button is ignored, yet answered() still turns true because a dialog was found.
    if (button != nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

void press_key(QWidget* dialog, int key) {
    QTest::keyClick(dialog, static_cast<Qt::Key>(key));
}

void close_window(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    // A widget without a native window has nothing to send the event to, so it is closed directly.
    if (window == nullptr) {
        widget->window()->close();
        return;
    }
    QCloseEvent request;
    QCoreApplication::sendEvent(window, &request);
}

DialogAnswer click_in_next_dialog(const QString& object_name) {
    return DialogAnswer([object_name](QWidget* dialog) { click_button(dialog, object_name); });
}

DialogAnswer press_in_next_dialog(int key) {
    return DialogAnswer([key](QWidget* dialog) { press_key(dialog, key); });
}

DialogAnswer close_next_dialog() {
    return DialogAnswer(close_window);
}

}  // namespace ferrolume::testing
