#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <filesystem>

#include "ui/views/file_list_sort.h"

namespace ferrolume {

class VaultManager;
class ColumnBar;
class FileActionsController;
class JobPanel;
class JobRunner;
class SyncNotice;
class VaultFileList;
class VaultHeaderCard;
class VaultJobWatch;
class VaultOperationsController;
class VaultToolbar;

// The file browser of an unlocked vault, put together from the header card
// (name, statistics, lock and the vault's actions), the notice of other
// devices' work, the toolbar (search, import, extract all, refresh), the
// column bar and the list of stored files; what its controls ask for is done
// by its operations controller. Files dropped from the file manager are
// imported like the import button does.
//
// The view never locks or registers anything: it reports through its
// signals. `vault_manager` stays owned by the controller and must outlive
// the view; so must `session_sort`, the order chosen by a column title that
// the controller keeps for the whole run (a view given none keeps its own),
// and `jobs`, the runner of the vault's long work (a view given none has
// its own).
class VaultView : public QWidget {
    Q_OBJECT
  public:
    VaultView(QWidget* parent, VaultManager* vault_manager, SessionFileSort* session_sort = nullptr,
              JobRunner* jobs = nullptr);
    ~VaultView() override;

    // Reads the vault's files and statistics into the view, which reports
    // them (statsChanged): called once, after its signals are connected.
    void load();

    // The vault shown: its jobs are shown in this view's progress panel.
    VaultManager* vault_manager() const { return vault_manager_; }

  signals:
    // The lock button, Ctrl+L, or another vault found in the folder. Sent
    // after the event that asked for it has finished: locking destroys the view.
    void lockRequested();
    // The statistics shown changed (the first time by load()).
    void statsChanged();
    // The header's rename stored a new display name.
    void renamed(const QString& name);
    // An extraction into `folder` starts.
    void exportStarted(const std::filesystem::path& folder);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    friend class VaultViewTestAccess;

    void connect_parts();
    void install_shortcuts();
    // Reloads the file list (keeping the search text) and the statistics;
    // while a job runs, the job's end does it.
    void refresh_files();
    void reload_keeping_place();
    void show_stats();
    void apply_filter();
    // A column title was clicked: order by it, or reverse the order.
    void sort_by(FileSortColumn column);
    // The list when it has rows, else the search: where typing is useful.
    void focus_first_control();
    // Where the focus goes once files were deleted: the row that took the
    // first deleted one's place, or the search when no row is left.
    void remember_delete_place(const std::vector<std::string>& file_ids);
    void focus_after_delete();
    // "Extraer todo": what the list shows, or why there is nothing to extract.
    void extract_all_shown();
    void request_lock();
    // The row menu of the current row, at `global_position`.
    void open_row_menu(const QPoint& global_position);

    VaultManager* vault_manager_;
    JobRunner* jobs_;
    SessionFileSort own_sort_;
    SessionFileSort* session_sort_;

    VaultHeaderCard* header_ = nullptr;
    SyncNotice* sync_notice_ = nullptr;
    VaultToolbar* toolbar_ = nullptr;
    ColumnBar* column_bar_ = nullptr;
    VaultFileList* files_ = nullptr;
    VaultOperationsController* operations_ = nullptr;
    FileActionsController* file_actions_ = nullptr;
    JobPanel* job_panel_ = nullptr;
    VaultJobWatch* job_watch_ = nullptr;
    int delete_row_ = 0;
};

}  // namespace ferrolume
