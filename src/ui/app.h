#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crypto/secret_text.h"
#include "storage/app_config.h"
#include "storage/pin_throttle.h"
#include "storage/vault_manager.h"
#include "ui/jobs/job_runner.h"
#include "ui/views/file_list_sort.h"
#include "ui/views/sidebar.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace ferrolume {

class BusyViewShelf;
class CloseDuringJobs;
class ConfigChooserMemory;
class InactivityMonitor;
class OpenedFiles;
class PinChecker;
class PinScreenView;
class SessionLockWatcher;

// The main window and the controller of the whole interface. It owns the
// configuration, one VaultManager per vault shown during the run and the id of
// the active vault; it chooses the screen (application PIN, onboarding, main
// layout), turns the views' signals into vault and configuration operations,
// locks everything after a period without input, and on closing.
//
// Views are rebuilt, never updated: a render replaces the old view. A view may
// still be on the call stack when it is replaced (its own button asked for the
// render, or a dialog it opened is waiting), so replaced views are hidden at
// once and left to Qt's deferred deletion, which waits until the event loop
// they were replaced in has returned; replaced managers go the same way.
//
// Long vault work runs as jobs (JobRunner), one per vault; a job holds only
// its own vault's view, which is kept (BusyViewShelf) while the user works
// in another vault. Locking, unlinking and closing stop a vault's job and
// wait for its worker before the key is wiped; closing asks first.
class FerrolumeApp : public QWidget {
    Q_OBJECT
  public:
    static constexpr int INITIAL_WIDTH = 1120;
    static constexpr int INITIAL_HEIGHT = 700;
    static constexpr int MIN_WIDTH = 880;
    static constexpr int MIN_HEIGHT = 580;

    // `config_dir`: the configuration folder; absent means the user's default.
    // `wall_clock`: the clock of the waits after wrong PINs; null is the
    // system's.
    explicit FerrolumeApp(std::optional<std::filesystem::path> config_dir = std::nullopt,
                          WallClock wall_clock = {});
    ~FerrolumeApp() override;

    const AppConfig& config() const { return config_; }
    const VaultManagerMap& vault_managers() const { return vault_managers_; }
    const std::optional<std::string>& active_vault_id() const { return active_vault_id_; }
    // Null while the PIN screen or the onboarding is shown.
    SidebarView* sidebar() const { return sidebar_.data(); }
    QWidget* workspace() const { return workspace_.data(); }

    // Runs `work` on the vault's manager as a job with a progress dialog;
    // false while the vault is locked, unknown or already has a job.
    bool run_vault_job(const std::string& vault_id, const QString& operation,
                       std::function<void(VaultManager&, JobControl&)> work, JobRunner::Done done);
    void lock_all_vaults();

    // Brings the window to the front (a second start of the program asks for it).
    void bring_to_front();

    // The clock of the inactivity lock, in seconds; tests replace it.
    void set_clock(std::function<double()> clock);
    double now() const;
    InactivityMonitor* inactivity() const { return inactivity_; }
    JobRunner* jobs() const { return jobs_; }

    // The window's background colour.
    QColor window_background() const;
    // What the workspace shows now (null without a main layout).
    QWidget* workspace_content() const;
    QTimer* inactivity_timer() const;
    // The line at the bottom of the window that warns of the inactivity lock.
    QLabel* idle_notice() const { return idle_notice_; }
    SessionLockWatcher* session_lock_watcher() const { return session_lock_watcher_; }

  signals:
    // A replaced or dropped manager, locked, just before it is handed to
    // deferred deletion (for tests that prove its key is gone).
    void manager_retired(const VaultManager* manager);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class FerrolumeAppTestAccess;

    // What an unlock raised, null on success.
    using UnlockDone = std::function<void(std::exception_ptr failure)>;

