#pragma once

#include <QCheckBox>

namespace ferrolume {

// A check box whose ticked state shows a tick mark on its filled square
// (style sheets can fill the square but draw no mark without an image file).
class TickBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit TickBox(const QString& text, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ferrolume
