/*
 * Assembles the screen of one open vault and routes requests between its parts. What the user asks
 * for through the header, toolbar, list, row menu, shortcuts or a drop goes mostly to operations_
 * or file_actions_; their change signals come back to refresh_files(), which reads the manager
 * again and fills the list, the statistics and the sync notice. The chosen order lives behind
 * session_sort_, and delete_row_ carries a position from the request to delete until the deletion
 * has finished. Locking and dropped imports are put off to the event loop, so they start after the
 * event that caused them.
 */
#include "ui/views/vault_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/error_text.h"
#include "storage/vault_manager.h"
#include "ui/components/dialogs.h"
#include "ui/components/folder_opener.h"
#include "ui/components/job_panel.h"
#include "ui/components/job_progress_dialogs.h"
#include "ui/jobs/job_runner.h"
#include "ui/path_text.h"
#include "ui/views/column_bar.h"
#include "ui/views/file_actions_controller.h"
#include "ui/views/file_row_menu.h"
#include "ui/views/opened_files.h"
#include "ui/views/sync_notice.h"
#include "ui/views/vault_file_list.h"
#include "ui/views/vault_header_card.h"
#include "ui/views/vault_job_watch.h"
#include "ui/views/vault_operations_controller.h"
#include "ui/views/vault_toolbar.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

// Local paths of a drop, or nothing when it carries anything else.
QStringList local_paths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // One URL that is not local rejects the whole drop: two local files plus a web link give
        // an empty list, not two paths, so a mixed drop is refused rather than half imported.
        if (!url.isLocalFile())
            return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

QString stats_text(const VaultStats& stats) {
    // The first arg() fills %1 with the count, and the second fills %2 and %3 in a single pass, so
    // the text of one size is not searched for markers when the other is inserted.
    return QStringLiteral("%1 archivo(s) protegidos | Original: %2 | Cifrado en disco: %3")
        .arg(stats.total_files)
        .arg(
            QString::fromStdString(format_bytes(static_cast<double>(stats.total_original_bytes))),
            QString::fromStdString(format_bytes(static_cast<double>(stats.total_encrypted_bytes))));
}

}  // namespace

