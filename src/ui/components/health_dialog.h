#pragma once

#include <QString>

#include "storage/vault_manager.h"
#include "ui/components/modal_base.h"
#include "ui/jobs/vault_operations.h"

class QListWidget;
class QPushButton;

namespace ferrolume {

// What "Verificar baúl" found: a scrollable list (plain text) of damaged,
// missing and orphaned files, with "Quitar de la lista" when payloads are
// gone, "Recuperar" when there are orphans and "Descartar" when some of them
// are damaged. Each request is reported once the dialog has closed; whoever
// removes anything asks first.
class HealthReportDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    HealthReportDialog(QWidget* parent, const HealthReport& report);

    QListWidget* findings() const { return list_; }
    QPushButton* recover_button() const { return btn_recover_; }
    QPushButton* discard_button() const { return btn_discard_; }
    QPushButton* remove_missing_button() const { return btn_remove_missing_; }

  signals:
    void recoverRequested();
    void discardRequested();
    // "Quitar de la lista" for the entries whose payload is gone; whoever
    // removes them asks first.
    void removeMissingRequested();

  private:
    QPushButton* action_button(QWidget* surface, const QString& text, const char* name,
                               const QString& tip, const char* colour, const char* hover,
                               void (HealthReportDialog::*requested)());

    QListWidget* list_ = nullptr;
    QPushButton* btn_recover_ = nullptr;
    QPushButton* btn_discard_ = nullptr;
    QPushButton* btn_remove_missing_ = nullptr;
};

// The lines of a health report, as the dialog lists them.
QStringList health_lines(const HealthReport& report);

// What recovery did, in a few lines for a message.
QString recovery_summary(const RecoveryReport& report);

}  // namespace ferrolume
