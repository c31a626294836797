#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ui/jobs/job_control.h"

class QTimer;
class QWidget;

namespace ferrolume {

// Runs long vault work on worker threads, one job per vault at a time, so
// that the window keeps painting and answering. The window's thread only
// starts jobs and receives their outcome; a job's work must not touch any
// widget, and while it runs nothing else may use that vault's manager.
//
// A job is known by its vault (any stable pointer, usually its manager).
// Jobs longer than DIALOG_DELAY_MS are announced by progress_due, for a
// progress dialog with "Cancelar"; shorter ones only show a busy cursor.
class JobRunner : public QObject {
    Q_OBJECT
  public:
    static constexpr int DIALOG_DELAY_MS = 500;
    // How often the window's thread looks for workers that have ended.
    static constexpr int END_CHECK_MS = 10;

    // Runs on the worker; may raise (OperationCancelledError when stopped).
    using Work = std::function<void(JobControl& control)>;
    // Runs on the window's thread after the worker has ended: null when the
    // work succeeded, else what it raised.
    using Done = std::function<void(std::exception_ptr failure)>;

    explicit JobRunner(QObject* parent = nullptr);
    ~JobRunner() override;  // stops every job and waits for it

    // False, with nothing started, while `vault` already has a job. Without
    // `dialog_parent` the job is never announced for a progress dialog (the
    // caller shows its own busy state).
    bool start(const void* vault, const QString& operation, Work work, Done done,
               QWidget* dialog_parent = nullptr);

    bool is_busy(const void* vault) const;
    bool any_busy() const;

    // Asks the vault's job to stop, waits until its worker has let go of
    // the vault (at most one chunk later) and forgets it: its Done is not
    // called, since whoever stops it is about to lock or drop the vault.
    void stop_and_wait(const void* vault);
    void stop_all_and_wait();

    // The shared state of the vault's running job, or null.
    std::shared_ptr<JobControl> control(const void* vault) const;
    // The operation the vault's running job was started as, or empty.
    QString operation(const void* vault) const;

    // A running job the user waits on: one started with a progress parent.
    struct Shown {
        QString operation;
        std::shared_ptr<JobControl> control;
    };
    // Those jobs, oldest first; background work (an unlock) is left out.
    std::vector<Shown> shown_jobs() const;

  signals:
    // The vault's job still runs after DIALOG_DELAY_MS: its progress is
    // worth a dialog over `dialog_parent`, reading `control`.
    void progress_due(const void* vault, QWidget* dialog_parent, const QString& operation,
                      std::shared_ptr<JobControl> control);
    // The vault's job is over (done, failed or stopped); sent before its Done runs.
    void job_ended(const void* vault);
    void job_finished();

  private:
    struct Job {
        std::shared_ptr<JobControl> control;
        // A plain thread, joined by the window's thread: the join is the
        // hand-over of everything the worker did, in a form thread checkers
        // see (Qt's own thread wait is not, outside an instrumented Qt).
        std::thread thread;
        Done done;
        QString operation;
        QPointer<QWidget> dialog_parent;
        quint64 serial = 0;
    };

    void announce_progress(const void* vault, quint64 serial);
    void complete_ended_jobs();
    void complete(const void* vault, quint64 serial, bool notify);

    std::map<const void*, Job> jobs_;
    // The worker never calls into Qt, not even to post its end: Qt's event
    // queue hands things between threads under locks a thread checker
    // cannot see. The window's thread asks each job's control instead.
    QTimer* end_check_;
    quint64 next_serial_ = 1;
};

}  // namespace ferrolume
