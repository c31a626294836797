/*
 * Lets QCheckBox paint the box and its text first, then, only while it is checked, strokes a tick
 * over the indicator, which would otherwise cover the mark.
 */
#include "ui/components/tick_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "ui/theme.h"

namespace ferrolume {

TickBox::TickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void TickBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (!isChecked()) {
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRectF box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(
        QPen(QColor(Theme::colours().tick), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    // The points are fractions of the indicator, so the mark scales with it: in a 20 by 20 square
    // it runs from (5, 10.4) through (8.6, 14) to (15.2, 6.4).
    tick.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
    tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
    painter.drawPath(tick);
}

}  // namespace ferrolume
