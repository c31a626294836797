/*
 * Runs a countdown on a label from a polled function. start asks for the seconds left, turns the
 * input off and starts the timer; each tick asks again and rewrites the line until none are left,
 * then restores the input and emits finished. The object is a child of the label and goes with it.
 */
#include "ui/components/wait_countdown.h"

#include <QAccessible>
#include <QLabel>
#include <QTimer>
#include <utility>

namespace ferrolume {

namespace {

// Fine enough that the shown second changes close to when it should.
constexpr int TICK_MS = 250;

}  // namespace

WaitCountdown::WaitCountdown(QLabel* line, std::function<void(bool enabled)> set_input_enabled)
    : QObject(line), line_(line), set_input_enabled_(std::move(set_input_enabled)) {
    timer_ = new QTimer(this);
    timer_->setInterval(TICK_MS);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

QString WaitCountdown::message(const QString& reason, int seconds) {
    return QStringLiteral("%1 Espera %2 s para volver a intentarlo.").arg(reason).arg(seconds);
}

bool WaitCountdown::start(const QString& reason, std::function<int()> seconds_left) {
    // An empty function counts as no time left. This comes before any member is changed, so a
    // refused start leaves a countdown already running as it was.
    const int seconds = seconds_left ? seconds_left() : 0;
    if (seconds <= 0)
        return false;
    reason_ = reason;
    seconds_left_ = std::move(seconds_left);
    set_input_enabled_(false);
    const QString text = message(reason_, seconds);
    line_->setText(text);
    // The name stays as first said while the text counts down.
    line_->setAccessibleName(text);
    QAccessibleEvent announcement(line_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);
    timer_->start();
    return true;
}

bool WaitCountdown::running() const {
    return timer_->isActive();
}

void WaitCountdown::tick() {
    const int seconds = seconds_left_ ? seconds_left_() : 0;
    if (seconds > 0) {
        line_->setText(message(reason_, seconds));
        return;
    }
    // Everything is put back before finished is emitted, so a slot may call start again at once.
    timer_->stop();
    line_->setAccessibleName(QString());
    line_->setText(reason_);
    set_input_enabled_(true);
    emit finished();
}

}  // namespace ferrolume
