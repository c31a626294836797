#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>

class QWidget;

namespace ferrolume {

class JobControl;
class JobProgressDialog;
class JobRunner;

// The progress dialogs of a runner's jobs: one over the job's dialog parent
// for each job the runner announces as long, closed when the job ends. It
// belongs to the runner and lives as long as it.
class JobProgressDialogs : public QObject {
    Q_OBJECT
  public:
    explicit JobProgressDialogs(JobRunner* runner);

    // The shown progress dialog of the vault's job, or null.
    JobProgressDialog* dialog(const void* vault) const;

  private:
    void show_dialog(const void* vault, QWidget* dialog_parent, const QString& operation,
                     std::shared_ptr<JobControl> control);
    void finish(const void* vault);

    std::map<const void*, QPointer<JobProgressDialog>> dialogs_;
};

}  // namespace ferrolume
