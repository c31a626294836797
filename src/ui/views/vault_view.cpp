#include "ui/views/vault_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "crypto/exceptions.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "ui/components/change_password_dialog.h"
#include "ui/components/choosers.h"
#include "ui/components/dialogs.h"
#include "ui/components/elided_label.h"
#include "ui/components/export_conflict_dialog.h"
#include "ui/components/health_dialog.h"
#include "ui/components/rename_vault_dialog.h"
#include "ui/components/themed_widgets.h"
#include "ui/components/vault_dialog_parts.h"
#include "ui/jobs/vault_operations.h"
#include "ui/path_text.h"
#include "ui/theme.h"
#include "ui/views/column_bar.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_list_view.h"
#include "ui/views/file_row_delegate.h"
#include "ui/views/file_row_layout.h"
#include "ui/views/sync_notice.h"
#include "ui/views/vault_change_watcher.h"
#include "utils/file_error_text.h"
#include "utils/formatting.h"

namespace ferrolume {

namespace {

constexpr int MAX_REPORTED_IMPORT_ERRORS = 5;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList failure_lines(const std::vector<FileFailure>& failures) {
    QStringList lines;
    for (const auto& [name, reason] : failures) {
        lines.append(QStringLiteral("%1: %2").arg(q(name), QString::fromUtf8(reason)));
    }
    return lines;
}

QString failure_text(const std::exception_ptr& failure) {
    return QString::fromUtf8(user_error_text(failure));
}

QLabel* make_label(const QString& text, const QFont& font, const char* colour,
                   QWidget* parent = nullptr) {
    return Theme::plain_label(parent, text, font, colour);
}

QString error_text(const std::exception& error) {
    return QString::fromUtf8(user_error_text(error));
}

// Local paths of a drop, or nothing when it carries anything else.
QStringList local_paths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            return {};
        }
        paths.append(url.toLocalFile());
    }
    return paths;
}

}  // namespace

