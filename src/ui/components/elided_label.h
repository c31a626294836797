#pragma once

#include <QLabel>
#include <QString>

namespace ferrolume {

// A one-line plain-text label for a name the user or a file chose: when the
// name is wider than the room it gets, the middle gives way ("Informe_tri…
// _v2.pdf"), so two long names that differ only at the end still look
// different. The whole name is its tooltip and its accessible name, and it
// never asks for more than a few characters of width, so a long name cannot
// push its neighbours (a card's "✕") out of sight.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& full_text, QWidget* parent = nullptr);

    const QString& full_text() const { return full_text_; }
    void set_full_text(const QString& text);
    // True while the shown text leaves part of the name out.
    bool is_elided() const { return text() != full_text_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _elide();

    QString full_text_;
};

}  // namespace ferrolume
