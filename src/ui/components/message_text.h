#pragma once

#include <QLabel>
#include <QString>

class QTextDocument;

namespace ferrolume {

// The plain-text body of a dialog. Unlike a word-wrapped label it also breaks
// a word longer than the line (a long file name, a path), so no part of a
// message is ever cut at the edge; text() is the message as given.
class MessageText : public QLabel {
    Q_OBJECT
  public:
    explicit MessageText(const QString& text, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _prepare(QTextDocument& document, int width) const;
};

}  // namespace ferrolume
