#pragma once

#include <QString>
#include <functional>

#include "storage/vault_manager.h"
#include "ui/components/modal_base.h"
#include "ui/jobs/vault_operations.h"

class QListWidget;
class QPushButton;

namespace ferrolume {

// What "Verificar baúl" found: a scrollable list (plain text) of damaged,
// missing and orphaned files, with "Recuperar" when there are orphans.
// `on_recover` runs after the dialog has closed.
class HealthReportDialog : public FerrolumeDialog {
    Q_OBJECT
  public:
    HealthReportDialog(QWidget* parent, const HealthReport& report,
                       std::function<void()> on_recover);

    QListWidget* findings() const { return list_; }
    QPushButton* recover_button() const { return btn_recover_; }

  private:
    QListWidget* list_ = nullptr;
    QPushButton* btn_recover_ = nullptr;
};

// The lines of a health report, as the dialog lists them.
QStringList health_lines(const HealthReport& report);

// What recovery did, in a few lines for a message.
QString recovery_summary(const RecoveryReport& report);

}  // namespace ferrolume
