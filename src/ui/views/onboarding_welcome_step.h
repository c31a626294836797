#pragma once

#include <QWidget>

namespace ferrolume {

// The wizard's first step: the security principles, then "Comenzar".
class OnboardingWelcomeStep : public QWidget {
    Q_OBJECT
  public:
    explicit OnboardingWelcomeStep(QWidget* parent);

  signals:
    void startRequested();
};

}  // namespace ferrolume
