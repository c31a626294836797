/*
 * Draws a checkable button as a track, a knob and a text, all painted by hand from the theme's
 * colours. The base class flips the checked state and paintEvent only reads it, so nothing here
 * stores whether the switch is on.
 */
#include "ui/views/toggle_switch.h"

#include <QPainter>

#include "ui/theme.h"

namespace ferrolume {

namespace {

constexpr int TRACK_WIDTH = 36;
constexpr int TRACK_HEIGHT = 18;
constexpr int TEXT_GAP = 8;

}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

// Must match the layout in paintEvent: a text 60 pixels wide in a 15 pixel font asks for 36 + 8 +
// 60 + 2 = 106 by 18 + 4 = 22.
QSize ToggleSwitch::sizeHint() const {
    const int text_width = fontMetrics().horizontalAdvance(text());
    return QSize(TRACK_WIDTH + TEXT_GAP + text_width + 2,
                 qMax(TRACK_HEIGHT, fontMetrics().height()) + 4);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track(0.5, (height() - TRACK_HEIGHT) / 2.0, TRACK_WIDTH, TRACK_HEIGHT);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(isChecked() ? Theme::colours().switch_on : Theme::colours().track));
    painter.drawRoundedRect(track, TRACK_HEIGHT / 2.0, TRACK_HEIGHT / 2.0);
    if (hasFocus()) {
        // Keyboard users need to see which control Space toggles.
        painter.setPen(QPen(QColor(Theme::colours().accent), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 pixel to each side of its line, so the ring is drawn 1 pixel
        // inwards to stay on the track.
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), TRACK_HEIGHT / 2.0 - 1,
                                TRACK_HEIGHT / 2.0 - 1);
        painter.setPen(Qt::NoPen);
    }

    const qreal knob_size = TRACK_HEIGHT - 6;
    // The knob is 12 wide: its left edge is at 3.5 when off and at 36.5 - 3 - 12 = 21.5 when on.
    const qreal knob_x = isChecked() ? track.right() - 3 - knob_size : track.left() + 3;
    painter.setBrush(QColor(Theme::colours().knob));
    painter.drawEllipse(QRectF(knob_x, track.top() + 3, knob_size, knob_size));

    painter.setPen(QColor(Theme::colours().entry_text));
    const QRect text_rect(TRACK_WIDTH + TEXT_GAP, 0, width() - TRACK_WIDTH - TEXT_GAP, height());
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace ferrolume
