/*
 * Holds a borrowed pointer to an image and draws from it on each paint, so changing what is shown
 * takes only a pointer swap and a repaint request.
 */
#include "ui/components/image_view.h"

#include <QImage>
#include <QPainter>

namespace ferrolume {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("preview_image"));
    setMinimumSize(64, 64);
}

void ImageView::show_image(const QImage* image) {
    image_ = image;
    update();
}

void ImageView::clear() {
    image_ = nullptr;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_ == nullptr || image_->isNull())
        return;
    // A 1000x500 image in a 200x200 view becomes 200x100, drawn at (0, 50); one that already fits
    // keeps its size.
    QSize fitted = image_->size();
    if (fitted.width() > width() || fitted.height() > height())
        fitted.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image_);
}

}  // namespace ferrolume
