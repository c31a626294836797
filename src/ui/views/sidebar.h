#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/models.h"

class QBoxLayout;
class QComboBox;
class QScrollArea;
class QVBoxLayout;

namespace ferrolume {

class VaultManager;
class ToggleSwitch;

// The controller's vault managers by vault id.
using VaultManagerMap = std::map<std::string, std::unique_ptr<VaultManager>>;

// Left-hand panel: brand, "+ Nuevo Baúl" / "📂 Abrir Existente...", the list of
// registered vaults with their lock state, "🔒 Bloquear Todos", and the
// auto-lock and appearance preferences. It decides nothing: every action is
// reported through the callbacks it was built with.
class SidebarView : public QFrame {
    Q_OBJECT
  public:
    SidebarView(QWidget* master, std::function<void(const std::string& vault_id)> on_select_vault,
                std::function<void()> on_create_vault_clicked,
                std::function<void()> on_open_vault_clicked,
                std::function<void()> on_lock_all_clicked,
                std::function<void(const std::string& vault_id)> on_remove_vault_clicked,
                std::function<void(int minutes)> on_auto_lock_changed,
                std::function<void(const std::string& theme)> on_theme_changed,
                const std::string& current_theme = "dark", int current_auto_lock = 10);

    // Rebuilds the vault list. A vault counts as unlocked when
    // `vault_managers` holds an unlocked manager for its id.
    void update_vaults_list(const std::vector<VaultRegistryItem>& vaults,
                            const std::optional<std::string>& active_vault_id,
                            const VaultManagerMap& vault_managers);
    // The same with any lookup of the unlocked state.
    void update_vaults_list(const std::vector<VaultRegistryItem>& vaults,
                            const std::optional<std::string>& active_vault_id,
                            const std::function<bool(const std::string& vault_id)>& is_unlocked);

    // Shows the stored lock triggers on their switches (reporting nothing)
    // and reports each later toggle as both triggers' new state.
    void show_lock_triggers(bool on_screen_lock, bool on_sleep,
                            std::function<void(bool on_screen_lock, bool on_sleep)> on_changed);

    // `choice` is an option label; reports its minutes (10 when unknown).
    void _handle_auto_lock_select(const QString& choice);
    // Reports "dark" when the switch is on, "light" when off.
    void _handle_theme_toggle();

    // Minutes for an option label, and the label shown for stored minutes.
    static int minutes_for_label(const QString& label);
    static QString label_for_minutes(int minutes);

  private:
    void _build_header();
    void _build_actions();
    void _build_vault_list_area();
    void _build_bottom_box(const std::string& current_theme, int current_auto_lock);
    ToggleSwitch* _add_lock_trigger_switch(QBoxLayout* column, const QString& object_name,
                                           const QString& text);
    QWidget* _build_vault_card(const VaultRegistryItem& item, bool active, bool unlocked);
    void _clear_vault_list();

    std::function<void(const std::string&)> on_select_vault_;
    std::function<void()> on_create_vault_clicked_;
    std::function<void()> on_open_vault_clicked_;
    std::function<void()> on_lock_all_clicked_;
    std::function<void(const std::string&)> on_remove_vault_clicked_;
    std::function<void(int)> on_auto_lock_changed_;
    std::function<void(const std::string&)> on_theme_changed_;
    std::function<void(bool, bool)> on_lock_triggers_changed_;

    QScrollArea* vaults_scroll_ = nullptr;
    QVBoxLayout* vaults_layout_ = nullptr;
    QComboBox* auto_lock_opt_ = nullptr;
    ToggleSwitch* theme_switch_ = nullptr;
    ToggleSwitch* screen_lock_switch_ = nullptr;
    ToggleSwitch* sleep_switch_ = nullptr;
};

}  // namespace ferrolume
