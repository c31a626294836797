#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

#include "ui/views/file_list_model.h"

namespace ferrolume::testing {

// The file names a file list shows, top to bottom.
inline QStringList shown_names(const QAbstractItemModel* model) {
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(FileListModel::NameRole).toString();
    return names;
}

// The names of the selected rows, sorted.
inline QStringList selected_names(const QListView* list) {
    QStringList names;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        names << index.data(FileListModel::NameRole).toString();
    names.sort();
    return names;
}

}  // namespace ferrolume::testing