// Either of the last two arguments may be null. own_sort_ is declared before session_sort_, so it
// already exists when session_sort_ is pointed at it, and later code can use the pointer without a
// null check.
VaultView::VaultView(QWidget* parent, VaultManager* vault_manager, SessionFileSort* session_sort,
                     JobRunner* jobs)
    : QWidget(parent),
      vault_manager_(vault_manager),
      jobs_(jobs),
      session_sort_(session_sort != nullptr ? session_sort : &own_sort_) {
    if (jobs_ == nullptr) {
        // A runner made here is a child of the view and is deleted with it; one passed in stays
        // with its owner.
        jobs_ = new JobRunner(this);
        new JobProgressDialogs(jobs_);
    }
    setObjectName(QStringLiteral("vault_view"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without this the drag and drop handlers below would receive no events.
    setAcceptDrops(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(0);

    header_ = new VaultHeaderCard(this, QString::fromStdString(vault_manager_->vault_name()));
    header_->show_folder(to_path_text(vault_manager_->vault_path()));
    root->addWidget(header_);
    root->addSpacing(8);
    job_panel_ = new JobPanel(this);
    root->addWidget(job_panel_);
    sync_notice_ = new SyncNotice(this);
    root->addWidget(sync_notice_);
    toolbar_ = new VaultToolbar(this);
    root->addWidget(toolbar_);
    root->addSpacing(8);
    column_bar_ = new ColumnBar(this);
    // The bar and the list start from the same chosen order, so the marked title agrees with the
    // rows from the start.
    column_bar_->show_sort(session_sort_->chosen);
    root->addWidget(column_bar_);
    root->addSpacing(4);
    files_ = new VaultFileList(this, session_sort_->chosen);
    root->addWidget(files_, 1);
    // The order matters from here on: operations_ is given the list, file_actions_ is given
    // operations_, and connect_parts() connects signals of all of them, so each must exist before
    // the next step.
    operations_ = new VaultOperationsController(this, vault_manager_, jobs_, files_);
    file_actions_ = new FileActionsController(this, vault_manager_, operations_, files_);
    connect_parts();
    install_shortcuts();
    // A job blocks this vault only: its progress shows here, and the rest of
    // the window stays free for other vaults.
    job_watch_ = new VaultJobWatch(this, jobs_, vault_manager_, job_panel_,
                                   {header_, sync_notice_, toolbar_, column_bar_, files_},
                                   [this] { focus_first_control(); });

    // Runs once control is back in the event loop. A load() called right after construction has
    // then filled the list, so its rows can take the focus; at this point no file has been read
    // yet. Passing this as context drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { focus_first_control(); });
}

VaultView::~VaultView() = default;

void VaultView::load() {
    refresh_files();
}

void VaultView::connect_parts() {
    connect(header_, &VaultHeaderCard::renameRequested, operations_,
            &VaultOperationsController::rename_vault);
    connect(header_, &VaultHeaderCard::changePasswordRequested, operations_,
            &VaultOperationsController::change_password);
    connect(header_, &VaultHeaderCard::checkRequested, operations_,
            &VaultOperationsController::check_health);
    connect(header_, &VaultHeaderCard::lockRequested, this, &VaultView::request_lock);
    connect(header_, &VaultHeaderCard::openFolderRequested, this,
            [this] { open_folder_for_user(this, to_path_text(vault_manager_->vault_path())); });

    connect(toolbar_, &VaultToolbar::searchChanged, this, &VaultView::apply_filter);
    connect(toolbar_, &VaultToolbar::addRequested, operations_,
            &VaultOperationsController::add_files);
    connect(toolbar_, &VaultToolbar::extractAllRequested, this, &VaultView::extract_all_shown);
    connect(toolbar_, &VaultToolbar::resultsRequested, files_, &VaultFileList::focus_rows);
    connect(toolbar_, &VaultToolbar::refreshRequested, operations_,
            &VaultOperationsController::refresh_from_disk);

    connect(column_bar_, &ColumnBar::sort_requested, this, &VaultView::sort_by);

    connect(files_, &VaultFileList::exportRequested, this,
            [this](const std::string& id) { operations_->export_files({id}); });
    connect(files_, &VaultFileList::deleteRequested, this,
            [this](const std::string& id, const std::string& filename) {
                // The row is noted before the deletion is asked for, because it can't be looked up
                // by id once the file has left the list. focus_after_delete() uses it when
                // deleteFinished arrives.
                remember_delete_place({id});
                operations_->delete_file(id, filename);
            });
    connect(files_, &VaultFileList::deleteSelectedRequested, this, [this] {
        // Read once, so the remembered row and the deletion concern the same files.
        const std::vector<std::string> ids = files_->selected_file_ids();
        remember_delete_place(ids);
        operations_->delete_files(ids);
    });
    connect(files_, &VaultFileList::previewRequested, file_actions_,
            &FileActionsController::preview);
    connect(files_, &VaultFileList::renameRequested, file_actions_, &FileActionsController::rename);
    connect(operations_, &VaultOperationsController::renameRequested, file_actions_,
            &FileActionsController::rename);
    connect(files_, &VaultFileList::rowMenuRequested, this, &VaultView::open_row_menu);
    connect(file_actions_, &FileActionsController::filesChangedInPlace, this,
            &VaultView::reload_keeping_place);
    connect(file_actions_, &FileActionsController::openWithRequested, this, &VaultView::open_with);

    // A plain change reloads the list directly, while filesChangedOnDisk reloads through
    // keeping_place().
    connect(operations_, &VaultOperationsController::filesChanged, this, &VaultView::refresh_files);
    connect(operations_, &VaultOperationsController::filesChangedOnDisk, this,
            &VaultView::reload_keeping_place);
    connect(operations_, &VaultOperationsController::lockRequested, this, &VaultView::request_lock);
    connect(operations_, &VaultOperationsController::renamed, this, [this](const QString& name) {
        // The header changes first, so whoever receives renamed finds the new name already shown.
        header_->show_name(name);
        emit renamed(name);
    });
    connect(operations_, &VaultOperationsController::exportStarted, this,
            &VaultView::exportStarted);
    connect(operations_, &VaultOperationsController::deleteFinished, this,
            &VaultView::focus_after_delete);
}

void VaultView::install_shortcuts() {
    const auto bind = [this](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work wherever the focus is in the window, not just inside this view. The
        // shortcuts are children of the view and disappear with it.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { toolbar_->focus_search_for_typing(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_I), [this] { operations_->add_files(); });
    // The selection is read when the keys are pressed, not when the shortcut is installed.
    bind(QKeySequence(Qt::CTRL | Qt::Key_E),
         [this] { operations_->export_files(files_->selected_file_ids()); });
    bind(QKeySequence(Qt::Key_F5), [this] { operations_->refresh_from_disk(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { request_lock(); });
}

void VaultView::open_row_menu(const QPoint& global_position) {
    const std::string file_id = files_->current_file_id();
    if (file_id.empty())
        return;
    // Extract and delete act on every selected file when the row is one of
    // them, as in a file manager; the other entries on that row's file.
    std::vector<std::string> chosen = files_->selected_file_ids();
    // With A and B selected, a menu opened on B acts on {A, B}; opened on C, which is outside the
    // selection, it acts on {C} alone.
    if (std::find(chosen.begin(), chosen.end(), file_id) == chosen.end())
        chosen = {file_id};
    auto* menu = new FileRowMenu(this);
    const auto on = [this, menu](void (FileRowMenu::*signal)(), auto action) {
        // Queued, so an action starts from the event loop after the menu's signal has returned,
        // not in the middle of the menu's own handling. By then open_row_menu() is over, which is
        // why the lambdas hold copies of the ids.
        connect(menu, signal, this, action, Qt::QueuedConnection);
    };
    on(&FileRowMenu::previewChosen, [this, file_id] { file_actions_->preview(file_id); });
    on(&FileRowMenu::openWithChosen, [this, file_id] { open_with(file_id); });
    on(&FileRowMenu::extractChosen, [this, chosen] { operations_->export_files(chosen); });
    on(&FileRowMenu::renameChosen, [this, file_id] { file_actions_->rename(file_id); });
    on(&FileRowMenu::replaceChosen, [this, file_id] { file_actions_->replace_content(file_id); });
    on(&FileRowMenu::copySha256Chosen, [this, file_id] { file_actions_->copy_sha256(file_id); });
    on(&FileRowMenu::deleteChosen, [this, chosen] {
        remember_delete_place(chosen);
        operations_->delete_files(chosen);
    });
    menu->popup(global_position);
}

void VaultView::use_opened_files(OpenedFiles* opened) {
    // Set before connecting, because the countChanged handler reads the count through this member.
    opened_files_ = opened;
    connect(opened, &OpenedFiles::countChanged, this, [this](const VaultManager* vault) {
        // The signals name the vault they concern, and one OpenedFiles can report on several.
        // Comparing the pointers keeps another vault's files from changing this header or
        // reloading this list.
        if (vault == vault_manager_)
            header_->show_opened_count(opened_files_->count(vault_manager_));
    });
    connect(opened, &OpenedFiles::filesStored, this, [this](const VaultManager* vault) {
        if (vault == vault_manager_)
            reload_keeping_place();
    });
    // The signal only tells of later changes, so files already open at this moment have to be
    // counted here.
    header_->show_opened_count(opened->count(vault_manager_));
}

OpenedFiles* VaultView::opened_files() {
    // Created on first use when none was handed over. Its notice area goes to the bottom of the
    // layout, and use_opened_files() gives it the same connections as one from outside; later
    // calls return the same object.
    if (opened_files_ == nullptr) {
        auto* own = new OpenedFiles(this, jobs_);
        layout()->addWidget(own->notice_area());
        use_opened_files(own);
    }
    return opened_files_;
}

void VaultView::open_with(const std::string& file_id) {
    if (operations_->refuse_while_busy())
        return;
    // The id is looked up in the list as it is now, since the menu's request arrives later than
    // the click. If the file is no longer listed, nothing is opened.
    for (const FileEntry& entry : files_->files()) {
        if (entry.id == file_id) {
            // The callback exports this one file like any other extraction. It copies the id
            // because entry is a reference that ends with the loop.
            opened_files()->open(vault_manager_, entry, this,
                                 [this, file_id] { operations_->export_files({file_id}); });
            return;
        }
    }
}

void VaultView::request_lock() {
    // Locking destroys this view: not from inside the event that asked for it.
    QTimer::singleShot(0, this, [this] { emit lockRequested(); });
}

void VaultView::focus_first_control() {
    if (files_->has_rows())
        files_->focus_rows();
    else
        toolbar_->focus_search();
}

void VaultView::remember_delete_place(const std::vector<std::string>& file_ids) {
    // A negative row, such as -1, is stored as 0, so focus_after_delete() starts from the top of
    // the list in that case.
    delete_row_ = std::max(files_->first_row_of(file_ids), 0);
}

void VaultView::focus_after_delete() {
    // The focus never vanishes with the rows it was on.
    if (!files_->focus_row_near(delete_row_))
        toolbar_->focus_search();
}

void VaultView::extract_all_shown() {
    // Taken from the rows that pass the current search, not from the whole vault: with 10 files
    // and 3 matches, 3 are extracted.
    const std::vector<std::string> shown = files_->visible_file_ids();
    if (!shown.empty()) {
        operations_->export_files(shown);
        return;
    }
    const QString query = toolbar_->search_text().trimmed();
    new MessageDialog(this, QStringLiteral("Nada que Extraer"),
                      files_->files().empty() || query.isEmpty()
                          ? QStringLiteral("Este baúl no tiene archivos que extraer.")
                          : QStringLiteral("Ningún archivo coincide con «%1»: no hay nada que "
                                           "extraer.")
                                .arg(query),
                      QStringLiteral("info"));
}

void VaultView::refresh_files() {
    // The worker owns the manager until its job ends; the end refreshes.
    if (operations_->job_running())
        return;
    try {
        std::unordered_map<std::string, FileState> states;
        const SyncOverview& overview = vault_manager_->sync_overview();
        // emplace() keeps the first state given to an id, so a file named in both lists stays
        // syncing; swapping the two loops would show it as missing.
        for (const std::string& file_id : overview.syncing_ids)
            states.emplace(file_id, FileState::syncing);
        for (const std::string& file_id : overview.missing_ids)
            states.emplace(file_id, FileState::missing);
        files_->show_files(vault_manager_->list_files(), states);
        // The new rows come from the full listing, so the text still in the search has to be
        // applied to them again.
        apply_filter();
        show_stats();
        // Last on purpose of order: if the listing or the statistics throw, the report has not
        // been taken and is still there for the next refresh.
        sync_notice_->show_report(vault_manager_->take_sync_report());
    } catch (const std::exception& error) {
        // Caught here because Qt does not support exceptions leaving a slot. Whatever was updated
        // before the failure stays as it is.
        new MessageDialog(this, QStringLiteral("Error al Cargar Archivos"),
                          QString::fromUtf8(error_text(error)), QStringLiteral("error"));
    }
}

void VaultView::reload_keeping_place() {
    // The reload is handed over as a callback, so the list can act both before and after its rows
    // are replaced.
    files_->keeping_place([this] { refresh_files(); });
}

void VaultView::show_stats() {
    header_->show_stats(stats_text(vault_manager_->get_stats()));
    emit statsChanged();
}

void VaultView::apply_filter() {
    files_->show_query(toolbar_->search_text());
}

void VaultView::sort_by(FileSortColumn column) {
    // Written through the pointer, so another view given the same SessionFileSort starts with this
    // order. The list and the bar are both told, or the titles would contradict the rows.
    session_sort_->chosen = next_sort(session_sort_->chosen, column);
    // The row the user was on stays in sight wherever the order put it.
    files_->show_sort(session_sort_->chosen);
    column_bar_->show_sort(session_sort_->chosen);
}

void VaultView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting tells the source that a drop is possible here. Data that local_paths() turns into
    // an empty list is left unaccepted.
    if (!local_paths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VaultView::dragMoveEvent(QDragMoveEvent* event) {
    if (!local_paths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VaultView::dropEvent(QDropEvent* event) {
    // Copied out now, because the mime data belongs to the drop and the import runs later from the
    // timer.
    const QStringList paths = local_paths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Ask after the drop has finished, so the file manager is not held waiting
    // while the keep-or-shred question is open.
    QTimer::singleShot(0, this, [this, paths] { operations_->import_dropped(paths); });
}

}  // namespace ferrolume
