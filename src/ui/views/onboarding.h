#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crypto/secret_text.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ferrolume {

class AppConfig;
class PasswordStrengthMeter;
class VaultManager;

// Called once, on success only, with the new unlocked vault (or the linked
// existing one, still locked), its trimmed name
// and its folder (base folder joined with the safe folder name, not made
// absolute). The vault is registered and the configuration, onboarded, saved.
using OnboardingCompletedCallback =
    std::function<void(std::unique_ptr<VaultManager> manager, const std::string& name,
                       const std::filesystem::path& path)>;

// The first-run wizard shown inside the main window: 1 the security
// principles, 2 an optional application PIN, 3 the first vault. Steps only go
// forward. The completion callback replaces the wizard; after it returns the
// wizard touches none of its widgets.
class OnboardingView : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* DEFAULT_VAULT_NAME_TEXT = "Baúl Principal";

    OnboardingView(QWidget* master, AppConfig& config,
                   OnboardingCompletedCallback on_onboarding_completed);
    ~OnboardingView() override;

    int current_step() const { return current_step_; }

    void _show_step(int step);
    void _save_pin_and_next();
    void _on_browse_vault_path();
    void _on_v_pwd_change();
    void _finish_onboarding();
    // "📂 Abrir baúl existente": the link dialog, then the linked vault,
    // locked, registered and handed over as a created one would be.
    void _on_open_existing_vault();

  private:
    void _adopt_existing_vault(std::unique_ptr<VaultManager> manager, const std::string& name,
                               const std::filesystem::path& path, const std::string& vault_id);
    void _build_frame();
    void _clear_content();
    void _wipe_secret_entries();
    void _set_indicator(const QString& text, int percent);
    void _render_step_1();
    void _render_step_2();
    void _render_step_3();
    // The steps after the checks: create, register, save, hand over.
    void _create_first_vault(const std::string& name, const std::filesystem::path& vault_folder,
                             const SecretText& password);

    AppConfig& config_;
    OnboardingCompletedCallback on_onboarding_completed_;
    int current_step_ = 1;

    QFrame* card_ = nullptr;
    QLabel* lbl_step_num_ = nullptr;
    QProgressBar* step_progress_ = nullptr;
    QWidget* content_frame_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;

    QLineEdit* pin_entry_ = nullptr;
    QLineEdit* pin_confirm_entry_ = nullptr;

    QLineEdit* vault_name_entry_ = nullptr;
    QLineEdit* vault_path_entry_ = nullptr;
    QLineEdit* v_pwd_entry_ = nullptr;
    PasswordStrengthMeter* meter_ = nullptr;
    QLineEdit* v_confirm_entry_ = nullptr;
    QPushButton* btn_finish_ = nullptr;
};

}  // namespace ferrolume