VaultView::VaultView(QWidget* master, VaultManager* vault_manager,
                     std::function<void()> on_lock_vault, std::function<void()> on_stats_updated,
                     SessionFileSort* session_sort, JobRunner* jobs)
    : QWidget(master),
      vault_manager_(vault_manager),
      jobs_(jobs != nullptr ? jobs : new JobRunner(this)),
      on_lock_vault_(std::move(on_lock_vault)),
      on_stats_updated_(std::move(on_stats_updated)),
      session_sort_(session_sort != nullptr ? session_sort : &own_sort_) {
    setObjectName(QStringLiteral("vault_view"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(0);

    _build_header_card();
    root->addSpacing(8);
    sync_notice_ = new SyncNotice(this);
    root->addWidget(sync_notice_);
    _build_toolbar();
    root->addSpacing(8);
    _build_column_bar();
    root->addSpacing(4);
    _build_file_list();
    _install_shortcuts();

    refresh_files();
    QTimer::singleShot(0, this, [this] { _focus_first_control(); });
    new VaultChangeWatcher(
        to_path_text(vault_manager_->vault_path()),
        // The data folder too: another device's files arrive there as records
        // and payloads before (or without) a new manifest.
        {to_path_text(vault_manager_->manifest_file()), to_path_text(vault_manager_->meta_file()),
         to_path_text(vault_manager_->data_dir())},
        [this] { _on_vault_changed_on_disk(); }, this);
}

void VaultView::_install_shortcuts() {
    const auto bind = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        search_entry_->setFocus(Qt::ShortcutFocusReason);
        search_entry_->selectAll();
    });
    bind(QKeySequence(Qt::CTRL | Qt::Key_I), [this] { _on_add_files(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { _on_export_files(selected_file_ids()); });
    bind(QKeySequence(Qt::Key_F5), [this] { _refresh_from_disk(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
        // Locking destroys this view: not from inside the shortcut's own event.
        QTimer::singleShot(0, this, [this] {
            if (on_lock_vault_) {
                on_lock_vault_();
            }
        });
    });
}

void VaultView::_focus_first_control() {
    if (model_->rowCount() > 0) {
        if (!file_list_->currentIndex().isValid()) {
            file_list_->setCurrentIndex(model_->index(0, 0));
        }
        file_list_->setFocus(Qt::OtherFocusReason);
    } else {
        search_entry_->setFocus(Qt::OtherFocusReason);
    }
}

bool VaultView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == file_list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // Queued like the painted buttons: the operation may rebuild the list.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                QTimer::singleShot(0, this, [this] { _on_export_files(selected_file_ids()); });
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                QTimer::singleShot(0, this, [this] { _on_delete_files(selected_file_ids()); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<std::string> VaultView::selected_file_ids() const {
    QModelIndexList rows = file_list_->selectionModel()->selectedIndexes();
    if (rows.isEmpty() && file_list_->currentIndex().isValid()) {
        rows.append(file_list_->currentIndex());
    }
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> ids;
    for (const QModelIndex& row : rows) {
        ids.push_back(row.data(FileListModel::FileIdRole).toString().toStdString());
    }
    return ids;
}

std::vector<std::string> VaultView::visible_file_ids() const {
    std::vector<std::string> ids;
    for (const FileEntry& entry : model_->visible_files()) {
        ids.push_back(entry.id);
    }
    return ids;
}

VaultView::~VaultView() = default;

void VaultView::_build_header_card() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("header_card"));
    card->setStyleSheet(Theme::frame_style(card->objectName(), Theme::colours().card, 12));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);

    auto* info = new QVBoxLayout();
    info->setSpacing(4);
    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(10);
    lbl_title_ = Theme::name_label(card, QString::fromStdString(vault_manager_->vault_name()),
                                   Theme::font(18, true), Theme::colours().text_primary);
    lbl_title_->setObjectName(QStringLiteral("lbl_title"));
    // The name gives way before the badge does: the badge keeps its whole text.
    title_row->addWidget(lbl_title_, 0);
    auto* rename = _header_button(card, QStringLiteral("✏"), QStringLiteral("btn_rename_vault"),
                                  QStringLiteral("Renombrar el baúl"));
    rename->setFixedSize(30, 30);
    // The outline buttons' side padding would leave the pencil a few pixels
    // of this square and cut it.
    rename->setStyleSheet(rename->styleSheet() + QStringLiteral(" QPushButton { padding: 0px; }"));
    connect(rename, &QPushButton::clicked, this, [this] { _on_rename_vault(); });
    title_row->addWidget(rename, 0, Qt::AlignVCenter);

    auto* badge = new QLabel(QStringLiteral("🔓 DESBLOQUEADO"));
    badge->setObjectName(QStringLiteral("unlocked_badge"));
    badge->setFont(Theme::font(10, true));
    badge->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; "
                                        "border-radius: 6px; padding: 2px 8px; }")
                             .arg(QString::fromLatin1(Theme::colours().badge_fill),
                                  QString::fromLatin1(Theme::colours().badge_text)));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title_row->addWidget(badge, 0, Qt::AlignVCenter);
    title_row->addStretch(1);
    info->addLayout(title_row);

    lbl_stats_ = make_label(QStringLiteral("Cargando estadísticas..."), Theme::font(11),
                            Theme::colours().text_muted);
    lbl_stats_->setObjectName(QStringLiteral("lbl_stats"));
    lbl_stats_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    info->addWidget(lbl_stats_);
    row->addLayout(info, 1);

    auto* check = new QPushButton(QStringLiteral("🩺 Verificar baúl"), card);
    check->setObjectName(QStringLiteral("btn_check_health"));
    check->setToolTip(
        QStringLiteral("Comprobar la integridad de todos los archivos y buscar huérfanos"));
    check->setAccessibleName(QStringLiteral("Verificar baúl"));
    check->setFont(Theme::font(12));
    check->setFixedHeight(36);
    check->setCursor(Qt::PointingHandCursor);
    check->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(check, &QPushButton::clicked, this, [this] { _on_check_health(); });

    auto* lock = new QPushButton(QStringLiteral("🔒 Bloquear Baúl"), card);
    lock->setObjectName(QStringLiteral("btn_lock"));
    lock->setToolTip(QStringLiteral("Bloquear este baúl (Ctrl+L)"));
    lock->setAccessibleName(QStringLiteral("Bloquear este baúl"));
    lock->setFont(Theme::font(12, true));
    lock->setFixedSize(130, 36);
    lock->setCursor(Qt::PointingHandCursor);
    lock->setStyleSheet(
        Theme::filled_button_style(Theme::colours().danger, Theme::colours().danger_hover));
    // Locking destroys this view; let the click finish before the controller does so.
    connect(lock, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (on_lock_vault_) {
                on_lock_vault_();
            }
        });
    });
    // The password action sits under the lock, so the vault's name keeps
    // its room at the smallest window.
    auto* actions = new QVBoxLayout();
    actions->setSpacing(6);
    actions->addWidget(lock, 0, Qt::AlignRight);
    auto* change_password = _header_button(card, QStringLiteral("🔑 Cambiar contraseña"),
                                           QStringLiteral("btn_change_password"),
                                           QStringLiteral("Cambiar la contraseña maestra"));
    change_password->setFont(Theme::font(11));
    change_password->setFixedHeight(28);
    connect(change_password, &QPushButton::clicked, this, [this] { _on_change_password(); });
    actions->addWidget(change_password, 0, Qt::AlignRight);
    // Beside the vault's actions too, not in the title's row.
    check->setFont(Theme::font(11));
    check->setFixedHeight(28);
    actions->addWidget(check, 0, Qt::AlignRight);
    row->addLayout(actions);

    static_cast<QVBoxLayout*>(layout())->addWidget(card);
}

QPushButton* VaultView::_header_button(QWidget* card, const QString& text,
                                       const QString& object_name, const QString& accessible_name) {
    auto* button = make_outline_button(text, object_name);
    button->setParent(card);
    button->setToolTip(accessible_name);
    button->setAccessibleName(accessible_name);
    return button;
}

