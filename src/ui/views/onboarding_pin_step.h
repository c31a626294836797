#pragma once

#include <QWidget>

class QLineEdit;

namespace ferrolume {

class AppConfig;

// The wizard's second step: an optional PIN that guards the application's
// start, saved in `config` at once. Reports `finished` once the step is
// skipped or its PIN (or its absence) is in force.
class OnboardingPinStep : public QWidget {
    Q_OBJECT
  public:
    OnboardingPinStep(QWidget* parent, AppConfig& config);
    ~OnboardingPinStep() override;

    // Overwrites both entries where the PIN lay.
    void wipe();

  signals:
    void finished();

  private:
    void _save_pin_and_finish();

    AppConfig& config_;
    QLineEdit* pin_entry_ = nullptr;
    QLineEdit* pin_confirm_entry_ = nullptr;
};

}  // namespace ferrolume
