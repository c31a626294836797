#pragma once

#include <QString>

#include "storage/vault_manager.h"
#include "ui/components/modal_base.h"
#include "ui/jobs/vault_operations.h"

class QListWidget;
class QPushButton;

namespace ferrolume {

// What "Verificar baúl" found: a scrollable list (plain text) of damaged,
// missing and orphaned files, with "Recuperar" when there are orphans and
// "Descartar" when some of them are damaged. `recoverRequested` and
// `discardRequested` are reported once the dialog has closed; whoever
// discards asks before removing.
class HealthReportDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    HealthReportDialog(QWidget* parent, const HealthReport& report);

    QListWidget* findings() const { return list_; }
    QPushButton* recover_button() const { return btn_recover_; }
    QPushButton* discard_button() const { return btn_discard_; }

  signals:
    void recoverRequested();
    void discardRequested();

  private:
    QPushButton* action_button(QWidget* surface, const QString& text, const char* name,
                               const QString& tip, const char* colour, const char* hover,
                               void (HealthReportDialog::*requested)());

    QListWidget* list_ = nullptr;
    QPushButton* btn_recover_ = nullptr;
    QPushButton* btn_discard_ = nullptr;
};

// The lines of a health report, as the dialog lists them.
QStringList health_lines(const HealthReport& report);

// What recovery did, in a few lines for a message.
QString recovery_summary(const RecoveryReport& report);

}  // namespace ferrolume
