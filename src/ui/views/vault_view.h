#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/models.h"
#include "ui/jobs/job_runner.h"
#include "ui/views/file_list_sort.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace ferrolume {

class VaultManager;
class ColumnBar;
class FileListModel;
class FileRowDelegate;
class ElidedLabel;
class SyncNotice;

// The file browser of an unlocked vault: header card with statistics and the
// lock button, search and import toolbar, column bar and the list of stored
// files with their export and delete buttons. Files dropped from the file
// manager are imported like the import button does.
//
// The view never locks or registers anything: the lock button reports through
// `on_lock_vault`, and every statistics update through `on_stats_updated`
// (so the controller can refresh the sidebar). `vault_manager` stays owned by
// the controller and must outlive the view; so must `session_sort`, the order
// chosen by a column title that the controller keeps for the whole run (a
// view given none keeps its own).
//
// Import, export, delete and the health check run as jobs of `jobs` (the
// controller's runner, or one of the view's own): questions are asked first
// on the window's thread, the work runs on a worker, and the summary is shown
// when it ends. While a job runs the view does not touch the manager.
class VaultView : public QWidget {
    Q_OBJECT
  public:
    VaultView(QWidget* master, VaultManager* vault_manager, std::function<void()> on_lock_vault,
              std::function<void()> on_stats_updated = {}, SessionFileSort* session_sort = nullptr,
              JobRunner* jobs = nullptr);
    ~VaultView() override;

    // Reported with the new display name after the header's rename stored it.
    void set_on_renamed(std::function<void(const std::string& name)> on_renamed) {
        on_renamed_ = std::move(on_renamed);
    }
    // Reported with the destination folder as an extraction starts, so that
    // the folder can be swept of what a killed extraction left there.
    void set_on_export_started(std::function<void(const std::filesystem::path& folder)> started) {
        on_export_started_ = std::move(started);
    }
    // The header's two vault actions: a new display name, a new password.
    void _on_rename_vault();
    void _on_change_password();

    // Reloads the file list (keeping the search text) and the statistics;
    // while a job runs, the job's end does it.
    void refresh_files();

    // Whether a job of this vault is running.
    bool job_running() const;
    JobRunner* jobs() const { return jobs_; }

    // "Verificar baúl": authenticates every file and looks for orphans as a
    // job, then lists what is damaged, missing or orphaned.
    void _on_check_health();

    // "🖼", "📄", "📊", "📦", "🎵", "🎬", "💻" or "📁" by the name's extension.
    static QString _get_icon_for_filename(const QString& filename);

    // The three file operations; each shows its own messages.
    void _on_add_files();
    void _on_export_file(const std::string& file_id);
    void _on_delete_file(const std::string& file_id, const std::string& filename);
    // Several files at once: one folder (and one question per name clash),
    // or one confirmation naming how many and which.
    void _on_export_files(const std::vector<std::string>& file_ids);
    void _on_delete_files(const std::vector<std::string>& file_ids);
    // The selected rows' files (the current row when nothing is selected).
    std::vector<std::string> selected_file_ids() const;
    std::vector<std::string> visible_file_ids() const;

    // Keep-or-shred question, batch import and summary for `paths` (the
    // import button after its chooser, and dropped files).
    void _import_paths(const QStringList& paths);

    // The vault's files as last loaded, and those the search lets through.
    const std::vector<FileEntry>& current_files() const;
    std::vector<FileEntry> filtered_files() const;

    // Files dropped on the view: folders are refused, files imported.
    void _on_files_dropped(const QStringList& paths);

    void _update_stats_display();
    void _on_search_changed();
    void _apply_filter();
    // A column title was clicked: order by it, or reverse the order.
    void _on_sort_requested(FileSortColumn column);
    // The vault folder changed: take in another program's changes, keeping
    // the search, the selection and the scroll position; lock with a message
    // when the folder now holds another vault.
    void _on_vault_changed_on_disk();
    // The refresh button and F5: the folder read again, then the list.
    void _refresh_from_disk();

    // What merging other devices' work last changed, above the list.
    SyncNotice* sync_notice() const { return sync_notice_; }

    // The list and its model, for benchmarks and tests.
    QListView* file_list() const { return file_list_; }
    FileListModel* file_model() const { return model_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    enum class DiskChange { None, FilesChanged, VaultReplaced };
    // Reads another program's saves into the manager; on another vault in
    // the folder, says so and asks to be locked.
    DiskChange _take_in_disk_changes();
    // Reloads the list, keeping the selection, current row and scroll.
    void _reload_keeping_place();

    void _build_header_card();
    QPushButton* _header_button(QWidget* card, const QString& text, const QString& object_name,
                                const QString& accessible_name);
    void _build_toolbar();
    void _build_column_bar();
    void _build_file_list();
    void _show_empty_state_if_needed();
    void _install_shortcuts();
    void _report_export(bool single, const QString& name, const QStringList& written,
                        const QStringList& failures, bool tampered, bool cancelled);
    // Starts `work` on the manager as a job; `finished` runs afterwards on
    // the window's thread, only while the view still exists, after a reload
    // of the list when the job `changes_files`. Refuses, with a message,
    // while another job of the vault runs.
    bool _run_job(const QString& operation, bool changes_files,
                  std::function<void(JobControl&)> work,
                  std::function<void(std::exception_ptr failure)> finished);
    // True, after telling the user, while a job of this vault runs.
    bool _refuse_while_busy();
    void _delete_entries(const std::vector<FileEntry>& entries);
    void _recover_orphans();
    // Asks, then removes the orphans that fail authentication (`count` of
    // them when the health check ran).
    void _discard_damaged_orphans(std::size_t count);
    // The list when it has rows, else the search: where typing is useful.
    void _focus_first_control();

    VaultManager* vault_manager_;
    JobRunner* jobs_ = nullptr;
    // Another program changed the folder while a job held the manager.
    bool missed_disk_change_ = false;
    std::function<void()> on_lock_vault_;
    std::function<void()> on_stats_updated_;
    SessionFileSort own_sort_;
    SessionFileSort* session_sort_;
    std::function<void(const std::string&)> on_renamed_;
    std::function<void(const std::filesystem::path&)> on_export_started_;

    FileListModel* model_ = nullptr;
    FileRowDelegate* delegate_ = nullptr;
    ColumnBar* column_bar_ = nullptr;
    ElidedLabel* lbl_title_ = nullptr;
    QLabel* lbl_stats_ = nullptr;
    SyncNotice* sync_notice_ = nullptr;
    QLineEdit* search_entry_ = nullptr;
    QStackedWidget* files_scroll_ = nullptr;
    QListView* file_list_ = nullptr;
    QWidget* empty_state_ = nullptr;
    QLabel* empty_state_line_ = nullptr;
};

}  // namespace ferrolume
