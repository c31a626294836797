#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/models.h"
#include "ui/jobs/job_control.h"

class QWidget;

namespace ferrolume {

class JobRunner;
class MessageDialog;
class VaultFileList;
class VaultManager;
struct OperationSummary;

// What an unlocked vault's view does, apart from showing it: import (from
// the chooser or a drop), export, delete, the health check with recovery,
// the vault's rename and password change, and taking in what other programs
// changed in the folder. Questions are asked first on the window's thread,
// in dialogs over `view`; the work runs as a job of `jobs`; the summary is
// shown when it ends. While a job runs the manager is not touched.
//
// It changes the vault, never the view: what the view must show again is
// reported through the signals.
class VaultOperationsController : public QObject {
    Q_OBJECT
  public:
    VaultOperationsController(QWidget* view, VaultManager* vault_manager, JobRunner* jobs,
                              const VaultFileList* files);

    bool job_running() const;

    void add_files();
    // Keep-or-shred question, batch import and summary for `paths`.
    void import_paths(const QStringList& paths);
    // Files dropped on the view: folders are refused, files imported.
    void import_dropped(const QStringList& paths);
    // One folder for all (and one question per name clash).
    void export_files(const std::vector<std::string>& file_ids);
    void delete_file(const std::string& file_id, const std::string& filename);
    // Several files at once: one confirmation naming how many and which.
    void delete_files(const std::vector<std::string>& file_ids);
    // "Verificar baúl": authenticates every file and looks for orphans as a
    // job, then lists what is damaged, missing or orphaned.
    void check_health();
    void rename_vault();
    void change_password();
    // The refresh button and F5: the folder read again, then the list.
    void refresh_from_disk();

    // Starts `work` on the manager as a job; `finished` runs afterwards on
    // the window's thread, only while the view still exists, after a reload
    // of the list when the job `changes_files`. Refuses, with a message,
    // while another job of the vault runs.
    bool run_job(const QString& operation, bool changes_files,
                 std::function<void(JobControl&)> work,
                 std::function<void(std::exception_ptr failure)> finished);
    // True, after telling the user, while a job of this vault runs.
    bool refuse_while_busy();

  signals:
    // The vault's files changed: the list and statistics are to be read again.
    void filesChanged();
    // Another program changed the folder: read again, keeping the user's place.
    void filesChangedOnDisk();
    // The folder now holds another vault; the manager has locked.
    void lockRequested();
    void renamed(const QString& name);
    // A deletion ended (done, cancelled or failed) and its summary is shown.
    void deleteFinished();
    // An extraction into `folder` is about to start, so that the folder can
    // be swept of what a killed extraction left there.
    void exportStarted(const std::filesystem::path& folder);
    // The user asked to name a file (a recovered one) from a message.
    void renameRequested(const std::string& file_id);

  private:
    enum class DiskChange { None, FilesChanged, VaultReplaced };

    void watch_folder();
    // Reads another program's saves into the manager; on another vault in
    // the folder, says so and asks to be locked.
    DiskChange take_in_disk_changes();
    void on_vault_changed_on_disk();

    void delete_entries(const std::vector<FileEntry>& entries);
    // Looks (on the worker) for chosen files the vault already holds, then
    // asks about each before the import starts.
    void check_already_stored(const std::vector<std::filesystem::path>& sources,
                              bool shred_originals);
    void start_import(const std::vector<std::filesystem::path>& sources,
                      std::vector<std::string> skipped, bool shred_originals);
    void recover_orphans();
    void remove_missing_entries(const std::vector<std::string>& file_ids);
    // Adds "Renombrar…" for `file_id` to a message.
    void offer_rename(MessageDialog* message, const std::string& file_id);
    // Asks, then removes the orphans that fail authentication (`count` of
    // them when the health check ran).
    void discard_damaged_orphans(std::size_t count);
    void show(const OperationSummary& summary);
    void show(const QString& title, const QString& text, const QString& kind);

    QWidget* view_;
    VaultManager* vault_manager_;
    JobRunner* jobs_;
    const VaultFileList* files_;
    // Another program changed the folder while a job held the manager.
    bool missed_disk_change_ = false;
};

}  // namespace ferrolume
