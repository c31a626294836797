#pragma once

#include <QObject>
#include <QPointer>
#include <QSessionManager>
#include <QString>
#include <vector>

#include "ui/jobs/job_runner.h"

class QWidget;

namespace ferrolume {

// "Hay una operación en curso (Descifrando y extrayendo «informe.pdf»,
// 40 %). ¿Cancelarla y salir?": the first job named with its file and
// percentage as they stand, the others counted. Empty without jobs.
QString close_during_jobs_question(const std::vector<JobRunner::Shown>& jobs);

// Closing the window while jobs the user waits on run: the user is asked
// whether to cancel them and quit, or stay, instead of their work being cut
// off unseen. The window's own closing then cancels the jobs and waits until
// their workers have stopped, so nothing is left half-written.
//
// When the desktop ends the session it may let the program ask (the same
// question; staying cancels the logout) or not: then the window closes at
// once, which cancels and waits, and nothing is dropped unseen.
class CloseDuringJobs : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* TITLE = "Operación en Curso";

    CloseDuringJobs(QWidget* window, const JobRunner* jobs);

    // True when the window may close now: no such job runs, the session is
    // ending, or the user chose to cancel them. False when the user stays,
    // and while the question is already open (the close asked for again).
    bool may_close();

  private:
    // The question itself: true for "Cancelar y salir".
    bool ask_cancel_and_quit();
    void on_session_ending(QSessionManager& session);

    QPointer<QWidget> window_;
    const JobRunner* jobs_;
    bool asking_ = false;
};

}  // namespace ferrolume
