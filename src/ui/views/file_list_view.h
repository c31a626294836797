#pragma once

class QListView;
class QWidget;

namespace ferrolume {

class FileListModel;
class FileRowDelegate;

// The scrolling list of stored files: uniform painted rows, several of which
// can be selected, keyboard focus, pixel scrolling and pointer tracking for
// the row buttons.
QListView* make_file_list_view(QWidget* parent, FileListModel* model, FileRowDelegate* delegate);

}  // namespace ferrolume
