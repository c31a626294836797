/*
 * Stacks two pages, the list of files and an empty state, over one model that holds the files, the
 * query and the order. New files or a new query go to the model first, and then the page is chosen
 * from the rows it has left. User actions go the other way: clicks, keys and the delegate's
 * buttons become signals, mostly sent once the current event is over because a listener may reload
 * the model. Rows move with sorting and searching, so signals and selections carry file ids, not
 * row numbers.
 */
#include "ui/views/vault_file_list.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme.h"
#include "ui/views/file_list_view.h"
#include "ui/views/file_row_delegate.h"

namespace ferrolume {

VaultFileList::VaultFileList(QWidget* parent, const std::optional<FileSort>& sort)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("files_scroll"));
    setAttribute(Qt::WA_TranslucentBackground);

    model_ = new FileListModel(this);
    model_->set_sort(sort);
    delegate_ = new FileRowDelegate(this);
    list_ = make_file_list_view(this, model_, delegate_);
    // The filter sees the list's key presses before the list does, so eventFilter can take keys
    // the view would otherwise handle itself.
    list_->installEventFilter(this);
    // Queued: an operation may reload the model, which must not happen while
    // the list is still delivering the click that asked for it.
    connect(
        delegate_, &FileRowDelegate::export_requested, this,
        [this](const QString& id) { emit exportRequested(id.toStdString()); },
        Qt::QueuedConnection);
    connect(
        delegate_, &FileRowDelegate::delete_requested, this,
        [this](const QString& id, const QString& name) {
            emit deleteRequested(id.toStdString(), name.toStdString());
        },
        Qt::QueuedConnection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        // The position is in viewport coordinates, as indexAt expects; a right-click below the
        // last row finds no index and opens no menu.
        if (list_->indexAt(position).isValid())
            emit rowMenuRequested(list_->viewport()->mapToGlobal(position));
    });
    connect(list_, &QListView::doubleClicked, this,
            [this] { report_current(&VaultFileList::previewRequested); });
    // The first page added becomes the current one, so the list is what shows until show_files or
    // show_query makes a choice.
    addWidget(list_);
    build_empty_state();
}

void VaultFileList::build_empty_state() {
    empty_state_ = new QWidget(this);
    auto* page = new QVBoxLayout(empty_state_);
    page->setContentsMargins(10, 30, 10, 30);
    auto* box = new QFrame(empty_state_);
    box->setObjectName(QStringLiteral("empty_state"));
    box->setStyleSheet(Theme::frame_style(box->objectName(), Theme::colours().card, 12));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 20, 0, 20);
    stack->setSpacing(0);
    // The labels get no parent here; the box takes ownership when its layout adds them.
    auto* shield = Theme::plain_label(nullptr, QStringLiteral("🛡"), Theme::default_font(36),
                                      Theme::colours().text_primary);
    shield->setAlignment(Qt::AlignCenter);
    stack->addWidget(shield);
    stack->addSpacing(6);
    empty_state_line_ = Theme::plain_label(nullptr, QString(), Theme::font(13, true),
                                           Theme::colours().text_primary);
    empty_state_line_->setObjectName(QStringLiteral("empty_state_line"));
    empty_state_line_->setAlignment(Qt::AlignCenter);
    stack->addWidget(empty_state_line_);
    stack->addSpacing(4);
    auto* hint = Theme::plain_label(nullptr,
                                    QStringLiteral("Haz clic en '+ Añadir Archivo(s)' para cifrar "
                                                   "y almacenar documentos de forma segura."),
                                    Theme::font(11), Theme::colours().text_muted);
    hint->setObjectName(QStringLiteral("empty_state_hint"));
    empty_state_hint_ = hint;
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    page->addWidget(box);
    page->addStretch(1);
    addWidget(empty_state_);
}

void VaultFileList::show_files(std::vector<FileEntry> files,
                               const std::unordered_map<std::string, FileState>& states) {
    model_->set_files(std::move(files), states);
    show_empty_state_if_needed();
}

// The model gets the query as it came; only the copy quoted in the empty state loses its outer
// spaces.
void VaultFileList::show_query(const QString& query) {
    query_ = query.trimmed();
    model_->set_query(query);
    show_empty_state_if_needed();
}

// The page is not chosen again, since a new order hides no file.
void VaultFileList::show_sort(const std::optional<FileSort>& sort) {
    model_->set_sort(sort);
    if (list_->currentIndex().isValid())
        list_->scrollTo(list_->currentIndex());
}

const std::vector<FileEntry>& VaultFileList::files() const {
    return model_->files();
}

std::vector<FileEntry> VaultFileList::visible_files() const {
    return model_->visible_files();
}

std::vector<std::string> VaultFileList::visible_file_ids() const {
    std::vector<std::string> ids;
    for (const FileEntry& entry : model_->visible_files())
        ids.push_back(entry.id);
    return ids;
}

