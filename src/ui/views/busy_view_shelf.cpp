#include "ui/views/busy_view_shelf.h"

#include <utility>

#include "ui/jobs/job_runner.h"
#include "ui/views/vault_view.h"

namespace ferrolume {

BusyViewShelf::BusyViewShelf(QWidget* host, JobRunner* jobs, std::function<void(QWidget*)> retire)
    : QObject(host), host_(host), jobs_(jobs), retire_(std::move(retire)) {}

bool BusyViewShelf::keep_if_busy(QWidget* view) {
    auto* vault_view = qobject_cast<VaultView*>(view);
    if (vault_view == nullptr || !jobs_->is_busy(vault_view->vault_manager()))
        return false;
    // A second view of the same vault cannot exist while one is kept (the
    // kept one is taken back first), but a stale one must not linger.
    drop(vault_view->vault_manager());
    vault_view->hide();
    vault_view->setParent(host_);
    vault_view->hide();
    kept_[vault_view->vault_manager()] = vault_view;
    return true;
}

VaultView* BusyViewShelf::take(const VaultManager* manager) {
    const auto found = kept_.find(manager);
    if (found == kept_.end())
        return nullptr;
    VaultView* view = found->second.data();
    kept_.erase(found);
    return view;
}

void BusyViewShelf::drop(const VaultManager* manager) {
    if (VaultView* view = take(manager))
        retire_(view);
}

void BusyViewShelf::drop_all() {
    std::map<const VaultManager*, QPointer<VaultView>> kept;
    kept.swap(kept_);
    for (auto& [manager, view] : kept) {
        if (view)
            retire_(view);
    }
}

}  // namespace ferrolume
