#include "ui/views/column_bar.h"

#include <QLabel>

#include "ui/theme.h"
#include "ui/views/file_row_layout.h"

namespace ferrolume {

namespace {

constexpr int BAR_HEIGHT = 36;
// The rows sit in a list whose cards are inset by ROW_INSET; the bar's
// titles are inset the same, so each title stands over its cells.
constexpr int BAR_INSET = ROW_INSET;

QLabel* make_title(QWidget* parent, const char* name, const QString& text, Qt::Alignment align) {
    QLabel* label =
        Theme::plain_label(parent, text, Theme::font(11, true), Theme::TEXT_LIGHT_MUTED);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

void place(QLabel* title, const QRect& cell) {
    title->setVisible(!cell.isEmpty());
    if (!cell.isEmpty()) {
        title->setGeometry(cell);
    }
}

}  // namespace

ColumnBar::ColumnBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("column_bar"));
    setStyleSheet(Theme::frame_style(objectName(), Theme::CARD_DARK, 8));
    setFixedHeight(BAR_HEIGHT);
    name_ = make_title(this, "col_name", QStringLiteral("Nombre del Archivo"), Qt::AlignLeft);
    original_size_ =
        make_title(this, "col_original_size", QStringLiteral("Tamaño Original"), Qt::AlignRight);
    encrypted_size_ =
        make_title(this, "col_encrypted_size", QStringLiteral("Tamaño Cifrado"), Qt::AlignRight);
    date_ = make_title(this, "col_date", QStringLiteral("Fecha Añadido"), Qt::AlignHCenter);
    actions_ = make_title(this, "col_actions", QStringLiteral("Acciones"), Qt::AlignHCenter);
    _place_titles();
}

void ColumnBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    _place_titles();
}

void ColumnBar::_place_titles() {
    const ColumnCells cells = column_cells(rect().adjusted(BAR_INSET, 0, -BAR_INSET, 0));
    place(name_, cells.name);
    place(original_size_, cells.original_size);
    place(encrypted_size_, cells.encrypted_size);
    place(date_, cells.date);
    place(actions_, cells.actions);
}

}  // namespace ferrolume
