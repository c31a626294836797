/*
 * Keeps a full name and shows as much of it as the current width allows. Setting the name, a
 * resize, and a font or style change all lead to _elide(), which starts from the stored full text
 * each time, so a label that grows again gets its letters back.
 */
#include "ui/components/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

#include "ui/theme.h"

namespace ferrolume {

namespace {

// Room for the ellipsis and a couple of characters on either side of it.
constexpr int MINIMUM_CHARACTERS = 5;

}  // namespace

ElidedLabel::ElidedLabel(const QString& full_text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    set_full_text(full_text);
}

void ElidedLabel::set_full_text(const QString& text) {
    full_text_ = text;
    setToolTip(Theme::plain_tooltip(text));
    setAccessibleName(text);
    _elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // With letters averaging 7 pixels and no margins, this gives 35.
    return QSize(metrics.averageCharWidth() * MINIMUM_CHARACTERS + margins.left() + margins.right(),
                 QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measured from the full name; measured from the shortened text, an elided label would ask for
    // its present width and not grow back.
    return QSize(metrics.horizontalAdvance(full_text_) + margins.left() + margins.right() + 1,
                 QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _elide();
    }
}

void ElidedLabel::_elide() {
    const int room = contentsRect().width();
    const QString shown =
        room <= 0 ? full_text_ : QFontMetrics(font()).elidedText(full_text_, Qt::ElideMiddle, room);
    // Setting a QLabel's text can trigger a new layout, so an unchanged text is left alone.
    if (shown != text()) {
        QLabel::setText(shown);
    }
}

}  // namespace ferrolume
