#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace ferrolume {

// Hides `dialog` at once (releasing its input grab), then, from the event
// loop, destroys it and runs `then`. Callers of the create and open dialogs
// thus work with the dialog gone, never from inside its button handler. When
// the dialog's parent is destroyed first, `then` is dropped with it.
inline void destroy_then(QDialog* dialog, std::function<void()> then) {
    QObject* context = dialog->parentWidget() != nullptr
                           ? static_cast<QObject*>(dialog->parentWidget())
                           : static_cast<QObject*>(QCoreApplication::instance());
    dialog->hide();
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(0, context, [guard, then = std::move(then)] {
        delete guard.data();
        then();
    });
}

// Hides `dialog` at once (releasing its input grab), then, from the event
// loop, runs `report` (which emits the dialog's outcome) and destroys the
// dialog. Receivers thus work with the dialog out of the way, never from
// inside its button handler; one may even destroy the dialog's parent. When
// the dialog is destroyed first, `report` is dropped with it.
inline void hide_then_report(QDialog* dialog, std::function<void()> report) {
    QObject* context = dialog->parentWidget() != nullptr
                           ? static_cast<QObject*>(dialog->parentWidget())
                           : static_cast<QObject*>(QCoreApplication::instance());
    dialog->hide();
    QPointer<QDialog> guard(dialog);
    QTimer::singleShot(0, context, [guard, report = std::move(report)] {
        if (guard.isNull())
            return;
        report();
        delete guard.data();
    });
}

}  // namespace ferrolume
