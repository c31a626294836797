#pragma once

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QStyledItemDelegate>
#include <functional>

namespace ferrolume {

// Paints a file row (card, icon, name, sizes, date and the "⬇ Extraer" /
// "🗑 Borrar" buttons) and turns clicks on the painted buttons into requests.
// Rows hold no widgets, so the list's cost follows the rows on screen.
class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit FileRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The pointer position inside the list's viewport (for the buttons' hover
    // colour); an invalid point when the pointer left.
    void set_hover_position(const QPoint& position) { hover_position_ = position; }

  signals:
    void export_requested(const QString& file_id);
    void delete_requested(const QString& file_id, const QString& filename);

  private:
    void _paint_button(QPainter* painter, const QRect& rect, const QString& text,
                       const char* colour, const char* border) const;
    // Emoji come from a colour font whose bitmaps are decoded on every draw;
    // icons and buttons are therefore drawn once and reused as pixmaps.
    QPixmap _cached(const QString& key, const QSize& size, qreal pixel_ratio,
                    const std::function<void(QPainter*, const QRect&)>& draw) const;

    QFont icon_font_;
    QFont name_font_;
    QFont cell_font_;
    QFont button_font_;
    QPoint hover_position_{-1, -1};
    mutable QHash<QString, QPixmap> pixmaps_;
};

}  // namespace ferrolume
