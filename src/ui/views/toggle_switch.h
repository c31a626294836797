#pragma once

#include <QAbstractButton>

namespace ferrolume {

// An on/off switch with its text to the right, like the toolkit's switch:
// a rounded track with a knob that sits right when on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ferrolume
