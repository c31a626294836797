/*
 * Measures idle time as the clock's reading minus that of the last key or mouse press. An
 * application-wide event filter refreshes that reading, and a timer calls check, which warns,
 * times out or does nothing. notice_shown_ ties the two together: it keeps the warning from
 * repeating and tells mark_activity whether there is one to withdraw.
 */
#include "ui/jobs/inactivity_monitor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <cmath>
#include <utility>

namespace ferrolume {

namespace {

constexpr double MINUTE_IN_SECONDS = 60.0;

double wall_clock_seconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

InactivityMonitor::InactivityMonitor(QObject* parent, std::function<int()> minutes,
                                     std::function<bool()> busy,
                                     std::function<bool()> anything_to_lock)
    : QObject(parent),
      minutes_(std::move(minutes)),
      busy_(std::move(busy)),
      anything_to_lock_(std::move(anything_to_lock)),
      clock_(wall_clock_seconds) {
    // Needs clock_, which the initialiser list has already set.
    last_activity_ = now();
    // Added beside any other application-wide filter, never in its place.
    QCoreApplication::instance()->installEventFilter(this);
    timer_ = new QTimer(this);
    timer_->setInterval(CHECK_INTERVAL_MS);
    connect(timer_, &QTimer::timeout, this, &InactivityMonitor::check);
    timer_->start();
}

InactivityMonitor::~InactivityMonitor() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

// last_activity_ keeps its reading from the old clock, so a switch to a clock with another origin
// should be followed by mark_activity.
void InactivityMonitor::set_clock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(wall_clock_seconds);
}

double InactivityMonitor::now() const {
    return clock_();
}

void InactivityMonitor::mark_activity() {
    last_activity_ = now();
    if (notice_shown_) {
        notice_shown_ = false;
        emit lock_notice_over();
    }
}

void InactivityMonitor::check() {
    // Missing functions have defaults: no `minutes` means never, no `busy` means idle, and no
    // `anything_to_lock` means there is something to lock.
    const int minutes = minutes_ ? minutes_() : 0;
    const bool waiting =
        minutes > 0 && !(busy_ && busy_()) && (!anything_to_lock_ || anything_to_lock_());
    if (!waiting) {
        if (notice_shown_) {
            notice_shown_ = false;
            emit lock_notice_over();
        }
        return;
    }
    // With 5 minutes allowed and 272.4 s idle, 27.6 s are left: within the 30 of the notice, which
    // announces 28 because the value is rounded up.
    const double left = static_cast<double>(minutes) * MINUTE_IN_SECONDS - (now() - last_activity_);
    if (left > 0.0) {
        if (left <= NOTICE_SECONDS && !notice_shown_) {
            notice_shown_ = true;
            emit lock_coming(static_cast<int>(std::ceil(left)));
        }
        return;
    }
    notice_shown_ = false;
    emit lock_notice_over();
    emit timed_out();
    // Read again after the signal, so time spent in directly connected slots does not count as
    // idle.
    last_activity_ = now();
}

bool InactivityMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            mark_activity();
            break;
        default:
            break;
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace ferrolume
