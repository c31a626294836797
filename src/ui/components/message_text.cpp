/*
 * Measures and paints the label's text through a QTextDocument built afresh for each call.
 * heightForWidth() and paintEvent() both set it up with _prepare(), so the height a layout
 * reserves follows the same font and wrapping as the painted text.
 */
#include "ui/components/message_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

namespace ferrolume {

namespace {

// The width a message asks for before any layout gives it one.
constexpr int PREFERRED_WIDTH = 360;

}  // namespace

MessageText::MessageText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void MessageText::_prepare(QTextDocument& document, int width) const {
    // The callers already take the label's contents margins off the width; a document margin would
    // be added on top of them.
    document.setDocumentMargin(0);
    document.setDefaultFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment() & Qt::AlignHorizontal_Mask);
    document.setDefaultTextOption(option);
    document.setPlainText(text());
    // QTextDocument takes a width of -1 as "do not wrap", so a label narrower than its margins is
    // given a width of 1 instead.
    document.setTextWidth(std::max(1, width));
}

int MessageText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextDocument document;
    _prepare(document, width - margins.left() - margins.right());
    // Rounded up so that the last line is not cut: a text 40.2 high with margins of 4 above and
    // below needs 49.
    return static_cast<int>(std::ceil(document.size().height())) + margins.top() + margins.bottom();
}

QSize MessageText::sizeHint() const {
    return QSize(PREFERRED_WIDTH, heightForWidth(PREFERRED_WIDTH));
}

QSize MessageText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.averageCharWidth() * 4, metrics.height());
}

void MessageText::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextDocument document;
    _prepare(document, area.width());
    const int text_height = static_cast<int>(std::ceil(document.size().height()));
    int top = area.top();
    // Text 40 high in an area 100 high starts 30 down when centred and 60 down when aligned to the
    // bottom. Text taller than the area starts at the top, so its beginning stays visible.
    if ((alignment() & Qt::AlignVCenter) != 0 && text_height < area.height()) {
        top += (area.height() - text_height) / 2;
    } else if ((alignment() & Qt::AlignBottom) != 0 && text_height < area.height()) {
        top += area.height() - text_height;
    }
    QPainter painter(this);
    painter.translate(area.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    // The clip is in the document's coordinates, after the translation: text moved 30 down has the
    // area's top edge at -30.
    context.clip = QRectF(0, area.top() - top, area.width(), area.height());
    document.documentLayout()->draw(&painter, context);
}

}  // namespace ferrolume
