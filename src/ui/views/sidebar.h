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
class QPushButton;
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
// reported through its signals.
class SidebarView : public QFrame {
    Q_OBJECT
  public:
    // Shows the stored appearance mode and auto-lock minutes.
    explicit SidebarView(QWidget* master, const std::string& current_theme = "dark",
                         int current_auto_lock = 10);

    // Rebuilds the vault list. A vault counts as unlocked when
    // `vault_managers` holds an unlocked manager for its id.
    void update_vaults_list(const std::vector<VaultRegistryItem>& vaults,
                            const std::optional<std::string>& active_vault_id,
                            const VaultManagerMap& vault_managers);
    // The same with any lookup of the unlocked state.
    void update_vaults_list(const std::vector<VaultRegistryItem>& vaults,
                            const std::optional<std::string>& active_vault_id,
                            const std::function<bool(const std::string& vault_id)>& is_unlocked);

    // Shows the stored lock triggers on their switches (reporting nothing);
    // each later toggle reports both triggers' new state.
    void show_lock_triggers(bool on_screen_lock, bool on_sleep);
    // With a PIN set: "Cambiar PIN" and "Quitar PIN"; without: "Establecer PIN".
    void show_pin_actions(bool pin_set);

    // Minutes for an option label, and the label shown for stored minutes.
    static int minutes_for_label(const QString& label);
    static QString label_for_minutes(int minutes);

  signals:
    void vaultSelected(const std::string& vault_id);
    void createVaultRequested();
    void openVaultRequested();
    void lockAllRequested();
    void removeVaultRequested(const std::string& vault_id);
    void autoLockChanged(int minutes);
    // "dark" when the switch is on, "light" when off.
    void themeChanged(const std::string& theme);
    void lockTriggersChanged(bool on_screen_lock, bool on_sleep);
    // "Cambiar PIN" (or "Establecer PIN") and "Quitar PIN".
    void changePinRequested();
    void removePinRequested();

  private:
    // `choice` is an option label; reports its minutes (10 when unknown).
    void _handle_auto_lock_select(const QString& choice);
    void _handle_theme_toggle();
    void _build_header();
    void _build_actions();
    void _build_vault_list_area();
    void _build_bottom_box(const std::string& current_theme, int current_auto_lock);
    ToggleSwitch* _add_lock_trigger_switch(QBoxLayout* column, const QString& object_name,
                                           const QString& text);
    void build_pin_actions(QBoxLayout* column);
    QWidget* _build_vault_card(const VaultRegistryItem& item, bool active, bool unlocked);
    void _clear_vault_list();

    QScrollArea* vaults_scroll_ = nullptr;
    QVBoxLayout* vaults_layout_ = nullptr;
    QComboBox* auto_lock_opt_ = nullptr;
    ToggleSwitch* theme_switch_ = nullptr;
    ToggleSwitch* screen_lock_switch_ = nullptr;
    ToggleSwitch* sleep_switch_ = nullptr;
    QPushButton* change_pin_ = nullptr;
    QPushButton* remove_pin_ = nullptr;
};

}  // namespace ferrolume