// The selection model promises no order, so the rows are sorted: picking rows 4, 1 and 2 gives the
// ids of 1, 2 and 4. With nothing selected and no current row the result is empty.
std::vector<std::string> VaultFileList::selected_file_ids() const {
    QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    if (rows.isEmpty() && list_->currentIndex().isValid())
        rows.append(list_->currentIndex());
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> ids;
    for (const QModelIndex& row : rows)
        ids.push_back(row.data(FileListModel::FileIdRole).toString().toStdString());
    return ids;
}

// An invalid index yields an empty QVariant, which becomes the empty string that report_current
// tests for.
std::string VaultFileList::current_file_id() const {
    return list_->currentIndex().data(FileListModel::FileIdRole).toString().toStdString();
}

void VaultFileList::report_current(void (VaultFileList::*signal)(const std::string&)) {
    const std::string file_id = current_file_id();
    if (file_id.empty())
        return;
    // The id is read before the delay and copied into the lambda, so a reload in between cannot
    // turn the request to another file. With this as the timer's context, the call is dropped if
    // the widget is destroyed first.
    QTimer::singleShot(0, this, [this, signal, file_id] { emit(this->*signal)(file_id); });
}

void VaultFileList::request_menu_at_current_row() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid())
        return;
    // Scrolling comes before measuring: visualRect is relative to the viewport, and a row out of
    // sight would put the menu outside the list.
    list_->scrollTo(current);
    const QRect row = list_->visualRect(current);
    emit rowMenuRequested(
        list_->viewport()->mapToGlobal(QPoint(row.left() + 24, row.center().y())));
}

bool VaultFileList::has_rows() const {
    return model_->rowCount() > 0;
}

void VaultFileList::focus_rows() {
    if (!list_->currentIndex().isValid())
        list_->setCurrentIndex(model_->index(0, 0));
    list_->setFocus(Qt::OtherFocusReason);
}

// Rows are walked from the top, so the answer is the topmost match whatever the order of the ids:
// with rows a, b, c and the ids c, a it is 0. Taken before a deletion, the number can be given to
// focus_row_near afterwards.
int VaultFileList::first_row_of(const std::vector<std::string>& file_ids) const {
    for (int row = 0; row < model_->rowCount(); ++row) {
        const std::string id =
            model_->index(row, 0).data(FileListModel::FileIdRole).toString().toStdString();
        if (std::find(file_ids.begin(), file_ids.end(), id) != file_ids.end())
            return row;
    }
    return -1;
}

// With four rows left, a request for row 4 is clamped to 3, and -1 becomes 0. The check for rows
// must come first, because std::clamp is undefined when its upper bound, here -1 for an empty
// model, is below the lower one.
bool VaultFileList::focus_row_near(int row) {
    if (!has_rows())
        return false;
    const QModelIndex index = model_->index(std::clamp(row, 0, model_->rowCount() - 1), 0);
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
    list_->setFocus(Qt::OtherFocusReason);
    return true;
}

// The place is restored as soon as reload returns, so reload must do its work before returning;
// rows changed later would miss the restore. It must also hold a callable, since an empty
// std::function throws when called.
void VaultFileList::keeping_place(const std::function<void()>& reload) {
    const ListPlace place = remember_place(list_);
    reload();
    restore_place(list_, place);
}

bool VaultFileList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            request_menu_at_current_row();
            return true;
        }
        // The keypad's Enter arrives with KeypadModifier set, hence the second test. Combinations
        // such as Ctrl+Delete fail both and go on to the list.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            // Queued like the painted buttons: the operation may rebuild the list.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                report_current(&VaultFileList::previewRequested);
                return true;
            }
            if (key->key() == Qt::Key_F2) {
                report_current(&VaultFileList::renameRequested);
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                // Carries no ids and is sent even without a current row; a listener can ask
                // selected_file_ids, which may then be empty.
                QTimer::singleShot(0, this, [this] { emit deleteSelectedRequested(); });
                return true;
            }
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

// The choice needs both counts: five files and no matching row show the search message without the
// hint, while no files at all show the empty vault message even if a query is set.
void VaultFileList::show_empty_state_if_needed() {
    if (has_rows()) {
        setCurrentWidget(list_);
        return;
    }
    // A search that hides every file is no empty vault: adding files is not
    // the advice it needs.
    const bool vault_empty = model_->files().empty();
    empty_state_line_->setText(
        vault_empty ? QStringLiteral("El baúl está vacío actualmente.")
                    : QStringLiteral("Ningún archivo coincide con «%1»").arg(query_));
    empty_state_hint_->setVisible(vault_empty);
    setCurrentWidget(empty_state_);
}

}  // namespace ferrolume
