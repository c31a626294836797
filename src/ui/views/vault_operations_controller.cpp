/*
 * Carries operations on one unlocked vault from the first question to the closing message. A
 * typical action refuses if a job of this vault is running, asks the user, and hands the work to
 * run_job(): the worker part fills a shared report, and the finishing part turns it into a
 * message. The controller can be destroyed while a question is open, so a QPointer to it is tested
 * before the action goes on. Changes on disk come in through the folder watcher or a refresh;
 * those noticed during a job are flagged and looked at when it ends.
 */
#include "ui/views/vault_operations_controller.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>

#include "storage/already_stored.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/choosers.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/export_conflict_dialog.h"
#include "ui/components/folder_opener.h"
#include "ui/components/health_dialog.h"
#include "ui/components/rename_vault_dialog.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/operation_summaries.h"
#include "ui/jobs/vault_operations.h"
#include "ui/path_text.h"
#include "ui/utf8_text.h"
#include "ui/views/already_stored_questions.h"
#include "ui/views/vault_change_watcher.h"
#include "ui/views/vault_file_list.h"

namespace ferrolume {

// The view is the QObject parent, so the controller is deleted with it. The other three pointers
// are only stored, not owned, and must stay valid as long as the controller does.
VaultOperationsController::VaultOperationsController(QWidget* view, VaultManager* vault_manager,
                                                     JobRunner* jobs, const VaultFileList* files)
    : QObject(view), view_(view), vault_manager_(vault_manager), jobs_(jobs), files_(files) {
    watch_folder();
}

// Called once, from the constructor, so the watched paths are the manager's paths at that moment.
// The watcher is a child of this controller and goes away with it.
void VaultOperationsController::watch_folder() {
    auto* watcher = new VaultChangeWatcher(
        to_path_text(vault_manager_->vault_path()),
        // The data folder too: another device's files arrive there as records
        // and payloads before (or without) a new manifest.
        {to_path_text(vault_manager_->manifest_file()), to_path_text(vault_manager_->meta_file()),
         to_path_text(vault_manager_->data_dir())},
        this);
    connect(watcher, &VaultChangeWatcher::changed, this, [this] { on_vault_changed_on_disk(); });
}

// The manager's address is the key under which the runner knows this vault's jobs. run_job()
// passes the same pointer to start(); with a different key there, this test would not see the job.
bool VaultOperationsController::job_running() const {
    return jobs_->is_busy(vault_manager_);
}

void VaultOperationsController::show(const OperationSummary& summary) {
    new MessageDialog(view_, summary.title, summary.text, summary_kind_name(summary.kind));
}

void VaultOperationsController::show(const QString& title, const QString& text,
                                     const QString& kind) {
    new MessageDialog(view_, title, text, kind);
}

// True tells the caller to stop. Actions that open a dialog call this before it, so that nobody
// answers questions for nothing, and run_job() calls it again because another job may have started
// while the dialog was open.
bool VaultOperationsController::refuse_while_busy() {
    if (!job_running())
        return false;
    show(QStringLiteral("Operación en Curso"),
         QStringLiteral("Espera a que termine la operación en curso en este baúl, o cancélala."),
         QStringLiteral("warning"));
    return true;
}

// When refused, neither `work` nor `finished` is called, and a caller's shared report is simply
// dropped. At the end of a job the order is: the reload signal, then any disk change that was put
// off, then `finished`. A deletion therefore has its list read again before its summary is shown.
bool VaultOperationsController::run_job(const QString& operation, bool changes_files,
                                        std::function<void(JobControl&)> work,
                                        std::function<void(std::exception_ptr failure)> finished) {
    if (refuse_while_busy())
        return false;
    // The `finished` callbacks capture a plain `this`, so the completion tests this guard before
    // anything else: the view may have closed while the job ran, and then there is nobody left to
    // report to.
    QPointer<VaultOperationsController> self(this);
    return jobs_->start(
        vault_manager_, operation, std::move(work),
        [self, changes_files, finished = std::move(finished)](std::exception_ptr failure) {
            if (!self)
                return;
            // A reload would drop the selection, so only after a change.
            if (changes_files)
                emit self->filesChanged();
            // A change noticed during the job was only flagged, so the folder is looked at now.
            // take_in_disk_changes() clears the flag, or sets it again if a job of this vault is
            // still running.
            if (self->missed_disk_change_)
                self->on_vault_changed_on_disk();
            finished(std::move(failure));
        },
        view_);
}

// ---- Folder changes made by other programs ------------------------------

// Asked for by the user: also where the folder's changes are not reported
// (a network share), and without waiting for the watch to settle.
void VaultOperationsController::refresh_from_disk() {
    // Unlike the watcher's path, this signals even when nothing changed or a job is running, so
    // the user's request still redraws the list. A replaced vault is left out because
    // lockRequested() has been emitted for it instead.
    if (take_in_disk_changes() != DiskChange::VaultReplaced)
        emit filesChangedOnDisk();
}

// The watcher's path stays silent unless the manager really reloaded something, so a notification
// without new content does not disturb the list.
void VaultOperationsController::on_vault_changed_on_disk() {
    if (take_in_disk_changes() == DiskChange::FilesChanged)
        emit filesChangedOnDisk();
}

VaultOperationsController::DiskChange VaultOperationsController::take_in_disk_changes() {
    // The worker owns the manager until its job ends; the end looks again.
    if (job_running()) {
        missed_disk_change_ = true;
        return DiskChange::None;
    }
    // Cleared before the lock test and the reload, so the flag stands only for changes nobody has
    // looked at yet. A locked manager has no open content to bring up to date.
    missed_disk_change_ = false;
    if (!vault_manager_->is_unlocked())
        return DiskChange::None;
    try {
        return vault_manager_->reload_if_changed() ? DiskChange::FilesChanged : DiskChange::None;
    } catch (const std::exception& error) {
        // The exception alone does not tell the two cases apart; the lock state that the reload
        // leaves behind does. Still unlocked means the same vault with a failed read, and locked
        // means the vault was replaced.
        if (vault_manager_->is_unlocked()) {
            // The folder was caught unreadable (being moved or removed): the
            // list shown stays, and the next change is read again.
            return DiskChange::None;
        }
        // Another vault now lives in the folder: the manager has locked, and
        // the view goes with it. The message belongs to the window, which
        // outlives the view.
        new MessageDialog(view_->window(), QStringLiteral("Baúl Bloqueado"), error_message(error),
                          QStringLiteral("warning"));
        // Emitted last, after the message has been made from `view_`: the receiver may remove the
        // view, and nothing below uses a member any more.
        emit lockRequested();
        return DiskChange::VaultReplaced;
    }
}

// ---- The vault's name and password ---------------------------------------

void VaultOperationsController::rename_vault() {
    auto* dialog = new RenameVaultDialog(view_, vault_manager_);
    connect(dialog, &RenameVaultDialog::renamed, this, &VaultOperationsController::renamed);
}

void VaultOperationsController::change_password() {
    if (refuse_while_busy())
        return;
    // The change runs as a job of this vault, like the file operations.
    auto* dialog = new ChangePasswordDialog(view_, vault_manager_, jobs_);
    connect(dialog, &ChangePasswordDialog::passwordChanged, this, [this] {
        show(QStringLiteral("Contraseña Cambiada"),
             QStringLiteral("La contraseña maestra se cambió. A partir de ahora el baúl se "
                            "abre con la nueva."),
             QStringLiteral("success"));
    });
}

// ---- Import ----------------------------------------------------------------

void VaultOperationsController::add_files() {
    if (refuse_while_busy())
        return;
    QPointer<VaultOperationsController> self(this);
    // An empty list means nothing was chosen. The guard is tested before it because the view may
    // go away while the chooser is open, and import_paths() would then run on a destroyed object.
    const QStringList paths =
        choose_files(ChooserPurpose::import_files, view_,
                     QStringLiteral("Seleccionar Archivos para Cifrar e Importar"));
    if (!self || paths.isEmpty())
        return;
    import_paths(paths);
}

// A single folder refuses the whole drop. Dropping a.txt, b.txt and a folder named docs imports
// none of the three, and the message names docs.
void VaultOperationsController::import_dropped(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            folders.append(QFileInfo(path).fileName());
    }
    if (!folders.isEmpty()) {
        show(QStringLiteral("Carpetas No Admitidas"),
             QStringLiteral("Solo se pueden importar archivos sueltos; no se importó nada. "
                            "Arrastra los archivos de la carpeta en lugar de la carpeta:\n%1")
                 .arg(folders.join(u'\n')),
             QStringLiteral("warning"));
        return;
    }
    import_paths(paths);
}