    void _initialize_app_state();
    void _show_onboarding();
    void _on_onboarding_completed(std::unique_ptr<VaultManager> mgr);
    void _show_app_pin_lock();
    void _on_pin_entered(PinScreenView* screen, const SecretText& pin);
    void _show_main_layout();
    // Every signal of a new sidebar goes to its handler here.
    void _connect_sidebar(SidebarView* view);
    void _refresh_sidebar();
    void _render_workspace();
    void _on_select_vault(const std::string& vault_id);
    // Unlocks on a worker thread (the key derivation takes long): the
    // vault is shown unlocked when it succeeds; `done` gets what it raised.
    void _start_unlock(const std::string& vault_id, SecretText password, UnlockDone done);
    void _lock_vault(const std::string& vault_id);
    void _on_create_vault_clicked();
    void _on_open_vault_clicked();
    void _on_remove_vault_clicked(const std::string& vault_id);
    // Points the registry entry of a vault whose folder went missing at
    // `folder`, when that folder holds the same vault; refuses any other.
    void _relocate_vault(const std::string& vault_id, const QString& folder);
    // The header stored a new display name in the vault: the list follows.
    void _on_vault_renamed(const std::string& vault_id, const std::string& name);
    // Links the vault in `folder` as "Abrir Existente" does, or shows it when
    // it is listed already.
    void _open_vault_folder(const std::filesystem::path& folder);
    // Remembers a folder an extraction writes into (see _sweep_export_leftovers).
    void _on_export_started(const std::filesystem::path& folder);
    // Removes, away from the window's thread, the temporaries that killed
    // extractions left in the folders last extracted into.
    void _sweep_export_leftovers();
    bool pin_is_set() const;
    // "Cambiar PIN" / "Establecer PIN", or with `remove` "Quitar PIN".
    void on_pin_change_requested(bool remove);
    void _on_auto_lock_changed(int minutes);
    void _on_theme_changed(const std::string& theme);
    // Builds the shown main layout again in the colours of the mode in force.
    void _recolour_main_layout();
    void _on_lock_triggers_changed(bool on_screen_lock, bool on_sleep);
    // The desktop reports the screen locked or the machine going to sleep:
    // when the matching preference is on, every vault locks and whatever was
    // typed in a waiting dialog or entry is dropped.
    void _on_screen_locked();
    void _on_going_to_sleep();
    void _on_closing();

    bool _any_vault_unlocked() const;
    void _continue_after_pin();
    void _set_window_background(const char* colour);
    void _clear_main_container();
    void _clear_workspace();
    void _retire(QWidget* view);
    // Stops a replaced or dropped manager's job, locks it, and deletes it
    // once no replaced view can still be using it.
    void _retire_manager(std::unique_ptr<VaultManager> manager);
    VaultManager* _manager(const std::string& vault_id) const;
    // Records the opening, saves the configuration and shows the vault.
    void _after_unlock(const std::string& vault_id);
    // When the password opened a copy of the header that a sync engine left
    // (the password was changed on another device), offers to keep it.
    void _offer_header_copy_password(const std::string& vault_id);
    void _store_manager(const std::string& vault_id, std::unique_ptr<VaultManager> manager);
    // Holds a created or linked vault's manager, registers it and shows it.
    void _adopt_vault(const std::string& vault_id, std::unique_ptr<VaultManager> manager,
                      const std::string& name, const std::filesystem::path& path);
    void _close_waiting_dialogs();
    // Closes waiting questions, then locks every vault and renders again.
    void _lock_everything_now();
    // The inactivity lock: as above, and the locked views say why.
    void lock_for_inactivity();
    void build_idle_notice();
    void _watch_session_events();
    void _report_config_failure(const std::exception& error);
    // Saves the configuration; a failure is reported, the change stays in force.
    void _save_config();
    // The active vault's missing-folder message, locked view or file browser.
    QWidget* _vault_content(const VaultRegistryItem& item);
    QWidget* _locked_view(const std::string& vault_id, const VaultRegistryItem& item,
                          VaultManager& manager);
    QWidget* _centred_message(const QString& object_name, const QString& text, int size,
                              const char* colour);

    AppConfig config_;
    VaultManagerMap vault_managers_;
    std::optional<std::string> active_vault_id_;
    QWidget* main_container_ = nullptr;
    QPointer<SidebarView> sidebar_;
    QPointer<QWidget> workspace_;
    QHBoxLayout* container_layout_ = nullptr;
    QVBoxLayout* workspace_layout_ = nullptr;
    QPointer<QWidget> workspace_content_;
    JobRunner* jobs_ = nullptr;
    OpenedFiles* opened_files_ = nullptr;
    // The views of vaults whose job runs while another vault is shown.
    BusyViewShelf* busy_views_ = nullptr;
    CloseDuringJobs* close_during_jobs_ = nullptr;
    // PIN checks are no vault's work: locking the vaults must not stop one.
    PinChecker* pin_checker_ = nullptr;
    InactivityMonitor* inactivity_ = nullptr;
    SessionLockWatcher* session_lock_watcher_ = nullptr;
    QLabel* idle_notice_ = nullptr;
    // File choosers open where they were last used, also after a restart.
    std::unique_ptr<ConfigChooserMemory> chooser_memory_;
    // Vaults that the inactivity lock locked, until they are unlocked again.
    std::set<std::string> locked_for_inactivity_;
    bool closing_done_ = false;
    // The file order chosen by a column title, for every vault until the
    // program closes.
    SessionFileSort file_sort_;
};

}  // namespace ferrolume
