/*
 * Draws each file row by hand and turns clicks on its two painted buttons into signals. Drawing
 * and hit testing take their rectangles from the same layout functions, fed with the item
 * rectangle, so a click lands on the button the user sees. Icons and buttons pass through a pixmap
 * cache, while names, sizes and dates are drawn afresh on each paint. The pointer position is set
 * from outside and read while painting, so a hover change shows only once the row is repainted.
 */
#include "ui/views/file_row_delegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/theme.h"
#include "ui/views/file_list_model.h"
#include "ui/views/file_row_layout.h"

namespace ferrolume {

namespace {

// fillPath draws no outline and ignores the painter's pen and brush, so callers need not set
// either first.
void fill_rounded(QPainter* painter, const QRectF& rect, int radius, const QColor& fill) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, fill);
}

}  // namespace

// The fonts are made once and reused by each paint. The cache keys do not include them, so a font
// changed later would not show in icons or buttons already cached.
FileRowDelegate::FileRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      icon_font_(Theme::default_font(14)),
      name_font_(Theme::font(12, true)),
      cell_font_(Theme::font(11)),
      button_font_(Theme::font(10)) {}

// The height is 44 + 2 * 2 = 48 pixels; row_card takes the spacing off again, leaving a card of
// 44. The list uses uniform item sizes, so the height must not depend on the row.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), ROW_HEIGHT + 2 * ROW_SPACING);
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The list hands the same painter to row after row, so the pen, brush, font and render hint
    // changed below have to be put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    fill_rounded(painter, row_card(option.rect), 8,
                 QColor(selected ? Theme::colours().card_hover : Theme::colours().card));
    // The current row of a focused list carries the focus ring; selected rows
    // a thinner accent border.
    const bool focused = (option.state & QStyle::State_HasFocus) != 0;
    // A null card_outline means the theme draws none, so it is tested before a colour is made from
    // it.
    if (!selected && !focused && Theme::colours().card_outline != nullptr) {
        painter->setPen(QPen(QColor(Theme::colours().card_outline), 1.0));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path: moving a 1 pixel line in by 0.5 keeps all of it inside the
        // card.
        painter->drawRoundedRect(QRectF(row_card(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5), 8,
                                 8);
    }
    if (selected || focused) {
        // Focus wins when the row is also selected: the ring is 2 pixels wide and inset by 1,
        // against 1 and 0.5 for selection alone.
        const qreal width = focused ? 2.0 : 1.0;
        painter->setPen(QPen(QColor(Theme::colours().accent), width));
        painter->setBrush(Qt::NoBrush);
        const qreal inset = width / 2.0;
        painter->drawRoundedRect(
            QRectF(row_card(option.rect)).adjusted(inset, inset, -inset, -inset), 8, 8);
    }

    const QRect inner = row_inner(option.rect);
    // An item 800 pixels wide leaves 776 inside the insets; less 140 for actions, 146 for the date
    // and 2 * 126 for sizes, the name gets 238 and all columns show. At 780 the name would get
    // 218, under 220, so the encrypted size goes and the name grows to 344.
    const ColumnCells cells = column_cells(inner);

    const QRect icon_rect(cells.name.left(), inner.top(), ICON_WIDTH, inner.height());
    const QString icon = index.data(FileListModel::IconRole).toString();
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->drawPixmap(icon_rect.topLeft(),
                        _cached(QStringLiteral("icon:") + icon, icon_rect.size(), ratio,
                                [this, &icon](QPainter* p, const QRect& area) {
                                    p->setFont(icon_font_);
                                    p->setPen(QColor(Theme::colours().text_primary));
                                    p->drawText(area, Qt::AlignCenter, icon);
                                }));
    // The icon was drawn by the pixmap's own painter, so this one may still hold the border
    // colour.
    painter->setPen(QColor(Theme::colours().text_primary));

    const QRect name_rect = cells.name.adjusted(ICON_WIDTH + ICON_GAP, 0, 0, 0);
    painter->setFont(name_font_);
    // Eliding in the middle keeps the end of the name, and with it the file extension, in view.
    const QString name = QFontMetrics(name_font_)
                             .elidedText(index.data(FileListModel::NameRole).toString(),
                                         Qt::ElideMiddle, name_rect.width());
    painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter, name);

    painter->setFont(cell_font_);
    painter->setPen(QColor(Theme::colours().text_muted));
    // A column that gave way to the name has an empty cell and draws nothing.
    auto draw_cell = [painter](const QRect& cell, Qt::Alignment align, const QString& text) {
        if (!cell.isEmpty()) {
            painter->drawText(cell, static_cast<int>((align | Qt::AlignVCenter).toInt()), text);
        }
    };
    draw_cell(cells.original_size, Qt::AlignRight,
              index.data(FileListModel::OriginalSizeRole).toString());
    draw_cell(cells.encrypted_size, Qt::AlignRight,
              index.data(FileListModel::EncryptedSizeRole).toString());
    // A payload that is not here says so where the date stands: the state
    // matters more than when the file was added.
    const QString state = index.data(FileListModel::StateTextRole).toString();
    if (state.isEmpty()) {
        draw_cell(cells.date, Qt::AlignHCenter, index.data(FileListModel::DateRole).toString());
    } else {
        // Syncing is the one state shown in the accent colour; any other state with a text is
        // shown as a problem.
        const bool syncing =
            index.data(FileListModel::StateRole).toInt() == static_cast<int>(FileState::syncing);
        painter->setPen(QColor(syncing ? Theme::colours().accent : Theme::colours().danger));
        draw_cell(cells.date, Qt::AlignHCenter, state);
    }

    _paint_button(painter, export_button_rect(option.rect), QStringLiteral("⬇ Extraer"),
                  Theme::colours().text_primary, Theme::colours().border);
    _paint_button(painter, delete_button_rect(option.rect), QStringLiteral("🗑 Borrar"),
                  Theme::colours().danger, Theme::colours().danger);
    painter->restore();
}

