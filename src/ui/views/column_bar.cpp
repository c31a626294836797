/*
 * Draws the strip of column titles above the file list and keeps them lined up with the cells that
 * column_cells computes. Three titles are buttons and two are plain labels. A click only emits
 * sort_requested: the arrow changes when show_sort is called with the resulting order, so whoever
 * handles the signal must call it. Colours are read once, at construction, so a bar built before a
 * palette change keeps its old ones.
 */
#include "ui/views/column_bar.h"

#include <QLabel>
#include <QPushButton>

#include "ui/theme.h"
#include "ui/views/file_row_layout.h"

namespace ferrolume {

namespace {

constexpr int COLUMN_BAR_HEIGHT = 36;
// The rows sit in a list whose cards are inset by ROW_INSET; the bar's
// titles are inset the same, so each title stands over its cells.
constexpr int BAR_INSET = ROW_INSET;

struct SortTitleText {
    QString title;
    // How the tooltip names the column ("Ordenar por …").
    QString ordering;
};

SortTitleText sort_title_text(FileSortColumn column) {
    switch (column) {
        case FileSortColumn::Name:
            return {QStringLiteral("Nombre del Archivo"), QStringLiteral("nombre")};
        case FileSortColumn::Size:
            return {QStringLiteral("Tamaño Original"), QStringLiteral("tamaño original")};
        case FileSortColumn::Date:
            return {QStringLiteral("Fecha Añadido"), QStringLiteral("fecha de adición")};
    }
    return {};
}

// Only the horizontal flags count, with right tested before left; anything else, such as
// Qt::AlignHCenter, gives "center".
QString sort_title_style(Qt::Alignment align) {
    const char* text_align = align & Qt::AlignRight  ? "right"
                             : align & Qt::AlignLeft ? "left"
                                                     : "center";
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1; border: none;"
               " border-radius: 4px; padding: 0px 2px; text-align: %2; }"
               " QPushButton:hover { color: %3; }"
               " QPushButton:focus { border: 2px solid %4; }")
        .arg(QLatin1String(Theme::colours().text_muted), QLatin1String(text_align),
             QLatin1String(Theme::colours().text_primary), QLatin1String(Theme::colours().accent));
}

QLabel* make_title(QWidget* parent, const char* name, const QString& text, Qt::Alignment align) {
    QLabel* label =
        Theme::plain_label(parent, text, Theme::font(11, true), Theme::colours().text_muted);
    label->setObjectName(QLatin1String(name));
    // setAlignment replaces both axes, so the vertical flag has to be added or the text would lose
    // its centring in the bar's height.
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// An empty cell means the column has no room or is not shown: its title is hidden and keeps its
// previous geometry until a later layout gives it a cell again.
void place(QWidget* title, const QRect& cell) {
    title->setVisible(!cell.isEmpty());
    if (!cell.isEmpty()) {
        title->setGeometry(cell);
    }
}

}  // namespace

// The order matters: frame_style builds its selector from the object name, which must be set
// first, while show_sort and _place_titles dereference the titles, which must all exist by then.
ColumnBar::ColumnBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("column_bar"));
    // Passing the palette's own card pointer lets frame_style recognise a card by address, so the
    // light palette adds its 1px outline and the dark one, whose outline is null, adds none.
    setStyleSheet(Theme::frame_style(objectName(), Theme::colours().card, 8));
    setFixedHeight(COLUMN_BAR_HEIGHT);
    name_ = _make_sort_title("col_name", FileSortColumn::Name, Qt::AlignLeft);
    original_size_ = _make_sort_title("col_original_size", FileSortColumn::Size, Qt::AlignRight);
    encrypted_size_ =
        make_title(this, "col_encrypted_size", QStringLiteral("Tamaño Cifrado"), Qt::AlignRight);
    date_ = _make_sort_title("col_date", FileSortColumn::Date, Qt::AlignHCenter);
    actions_ = make_title(this, "col_actions", QStringLiteral("Acciones"), Qt::AlignHCenter);
    // The sort buttons are created without text; this call gives them their plain titles, with no
    // arrow until a sort is reported.
    show_sort(std::nullopt);
    _place_titles();
}

QPushButton* ColumnBar::_make_sort_title(const char* name, FileSortColumn column,
                                         Qt::Alignment align) {
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFont(Theme::font(11, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(sort_title_style(align));
    const SortTitleText text = sort_title_text(column);
    button->setToolTip(
        QStringLiteral("Ordenar por %1 (otra pulsación invierte el orden)").arg(text.ordering));
    button->setAccessibleDescription(
        QStringLiteral("Ordena la lista por %1; otra pulsación invierte el orden.")
            .arg(text.ordering));
    // The column is captured by value because the lambda outlives this call.
    connect(button, &QPushButton::clicked, this, [this, column] { emit sort_requested(column); });
    return button;
}

// Every call rewrites all three buttons, which clears the arrow of the previously sorted column
// without having to remember it. Size in descending order, for example, gives "Tamaño Original ▼"
// and leaves the other two plain.
void ColumnBar::show_sort(const std::optional<FileSort>& sort) {
    const std::pair<FileSortColumn, QPushButton*> titles[] = {
        {FileSortColumn::Name, name_},
        {FileSortColumn::Size, original_size_},
        {FileSortColumn::Date, date_},
    };
    for (const auto& [column, button] : titles) {
        const QString title = sort_title_text(column).title;
        if (!sort || sort->column != column) {
            button->setText(title);
            // Reset together with the text, or a screen reader would go on announcing an order for
            // a column no longer sorted.
            button->setAccessibleName(title);
            continue;
        }
        const bool ascending = sort->order == Qt::AscendingOrder;
        button->setText(title + (ascending ? QStringLiteral(" ▲") : QStringLiteral(" ▼")));
        // Said by screen readers when the title is focused or clicked.
        button->setAccessibleName(title + (ascending ? QStringLiteral(", orden ascendente")
                                                     : QStringLiteral(", orden descendente")));
    }
}

void ColumnBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    _place_titles();
}

void ColumnBar::_place_titles() {
    // Only the left and right edges move in, so the cells are computed from the bar's full height.
    const ColumnCells cells = column_cells(rect().adjusted(BAR_INSET, 0, -BAR_INSET, 0));
    place(name_, cells.name);
    place(original_size_, cells.original_size);
    place(encrypted_size_, cells.encrypted_size);
    place(date_, cells.date);
    place(actions_, cells.actions);
}

}  // namespace ferrolume
