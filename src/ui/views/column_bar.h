#pragma once

#include <QFrame>
#include <optional>

#include "ui/views/file_list_sort.h"

class QLabel;
class QPushButton;

namespace ferrolume {

// The titles above the file rows. They are placed with the same cells as the
// rows, so a column that gives way to the name at a small width loses its
// title too. The name, size and date titles are buttons that ask for the
// list to be ordered by their column; the chosen one shows ▲ or ▼.
class ColumnBar : public QFrame {
    Q_OBJECT
  public:
    explicit ColumnBar(QWidget* parent = nullptr);

    QPushButton* name_title() const { return name_; }
    QPushButton* original_size_title() const { return original_size_; }
    QLabel* encrypted_size_title() const { return encrypted_size_; }
    QPushButton* date_title() const { return date_; }

    // Marks the column the list is ordered by (none: no mark).
    void show_sort(const std::optional<FileSort>& sort);

  signals:
    void sort_requested(FileSortColumn column);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPushButton* _make_sort_title(const char* name, FileSortColumn column, Qt::Alignment align);
    void _place_titles();

    QPushButton* name_;
    QPushButton* original_size_;
    QLabel* encrypted_size_;
    QPushButton* date_;
    QLabel* actions_;
};

}  // namespace ferrolume