void VaultView::_on_rename_vault() {
    new RenameVaultDialog(this, vault_manager_, [this](const std::string& name) {
        lbl_title_->set_full_text(QString::fromStdString(name));
        if (on_renamed_)
            on_renamed_(name);
    });
}

void VaultView::_on_change_password() {
    if (_refuse_while_busy()) {
        return;
    }
    // The change runs as a job of this vault, like the file operations.
    new ChangePasswordDialog(
        this, vault_manager_,
        [this] {
            new MessageDialog(this, QStringLiteral("Contraseña Cambiada"),
                              QStringLiteral("La contraseña maestra se cambió. A partir de ahora "
                                             "el baúl se abre con la nueva."),
                              QStringLiteral("success"));
        },
        jobs_);
}

void VaultView::_build_toolbar() {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    search_entry_ = Theme::text_entry(
        this, QStringLiteral("search_entry"), QStringLiteral("🔍 Buscar archivos por nombre..."), 36,
        Theme::default_font(12), false, QStringLiteral("Buscar archivos por nombre"));
    search_entry_->setToolTip(QStringLiteral("Buscar archivos por nombre (Ctrl+F)"));
    connect(search_entry_, &QLineEdit::textChanged, this, [this] { _on_search_changed(); });
    row->addWidget(search_entry_, 1);
    row->addSpacing(12);

    auto* add = new QPushButton(QStringLiteral("+ Añadir Archivo(s)"), this);
    add->setObjectName(QStringLiteral("btn_add_files"));
    add->setFont(Theme::font(12, true));
    add->setFixedHeight(36);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(
        Theme::filled_button_style(Theme::colours().accent, Theme::colours().accent_hover));
    add->setToolTip(QStringLiteral("Cifrar e importar archivos al baúl (Ctrl+I)"));
    add->setAccessibleName(QStringLiteral("Añadir archivos"));
    connect(add, &QPushButton::clicked, this, [this] { _on_add_files(); });
    row->addWidget(add);
    row->addSpacing(8);

    auto* extract_all = new QPushButton(QStringLiteral("⬇ Extraer todo"), this);
    extract_all->setObjectName(QStringLiteral("btn_extract_all"));
    extract_all->setFont(Theme::font(12));
    extract_all->setFixedHeight(36);
    extract_all->setCursor(Qt::PointingHandCursor);
    extract_all->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    extract_all->setToolTip(QStringLiteral(
        "Extraer todos los archivos mostrados (Ctrl+E extrae solo los seleccionados)"));
    extract_all->setAccessibleName(QStringLiteral("Extraer todos los archivos mostrados"));
    connect(extract_all, &QPushButton::clicked, this,
            [this] { _on_export_files(visible_file_ids()); });
    row->addWidget(extract_all);
    row->addSpacing(8);

    auto* refresh = new QPushButton(QStringLiteral("🔄"), this);
    refresh->setObjectName(QStringLiteral("btn_refresh"));
    refresh->setToolTip(QStringLiteral("Actualizar la lista (F5)"));
    refresh->setAccessibleName(QStringLiteral("Actualizar la lista"));
    refresh->setFixedSize(40, 36);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setStyleSheet(
        Theme::outline_button_style(Theme::colours().border, Theme::colours().card_hover));
    connect(refresh, &QPushButton::clicked, this, [this] { _refresh_from_disk(); });
    row->addWidget(refresh);

    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void VaultView::_build_column_bar() {
    column_bar_ = new ColumnBar(this);
    column_bar_->show_sort(session_sort_->chosen);
    connect(column_bar_, &ColumnBar::sort_requested, this,
            [this](FileSortColumn column) { _on_sort_requested(column); });
    static_cast<QVBoxLayout*>(layout())->addWidget(column_bar_);
}

void VaultView::_on_sort_requested(FileSortColumn column) {
    session_sort_->chosen = next_sort(session_sort_->chosen, column);
    model_->set_sort(session_sort_->chosen);
    column_bar_->show_sort(session_sort_->chosen);
    // The row the user was on stays in sight wherever the order put it.
    if (file_list_->currentIndex().isValid()) {
        file_list_->scrollTo(file_list_->currentIndex());
    }
}

void VaultView::_build_file_list() {
    files_scroll_ = new QStackedWidget(this);
    files_scroll_->setObjectName(QStringLiteral("files_scroll"));
    files_scroll_->setAttribute(Qt::WA_TranslucentBackground);

    model_ = new FileListModel(this);
    model_->set_sort(session_sort_->chosen);
    delegate_ = new FileRowDelegate(this);
    file_list_ = make_file_list_view(files_scroll_, model_, delegate_);
    file_list_->installEventFilter(this);
    // Queued: an operation may reload the model, which must not happen while
    // the list is still delivering the click that asked for it.
    connect(
        delegate_, &FileRowDelegate::export_requested, this,
        [this](const QString& id) { _on_export_file(id.toStdString()); }, Qt::QueuedConnection);
    connect(
        delegate_, &FileRowDelegate::delete_requested, this,
        [this](const QString& id, const QString& name) {
            _on_delete_file(id.toStdString(), name.toStdString());
        },
        Qt::QueuedConnection);
    files_scroll_->addWidget(file_list_);

    empty_state_ = new QWidget(files_scroll_);
    auto* page = new QVBoxLayout(empty_state_);
    page->setContentsMargins(10, 30, 10, 30);
    auto* box = new QFrame(empty_state_);
    box->setObjectName(QStringLiteral("empty_state"));
    box->setStyleSheet(Theme::frame_style(box->objectName(), Theme::colours().card, 12));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 20, 0, 20);
    stack->setSpacing(0);
    auto* shield =
        make_label(QStringLiteral("🛡"), Theme::default_font(36), Theme::colours().text_primary);
    shield->setAlignment(Qt::AlignCenter);
    stack->addWidget(shield);
    stack->addSpacing(6);
    empty_state_line_ = make_label(QString(), Theme::font(13, true), Theme::colours().text_primary);
    empty_state_line_->setObjectName(QStringLiteral("empty_state_line"));
    empty_state_line_->setAlignment(Qt::AlignCenter);
    stack->addWidget(empty_state_line_);
    stack->addSpacing(4);
    auto* hint = make_label(QStringLiteral("Haz clic en '+ Añadir Archivo(s)' para cifrar y "
                                           "almacenar documentos de forma segura."),
                            Theme::font(11), Theme::colours().text_muted);
    hint->setObjectName(QStringLiteral("empty_state_hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    page->addWidget(box);
    page->addStretch(1);
    files_scroll_->addWidget(empty_state_);

    static_cast<QVBoxLayout*>(layout())->addWidget(files_scroll_, 1);
}

const std::vector<FileEntry>& VaultView::current_files() const {
    return model_->files();
}

std::vector<FileEntry> VaultView::filtered_files() const {
    return model_->visible_files();
}

QString VaultView::_get_icon_for_filename(const QString& filename) {
    return icon_for_filename(filename);
}

bool VaultView::job_running() const {
    return jobs_->is_busy(vault_manager_);
}

bool VaultView::_refuse_while_busy() {
    if (!job_running()) {
        return false;
    }
    new MessageDialog(this, QStringLiteral("Operación en Curso"),
                      QStringLiteral("Espera a que termine la operación en curso en este baúl, "
                                     "o cancélala."),
                      QStringLiteral("warning"));
    return true;
}

bool VaultView::_run_job(const QString& operation, bool changes_files,
                         std::function<void(JobControl&)> work,
                         std::function<void(std::exception_ptr failure)> finished) {
    if (_refuse_while_busy()) {
        return false;
    }
    QPointer<VaultView> self(this);
    return jobs_->start(
        vault_manager_, operation, std::move(work),
        [self, changes_files, finished = std::move(finished)](std::exception_ptr failure) {
            if (self) {
                // A reload would drop the selection, so only after a change.
                if (changes_files) {
                    self->refresh_files();
                }
                if (self->missed_disk_change_) {
                    self->_on_vault_changed_on_disk();
                }
                finished(failure);
            }
        },
        window());
}

void VaultView::refresh_files() {
    // The worker owns the manager until its job ends; the end refreshes.
    if (job_running()) {
        return;
    }
    try {
        std::unordered_map<std::string, FileState> states;
        const SyncOverview& overview = vault_manager_->sync_overview();
        for (const std::string& file_id : overview.syncing_ids)
            states.emplace(file_id, FileState::syncing);
        for (const std::string& file_id : overview.missing_ids)
            states.emplace(file_id, FileState::missing);
        model_->set_files(vault_manager_->list_files(), states);
        _apply_filter();
        _update_stats_display();
        sync_notice_->show_report(vault_manager_->take_sync_report());
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Cargar Archivos"), error_text(error),
                          QStringLiteral("error"));
    }
}

// Asked for by the user: also where the folder's changes are not reported
// (a network share), and without waiting for the watch to settle.
void VaultView::_refresh_from_disk() {
    if (_take_in_disk_changes() != DiskChange::VaultReplaced) {
        _reload_keeping_place();
    }
}

void VaultView::_on_vault_changed_on_disk() {
    if (_take_in_disk_changes() == DiskChange::FilesChanged) {
        _reload_keeping_place();
    }
}

VaultView::DiskChange VaultView::_take_in_disk_changes() {
    // The worker owns the manager until its job ends; the end looks again.
    if (job_running()) {
        missed_disk_change_ = true;
        return DiskChange::None;
    }
    missed_disk_change_ = false;
    if (!vault_manager_->is_unlocked()) {
        return DiskChange::None;
    }
    try {
        return vault_manager_->reload_if_changed() ? DiskChange::FilesChanged : DiskChange::None;
    } catch (const std::exception& error) {
        if (vault_manager_->is_unlocked()) {
            // The folder was caught unreadable (being moved or removed): the
            // list shown stays, and the next change is read again.
            return DiskChange::None;
        }
        // Another vault now lives in the folder: the manager has locked, and
        // the view goes with it. The message belongs to the window, which
        // outlives the view.
        new MessageDialog(window(), QStringLiteral("Baúl Bloqueado"), error_text(error),
                          QStringLiteral("warning"));
        QTimer::singleShot(0, this, [this] {
            if (on_lock_vault_) {
                on_lock_vault_();
            }
        });
        return DiskChange::VaultReplaced;
    }
}

void VaultView::_reload_keeping_place() {
    const ListPlace place = remember_place(file_list_);
    refresh_files();
    restore_place(file_list_, place);
}

void VaultView::_update_stats_display() {
    const VaultStats stats = vault_manager_->get_stats();
    lbl_stats_->setText(
        QStringLiteral("%1 archivo(s) protegidos | Original: %2 | Cifrado en disco: %3")
            .arg(stats.total_files)
            .arg(QString::fromStdString(
                     format_bytes(static_cast<double>(stats.total_original_bytes))),
                 QString::fromStdString(
                     format_bytes(static_cast<double>(stats.total_encrypted_bytes)))));
    if (on_stats_updated_) {
        on_stats_updated_();
    }
}

void VaultView::_on_search_changed() {
    _apply_filter();
}

void VaultView::_apply_filter() {
    model_->set_query(search_entry_->text());
    _show_empty_state_if_needed();
}

void VaultView::_show_empty_state_if_needed() {
    if (model_->rowCount() > 0) {
        files_scroll_->setCurrentWidget(file_list_);
        return;
    }
    empty_state_line_->setText(model_->files().empty()
                                   ? QStringLiteral("El baúl está vacío actualmente.")
                                   : QStringLiteral("No se encontraron archivos con ese filtro."));
    files_scroll_->setCurrentWidget(empty_state_);
}

void VaultView::_on_add_files() {
    if (_refuse_while_busy()) {
        return;
    }
    QPointer<VaultView> self(this);
    const QStringList paths = choosers().choose_files(
        this, QStringLiteral("Seleccionar Archivos para Cifrar e Importar"));
    if (!self || paths.isEmpty()) {
        return;
    }
    _import_paths(paths);
}

void VaultView::_import_paths(const QStringList& paths) {
    if (_refuse_while_busy()) {
        return;
    }
    QPointer<VaultView> self(this);
    const std::optional<bool> shred = ChoiceDialog::ask(this, static_cast<int>(paths.size()));
    // The view may have been replaced (inactivity lock) while the question was open.
    if (!self || !shred.has_value()) {
        return;
    }
    std::vector<std::filesystem::path> sources;
    for (const QString& path : paths) {
        sources.push_back(to_fs_path(path));
    }
    auto outcome = std::make_shared<ImportOutcome>();
    VaultManager* manager = vault_manager_;
    const bool shred_originals = *shred;
    _run_job(
        QStringLiteral("Cifrando e importando"), true,
        [manager, sources, shred_originals, outcome](JobControl& control) {
            import_files_job(*manager, sources, shred_originals, control, *outcome);
        },
        [this, outcome, shred_originals](std::exception_ptr failure) {
            QStringList imported;
            for (const std::string& name : outcome->imported) {
                imported.append(QStringLiteral("• ") + q(name));
            }
            if (is_cancellation(failure)) {
                new MessageDialog(
                    this, QStringLiteral("Importación Cancelada"),
                    QStringLiteral("Se canceló la importación. %1 archivo(s) quedaron importados "
                                   "antes de cancelar:\n%2")
                        .arg(imported.size())
                        .arg(imported.join(u'\n')),
                    QStringLiteral("warning"));
                return;
            }
            QStringList errors = failure_lines(outcome->failures);
            errors.append(failure_lines(outcome->originals_not_destroyed));
            if (outcome->durability_unconfirmed) {
                errors.append(
                    QStringLiteral("Los archivos se guardaron, pero no se pudo "
                                   "confirmar que el baúl esté en disco."));
            }
            if (failure) {
                errors.append(failure_text(failure));
            }
            if (!errors.isEmpty()) {
                new MessageDialog(
                    this, QStringLiteral("Aviso de Importación"),
                    QStringLiteral("Se importaron %1 archivos, pero ocurrieron errores:\n%2")
                        .arg(imported.size())
                        .arg(errors.mid(0, MAX_REPORTED_IMPORT_ERRORS).join(u'\n')),
                    QStringLiteral("warning"));
                return;
            }
            const QString result =
                shred_originals
                    ? QStringLiteral("y sus originales fueron triturados de forma segura.")
                    : QStringLiteral("conservando los originales.");
            new MessageDialog(
                this, QStringLiteral("Importación Exitosa"),
                QStringLiteral("Se han cifrado e importado correctamente %1 archivo(s) %2")
                    .arg(imported.size())
                    .arg(result),
                QStringLiteral("success"));
        });
}

void VaultView::_on_export_file(const std::string& file_id) {
    _on_export_files({file_id});
}

void VaultView::_on_export_files(const std::vector<std::string>& file_ids) {
    if (_refuse_while_busy()) {
        return;
    }
    QPointer<VaultView> self(this);
    std::vector<FileEntry> entries;
    try {
        for (const std::string& id : file_ids) {
            if (std::optional<FileEntry> entry = vault_manager_->get_file_entry(id)) {
                entries.push_back(std::move(*entry));
            }
        }
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Exportar"),
                          QStringLiteral("No se pudo descifrar o exportar el archivo:\n%1")
                              .arg(error_text(error)),
                          QStringLiteral("error"));
        return;
    }
    if (entries.empty()) {
        return;
    }
    const bool single = entries.size() == 1;
    const QString first_name = QString::fromStdString(entries.front().original_name);
    const QString chooser_title =
        single ? QStringLiteral("Exportar '%1' a carpeta").arg(first_name)
               : QStringLiteral("Exportar %1 archivos a carpeta").arg(entries.size());
    const std::optional<QString> folder = choosers().choose_folder(this, chooser_title);
    if (!self || !folder.has_value() || folder->isEmpty()) {
        return;
    }

    // Every question is asked before the work starts; a name taken after
    // the question (or one nobody was asked about) keeps both files.
    std::vector<ExportOrder> orders;
    std::optional<ExportConflictDialog::Answer> answer_for_all;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        bool replace = false;
        // Never write over a file silently: the name the export would use is
        // checked first, and the user decides.
        if (name_taken(to_fs_path(*folder) / plain_file_name(entry.original_name))) {
            ExportConflictDialog::Answer answer = ExportConflictDialog::Answer::Cancel;
            if (answer_for_all) {
                answer = *answer_for_all;
            } else {
                const ExportConflictDialog::Choice choice = ExportConflictDialog::ask(
                    this, q(entry.original_name), static_cast<int>(entries.size() - i));
                if (!self) {
                    return;
                }
                answer = choice.answer;
                if (choice.apply_to_all) {
                    answer_for_all = answer;
                }
            }
            if (answer == ExportConflictDialog::Answer::Cancel) {
                break;
            }
            replace = answer == ExportConflictDialog::Answer::Replace;
        }
        orders.push_back({entry, replace});
    }
    if (orders.empty()) {
        return;
    }
    auto outcome = std::make_shared<ExportOutcome>();
    VaultManager* manager = vault_manager_;
    const std::filesystem::path destination = to_fs_path(*folder);
    if (on_export_started_)
        on_export_started_(destination);
    _run_job(
        single ? QStringLiteral("Descifrando y extrayendo")
               : QStringLiteral("Descifrando y extrayendo %1 archivos").arg(orders.size()),
        false,
        [manager, orders, destination, outcome](JobControl& control) {
            export_files_job(*manager, orders, destination, control, *outcome);
        },
        [this, outcome, single, first_name](std::exception_ptr failure) {
            QStringList written;
            for (const std::filesystem::path& path : outcome->written) {
                written.append(to_path_text(path));
            }
            QStringList failures = failure_lines(outcome->failures);
            const bool cancelled = is_cancellation(failure);
            if (failure && !cancelled) {
                failures.append(QStringLiteral("%1: %2").arg(first_name, failure_text(failure)));
            }
            _report_export(single, first_name, written, failures, outcome->tampered, cancelled);
        });
}

