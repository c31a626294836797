#pragma once

#include <QString>

#include "ui/components/modal_base.h"

class QCheckBox;

namespace ferrolume {

// Asked before an import stores a file that the vault already holds (same
// name, same content): leave it out, or store another copy. With more such
// files still to come, "Aplicar a todos" gives the same answer to each of them.
class DuplicateImportDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    enum class Answer { Skip, StoreCopy };
    struct Choice {
        Answer answer = Answer::Skip;
        bool apply_to_all = false;
    };

    // `remaining`: files already stored still to ask about, this one
    // included; above 1 the "Aplicar a todos" box is offered.
    DuplicateImportDialog(QWidget* parent, const QString& file_name, int remaining);

    // Skip for Escape, the close control and a dialog closed by a lock:
    // nothing is stored twice, and no original is touched, without a yes.
    static Choice ask(QWidget* parent, const QString& file_name, int remaining);

    Choice choice;

    void close_with_negative_answer() override;

  private:
    void _answer(Answer answer);

    QCheckBox* apply_all_ = nullptr;
};

}  // namespace ferrolume
