/*
 * Previews, renames, replaces and checksums one stored file of the vault, looking the file up by
 * id in the current list each time. Preview, rename and replace hand run_job two closures: the
 * first does the work on values it captured, the second gets the resulting exception_ptr (null on
 * success) and updates the window. What a preview or a replacement produces passes from one
 * closure to the other through a shared_ptr that both hold. The view, the list or a dialog can
 * change while a job runs, so entries are copied and the closing closures reach their objects
 * through QPointer. A finished rename or replacement emits filesChangedInPlace before any message
 * is shown, whatever the outcome.
 */
#include "ui/views/file_actions_controller.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <exception>
#include <memory>
#include <vector>

#include "crypto/exceptions.h"
#include "storage/vault_manager.h"
#include "ui/components/choosers.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/preview_dialog.h"
#include "ui/components/rename_file_dialog.h"
#include "ui/jobs/preview_content.h"
#include "ui/jobs/stored_file_jobs.h"
#include "ui/path_text.h"
#include "ui/utf8_text.h"
#include "ui/views/vault_file_list.h"
#include "ui/views/vault_operations_controller.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

// An exception_ptr only gives up its type by being thrown again. It must not be null, since
// rethrowing null is undefined, so load_into_preview tests for success before it asks this.
bool is_damage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DataCorruptionError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The tests run from the outcome that overrules the others downwards: with both files kept nothing
// was replaced, so that text returns alone. After that exactly one ending is added about the old
// encrypted copy, and only the last one says it was shredded.
QString replace_summary(const ReplaceResult& result, const QString& name, const QString& source) {
    if (result.kept_both) {
        return QStringLiteral(
                   "'%1' cambió o se borró en otro programa mientras tanto: el nuevo "
                   "contenido se guardó como otro archivo con el mismo nombre, y no se "
                   "borró nada.")
            .arg(name);
    }
    // Both names go into one arg call, which fills the places in a single pass: a file called
    // "50%2.txt" keeps its name instead of having the second name put inside it. The endings below
    // are likewise formatted apart before they are appended.
    QString text = QStringLiteral("El contenido de '%1' es ahora el de '%2'.").arg(name, source);
    if (result.durability_unconfirmed) {
        text += QStringLiteral(
            "\n\nNo se pudo confirmar que el cambio quedó grabado en el disco; "
            "por eso la copia cifrada anterior se conserva.");
    } else if (result.old_payload_left) {
        text += QStringLiteral("\n\nLa copia cifrada anterior no se pudo destruir: %1")
                    .arg(q(*result.old_payload_left));
    } else {
        text += QStringLiteral(" La copia cifrada anterior fue triturada.");
    }
    return text;
}

}  // namespace

// Being a child of `view`, the controller is deleted with it. The other three pointers are
// borrowed, not owned, and have to stay valid for as long as the actions can be called.
FileActionsController::FileActionsController(QWidget* view, VaultManager* vault_manager,
                                             VaultOperationsController* operations,
                                             const VaultFileList* files)
    : QObject(view),
      view_(view),
      vault_manager_(vault_manager),
      operations_(operations),
      files_(files) {}

// Returns a copy, so the caller's entry outlasts a reload of the list. An id that is no longer
// listed gives nullopt, and the actions then end without a message.
std::optional<FileEntry> FileActionsController::listed_entry(const std::string& file_id) const {
    for (const FileEntry& entry : files_->files()) {
        if (entry.id == file_id)
            return entry;
    }
    return std::nullopt;
}

// The callers here pass "info", "success", "warning" or "error" as `kind`.
void FileActionsController::show(const QString& title, const QString& text, const QString& kind) {
    new MessageDialog(view_, title, text, kind);
}

// ---- Preview -------------------------------------------------------------------

void FileActionsController::preview(const std::string& file_id) {
    const std::optional<FileEntry> entry = listed_entry(file_id);
    if (!entry)
        return;
    // A closed preview lingers until its deferred deletion: a new one opens.
    if (!preview_ || !preview_->isVisible()) {
        // Asked only before a new dialog is made; for a preview already open, load_into_preview
        // finds out from run_job whether the read could start.
        if (operations_->refuse_while_busy())
            return;
        // The signal is connected here, once per dialog. Connecting in load_into_preview instead
        // would add a connection for each file shown, and one key press would then step several
        // times.
        preview_ = new PreviewDialog(view_);
        connect(preview_, &PreviewDialog::stepRequested, this,
                &FileActionsController::step_preview);
    }
    load_into_preview(*entry);
}

