#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

namespace ferrolume {

// A line in the window saying that a file opened in another program has
// changed there, with "Guardar cambios en el baúl". It never takes the
// focus from the user's work: it appears, and is reached with Tab.
class OpenedFileNotice : public QFrame {
    Q_OBJECT
  public:
    OpenedFileNotice(QWidget* parent, const QString& file_name);

    // Shows the offer (again); screen readers announce it.
    void offer();

  signals:
    void saveChosen();

  private:
    QLabel* text_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace ferrolume
