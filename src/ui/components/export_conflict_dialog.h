#pragma once

#include <QString>

#include "ui/components/modal_base.h"

class QCheckBox;

namespace ferrolume {

// Asked before an export would write over a file that is already in the
// destination folder: replace it, keep both (the new copy gets the next free
// "_1" name), or cancel. With several files still to go, "Aplicar a todos"
// gives the same answer to every later clash.
class ExportConflictDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    enum class Answer { Replace, KeepBoth, Cancel };
    struct Choice {
        Answer answer = Answer::Cancel;
        bool apply_to_all = false;
    };

    // `remaining`: files still to export whose names are taken, this one
    // included; above 1 the "Aplicar a todos" box is offered.
    ExportConflictDialog(QWidget* parent, const QString& file_name, int remaining);

    // Cancel for Escape, the close control and a dialog closed by a lock.
    static Choice ask(QWidget* parent, const QString& file_name, int remaining);

    Choice choice;

    void close_with_negative_answer() override;

  private:
    void _answer(Answer answer);

    QCheckBox* apply_all_ = nullptr;
};

}  // namespace ferrolume
