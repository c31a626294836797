#pragma once

#include <QFrame>
#include <QString>

#include "storage/vault_sync_state.h"

class QLabel;
class QPushButton;

namespace ferrolume {

// What a merge of other devices' work is told as, for example "Se
// incorporaron 3 archivos cambiados en otro equipo."; empty when the merge
// changed no file.
QString sync_notice_text(const SyncReport& report);

// A line above the file list that says what merging other devices' work
// changed. It never blocks the window nor takes the focus: it stays until
// dismissed with its ✕ or replaced by the next merge's notice.
class SyncNotice : public QFrame {
    Q_OBJECT
  public:
    explicit SyncNotice(QWidget* parent = nullptr);

    // Shows the report's text; a report that changed nothing leaves the
    // notice as it was.
    void show_report(const SyncReport& report);

    QString text() const;

  private:
    QLabel* text_label_ = nullptr;
    QPushButton* dismiss_button_ = nullptr;
};

}  // namespace ferrolume