void VaultView::_report_export(bool single, const QString& name, const QStringList& written,
                               const QStringList& failures, bool tampered, bool cancelled) {
    if (cancelled) {
        // Nothing half written is left: only whole files have their names.
        new MessageDialog(
            this, QStringLiteral("Extracción Cancelada"),
            written.isEmpty()
                ? QStringLiteral("Se canceló la extracción; no se guardó ningún archivo.")
                : QStringLiteral("Se canceló la extracción. Se guardaron %1 archivo(s) completos "
                                 "antes de cancelar:\n%2")
                      .arg(written.size())
                      .arg(written.join(u'\n')),
            QStringLiteral("warning"));
    } else if (single && tampered) {
        // The same words for a failed tag and a differing checksum: either way
        // the stored file can no longer be trusted.
        new MessageDialog(this, QStringLiteral("Integridad Comprometida"),
                          QStringLiteral("ALERTA: El archivo cifrado en disco ha sido alterado o "
                                         "está corrupto. La autenticación AEAD falló."),
                          QStringLiteral("error"));
    } else if (single && !failures.isEmpty()) {
        const QString reason = failures.front().mid(name.size() + 2);
        new MessageDialog(
            this, QStringLiteral("Error al Exportar"),
            QStringLiteral("No se pudo descifrar o exportar el archivo:\n%1").arg(reason),
            QStringLiteral("error"));
    } else if (!failures.isEmpty()) {
        new MessageDialog(
            this,
            tampered ? QStringLiteral("Integridad Comprometida")
                     : QStringLiteral("Aviso de Exportación"),
            QStringLiteral("Se extrajeron %1 archivo(s), pero otros no se pudieron extraer:\n%2")
                .arg(written.size())
                .arg(failures.join(u'\n')),
            tampered ? QStringLiteral("error") : QStringLiteral("warning"));
    } else if (single && written.size() == 1) {
        new MessageDialog(
            this, QStringLiteral("Extracción Exitosa"),
            QStringLiteral("El archivo '%1' ha sido descifrado y guardado con éxito en:\n%2")
                .arg(name, written.front()),
            QStringLiteral("success"));
    } else if (!written.isEmpty()) {
        new MessageDialog(this, QStringLiteral("Extracción Exitosa"),
                          QStringLiteral("Se descifraron y guardaron %1 archivo(s):\n%2")
                              .arg(written.size())
                              .arg(written.join(u'\n')),
                          QStringLiteral("success"));
    }
}

