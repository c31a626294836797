#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QTimer;

namespace ferrolume {

// Counts a wait down on a message line ("PIN incorrecto. Espera 4 s para
// volver a intentarlo.") while the form's input is off, and turns it back
// on when the wait is over. The seconds are polled, so the wait follows
// whatever clock its owner keeps. A screen reader is told the wait once,
// not at every second.
class WaitCountdown : public QObject {
    Q_OBJECT
  public:
    // `set_input_enabled` turns the form's input off and on.
    WaitCountdown(QLabel* line, std::function<void(bool enabled)> set_input_enabled);

    // Shows `reason` with the seconds left; false, with nothing started, when
    // no time is left.
    bool start(const QString& reason, std::function<int()> seconds_left);
    bool running() const;

    static QString message(const QString& reason, int seconds);

  signals:
    // The wait is over: the line shows `reason` alone, the input is on.
    void finished();

  private:
    void tick();

    QLabel* line_;
    std::function<void(bool)> set_input_enabled_;
    QTimer* timer_ = nullptr;
    QString reason_;
    std::function<int()> seconds_left_;
};

}  // namespace ferrolume
