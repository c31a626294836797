#pragma once

#include <QFrame>
#include <QString>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ferrolume {

class ElidedLabel;
class JobControl;

// The progress of a vault's running job, shown inside that vault's view
// instead of a window over the whole application: the operation, the current
// file (elided in the middle, plain text), a bar, the percentage and
// "Cancelar". It reads the job's shared state on a timer; it never waits for
// the worker. Screen readers get the operation as the panel's name and the
// percentage as its description, updated as the job goes on.
class JobPanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int REFRESH_MS = 100;

    explicit JobPanel(QWidget* parent);

    // Shows `control`'s job until stop_watching().
    void watch(const QString& operation, std::shared_ptr<JobControl> control);
    void stop_watching();
    bool watching() const { return control_ != nullptr; }

    // Asks the job to stop; the panel stays until the job has.
    void request_cancel();
    // Reads the job's state and shows it (the timer calls it).
    void refresh();

    QPushButton* cancel_button() const { return btn_cancel_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* percent_label() const { return lbl_percent_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void show_cancel_state(bool cancelling);

    std::shared_ptr<JobControl> control_;
    QString operation_;
    QTimer* timer_ = nullptr;
    QLabel* lbl_operation_ = nullptr;
    ElidedLabel* lbl_file_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* lbl_percent_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

// "40 %", the number held to its sign so that a line never breaks between them.
QString percent_text_of(int percent);

// A widget that shows its own jobs' progress in a JobPanel: the progress
// dialogs leave the jobs announced over it alone.
void mark_as_progress_host(QWidget* widget);
bool is_progress_host(const QWidget* widget);

}  // namespace ferrolume
