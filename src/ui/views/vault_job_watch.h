#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ferrolume {

class JobControl;
class JobPanel;
class JobRunner;

// Shows one vault's running job in its view: once the runner announces the
// job as long, `panel` shows its progress and the view's own `controls` are
// disabled, so that nothing else is asked of the vault meanwhile; the rest
// of the window stays usable. When the job ends the controls come back.
// The keyboard focus moves with it and never stays on a disabled control:
// to "Cancelar" while the job runs, then to `refocus` (the view's first
// control). A view built while its vault's job already runs shows it at once.
class VaultJobWatch : public QObject {
    Q_OBJECT
  public:
    VaultJobWatch(QWidget* view, JobRunner* jobs, const void* vault, JobPanel* panel,
                  const std::vector<QWidget*>& controls, std::function<void()> refocus);

    bool showing_job() const;

  private:
    void show_job(const QString& operation, std::shared_ptr<JobControl> control);
    void end_job();
    bool focus_inside_view() const;

    QWidget* view_;
    const void* vault_;
    JobPanel* panel_;
    std::vector<QPointer<QWidget>> controls_;
    std::function<void()> refocus_;
};

}  // namespace ferrolume
