#include "ui/components/close_during_jobs.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QWidget>

#include "ui/components/dialogs.h"
#include "ui/components/job_panel.h"
#include "ui/jobs/job_control.h"
#include "ui/jobs/job_percent.h"
#include "ui/utf8_text.h"

namespace ferrolume {

namespace {

QString describe(const JobRunner::Shown& job) {
    const JobSnapshot now = job.control->snapshot();
    QString text = job.operation;
    if (!now.file_name.empty())
        text += QStringLiteral(" «%1»").arg(q(now.file_name));
    return text + QStringLiteral(", ") + percent_text_of(percent_done(now));
}

}  // namespace

QString close_during_jobs_question(const std::vector<JobRunner::Shown>& jobs) {
    if (jobs.empty())
        return QString();
    if (jobs.size() == 1) {
        return QStringLiteral("Hay una operación en curso (%1). ¿Cancelarla y salir?")
            .arg(describe(jobs.front()));
    }
    return QStringLiteral("Hay %1 operaciones en curso (%2, y %3 más). ¿Cancelarlas y salir?")
        .arg(jobs.size())
        .arg(describe(jobs.front()))
        .arg(jobs.size() - 1);
}

CloseDuringJobs::CloseDuringJobs(QWidget* window, const JobRunner* jobs)
    : QObject(window), window_(window), jobs_(jobs) {
#ifndef QT_NO_SESSIONMANAGER
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& session) { on_session_ending(session); });
#endif
}

bool CloseDuringJobs::may_close() {
    // A second close request while the question waits is the same request.
    if (asking_)
        return false;
#ifndef QT_NO_SESSIONMANAGER
    // The session's end was answered already (or could not be asked).
    if (qGuiApp->isSavingSession())
        return true;
#endif
    return jobs_->shown_jobs().empty() || ask_cancel_and_quit();
}

bool CloseDuringJobs::ask_cancel_and_quit() {
    asking_ = true;
    const QString question = close_during_jobs_question(jobs_->shown_jobs());
    // The safe answer, staying, has the focus; the jobs go on meanwhile.
    const bool cancel =
        ConfirmDialog::ask(window_, q(TITLE), question, QStringLiteral("Cancelar y salir"),
                           QStringLiteral("Seguir trabajando"), true);
    asking_ = false;
    return cancel;
}

void CloseDuringJobs::on_session_ending(QSessionManager& session) {
#ifndef QT_NO_SESSIONMANAGER
    if (jobs_->shown_jobs().empty() || !window_)
        return;
    if (session.allowsInteraction()) {
        const bool cancel = ask_cancel_and_quit();
        session.release();
        if (!cancel) {
            session.cancel();
            return;
        }
    }
    // Without a chance to ask, the work is cancelled and waited for, never
    // cut off by the end of the process.
    window_->close();
#else
    (void)session;
#endif
}

}  // namespace ferrolume