void VaultOperationsController::import_paths(const QStringList& paths) {
    if (refuse_while_busy())
        return;
    QPointer<VaultOperationsController> self(this);
    // One answer covers the whole batch. No value means the user backed out, which differs from a
    // value of false: that one goes on with the import and keeps the originals.
    const std::optional<bool> shred = ChoiceDialog::ask(view_, static_cast<int>(paths.size()));
    // The view may have been replaced (inactivity lock) while the question was open.
    if (!self || !shred.has_value())
        return;
    std::vector<std::filesystem::path> sources;
    for (const QString& path : paths)
        sources.push_back(to_fs_path(path));
    // Only a match reported by any_name_listed() sends the import through the extra checking job
    // and its questions. Otherwise start_import() runs directly, with an empty list of skipped
    // files.
    if (any_name_listed(files_->files(), sources))
        check_already_stored(sources, *shred);
    else
        start_import(sources, {}, *shred);
}

// The first of two jobs in a row, with the questions between them: the worker fills `found`, the
// user is asked on the window's thread, and start_import() then opens the second job. `found` is
// shared because the worker writes it and the finishing callback reads it after the worker's
// function is done.
void VaultOperationsController::check_already_stored(
    const std::vector<std::filesystem::path>& sources, bool shred_originals) {
    auto found = std::make_shared<std::vector<bool>>();
    // Copied before the job starts, so the worker reads its own list and not `files_`, which may
    // change on the window's thread meanwhile. The job passes false for `changes_files` because it
    // only compares, and so the selection is kept.
    const std::vector<FileEntry> listed = files_->files();
    run_job(
        QStringLiteral("Comprobando si ya están guardados"), false,
        [listed, sources, found](JobControl& control) {
            *found =
                find_already_stored(listed, sources, [&control] { control.throw_if_cancelled(); });
        },
        [this, sources, found, shred_originals](const std::exception_ptr& failure) {
            // Cancelling the check ends the whole import without a message, as nothing has been
            // imported yet. Other failures are shown, and neither kind goes on to the questions.
            if (failure) {
                if (!is_cancellation(failure))
                    show(QStringLiteral("Error al Importar"), error_message(failure),
                         QStringLiteral("error"));
                return;
            }
            // The questions wait for answers: asked once the job has fully
            // ended, not from inside its end.
            QTimer::singleShot(0, this, [this, sources, found, shred_originals] {
                // Two separate protections are at work here. The timer's context object drops the
                // call if the controller is destroyed before it fires, and this guard covers the
                // time during which the questions are open.
                QPointer<VaultOperationsController> self(this);
                ImportSelection selection = ask_about_already_stored(view_, sources, *found);
                if (self)
                    start_import(selection.to_import, std::move(selection.skipped),
                                 shred_originals);
            });
        });
}

