#pragma once

#include <QFrame>

class QLabel;

namespace ferrolume {

// The titles above the file rows. They are placed with the same cells as the
// rows, so a column that gives way to the name at a small width loses its
// title too.
class ColumnBar : public QFrame {
    Q_OBJECT
  public:
    explicit ColumnBar(QWidget* parent = nullptr);

    QLabel* name_title() const { return name_; }
    QLabel* original_size_title() const { return original_size_; }
    QLabel* encrypted_size_title() const { return encrypted_size_; }
    QLabel* date_title() const { return date_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _place_titles();

    QLabel* name_;
    QLabel* original_size_;
    QLabel* encrypted_size_;
    QLabel* date_;
    QLabel* actions_;
};

}  // namespace ferrolume