void FileActionsController::step_preview(int step) {
    // One file at a time: a key held down waits for the file being read.
    if (!preview_ || operations_->job_running())
        return;
    // Steps follow what the user sees, in the current order and with the search applied. If the
    // search now hides the previewed file, the loop finds no match and the preview stays where it
    // is.
    const std::vector<FileEntry> shown = files_->visible_files();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].id != preview_->file_id())
            continue;
        // Signed arithmetic lets a step run off the front: at i = 0 a step of -1 gives -1 and is
        // ignored, where an unsigned index would wrap to a huge value. With 5 files, i = 4 and a
        // step of 1 give 5, also ignored.
        const auto wanted = static_cast<std::ptrdiff_t>(i) + step;
        if (wanted >= 0 && wanted < static_cast<std::ptrdiff_t>(shown.size()))
            load_into_preview(shown[static_cast<std::size_t>(wanted)]);
        return;
    }
}

// preview_ must point to a dialog here; both callers make or test it first.
void FileActionsController::load_into_preview(const FileEntry& entry) {
    const std::vector<FileEntry> shown = files_->visible_files();
    // A file that is alone in the list is both first and last, so both steps are switched off.
    const bool first = !shown.empty() && shown.front().id == entry.id;
    const bool last = !shown.empty() && shown.back().id == entry.id;
    preview_->set_steps_available(!first, !last);
    // Tested before any job starts, so nothing of a larger file is decrypted. A file of exactly
    // the limit is still read.
    if (static_cast<std::uint64_t>(entry.original_size) > PREVIEW_SIZE_LIMIT) {
        preview_->show_notice(
            entry, QStringLiteral("Demasiado Grande para la Vista Previa"),
            QStringLiteral("Este archivo ocupa %1; la vista previa abre archivos de hasta %2, "
                           "que descifra solo en memoria. Extráelo para abrirlo con otro "
                           "programa.")
                .arg(q(format_bytes(static_cast<double>(entry.original_size))),
                     q(format_bytes(static_cast<double>(PREVIEW_SIZE_LIMIT)))));
        return;
    }
    // The closing closure compares the dialog's file_id() with this entry's, so the dialog has to
    // be on the entry before the job is started.
    preview_->show_decrypting(entry);
    auto content = std::make_shared<PreviewContent>();
    const VaultManager* manager = vault_manager_;
    // This copy stays tied to the dialog the job was started for. It turns null if that dialog is
    // deleted, and does not follow preview_ to a newer one.
    QPointer<PreviewDialog> dialog = preview_;
    const bool started = operations_->run_job(
        QStringLiteral("Descifrando para la vista previa"), false,
        [manager, entry, content](JobControl& control) {
            read_preview_job(*manager, entry, control, *content);
        },
        [dialog, entry, content](const std::exception_ptr& failure) mutable {
            // Closed, or moved on to another file meanwhile: what was read
            // goes unseen.
            if (!dialog || dialog->file_id() != entry.id) {
                // Decrypted content that nobody will see is wiped at once, not left in memory
                // until the closures let go of it.
                content->wipe();
                return;
            }
            // Success is tested first because is_damage may not be given a null pointer.
            if (!failure) {
                // The dialog takes over the content here; moving it out of the capture is what
                // makes the closure mutable.
                dialog->show_content(entry, std::move(content));
            } else if (is_cancellation(failure)) {
                // The user stopped the read, so the preview closes without an error.
                dialog->close();
            } else if (is_damage(failure)) {
                dialog->show_notice(entry, QStringLiteral("Archivo Alterado o Dañado"),
                                    QStringLiteral("%1\n\nNo se muestra nada de su contenido.")
                                        .arg(error_message(failure)));
            } else {
                dialog->show_notice(entry, QStringLiteral("No se Puede Mostrar"),
                                    error_message(failure));
            }
        });
    // Without a started job nothing is being read for the dialog, which would otherwise stay in
    // its decrypting state.
    if (!started)
        preview_->close();
}

// ---- Rename ----------------------------------------------------------------------

void FileActionsController::rename(const std::string& file_id) {
    // Refused before the dialog opens, so that nobody types a name only to be told that the vault
    // is busy.
    if (operations_->refuse_while_busy())
        return;
    const std::optional<FileEntry> entry = listed_entry(file_id);
    if (!entry)
        return;
    auto* dialog = new RenameFileDialog(view_, q(entry->original_name));
    // The dialog answers later through its signal. The captured copy keeps the rename on the file
    // that was picked, even if the list is reloaded meanwhile.
    connect(dialog, &RenameFileDialog::renameChosen, this,
            [this, entry = *entry](const QString& name) { store_name(entry, name.toStdString()); });
}