void FileRowDelegate::_paint_button(QPainter* painter, const QRect& rect, const QString& text,
                                    const char* colour, const char* border) const {
    const bool hovered = rect.contains(hover_position_);
    // The colours are not in the key, so two buttons must differ in text, or one would get the
    // other's pixmap.
    const QString key = QStringLiteral("button:%1:%2").arg(text).arg(hovered);
    const QPixmap pixmap =
        _cached(key, rect.size(), painter->device()->devicePixelRatioF(),
                [&](QPainter* p, const QRect& area) {
                    // This painter is a new one on the pixmap and does not inherit the row
                    // painter's hints.
                    p->setRenderHint(QPainter::Antialiasing, true);
                    const QRectF frame = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
                    // Without hover the inside stays transparent and the card shows through.
                    if (hovered) {
                        fill_rounded(p, frame, 6, QColor(Theme::colours().card_hover));
                    }
                    p->setPen(QPen(QColor(border), 1));
                    p->setBrush(Qt::NoBrush);
                    p->drawRoundedRect(frame, 6, 6);
                    p->setFont(button_font_);
                    p->setPen(QColor(colour));
                    p->drawText(area, Qt::AlignCenter, text);
                });
    painter->drawPixmap(rect.topLeft(), pixmap);
}

// Returns the stored pixmap for this key, size and pixel ratio, calling `draw` only the first
// time. Entries are never removed, so keys must come from a small set such as icons and button
// texts, not file names.
QPixmap FileRowDelegate::_cached(const QString& key, const QSize& size, qreal pixel_ratio,
                                 const std::function<void(QPainter*, const QRect&)>& draw) const {
    const QString full_key = QStringLiteral("%1@%2x%3@%4")
                                 .arg(key)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(pixel_ratio);
    const auto found = pixmaps_.constFind(full_key);
    if (found != pixmaps_.constEnd()) {
        return *found;
    }
    // The pixmap is sized in device pixels but drawn in logical ones: 24 x 44 at ratio 2 gives 48
    // x 88 pixels. The ratio must be set before a painter opens on it.
    QPixmap pixmap(size * pixel_ratio);
    pixmap.setDevicePixelRatio(pixel_ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is stored and copied.
        QPainter painter(&pixmap);
        draw(&painter, QRect(QPoint(0, 0), size));
    }
    pixmaps_.insert(full_key, pixmap);
    return pixmap;
}

// Returning true marks the event as handled here; false leaves it to the list, as for other
// buttons and for clicks elsewhere on the row.
bool FileRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPoint position = mouse->position().toPoint();
    const bool on_export = export_button_rect(option.rect).contains(position);
    const bool on_delete = delete_button_rect(option.rect).contains(position);
    if (!on_export && !on_delete) {
        return false;
    }
    // The list delivers the release only when the press was on the same row.
    if (event->type() != QEvent::MouseButtonRelease) {
        return true;
    }
    // The id and name are read before the signal goes out, since a receiver that reloads the model
    // would make the index stale.
    const QString file_id = index.data(FileListModel::FileIdRole).toString();
    if (on_export) {
        emit export_requested(file_id);
    } else {
        emit delete_requested(file_id, index.data(FileListModel::NameRole).toString());
    }
    return true;
}

}  // namespace ferrolume
