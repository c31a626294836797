/*
 * Keeps one entry per busy vault in jobs_ and gives each its own thread. The worker touches only
 * its JobControl; a timer on the window's thread polls those controls and hands ended jobs to
 * complete, which joins the thread, sends the signals and runs Done. stop_and_wait reaches the
 * same complete without waiting for the timer. jobs_ has no lock, so the public methods belong on
 * the window's thread.
 */
#include "ui/jobs/job_runner.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace ferrolume {

JobRunner::JobRunner(QObject* parent) : QObject(parent), end_check_(new QTimer(this)) {
    end_check_->setInterval(END_CHECK_MS);
    connect(end_check_, &QTimer::timeout, this, &JobRunner::complete_ended_jobs);
}

JobRunner::~JobRunner() {
    stop_all_and_wait();
}

bool JobRunner::start(const void* vault, const QString& operation, Work work, Done done,
                      QWidget* dialog_parent) {
    if (is_busy(vault))
        return false;
    Job job;
    job.control = std::make_shared<JobControl>();
    job.done = std::move(done);
    job.operation = operation;
    job.dialog_parent = dialog_parent;
    job.serial = next_serial_++;
    // Copied out because `job` is moved into the map on the next line.
    const quint64 serial = job.serial;
    const auto entry = jobs_.emplace(vault, std::move(job)).first;
    const std::shared_ptr<JobControl> control = entry->second.control;
    try {
        // The worker shares ownership of the control and holds no reference to the map entry, so
        // complete can move or erase the entry freely.
        entry->second.thread = std::thread([control, work = std::move(work)] {
            std::exception_ptr failure;
            try {
                work(*control);
            } catch (...) {
                failure = std::current_exception();
            }
            // Also on success: this is the worker's side of the hand-over,
            // and its last word; the window's thread notices it and joins.
            control->finish_work(std::move(failure));
        });
    } catch (const std::system_error&) {
        // No thread to be had: the job fails as any other failure would,
        // after the caller's start has returned.
        Done done_now = std::move(entry->second.done);
        jobs_.erase(entry);
        // A zero delay runs Done from the event loop, with the vault already free again. The
        // exception must be captured here, while its handler is still active.
        QTimer::singleShot(0, this, [done_now, failure = std::current_exception()] {
            if (done_now)
                done_now(failure);
        });
        return true;
    }
    // Qt stacks override cursors: each started job pushes one and complete pops one, so the busy
    // cursor stays until the last job ends.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    end_check_->start();
    if (dialog_parent != nullptr) {
        QTimer::singleShot(DIALOG_DELAY_MS, this,
                           [this, vault, serial] { announce_progress(vault, serial); });
    }
    return true;
}

bool JobRunner::is_busy(const void* vault) const {
    return jobs_.count(vault) != 0;
}

bool JobRunner::any_busy() const {
    return !jobs_.empty();
}

void JobRunner::stop_and_wait(const void* vault) {
    const auto found = jobs_.find(vault);
    if (found == jobs_.end())
        return;
    found->second.control->request_cancel();
    // Blocks in the join until the worker returns; false keeps Done from running.
    complete(vault, found->second.serial, false);
}

void JobRunner::stop_all_and_wait() {
    // Every worker is asked first, so they all wind down at once.
    std::vector<const void*> vaults;
    for (auto& [vault, job] : jobs_) {
        job.control->request_cancel();
        vaults.push_back(vault);
    }
    // Walks the copied keys, since each stop erases from jobs_ and its signals may change the map
    // further. A vault that has gone meanwhile is skipped by stop_and_wait.
    for (const void* vault : vaults)
        stop_and_wait(vault);
}

std::shared_ptr<JobControl> JobRunner::control(const void* vault) const {
    const auto found = jobs_.find(vault);
    return found == jobs_.end() ? nullptr : found->second.control;
}

QString JobRunner::operation(const void* vault) const {
    const auto found = jobs_.find(vault);
    return found == jobs_.end() ? QString() : found->second.operation;
}

std::vector<JobRunner::Shown> JobRunner::shown_jobs() const {
    std::vector<const Job*> shown;
    for (const auto& [vault, job] : jobs_) {
        if (job.dialog_parent)
            shown.push_back(&job);
    }
    // The map is ordered by pointer value, which says nothing about age; serials grow with each
    // start.
    std::sort(shown.begin(), shown.end(),
              [](const Job* a, const Job* b) { return a->serial < b->serial; });
    std::vector<Shown> result;
    result.reserve(shown.size());
    for (const Job* job : shown)
        result.push_back({job->operation, job->control});
    return result;
}

void JobRunner::announce_progress(const void* vault, quint64 serial) {
    const auto found = jobs_.find(vault);
    // The serial tells this job from a later one on the same vault, begun before the delay ran
    // out. dialog_parent turns null if its widget was destroyed.
    if (found == jobs_.end() || found->second.serial != serial || !found->second.dialog_parent)
        return;
    const Job& job = found->second;
    emit progress_due(vault, job.dialog_parent, job.operation, job.control);
}

void JobRunner::complete_ended_jobs() {
    // Gathered first: a job's Done may start or stop jobs.
    std::vector<std::pair<const void*, quint64>> ended;
    for (const auto& [vault, job] : jobs_) {
        if (job.control->work_finished())
            ended.emplace_back(vault, job.serial);
    }
    for (const auto& [vault, serial] : ended)
        complete(vault, serial, true);
}

void JobRunner::complete(const void* vault, quint64 serial, bool notify) {
    const auto found = jobs_.find(vault);
    // A job stopped by stop_and_wait has already been completed.
    if (found == jobs_.end() || found->second.serial != serial)
        return;
    // Taken out of the map before any signal or Done runs, so that they find the vault free and
    // may start its next job.
    Job job = std::move(found->second);
    jobs_.erase(found);
    if (jobs_.empty())
        end_check_->stop();
    // Needed on every path: destroying a std::thread that is still joinable ends the program.
    job.thread.join();
    // Taken before anything here touches the vault again, stopped jobs too:
    // the window's side of the hand-over.
    const std::exception_ptr failure = job.control->failure();
    emit job_ended(vault);
    QApplication::restoreOverrideCursor();
    if (notify && job.done)
        job.done(failure);
    emit job_finished();
}

}  // namespace ferrolume