void FileActionsController::store_name(const FileEntry& entry, const std::string& name) {
    VaultManager* manager = vault_manager_;
    operations_->run_job(
        QStringLiteral("Renombrando"), false,
        [manager, id = entry.id, name](JobControl&) { manager->rename_file(id, name); },
        [self = QPointer<FileActionsController>(this),
         old_name = q(entry.original_name)](const std::exception_ptr& failure) {
            // The view, and this controller with it, may have been deleted while the job ran.
            if (!self)
                return;
            // Sent after a failure too, so the list shows what the vault really holds. A
            // successful rename gets no message: the new name in the list is the answer.
            emit self->filesChangedInPlace();
            if (failure) {
                self->show(QStringLiteral("Error al Renombrar"),
                           QStringLiteral("No se pudo cambiar el nombre de '%1':\n%2")
                               .arg(old_name, error_message(failure)),
                           QStringLiteral("error"));
            }
        });
}

// ---- Replace content ---------------------------------------------------------------

void FileActionsController::replace_content(const std::string& file_id) {
    if (operations_->refuse_while_busy())
        return;
    const std::optional<FileEntry> entry = listed_entry(file_id);
    if (!entry)
        return;
    const QString name = q(entry->original_name);
    // The chooser and the confirmation let events run while they wait, and the view can be deleted
    // in that time. `self` is tested after each of them, before any member is used again.
    QPointer<FileActionsController> self(this);
    const std::optional<QString> source =
        choose_file(ChooserPurpose::import_files, view_,
                    QStringLiteral("Elegir el nuevo contenido de '%1'").arg(name));
    // No choice and an empty path both count as the user backing out.
    if (!self || !source.has_value() || source->isEmpty())
        return;
    // The old content cannot come back once shredded: the user says so first.
    const bool confirmed = ConfirmDialog::ask(
        view_, QStringLiteral("Reemplazar Contenido"),
        QStringLiteral("¿Reemplazar el contenido de '%1' por el de '%2'?\n\nEl nombre se conserva. "
                       "La copia cifrada anterior será triturada y no podrá recuperarse.")
            .arg(name, QFileInfo(*source).fileName()),
        QStringLiteral("Reemplazar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed)
        return;
    store_content(*entry, *source);
}

void FileActionsController::store_content(const FileEntry& entry, const QString& source) {
    // The job fills this in and the closing closure reads it, and then only when the job neither
    // failed nor was cancelled.
    auto result = std::make_shared<ReplaceResult>();
    VaultManager* manager = vault_manager_;
    const std::filesystem::path path = to_fs_path(source);
    operations_->run_job(
        QStringLiteral("Cifrando el nuevo contenido"), false,
        [manager, entry, path, result](JobControl& control) {
            *result = replace_content_job(*manager, entry, path, control);
        },
        [self = QPointer<FileActionsController>(this), result, name = q(entry.original_name),
         source_name = QFileInfo(source).fileName()](const std::exception_ptr& failure) {
            if (!self)
                return;
            emit self->filesChangedInPlace();
            // A cancellation arrives as an exception as well, so it is told apart before the
            // general failure; in the other order it would be reported as an error.
            if (is_cancellation(failure)) {
                self->show(
                    QStringLiteral("Reemplazo Cancelado"),
                    QStringLiteral("No se cambió nada: '%1' conserva su contenido.").arg(name),
                    QStringLiteral("info"));
            } else if (failure) {
                self->show(QStringLiteral("Error al Reemplazar"),
                           QStringLiteral("No se pudo reemplazar el contenido de '%1':\n%2")
                               .arg(name, error_message(failure)),
                           QStringLiteral("error"));
            } else {
                // These are the same three conditions that replace_summary words. A new outcome
                // has to be added in both places, or a warning text would appear under the success
                // title.
                const bool clean = !result->kept_both && !result->durability_unconfirmed &&
                                   !result->old_payload_left;
                self->show(clean ? QStringLiteral("Contenido Reemplazado")
                                 : QStringLiteral("Contenido Guardado"),
                           replace_summary(*result, name, source_name),
                           clean ? QStringLiteral("success") : QStringLiteral("warning"));
            }
        });
}

// ---- Checksum ----------------------------------------------------------------------

void FileActionsController::copy_sha256(const std::string& file_id) {
    // The checksum of the verified content, never anything of the content.
    if (const std::optional<FileEntry> entry = listed_entry(file_id))
        QGuiApplication::clipboard()->setText(q(entry->sha256));
}

}  // namespace ferrolume
