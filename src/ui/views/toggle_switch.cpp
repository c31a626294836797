#include "ui/views/toggle_switch.h"

#include <QPainter>

namespace ferrolume {

namespace {

// The toolkit's own colours for switches (its built-in blue theme); the
// palette gives switches none of its own.
constexpr const char* TRACK_ON = "#1f6aa5";
constexpr const char* TRACK_OFF = "#4a4d50";
constexpr const char* KNOB = "#d5d9de";
constexpr const char* LABEL = "#dce4ee";

constexpr int TRACK_WIDTH = 36;
constexpr int TRACK_HEIGHT = 18;
constexpr int TEXT_GAP = 8;

}  // namespace

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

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
    painter.setBrush(QColor(isChecked() ? TRACK_ON : TRACK_OFF));
    painter.drawRoundedRect(track, TRACK_HEIGHT / 2.0, TRACK_HEIGHT / 2.0);

    const qreal knob_size = TRACK_HEIGHT - 6;
    const qreal knob_x = isChecked() ? track.right() - 3 - knob_size : track.left() + 3;
    painter.setBrush(QColor(KNOB));
    painter.drawEllipse(QRectF(knob_x, track.top() + 3, knob_size, knob_size));

    painter.setPen(QColor(LABEL));
    const QRect text_rect(TRACK_WIDTH + TEXT_GAP, 0, width() - TRACK_WIDTH - TEXT_GAP, height());
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace ferrolume