void VaultOperationsController::start_import(const std::vector<std::filesystem::path>& sources,
                                             std::vector<std::string> skipped,
                                             bool shred_originals) {
    auto outcome = std::make_shared<ImportOutcome>();
    outcome->skipped_already_stored = std::move(skipped);
    // Reached when the answers leave nothing to import. If three files were chosen and all three
    // skipped, no job starts, and the summary is built from the three skipped names with a null
    // failure, meaning that nothing went wrong.
    if (sources.empty()) {
        show(import_summary(*outcome, shred_originals, nullptr));
        return;
    }
    // The worker captures the manager itself and not `this`, because the controller may be
    // destroyed while the job runs. The outcome is shared for the same reason, and since it is
    // filled in place, what was done before a failure or cancellation still reaches the summary.
    VaultManager* manager = vault_manager_;
    run_job(
        QStringLiteral("Cifrando e importando"), true,
        [manager, sources, shred_originals, outcome](JobControl& control) {
            import_files_job(*manager, sources, shred_originals, control, *outcome);
        },
        [this, outcome, shred_originals](const std::exception_ptr& failure) {
            show(import_summary(*outcome, shred_originals, failure));
        });
}

// ---- Export ----------------------------------------------------------------

void VaultOperationsController::export_files(const std::vector<std::string>& file_ids) {
    if (refuse_while_busy())
        return;
    QPointer<VaultOperationsController> self(this);
    std::vector<FileEntry> entries;
    try {
        for (const std::string& id : file_ids) {
            // Ids without an entry are skipped, so the texts below count `entries` and not
            // `file_ids`: five ids of which two are gone give "Exportar 3 archivos a carpeta". If
            // a lookup throws, nothing is exported, not even the entries already found.
            if (std::optional<FileEntry> entry = vault_manager_->get_file_entry(id))
                entries.push_back(std::move(*entry));
        }
    } catch (const std::exception& error) {
        show(QStringLiteral("Error al Exportar"),
             QStringLiteral("No se pudo descifrar o exportar el archivo:\n%1")
                 .arg(error_message(error)),
             QStringLiteral("error"));
        return;
    }
    if (entries.empty())
        return;
    const bool single = entries.size() == 1;
    const QString first_name = q(entries.front().original_name);
    const QString chooser_title =
        single ? QStringLiteral("Exportar '%1' a carpeta").arg(first_name)
               : QStringLiteral("Exportar %1 archivos a carpeta").arg(entries.size());
    const std::optional<QString> folder =
        choose_folder(ChooserPurpose::export_folder, view_, chooser_title);
    if (!self || !folder.has_value() || folder->isEmpty())
        return;

    // Every question is asked before the work starts; a name taken after
    // the question (or one nobody was asked about) keeps both files.
    std::vector<ExportOrder> orders;
    // Empty until the user ticks "apply to all" on a clash; from then on it stands in for the
    // dialog at each later clash.
    std::optional<ExportConflictDialog::Answer> answer_for_all;
    // Never write over a file silently: the name each export would use is
    // checked first, and the user decides. "Aplicar a todos" counts only
    // the clashes still to come.
    std::vector<bool> clashes;
    // One flag per entry, at the same index. All are worked out before the first question, because
    // the dialog needs to know how many clashes are still ahead.
    clashes.reserve(entries.size());
    for (const FileEntry& entry : entries)
        clashes.push_back(name_taken(to_fs_path(*folder) / plain_file_name(entry.original_name)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        bool replace = false;
        if (clashes[i]) {
            ExportConflictDialog::Answer answer = ExportConflictDialog::Answer::Cancel;
            if (answer_for_all) {
                answer = *answer_for_all;
            } else {
                // Counts from the current entry on, itself included. With clashes {true, false,
                // true, true} and i = 2 the result is 2; the clash at index 0 has already been
                // answered.
                const auto clashes_left = std::count(
                    clashes.begin() + static_cast<std::ptrdiff_t>(i), clashes.end(), true);
                const ExportConflictDialog::Choice choice = ExportConflictDialog::ask(
                    view_, q(entry.original_name), static_cast<int>(clashes_left));
                if (!self)
                    return;
                answer = choice.answer;
                if (choice.apply_to_all)
                    answer_for_all = answer;
            }
            // Cancel ends the questions but keeps the orders already made. Cancelling at the third
            // of five entries leaves two orders, which are still exported; cancelling at the first
            // leaves none, and the function returns below without a job.
            if (answer == ExportConflictDialog::Answer::Cancel)
                break;
            replace = answer == ExportConflictDialog::Answer::Replace;
        }
        // `replace` is true only for a clash answered with Replace, whether directly or through
        // "apply to all". The other orders carry false, including those whose name was free when
        // it was checked.
        orders.push_back({entry, replace});
    }
    if (orders.empty())
        return;
    auto outcome = std::make_shared<ExportOutcome>();
    VaultManager* manager = vault_manager_;
    const std::filesystem::path destination = to_fs_path(*folder);
    // Emitted ahead of run_job(), so that a directly connected receiver deals with the folder
    // before this job begins to write there.
    emit exportStarted(destination);
    run_job(
        single ? QStringLiteral("Descifrando y extrayendo")
               : QStringLiteral("Descifrando y extrayendo %1 archivos").arg(orders.size()),
        false,
        [manager, orders, destination, outcome](JobControl& control) {
            export_files_job(*manager, orders, destination, control, *outcome);
        },
        [this, outcome, count = entries.size(), first_name,
         destination](const std::exception_ptr& failure) {
            // The summary receives the number of entries asked for, not the number of orders. It
            // may also be empty, in which case the export ends without a message; the button to
            // open the folder is added only to a summary of the success kind.
            const std::optional<OperationSummary> summary =
                export_summary(*outcome, count, first_name, failure);
            if (!summary)
                return;
            auto* message = new MessageDialog(view_, summary->title, summary->text,
                                              summary_kind_name(summary->kind));
            if (summary->kind == SummaryKind::success)
                offer_open_folder(message, to_path_text(destination));
        });
}

// ---- Delete ----------------------------------------------------------------

void VaultOperationsController::delete_files(const std::vector<std::string>& file_ids) {
    if (refuse_while_busy())
        return;
    std::vector<FileEntry> entries;
    for (const std::string& id : file_ids) {
        // Ids are matched against the list on show, and those no longer listed drop out. What
        // remains decides the route: with three ids of which one is still listed, delete_file()
        // asks its single-file question; with none, nothing is asked.
        for (const FileEntry& entry : files_->files()) {
            if (entry.id == id)
                entries.push_back(entry);
        }
    }
    if (entries.size() == 1) {
        delete_file(entries.front().id, entries.front().original_name);
        return;
    }
    if (entries.empty())
        return;
    QStringList names;
    for (const FileEntry& entry : entries)
        names.append(QStringLiteral("• ") + q(entry.original_name));
    QPointer<VaultOperationsController> self(this);
    const bool confirmed = ConfirmDialog::ask(
        view_, QStringLiteral("Eliminar %1 Archivos Cifrados").arg(entries.size()),
        QStringLiteral("¿Estás seguro de que deseas eliminar estos %1 archivos del baúl?\n%2\n\n"
                       "Los archivos cifrados serán triturados mediante sobrescritura multipaso en "
                       "disco y no podrán recuperarse.")
            .arg(entries.size())
            .arg(names.join(u'\n')),
        QStringLiteral("Triturar y Eliminar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed)
        return;
    delete_entries(entries);
}

void VaultOperationsController::delete_file(const std::string& file_id,
                                            const std::string& filename) {
    if (refuse_while_busy())
        return;
    QPointer<VaultOperationsController> self(this);
    const bool confirmed = ConfirmDialog::ask(
        view_, QStringLiteral("Eliminar Archivo Cifrado"),
        QStringLiteral("¿Estás seguro de que deseas eliminar '%1' del baúl?\n\nEl archivo cifrado "
                       "será triturado mediante sobrescritura multipaso en disco y no podrá "
                       "recuperarse.")
            .arg(q(filename)),
        QStringLiteral("Triturar y Eliminar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed)
        return;
    // Starts from the arguments, so a file missing from the list still gets an entry with its id
    // and name. If the id is listed, the full record replaces this one.
    FileEntry entry;
    entry.id = file_id;
    entry.original_name = filename;
    for (const FileEntry& listed : files_->files()) {
        if (listed.id == file_id)
            entry = listed;
    }
    delete_entries({entry});
}

// `entries` must not be empty, since its first name is read below; both callers make sure of that.
// They have also asked for confirmation, so no further question comes before the job.
void VaultOperationsController::delete_entries(const std::vector<FileEntry>& entries) {
    auto outcome = std::make_shared<DeleteOutcome>();
    VaultManager* manager = vault_manager_;
    run_job(
        entries.size() == 1
            ? QStringLiteral("Triturando y eliminando")
            : QStringLiteral("Triturando y eliminando %1 archivos").arg(entries.size()),
        true,
        [manager, entries, outcome](JobControl& control) {
            delete_files_job(*manager, entries, control, *outcome);
        },
        [this, outcome, count = entries.size(),
         first_name = q(entries.front().original_name)](const std::exception_ptr& failure) {
            // One deletion can produce several messages. The loop runs after a failure or
            // cancellation too, and deleteFinished() follows once they have all been created, even
            // if there were none.
            for (const OperationSummary& summary :
                 delete_summaries(*outcome, count, first_name, failure))
                show(summary);
            emit deleteFinished();
        });
}

// ---- Health check ------------------------------------------------------------

void VaultOperationsController::check_health() {
    // Has no question of its own, so the busy test inside run_job() is enough. The job leaves the
    // files as they are, hence no reload of the list.
    auto report = std::make_shared<HealthReport>();
    VaultManager* manager = vault_manager_;
    run_job(
        QStringLiteral("Verificando el baúl"), false,
        [manager, report](JobControl& control) { check_health_job(*manager, control, *report); },
        [this, report](const std::exception_ptr& failure) {
            if (failure) {
                // A failure for which no summary comes back ends the check silently. In either
                // case the report is not shown, as it may be only partly filled.
                if (const std::optional<OperationSummary> summary = check_failure_summary(failure))
                    show(*summary);
                return;
            }
            auto* dialog = new HealthReportDialog(view_, *report);
            // Each offer of the dialog starts a new job after this one. Only the missing ids are
            // handed on as a list; recovery and discarding let the manager determine again what to
            // act on, so they follow the folder's state at that time and not this report. The
            // count and ids are captured by copy because the report is released while the dialog
            // is still open.
            connect(dialog, &HealthReportDialog::recoverRequested, this,
                    &VaultOperationsController::recover_orphans);
            connect(
                dialog, &HealthReportDialog::discardRequested, this,
                [this, count = report->damaged_orphans.size()] { discard_damaged_orphans(count); });
            connect(dialog, &HealthReportDialog::removeMissingRequested, this,
                    [this, ids = report->missing_ids] { remove_missing_entries(ids); });
        });
}

// Runs without a confirmation, since the user has just asked for it in the health dialog. The
// manager's call is not given the job control, so a cancel request does not reach it through this
// function.
void VaultOperationsController::recover_orphans() {
    auto report = std::make_shared<RecoveryReport>();
    VaultManager* manager = vault_manager_;
    run_job(
        QStringLiteral("Recuperando archivos huérfanos"), true,
        [manager, report](JobControl&) { *report = manager->recover_orphans(); },
        [this, report](const std::exception_ptr& failure) {
            if (failure) {
                show(QStringLiteral("Error al Recuperar"),
                     QStringLiteral("No se pudieron recuperar los archivos:\n%1")
                         .arg(error_message(failure)),
                     QStringLiteral("error"));
                return;
            }
            // One refused file is enough to turn the message into a warning. With two recovered
            // and one refused, the message is a warning and still offers to rename, but only the
            // first of the two recovered files.
            auto* message = new MessageDialog(
                view_, QStringLiteral("Recuperación"), recovery_summary(*report),
                report->refused.empty() ? QStringLiteral("success") : QStringLiteral("warning"));
            // A recovered file comes back under a made-up name: its real
            // one is best given now, while the user knows which it is.
            if (!report->recovered.empty())
                offer_rename(message, report->recovered.front().id);
        });
}

void VaultOperationsController::offer_rename(MessageDialog* message, const std::string& file_id) {
    QPushButton* rename =
        message->add_action(QStringLiteral("Renombrar…"), QStringLiteral("btn_rename_recovered"));
    // `file_id` is captured by copy, because the reference points into a recovery report that may
    // be gone by the time the button is clicked. The message is closed before the signal, so it is
    // not left open over whatever the receiver shows.
    connect(rename, &QPushButton::clicked, this, [this, message, file_id] {
        message->close();
        emit renameRequested(file_id);
    });
}

void VaultOperationsController::remove_missing_entries(const std::vector<std::string>& file_ids) {
    // The busy test comes first, so a running job is reported even for an empty list. The second
    // test avoids a question about 0 files.
    if (refuse_while_busy() || file_ids.empty())
        return;
    QPointer<VaultOperationsController> self(this);
    const bool confirmed = ConfirmDialog::ask(
        view_, QStringLiteral("Quitar de la Lista"),
        QStringLiteral("¿Quitar %1 archivo(s) de la lista del baúl?\n\nSu archivo cifrado ya no "
                       "está en la carpeta del baúl, así que no se pueden extraer. No se borra "
                       "nada más.")
            .arg(file_ids.size()),
        QStringLiteral("Quitar de la lista"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed)
        return;
    auto report = std::make_shared<DeletionReport>();
    VaultManager* manager = vault_manager_;
    run_job(
        QStringLiteral("Quitando archivos de la lista"), true,
        [manager, file_ids, report](JobControl&) {
            *report = manager->remove_missing_entries(file_ids);
        },
        [this, report, asked = file_ids.size()](const std::exception_ptr& failure) {
            if (failure) {
                show(QStringLiteral("Error al Quitar"),
                     QStringLiteral("No se quitó ningún archivo de la lista:\n%1")
                         .arg(error_message(failure)),
                     QStringLiteral("error"));
                return;
            }
            // Both numbers are passed on so that a partial result can be told from a complete one,
            // for example 3 removed of 4 asked.
            show(missing_removal_summary(report->removed.size(), asked,
                                         report->durability_unconfirmed));
        });
}

// `count` only words the question. The job discards whatever the manager finds damaged when it
// runs, and the closing message gives that number: if the check found 3 and one has since
// disappeared, the question says 3 and the message 2.
void VaultOperationsController::discard_damaged_orphans(std::size_t count) {
    if (refuse_while_busy())
        return;
    QPointer<VaultOperationsController> self(this);
    const bool confirmed = ConfirmDialog::ask(
        view_, QStringLiteral("Descartar Archivos Dañados"),
        QStringLiteral("¿Eliminar %1 archivo(s) cifrado(s) dañado(s) que no figuran en el baúl?\n\n"
                       "Están cortados o sobrescritos: su contenido no se puede recuperar.")
            .arg(count),
        QStringLiteral("Descartar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed)
        return;
    auto discarded = std::make_shared<std::vector<DamagedOrphan>>();
    VaultManager* manager = vault_manager_;
    // No reload is asked for: these files do not figure in the vault's list, so removing them
    // leaves the list as it is and the user's selection is kept.
    run_job(
        QStringLiteral("Descartando archivos dañados"), false,
        [manager, discarded](JobControl&) { *discarded = manager->discard_damaged_orphans(); },
        [this, discarded](const std::exception_ptr& failure) {
            if (failure) {
                show(QStringLiteral("Error al Descartar"),
                     QStringLiteral("No se pudieron descartar los archivos:\n%1")
                         .arg(error_message(failure)),
                     QStringLiteral("error"));
                return;
            }
            show(QStringLiteral("Archivos Descartados"),
                 QStringLiteral("Se descartaron %1 archivo(s) cifrado(s) dañado(s).")
                     .arg(discarded->size()),
                 QStringLiteral("success"));
        });
}

}  // namespace ferrolume
