#pragma once

#include <QString>

#include "ui/components/modal_base.h"

class QLabel;
class QLineEdit;

namespace ferrolume {

// Asks for a new name of one stored file, starting from its current name
// with the part before the extension selected. A name that no imported file
// could have is refused in the dialog, with the rule it breaks. Shows itself
// and returns at once; deletes itself when closed. Reports `renameChosen`
// once, with a name that differs from the current one, after it is hidden;
// storing it is the receiver's work.
class RenameFileDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    RenameFileDialog(QWidget* parent, const QString& current_name);

  signals:
    void renameChosen(const QString& name);

  private:
    void select_stem();
    void save();

    QString current_name_;
    QLineEdit* name_entry_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace ferrolume
