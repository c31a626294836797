#pragma once

#include <QListView>
#include <QStringList>
#include <string>
#include <vector>

#include "storage/models.h"
#include "ui/jobs/job_runner.h"
#include "ui/views/file_actions_controller.h"
#include "ui/views/file_list_model.h"
#include "ui/views/vault_file_list.h"
#include "ui/views/vault_operations_controller.h"
#include "ui/views/vault_view.h"

namespace ferrolume {

class SyncNotice;

// A vault view of `manager` filling `host`, loaded and shown, as the window
// shows one once its signals are connected.
inline VaultView* show_vault_view(QWidget* host, VaultManager& manager) {
    auto* view = new VaultView(host, &manager);
    view->load();
    view->resize(host->size());
    view->show();
    return view;
}

// What the vault view's tests reach past its controls: the operations with
// a given file (the painted row buttons carry no object name), what the list
// holds, and whether its job has ended.
class VaultViewTestAccess {
  public:
    static const std::vector<FileEntry>& current_files(const VaultView* view) {
        return view->files_->files();
    }
    static std::vector<FileEntry> filtered_files(const VaultView* view) {
        return view->files_->visible_files();
    }
    static std::vector<std::string> visible_file_ids(const VaultView* view) {
        return view->files_->visible_file_ids();
    }
    static FileListModel* file_model(const VaultView* view) { return view->files_->model(); }
    static QListView* file_list(const VaultView* view) { return view->files_->list(); }
    static SyncNotice* sync_notice(const VaultView* view) { return view->sync_notice_; }
    static JobRunner* jobs(const VaultView* view) { return view->jobs_; }
    static bool job_running(const VaultView* view) { return view->operations_->job_running(); }
    static FileActionsController* file_actions(const VaultView* view) {
        return view->file_actions_;
    }

    static void refresh_files(VaultView* view) { view->refresh_files(); }
    static void import_paths(VaultView* view, const QStringList& paths) {
        view->operations_->import_paths(paths);
    }
    static void drop_files(VaultView* view, const QStringList& paths) {
        view->operations_->import_dropped(paths);
    }
    static void export_file(VaultView* view, const std::string& file_id) {
        view->operations_->export_files({file_id});
    }
    static void export_files(VaultView* view, const std::vector<std::string>& file_ids) {
        view->operations_->export_files(file_ids);
    }
    static void delete_file(VaultView* view, const std::string& file_id,
                            const std::string& filename) {
        view->operations_->delete_file(file_id, filename);
    }
    static void delete_files(VaultView* view, const std::vector<std::string>& file_ids) {
        view->operations_->delete_files(file_ids);
    }
};

}  // namespace ferrolume
