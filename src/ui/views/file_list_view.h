#pragma once

#include <QString>
#include <QStringList>

class QListView;
class QWidget;

namespace ferrolume {

class FileListModel;
class FileRowDelegate;

// The scrolling list of stored files: uniform painted rows, several of which
// can be selected, keyboard focus, pixel scrolling and pointer tracking for
// the row buttons.
QListView* make_file_list_view(QWidget* parent, FileListModel* model, FileRowDelegate* delegate);

// Where the user is in the list, by file id rather than row, so it survives
// the list being loaded again with files added or gone.
struct ListPlace {
    QStringList selected_ids;
    QString current_id;
    int scrolled = 0;
};

ListPlace remember_place(const QListView* list);
// Selects and makes current the remembered files still listed, and scrolls
// back to where the list was.
void restore_place(QListView* list, const ListPlace& place);

}  // namespace ferrolume
