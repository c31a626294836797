/*
 * Keeps a map from vault to progress dialog: the runner's progress_due signal adds an entry, and
 * job_ended removes it and finishes the dialog. The vault pointer is only a key and is not
 * dereferenced here.
 */
#include "ui/components/job_progress_dialogs.h"

#include <utility>

#include "ui/components/job_panel.h"
#include "ui/components/progress_dialog.h"
#include "ui/jobs/job_runner.h"

namespace ferrolume {

JobProgressDialogs::JobProgressDialogs(JobRunner* runner) : QObject(runner) {
    connect(runner, &JobRunner::progress_due, this, &JobProgressDialogs::show_dialog);
    connect(runner, &JobRunner::job_ended, this, &JobProgressDialogs::finish);
}

JobProgressDialog* JobProgressDialogs::dialog(const void* vault) const {
    const auto found = dialogs_.find(vault);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

void JobProgressDialogs::show_dialog(const void* vault, QWidget* dialog_parent,
                                     const QString& operation,
                                     std::shared_ptr<JobControl> control) {
    // A view with a progress panel shows its own jobs, without holding up
    // the rest of the window.
    if (is_progress_host(dialog_parent))
        return;
    dialogs_[vault] = new JobProgressDialog(dialog_parent, operation, std::move(control));
}

// The entry is erased before the dialog is finished, so anything that runs while it closes no
// longer finds it in the map. The QPointer is null if the dialog was already destroyed, for
// instance with its parent.
void JobProgressDialogs::finish(const void* vault) {
    const auto found = dialogs_.find(vault);
    if (found == dialogs_.end())
        return;
    const QPointer<JobProgressDialog> shown = found->second;
    dialogs_.erase(found);
    if (shown)
        shown->finish();
}

}  // namespace ferrolume
