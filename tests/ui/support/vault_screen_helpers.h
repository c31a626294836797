#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "ui/components/dialogs.h"
#include "ui/components/modal_base.h"

namespace ferrolume::testing {

// The open Ferrolume dialogs of type T, oldest first.
template <class T>
std::vector<T*> open_dialogs_of() {
    std::vector<T*> found;
    for (const auto& dialog : FerrolumeDialog::registered_dialogs()) {
        if (auto* typed = qobject_cast<T*>(dialog.data()); typed != nullptr && typed->isVisible()) {
            found.push_back(typed);
        }
    }
    return found;
}

// Runs `action` on the first dialog of type T that becomes visible, from the
// event loop (so it also answers a question asked inside a nested wait).
template <class T>
void answer_next(std::function<void(T*)> action) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        const std::vector<T*> dialogs = open_dialogs_of<T>();
        if (dialogs.empty()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(dialogs.front());
    });
    timer->start();
}

// A message shown with MessageDialog: window title, kind icon and message text.
struct ShownMessage {
    QString title;
    QString icon;  // "ℹ", "⚠" (error), "✔" (success) or "!" (warning)
    QString message;
};

// Reads every open MessageDialog, oldest first, and closes them.
std::vector<ShownMessage> take_messages();

}  // namespace ferrolume::testing
