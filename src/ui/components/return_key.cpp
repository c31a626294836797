#include "ui/components/return_key.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace ferrolume {

namespace {

bool can_press(const QPushButton* button) {
    return button != nullptr && button->isEnabled() && button->isVisible();
}

}  // namespace

bool is_plain_return(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

bool press_button_for_return(QWidget* form, QPushButton* main_button) {
    // The window's own focus widget: the key may come before the window is active.
    auto* focused = qobject_cast<QPushButton*>(form->window()->focusWidget());
    if (focused != nullptr && form->isAncestorOf(focused)) {
        if (can_press(focused))
            focused->click();
        return true;
    }
    if (!can_press(main_button) || !form->isAncestorOf(main_button))
        return false;
    main_button->click();
    return true;
}

ReturnPressesButtons::ReturnPressesButtons(QWidget* form, QPushButton* main_button)
    : QObject(form), form_(form), main_button_(main_button) {
    form->installEventFilter(this);
}

bool ReturnPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    // Keys reach the form only when the widget with the focus left them.
    if (watched == form_ && event->type() == QEvent::KeyPress &&
        is_plain_return(static_cast<QKeyEvent*>(event))) {
        return press_button_for_return(form_, main_button_.data());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ferrolume
