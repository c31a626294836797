#include "ui/support/weak_password_answers.h"

#include <QLabel>
#include <QPushButton>

#include "ui/components/dialogs.h"

namespace ferrolume::testing {

namespace {

constexpr int POLL_INTERVAL_MS = 5;
const QString QUESTION = QStringLiteral("La contraseña es débil. ¿Usarla de todos modos?");

}  // namespace

WeakPasswordAnswers::WeakPasswordAnswers(QString button) : button_(std::move(button)) {
    poll_.setInterval(POLL_INTERVAL_MS);
    QObject::connect(&poll_, &QTimer::timeout, [this] { answer_open_question(); });
    poll_.start();
}

void WeakPasswordAnswers::answer_open_question() {
    // Newest first, and only the question itself: the form that asked holds
    // the question among its children, and buttons of the same names.
    const auto dialogs = FerrolumeDialog::registered_dialogs();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        auto* dialog = qobject_cast<ConfirmDialog*>(it->data());
        if (dialog == nullptr || !dialog->isVisible())
            continue;
        const auto* message = dialog->findChild<QLabel*>(QStringLiteral("lbl_message"));
        if (message == nullptr || message->text() != QUESTION)
            continue;
        ++asked_;
        dialog->findChild<QPushButton*>(button_)->click();
        return;
    }
}

}  // namespace ferrolume::testing
