#include "ui/views/vault_job_watch.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <utility>

#include "ui/components/job_panel.h"
#include "ui/jobs/job_runner.h"

namespace ferrolume {

namespace {

constexpr qreal DIMMED_OPACITY = 0.45;

}  // namespace

VaultJobWatch::VaultJobWatch(QWidget* view, JobRunner* jobs, const void* vault, JobPanel* panel,
                             const std::vector<QWidget*>& controls, std::function<void()> refocus)
    : QObject(view), view_(view), vault_(vault), panel_(panel), refocus_(std::move(refocus)) {
    for (QWidget* control : controls)
        controls_.emplace_back(control);
    mark_as_progress_host(view);
    connect(jobs, &JobRunner::progress_due, this,
            [this](const void* vault, QWidget* /*parent*/, const QString& operation,
                   std::shared_ptr<JobControl> control) {
                if (vault == vault_)
                    show_job(operation, std::move(control));
            });
    connect(jobs, &JobRunner::job_ended, this, [this](const void* vault) {
        if (vault == vault_)
            end_job();
    });
    if (std::shared_ptr<JobControl> running = jobs->control(vault_))
        show_job(jobs->operation(vault_), std::move(running));
}

bool VaultJobWatch::showing_job() const {
    return panel_->watching();
}

bool VaultJobWatch::focus_inside_view() const {
    // The window's own focus, also while another window is active.
    const QWidget* focused = view_->window()->focusWidget();
    return focused != nullptr && view_->isAncestorOf(focused);
}

void VaultJobWatch::show_job(const QString& operation, std::shared_ptr<JobControl> control) {
    panel_->watch(operation, std::move(control));
    // The focus goes first: a focused control that is disabled hands the
    // focus on to whatever comes next, possibly another disabled one.
    if (focus_inside_view())
        panel_->cancel_button()->setFocus(Qt::OtherFocusReason);
    for (const QPointer<QWidget>& control : controls_) {
        if (!control)
            continue;
        control->setEnabled(false);
        // The theme's fixed colours would make a disabled control look as
        // usable as ever: it is dimmed as a whole instead.
        auto* dimmed = new QGraphicsOpacityEffect(control);
        dimmed->setOpacity(DIMMED_OPACITY);
        control->setGraphicsEffect(dimmed);
    }
}

void VaultJobWatch::end_job() {
    if (!panel_->watching())
        return;
    const bool had_focus = panel_->isAncestorOf(view_->window()->focusWidget());
    for (const QPointer<QWidget>& control : controls_) {
        if (!control)
            continue;
        control->setGraphicsEffect(nullptr);
        control->setEnabled(true);
    }
    if (had_focus && refocus_)
        refocus_();
    panel_->stop_watching();
}

}  // namespace ferrolume
