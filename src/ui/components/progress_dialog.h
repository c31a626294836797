#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "ui/components/modal_base.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ferrolume {

class ElidedLabel;
class JobControl;

// The progress of one long job: the operation, the current file (elided in
// the middle, plain text), "n de m" files, bytes done of the total, speed,
// the remaining time once it can be told, and "Cancelar". It reads the
// job's shared state on a timer; it never waits for the worker.
class JobProgressDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    static constexpr int REFRESH_MS = 100;
    // Before this much time and progress an estimate jumps around too much.
    static constexpr qint64 ESTIMATE_AFTER_MS = 1500;

    JobProgressDialog(QWidget* parent, const QString& operation,
                      std::shared_ptr<JobControl> control);

    // Asks the job to stop; the runner closes the dialog when it has.
    void request_cancel();
    // The job has ended: closes without asking anything.
    void finish();
    // Reads the job's state and shows it (the timer calls it).
    void refresh();

    // Closing by the window manager, Escape or the lock answers "stop".
    void close_with_negative_answer() override;

    QLabel* file_count_label() const { return lbl_files_; }
    QLabel* bytes_label() const { return lbl_bytes_; }
    QLabel* remaining_label() const { return lbl_remaining_; }
    QProgressBar* bar() const { return bar_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::shared_ptr<JobControl> control_;
    QElapsedTimer clock_;
    QTimer* timer_ = nullptr;
    ElidedLabel* lbl_file_ = nullptr;
    QLabel* lbl_files_ = nullptr;
    QLabel* lbl_bytes_ = nullptr;
    QLabel* lbl_remaining_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
    bool finished_ = false;
};

// "1 min 05 s", "42 s": a remaining time for people.
QString remaining_time_text(qint64 seconds);

}  // namespace ferrolume
