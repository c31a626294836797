#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace ferrolume {

class AppConfig;
class OnboardingPinStep;
class OnboardingVaultStep;
class VaultManager;

// The first-run wizard shown inside the main window: 1 the security
// principles, 2 an optional application PIN, 3 the first vault. Steps only go
// forward.
class OnboardingView : public QWidget {
    Q_OBJECT
  public:
    OnboardingView(QWidget* master, AppConfig& config);
    ~OnboardingView() override;

    int current_step() const { return current_step_; }

    // The vault announced by `completed`, for its receiver to take while the
    // signal is delivered: the new one unlocked, a linked existing one locked.
    std::unique_ptr<VaultManager> take_vault();

  signals:
    // Once, on success only: the vault is registered and the configuration,
    // onboarded, saved. `name` is trimmed; `folder` is the base folder joined
    // with the safe folder name, not made absolute. The receiver replaces the
    // wizard; afterwards the wizard touches none of its widgets. Connect it
    // directly: what the receiver throws is told as a vault created but not
    // shown.
    void completed(const std::string& name, const std::filesystem::path& folder);

  private:
    void _build_frame();
    void _show_step(int step);
    void _clear_content();
    void _set_indicator(const QString& text, int percent);
    QWidget* _make_step(int step);

    AppConfig& config_;
    int current_step_ = 1;

    QLabel* lbl_step_num_ = nullptr;
    QProgressBar* step_progress_ = nullptr;
    QWidget* content_frame_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QPointer<OnboardingPinStep> pin_step_;
    QPointer<OnboardingVaultStep> vault_step_;
};

}  // namespace ferrolume