void VaultView::_on_delete_files(const std::vector<std::string>& file_ids) {
    if (_refuse_while_busy()) {
        return;
    }
    std::vector<FileEntry> entries;
    for (const std::string& id : file_ids) {
        for (const FileEntry& entry : model_->files()) {
            if (entry.id == id) {
                entries.push_back(entry);
            }
        }
    }
    if (entries.size() == 1) {
        _on_delete_file(entries.front().id, entries.front().original_name);
        return;
    }
    if (entries.empty()) {
        return;
    }
    QStringList names;
    for (const FileEntry& entry : entries) {
        names.append(QStringLiteral("• ") + QString::fromStdString(entry.original_name));
    }
    QPointer<VaultView> self(this);
    const bool confirmed = ConfirmDialog::ask(
        this, QStringLiteral("Eliminar %1 Archivos Cifrados").arg(entries.size()),
        QStringLiteral("¿Estás seguro de que deseas eliminar estos %1 archivos del baúl?\n%2\n\n"
                       "Los archivos cifrados serán triturados mediante sobrescritura multipaso en "
                       "disco y no podrán recuperarse.")
            .arg(entries.size())
            .arg(names.join(u'\n')),
        QStringLiteral("Triturar y Eliminar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed) {
        return;
    }
    _delete_entries(entries);
}

void VaultView::_delete_entries(const std::vector<FileEntry>& entries) {
    auto outcome = std::make_shared<DeleteOutcome>();
    VaultManager* manager = vault_manager_;
    _run_job(
        entries.size() == 1
            ? QStringLiteral("Triturando y eliminando")
            : QStringLiteral("Triturando y eliminando %1 archivos").arg(entries.size()),
        true,
        [manager, entries, outcome](JobControl& control) {
            delete_files_job(*manager, entries, control, *outcome);
        },
        [this, outcome, single = entries.size() == 1](std::exception_ptr failure) {
            // Deleted all the same: said apart from what could not be deleted.
            QStringList warnings = failure_lines(outcome->payloads_left);
            if (outcome->durability_unconfirmed) {
                warnings.append(
                    QStringLiteral("Los archivos se eliminaron, pero no se pudo "
                                   "confirmar que el cambio esté en disco."));
            }
            if (!warnings.isEmpty()) {
                new MessageDialog(this, QStringLiteral("Aviso al Eliminar"),
                                  QStringLiteral("Se eliminaron %1 archivo(s) del baúl, pero:\n%2")
                                      .arg(outcome->deleted.size())
                                      .arg(warnings.join(u'\n')),
                                  QStringLiteral("warning"));
            }
            QStringList failures = failure_lines(outcome->failures);
            if (failure && !is_cancellation(failure)) {
                failures.append(failure_text(failure));
            }
            if (is_cancellation(failure)) {
                new MessageDialog(this, QStringLiteral("Eliminación Cancelada"),
                                  QStringLiteral("Se canceló la eliminación; %1 archivo(s) ya "
                                                 "habían sido eliminados.")
                                      .arg(outcome->deleted.size()),
                                  QStringLiteral("warning"));
            } else if (single && !failures.isEmpty()) {
                new MessageDialog(this, QStringLiteral("Error al Eliminar"),
                                  QStringLiteral("No se pudo eliminar el archivo:\n%1")
                                      .arg(failures.front().section(QStringLiteral(": "), 1)),
                                  QStringLiteral("error"));
            } else if (!failures.isEmpty()) {
                new MessageDialog(this, QStringLiteral("Error al Eliminar"),
                                  QStringLiteral("No se pudieron eliminar %1 archivo(s):\n%2")
                                      .arg(failures.size())
                                      .arg(failures.join(u'\n')),
                                  QStringLiteral("error"));
            }
        });
}

void VaultView::_on_delete_file(const std::string& file_id, const std::string& filename) {
    if (_refuse_while_busy()) {
        return;
    }
    QPointer<VaultView> self(this);
    const bool confirmed = ConfirmDialog::ask(
        this, QStringLiteral("Eliminar Archivo Cifrado"),
        QStringLiteral("¿Estás seguro de que deseas eliminar '%1' del baúl?\n\nEl archivo cifrado "
                       "será triturado mediante sobrescritura multipaso en disco y no podrá "
                       "recuperarse.")
            .arg(QString::fromStdString(filename)),
        QStringLiteral("Triturar y Eliminar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed) {
        return;
    }
    FileEntry entry;
    entry.id = file_id;
    entry.original_name = filename;
    for (const FileEntry& listed : model_->files()) {
        if (listed.id == file_id) {
            entry = listed;
        }
    }
    _delete_entries({entry});
}

void VaultView::_on_check_health() {
    auto report = std::make_shared<HealthReport>();
    VaultManager* manager = vault_manager_;
    _run_job(
        QStringLiteral("Verificando el baúl"), false,
        [manager, report](JobControl& control) { check_health_job(*manager, control, *report); },
        [this, report](std::exception_ptr failure) {
            if (is_cancellation(failure)) {
                return;
            }
            if (failure) {
                new MessageDialog(
                    this, QStringLiteral("Error al Verificar"),
                    QStringLiteral("No se pudo verificar el baúl:\n%1").arg(failure_text(failure)),
                    QStringLiteral("error"));
                return;
            }
            QPointer<VaultView> self(this);
            new HealthReportDialog(
                this, *report,
                [self] {
                    if (self) {
                        self->_recover_orphans();
                    }
                },
                [self, count = report->damaged_orphans.size()] {
                    if (self) {
                        self->_discard_damaged_orphans(count);
                    }
                });
        });
}

void VaultView::_recover_orphans() {
    auto report = std::make_shared<RecoveryReport>();
    VaultManager* manager = vault_manager_;
    _run_job(
        QStringLiteral("Recuperando archivos huérfanos"), true,
        [manager, report](JobControl&) { *report = manager->recover_orphans(); },
        [this, report](std::exception_ptr failure) {
            if (failure) {
                new MessageDialog(this, QStringLiteral("Error al Recuperar"),
                                  QStringLiteral("No se pudieron recuperar los archivos:\n%1")
                                      .arg(failure_text(failure)),
                                  QStringLiteral("error"));
                return;
            }
            new MessageDialog(
                this, QStringLiteral("Recuperación"), recovery_summary(*report),
                report->refused.empty() ? QStringLiteral("success") : QStringLiteral("warning"));
        });
}

void VaultView::_discard_damaged_orphans(std::size_t count) {
    if (_refuse_while_busy()) {
        return;
    }
    QPointer<VaultView> self(this);
    const bool confirmed = ConfirmDialog::ask(
        this, QStringLiteral("Descartar Archivos Dañados"),
        QStringLiteral("¿Eliminar %1 archivo(s) cifrado(s) dañado(s) que no figuran en el baúl?\n\n"
                       "Están cortados o sobrescritos: su contenido no se puede recuperar.")
            .arg(count),
        QStringLiteral("Descartar"), QStringLiteral("Conservar"), true);
    if (!self || !confirmed) {
        return;
    }
    auto discarded = std::make_shared<std::vector<DamagedOrphan>>();
    VaultManager* manager = vault_manager_;
    _run_job(
        QStringLiteral("Descartando archivos dañados"), false,
        [manager, discarded](JobControl&) { *discarded = manager->discard_damaged_orphans(); },
        [this, discarded](std::exception_ptr failure) {
            if (failure) {
                new MessageDialog(this, QStringLiteral("Error al Descartar"),
                                  QStringLiteral("No se pudieron descartar los archivos:\n%1")
                                      .arg(failure_text(failure)),
                                  QStringLiteral("error"));
                return;
            }
            new MessageDialog(this, QStringLiteral("Archivos Descartados"),
                              QStringLiteral("Se descartaron %1 archivo(s) cifrado(s) dañado(s).")
                                  .arg(discarded->size()),
                              QStringLiteral("success"));
        });
}

void VaultView::dragEnterEvent(QDragEnterEvent* event) {
    if (!local_paths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void VaultView::dragMoveEvent(QDragMoveEvent* event) {
    if (!local_paths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void VaultView::dropEvent(QDropEvent* event) {
    const QStringList paths = local_paths(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Ask after the drop has finished, so the file manager is not held waiting
    // while the keep-or-shred question is open.
    QTimer::singleShot(0, this, [this, paths] { _on_files_dropped(paths); });
}

void VaultView::_on_files_dropped(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            folders.append(QFileInfo(path).fileName());
        }
    }
    if (!folders.isEmpty()) {
        new MessageDialog(this, QStringLiteral("Carpetas No Admitidas"),
                          QStringLiteral("Solo se pueden importar archivos sueltos; no se importó "
                                         "nada. Arrastra los archivos de la carpeta en lugar de la "
                                         "carpeta:\n%1")
                              .arg(folders.join(u'\n')),
                          QStringLiteral("warning"));
        return;
    }
    _import_paths(paths);
}

}  // namespace ferrolume
