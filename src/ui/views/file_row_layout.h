#pragma once

#include <QRect>

namespace ferrolume {

// Widths shared by the column bar and the file rows, so titles and cells line up.
inline constexpr int COLUMN_SIZE_WIDTH = 110;
inline constexpr int COLUMN_DATE_WIDTH = 130;
inline constexpr int COLUMN_ACTIONS_WIDTH = 140;
inline constexpr int COLUMN_SIDE_SPACE = 8;

inline constexpr int ROW_HEIGHT = 44;
inline constexpr int ROW_SPACING = 2;  // above and below each row
inline constexpr int ROW_INSET = 12;
inline constexpr int ICON_WIDTH = 24;
inline constexpr int ICON_GAP = 6;
inline constexpr int ROW_BUTTON_WIDTH = 62;
inline constexpr int ROW_BUTTON_HEIGHT = 26;
inline constexpr int ROW_BUTTON_GAP = 6;

// The name column never gets narrower than this while another column can
// give way: the name is what tells the rows apart.
inline constexpr int NAME_MIN_WIDTH = 220;

// The cells of one line of columns laid out in `inner` (the area inside the
// insets). A column that has given way to the name is an empty rectangle.
struct ColumnCells {
    QRect name;
    QRect original_size;
    QRect encrypted_size;
    QRect date;
    QRect actions;
};

// Which optional columns a line of `inner_width` pixels shows: the encrypted
// size gives way first, then the date, then the original size.
struct ShownColumns {
    bool original_size = true;
    bool encrypted_size = true;
    bool date = true;
};

inline ShownColumns shown_columns(int inner_width) {
    ShownColumns shown;
    const int size_cell = COLUMN_SIZE_WIDTH + 2 * COLUMN_SIDE_SPACE;
    const int date_cell = COLUMN_DATE_WIDTH + 2 * COLUMN_SIDE_SPACE;
    int name_width = inner_width - COLUMN_ACTIONS_WIDTH - 2 * size_cell - date_cell;
    if (name_width < NAME_MIN_WIDTH) {
        shown.encrypted_size = false;
        name_width += size_cell;
    }
    if (name_width < NAME_MIN_WIDTH) {
        shown.date = false;
        name_width += date_cell;
    }
    if (name_width < NAME_MIN_WIDTH) {
        shown.original_size = false;
    }
    return shown;
}

inline ColumnCells column_cells(const QRect& inner) {
    const ShownColumns shown = shown_columns(inner.width());
    ColumnCells cells;
    int right = inner.right() + 1;
    auto take = [&](bool visible, int width, int side_space) {
        if (!visible) {
            return QRect();
        }
        const QRect cell(right - side_space - width, inner.top(), width, inner.height());
        right -= width + 2 * side_space;
        return cell;
    };
    cells.actions = take(true, COLUMN_ACTIONS_WIDTH, 0);
    cells.date = take(shown.date, COLUMN_DATE_WIDTH, COLUMN_SIDE_SPACE);
    cells.encrypted_size = take(shown.encrypted_size, COLUMN_SIZE_WIDTH, COLUMN_SIDE_SPACE);
    cells.original_size = take(shown.original_size, COLUMN_SIZE_WIDTH, COLUMN_SIDE_SPACE);
    cells.name = QRect(inner.left(), inner.top(), qMax(0, right - inner.left()), inner.height());
    return cells;
}

// The card of a row inside the item rectangle the list gives it.
inline QRect row_card(const QRect& item) {
    return item.adjusted(0, ROW_SPACING, 0, -ROW_SPACING);
}

inline QRect row_inner(const QRect& item) {
    return row_card(item).adjusted(ROW_INSET, 0, -ROW_INSET, 0);
}

inline QRect export_button_rect(const QRect& item) {
    const QRect actions = column_cells(row_inner(item)).actions;
    const int top = actions.center().y() - ROW_BUTTON_HEIGHT / 2 + 1;
    return QRect(actions.left(), top, ROW_BUTTON_WIDTH, ROW_BUTTON_HEIGHT);
}

inline QRect delete_button_rect(const QRect& item) {
    return export_button_rect(item).translated(ROW_BUTTON_WIDTH + ROW_BUTTON_GAP, 0);
}

}  // namespace ferrolume
