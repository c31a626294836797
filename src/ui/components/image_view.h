#pragma once

#include <QWidget>

class QImage;

namespace ferrolume {

// Paints an image scaled down to fit, centred, never enlarged. It paints
// straight from the image it is given, without a pixmap copy, so that the
// owner's image is the only copy of the pixels to wipe. The image is not
// owned and must outlive its use here (or be taken away with clear()).
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent = nullptr);

    void show_image(const QImage* image);
    void clear();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QImage* image_ = nullptr;
};

}  // namespace ferrolume
