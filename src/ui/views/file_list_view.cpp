#include "ui/views/file_list_view.h"

#include <QEvent>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/views/file_list_model.h"
#include "ui/views/file_row_delegate.h"

namespace ferrolume {

namespace {

// Tracks the pointer over the list so the painted row buttons can show hover.
class HoverTracker : public QObject {
  public:
    HoverTracker(QListView* list, FileRowDelegate* delegate)
        : QObject(list), list_(list), delegate_(delegate) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            _move_to(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave) {
            _move_to(QPoint(-1, -1));
        }
        return false;
    }

  private:
    void _move_to(const QPoint& position) {
        const QModelIndex before = list_->indexAt(last_);
        const QModelIndex after = list_->indexAt(position);
        last_ = position;
        delegate_->set_hover_position(position);
        if (before.isValid()) {
            list_->viewport()->update(list_->visualRect(before));
        }
        if (after.isValid() && after != before) {
            list_->viewport()->update(list_->visualRect(after));
        }
    }

    QListView* list_;
    FileRowDelegate* delegate_;
    QPoint last_{-1, -1};
};

}  // namespace

QListView* make_file_list_view(QWidget* parent, FileListModel* model, FileRowDelegate* delegate) {
    auto* list = new QListView(parent);
    list->setObjectName(QStringLiteral("file_list"));
    list->setModel(model);
    list->setItemDelegate(delegate);
    // Every row has the same height, so the list never asks each row its size.
    list->setUniformItemSizes(true);
    // Rows are chosen like files in a file manager (click, Ctrl/Shift+click,
    // Shift+arrows, Ctrl+A) and the list takes the keyboard focus, so every
    // row action is reachable without a mouse.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setAccessibleName(QStringLiteral("Archivos del baúl"));
    list->setAccessibleDescription(
        QStringLiteral("Intro abre la vista previa, F2 cambia el nombre, Supr borra los archivos "
                       "seleccionados y la tecla de menú muestra las demás acciones."));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    list->viewport()->setAutoFillBackground(false);
    list->viewport()->installEventFilter(new HoverTracker(list, delegate));
    return list;
}

ListPlace remember_place(const QListView* list) {
    ListPlace place;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
        place.selected_ids.append(index.data(FileListModel::FileIdRole).toString());
    }
    place.current_id = list->currentIndex().data(FileListModel::FileIdRole).toString();
    place.scrolled = list->verticalScrollBar()->value();
    return place;
}

void restore_place(QListView* list, const ListPlace& place) {
    const QAbstractItemModel* model = list->model();
    QHash<QString, int> row_of_id;
    for (int row = 0; row < model->rowCount(); ++row) {
        row_of_id.insert(model->index(row, 0).data(FileListModel::FileIdRole).toString(), row);
    }
    QItemSelectionModel* selection = list->selectionModel();
    if (const auto current = row_of_id.constFind(place.current_id); current != row_of_id.cend()) {
        selection->setCurrentIndex(model->index(*current, 0), QItemSelectionModel::NoUpdate);
    }
    for (const QString& id : place.selected_ids) {
        if (const auto row = row_of_id.constFind(id); row != row_of_id.cend()) {
            selection->select(model->index(*row, 0), QItemSelectionModel::Select);
        }
    }
    // Laid out now, so the scroll range already fits the new rows; after the
    // current row is set, because setting it scrolls to it.
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(place.scrolled);
}

}  // namespace ferrolume
