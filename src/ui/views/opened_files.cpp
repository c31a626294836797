/*
 * Lets a stored file be used in a desktop program and brings its edits back into the vault. open()
 * prepares a private folder, a job decrypts into it, and after that the copy is watched, given a
 * notice and handed to the desktop. An edit makes the notice offer a save, which runs as a job
 * too. The copies are children of this object, while copies_ refers to them through QPointer;
 * forget() shreds, deletes and reports them. A vault can be closed while its job runs, so the job
 * callbacks first test whether their copy still exists.
 */
#include "ui/views/opened_files.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "storage/open_copy_folder.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/file_opener.h"
#include "ui/components/opened_file_notice.h"
#include "ui/jobs/job_runner.h"
#include "ui/path_text.h"
#include "ui/utf8_text.h"
#include "ui/views/opened_copy.h"

namespace ferrolume {

namespace {

// The size only feeds the progress display, so a copy that cannot be measured, for instance while
// a program is replacing it, counts as 0 bytes.
std::uint64_t opened_copy_size(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

const char* runtime_dir_setting() {
    return std::getenv("XDG_RUNTIME_DIR");
}

// Picks at most one message, the first that applies: with both kept_both and old_payload_left set,
// only the two versions are mentioned. An empty string means that no dialog is needed.
QString save_back_summary(const ReplaceResult& result, const QString& name) {
    if (result.kept_both) {
        return QStringLiteral(
                   "'%1' cambió o se borró en el baúl mientras estaba abierto: tus cambios se "
                   "guardaron como otro archivo con el mismo nombre, y se conservan las dos "
                   "versiones.")
            .arg(name);
    }
    if (result.durability_unconfirmed) {
        return QStringLiteral(
                   "Los cambios de '%1' se guardaron, pero no se pudo confirmar que quedaron "
                   "grabados en el disco; por eso la copia cifrada anterior se conserva.")
            .arg(name);
    }
    // Name and reason go in with one arg() call, which replaces both marks in a single pass; with
    // two calls, a file named 'a%2.txt' would get the reason put into its name.
    if (result.old_payload_left) {
        return QStringLiteral(
                   "Los cambios de '%1' se guardaron, pero la copia cifrada anterior no se "
                   "pudo destruir: %2")
            .arg(name, q(*result.old_payload_left));
    }
    return {};
}

}  // namespace

OpenedFiles::OpenedFiles(QWidget* window, JobRunner* jobs)
    : QObject(window), window_(window), jobs_(jobs) {
    notice_area_ = new QWidget(window);
    notice_area_->setObjectName(QStringLiteral("opened_file_notices"));
    notices_ = new QVBoxLayout(notice_area_);
    notices_->setContentsMargins(16, 0, 16, 0);
    notices_->setSpacing(4);
    // Hidden while empty: an empty area would still take the window layout's
    // spacing below the views.
    notice_area_->hide();
}

OpenedFiles::~OpenedFiles() {
    // Its owner may be half destroyed already: nobody is told.
    blockSignals(true);
    // Has to happen here, while copies_ still exists: ~QObject would delete the child copies only
    // after the members are gone.
    close_everything();
}

OpenedCopy* OpenedFiles::find(const VaultManager* vault, const std::string& file_id) const {
    for (const QPointer<OpenedCopy>& copy : copies_) {
        if (copy && copy->vault() == vault && copy->entry().id == file_id)
            return copy;
    }
    return nullptr;
}

// Copies still being decrypted count as well, since open() lists them before their job starts.
int OpenedFiles::count(const VaultManager* vault) const {
    return static_cast<int>(std::count_if(
        copies_.begin(), copies_.end(),
        [vault](const QPointer<OpenedCopy>& copy) { return copy && copy->vault() == vault; }));
}

// A null parent stands for the main window: save() passes none, and a job's callback has none left
// when the widget it was given has been destroyed.
void OpenedFiles::tell(const QString& title, const QString& text, const QString& kind,
                       QWidget* parent) {
    new MessageDialog(parent != nullptr ? parent : window_, title, text, kind);
}

void OpenedFiles::open(VaultManager* vault, const FileEntry& entry, QWidget* parent,
                       const std::function<void()>& export_instead) {
    const QString name = q(entry.original_name);
    if (OpenedCopy* open = find(vault, entry.id); open != nullptr && !open->file().empty()) {
        // Already out: the same copy again, never a second plaintext.
        if (!file_opener().open_file(to_path_text(open->file())))
            tell(QStringLiteral("No se Pudo Abrir"),
                 QStringLiteral("El escritorio no pudo abrir '%1'.").arg(name),
                 QStringLiteral("error"), parent);
        return;
    }
    const RuntimeFolderCheck runtime = private_runtime_folder(runtime_dir_setting());
    if (!runtime.folder) {
        auto* message = new MessageDialog(
            parent, QStringLiteral("Sin Carpeta Privada"),
            QStringLiteral("No se puede abrir '%1' con otra aplicación: %2\n\nFerrolume solo "
                           "descifra archivos para otras aplicaciones en una carpeta privada en "
                           "memoria, nunca en el disco. Puedes extraerlo a una carpeta que "
                           "elijas.")
                .arg(name, q(runtime.problem)),
            QStringLiteral("warning"));
        QPushButton* extract =
            message->add_action(QStringLiteral("Extraer…"), QStringLiteral("btn_export_instead"));
        // export_instead is copied, because the reference ends with open() while the click comes
        // later. The dialog is closed first so that it does not stay over whatever the export
        // shows.
        connect(extract, &QPushButton::clicked, message, [message, export_instead] {
            message->close();
            if (export_instead)
                export_instead();
        });
        return;
    }
    std::unique_ptr<OpenCopyFolder> folder;
    try {
        folder = OpenCopyFolder::create(*runtime.folder);
    } catch (const std::exception& error) {
        tell(QStringLiteral("No se Pudo Abrir"),
             QStringLiteral("No se pudo preparar la carpeta privada para '%1':\n%2")
                 .arg(name, error_message(error)),
             QStringLiteral("error"), parent);
        return;
    }
    // The copy takes over the folder, so deleting the copy also shreds what is in it. It is listed
    // before the job starts so that close_all can reach it during the decryption.
    auto* copy = new OpenedCopy(vault, entry, std::move(folder), this);
    copies_.emplace_back(copy);
    decrypt_and_open(copy, parent);
}

void OpenedFiles::decrypt_and_open(OpenedCopy* copy, QWidget* parent) {
    VaultManager* vault = copy->vault();
    const FileEntry entry = copy->entry();
    const std::filesystem::path folder = copy->folder();
    // Carries the path from the job to the callback, both of which outlive this call. The job
    // works on the values copied above and not on the OpenedCopy, which may be deleted while it
    // runs.
    auto written = std::make_shared<std::filesystem::path>();
    const bool started = jobs_->start(
        vault, QStringLiteral("Descifrando para abrir"),
        [vault, entry, folder, written](JobControl& control) {
            // A negative size counts as 0: cast as it is, -1 would become 18446744073709551615
            // bytes.
            const auto size =
                static_cast<std::uint64_t>(entry.original_size > 0 ? entry.original_size : 0);
            control.set_totals(1, size);
            control.begin_file(0, entry.original_name);
            // Unnamed until the whole payload has proven authentic.
            *written =
                vault->export_file(entry.id, folder, std::nullopt, false, control.file_progress());
            control.finish_file(size);
        },
        [this, copy = QPointer<OpenedCopy>(copy), written,
         parent = QPointer<QWidget>(parent)](const std::exception_ptr& failure) {
            if (!copy)
                return;
            // Taken before forget(), which deletes the copy.
            const QString name = q(copy->entry().original_name);
            if (failure) {
                forget(copy);
                if (!is_cancellation(failure))
                    tell(QStringLiteral("No se Pudo Abrir"),
                         QStringLiteral("No se pudo descifrar '%1':\n%2")
                             .arg(name, error_message(failure)),
                         QStringLiteral("error"), parent);
                return;
            }
            // The notice is connected before watching begins, and start_watching records the
            // decrypted content as the stored version before the desktop program can edit it. With
            // the program started first, an early edit could pass for the stored content and not
            // be offered.
            watch(copy);
            copy->start_watching(*written);
            emit countChanged(copy->vault());
            if (!file_opener().open_file(to_path_text(*written))) {
                forget(copy);
                tell(QStringLiteral("No se Pudo Abrir"),
                     QStringLiteral("El escritorio no tiene ninguna aplicación que abra '%1'; "
                                    "la copia descifrada ya se destruyó.")
                         .arg(name),
                     QStringLiteral("error"), parent);
            }
        },
        parent);
    if (!started) {
        forget(copy);
        tell(QStringLiteral("Operación en Curso"),
             QStringLiteral("Espera a que termine la operación en curso de este baúl."),
             QStringLiteral("warning"), parent);
    }
}

void OpenedFiles::watch(OpenedCopy* copy) {
    auto* notice = new OpenedFileNotice(notice_area_, q(copy->entry().original_name));
    notices_->addWidget(notice);
    notice_area_->show();
    // The notice goes with its copy; the area hides once it is empty again,
    // after the layout has let the notice go.
    connect(copy, &QObject::destroyed, notice, &QObject::deleteLater);
    connect(notice, &QObject::destroyed, this, [this] {
        QTimer::singleShot(0, notice_area_,
                           [this] { notice_area_->setVisible(notices_->count() > 0); });
    });
    connect(copy, &OpenedCopy::changed, notice, &OpenedFileNotice::offer);
    // The copy may be deleted while its notice still waits for deleteLater; a click in between
    // must do nothing.
    connect(notice, &OpenedFileNotice::saveChosen, this,
            [this, copy = QPointer<OpenedCopy>(copy), notice = QPointer<OpenedFileNotice>(notice)] {
                if (copy && notice)
                    save(copy, notice);
            });
}

// Stores the edited copy over the entry it came from. replace_if_unchanged gets that entry as last
// known, so that a change made in the vault meanwhile comes back as kept_both.
void OpenedFiles::save(OpenedCopy* copy, OpenedFileNotice* notice) {
    VaultManager* vault = copy->vault();
    const FileEntry opened = copy->entry();
    const std::filesystem::path file = copy->file();
    // What is stored is at least this version; a later write is offered again.
    const std::optional<FileIdentity> version = copy->current_version();
    auto result = std::make_shared<ReplaceResult>();
    const bool started = jobs_->start(
        vault, QStringLiteral("Guardando los cambios en el baúl"),
        [vault, opened, file, result](JobControl& control) {
            control.set_totals(1, opened_copy_size(file));
            control.begin_file(0, opened.original_name);
            *result = vault->replace_if_unchanged(opened, file, control.file_progress());
            control.finish_file(opened_copy_size(file));
        },
        [this, copy = QPointer<OpenedCopy>(copy), notice = QPointer<OpenedFileNotice>(notice),
         result, version](const std::exception_ptr& failure) {
            if (!copy)
                return;
            const QString name = q(copy->entry().original_name);
            if (failure) {
                // The edits are still unsaved, so the notice makes its offer again, after a
                // cancellation too, though then without a dialog.
                if (notice)
                    notice->offer();
                if (!is_cancellation(failure))
                    tell(QStringLiteral("Error al Guardar"),
                         QStringLiteral("No se pudieron guardar los cambios de '%1':\n%2")
                             .arg(name, error_message(failure)),
                         QStringLiteral("error"), nullptr);
                return;
            }
            // The next save is compared with the entry just stored and not with the one first
            // opened. If the file was written again during the job, it no longer matches
            // `version`, and accept_saved reports the change at once.
            copy->accept_saved(result->entry, version);
            emit filesStored(copy->vault());
            const QString summary = save_back_summary(*result, name);
            if (!summary.isEmpty())
                tell(result->kept_both ? QStringLiteral("Se Conservan las Dos Versiones")
                                       : QStringLiteral("Cambios Guardados"),
                     summary, QStringLiteral("warning"), nullptr);
        },
        window_);
    // The click is used up without a save, so the offer is made again.
    if (!started) {
        notice->offer();
        tell(QStringLiteral("Operación en Curso"),
             QStringLiteral("Espera a que termine la operación en curso de este baúl y vuelve "
                            "a guardar."),
             QStringLiteral("warning"), nullptr);
    }
}

// `copy` must not be null and is deleted here; its notice follows through the destroyed signal.
// The signal goes out last, so a receiver that calls count() gets the new number: 1 if two copies
// were open. The vault is read beforehand because the copy is gone by then.
void OpenedFiles::forget(OpenedCopy* copy) {
    const VaultManager* vault = copy->vault();
    copies_.erase(std::remove(copies_.begin(), copies_.end(), copy), copies_.end());
    copy->remove();
    delete copy;
    emit countChanged(vault);
}

// The copies are collected first, because forget() erases from copies_ and would invalidate the
// loop's iterators.
void OpenedFiles::close_all(const VaultManager* vault) {
    std::vector<OpenedCopy*> closing;
    for (const QPointer<OpenedCopy>& copy : copies_) {
        if (copy && copy->vault() == vault)
            closing.push_back(copy);
    }
    for (OpenedCopy* copy : closing)
        forget(copy);
}

// Each pass shortens the list by one, whether or not the copy still exists, so the loop ends.
void OpenedFiles::close_everything() {
    while (!copies_.empty()) {
        if (copies_.back())
            forget(copies_.back());
        else
            copies_.pop_back();
    }
}

void OpenedFiles::remove_abandoned_in_background() {
    const RuntimeFolderCheck runtime = private_runtime_folder(runtime_dir_setting());
    if (!runtime.folder)
        return;
    // Shredding may take a while: never on the window's thread, and it
    // holds nothing of the window's.
    try {
        // The thread has its own copy of the path and nothing waits for it: if the program ends
        // first, the rest of the cleanup is cut off. If no thread can be started, the cleanup is
        // skipped silently.
        std::thread([folder = *runtime.folder] {
            (void)remove_abandoned_open_copy_folders(folder);
        }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace ferrolume
