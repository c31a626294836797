#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QWidget;

namespace ferrolume {

class JobRunner;
class VaultManager;
class VaultView;

// Keeps the view of a vault whose job still runs when the user moves to
// another vault. The job's end reports to its view (the summary, the list
// read again, the health report's questions), so the view must outlive the
// switch: it waits here, hidden, and comes back when its vault is shown
// again. Views are known by their manager; a view whose manager locks or
// goes must be dropped before that (drop / drop_all).
class BusyViewShelf : public QObject {
    Q_OBJECT
  public:
    // Kept views are parented to `host` (hidden); `retire` disposes of a
    // view that is dropped, as the window disposes of any replaced view.
    BusyViewShelf(QWidget* host, JobRunner* jobs, std::function<void(QWidget*)> retire);

    // Keeps `view` when it is a vault view with a running job; false, and
    // nothing done, otherwise.
    bool keep_if_busy(QWidget* view);
    // The kept view of `manager`, handed back (still hidden), or null.
    VaultView* take(const VaultManager* manager);
    void drop(const VaultManager* manager);
    void drop_all();

  private:
    QWidget* host_;
    JobRunner* jobs_;
    std::function<void(QWidget*)> retire_;
    std::map<const VaultManager*, QPointer<VaultView>> kept_;
};

}  // namespace ferrolume
