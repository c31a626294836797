#include "ui/app.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/export_temporaries.h"
#include "ui/appearance.h"
#include "ui/components/change_pin_dialog.h"
#include "ui/components/close_during_jobs.h"
#include "ui/components/config_chooser_memory.h"
#include "ui/components/create_vault_dialog.h"
#include "ui/components/dialogs.h"
#include "ui/components/error_message.h"
#include "ui/components/job_progress_dialogs.h"
#include "ui/components/open_vault_dialog.h"
#include "ui/components/return_key.h"
#include "ui/components/secret_entry.h"
#include "ui/desktop_close_requests.h"
#include "ui/jobs/inactivity_monitor.h"
#include "ui/jobs/pin_checker.h"
#include "ui/path_text.h"
#include "ui/session_lock_watcher.h"
#include "ui/theme.h"
#include "ui/utf8_text.h"
#include "ui/views/busy_view_shelf.h"
#include "ui/views/locked_view.h"
#include "ui/views/missing_folder_view.h"
#include "ui/views/onboarding.h"
#include "ui/views/opened_files.h"
#include "ui/views/pin_screen.h"
#include "ui/views/vault_view.h"
#include "utils/timestamp.h"

namespace ferrolume {

namespace {

constexpr const char* WINDOW_TITLE = "Ferrolume - Lanternhold Desktop";

// Owns a replaced manager until Qt's deferred deletion, which runs only
// once the event loop it was replaced in has returned: a replaced view
// that is still waiting in a dialog may hold a pointer to it until then.
class RetiredManager : public QObject {
  public:
    explicit RetiredManager(std::unique_ptr<VaultManager> manager) : manager_(std::move(manager)) {}

  private:
    std::unique_ptr<VaultManager> manager_;
};

// Entries are wiped without signals: a view being replaced must not react
// (a search entry would reload the list of a vault that was just locked).
// Any of them, or of a dialog the view opened, may hold a password typed
// there: emptying alone would free that text as it lies in memory.
void wipe_entries_under(QWidget* view) {
    for (QLineEdit* entry : view->findChildren<QLineEdit*>())
        wipe_entries({entry});
}

bool folder_holds_vault(const std::string& path_text) {
    std::error_code ec;
    const std::filesystem::path folder = to_fs_path(q(path_text));
    return std::filesystem::is_directory(folder, ec) &&
           std::filesystem::is_regular_file(folder / META_FILENAME, ec);
}

// The inactivity notice in the colours of the appearance now in use.
void colour_idle_notice(QLabel* notice) {
    notice->setStyleSheet(QStringLiteral("QLabel#lbl_idle_notice { background-color: %1; "
                                         "color: %2; }")
                              .arg(QString::fromLatin1(Theme::colours().warning),
                                   QString::fromLatin1(Theme::colours().on_fill)));
}

// The locked view warns before an unlock that would block for a long time; a
// header that cannot be read shows nothing here, unlocking reports it.
QString costly_unlock_notice(VaultManager& manager) {
    try {
        return q(manager.costly_unlock_notice().value_or(std::string()));
    } catch (const std::exception&) {
        return QString();
    }
}

}  // namespace

FerrolumeApp::FerrolumeApp(std::optional<std::filesystem::path> config_dir, WallClock wall_clock)
    : QWidget(nullptr), config_(std::move(config_dir)) {
    setObjectName(QStringLiteral("ferrolume_app"));
    Theme::install_font_substitutions();
    apply_appearance_mode(q(config_.theme.value_or(std::string())));

    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    resize(INITIAL_WIDTH, INITIAL_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    setAutoFillBackground(true);
    // The stored mode is in force before any screen is built, so the window
    // and every view start in its colours.
    _set_window_background(Theme::colours().background);

    jobs_ = new JobRunner(this);
    pin_checker_ = new PinChecker(this, config_, std::move(wall_clock));
    chooser_memory_ = std::make_unique<ConfigChooserMemory>(config_);
    new JobProgressDialogs(jobs_);
    opened_files_ = new OpenedFiles(this, jobs_);
    busy_views_ = new BusyViewShelf(this, jobs_, [this](QWidget* view) { _retire(view); });
    close_during_jobs_ = new CloseDuringJobs(this, jobs_);
    inactivity_ = new InactivityMonitor(
        this, [this] { return config_.auto_lock_minutes; }, [this] { return jobs_->any_busy(); },
        [this] { return _any_vault_unlocked(); });
    connect(inactivity_, &InactivityMonitor::timed_out, this, [this] { lock_for_inactivity(); });
    // A job holds off the inactivity lock; the user may have left meanwhile.
    connect(jobs_, &JobRunner::job_finished, inactivity_, &InactivityMonitor::check,
            Qt::QueuedConnection);
    _watch_session_events();
    new DesktopCloseRequests(this);
    // Return presses whichever button has the focus, on every screen.
    new ReturnPressesButtons(this);

    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 0);
    main_container_ = new QWidget(this);
    main_container_->setObjectName(QStringLiteral("main_container"));
    container_layout_ = new QHBoxLayout(main_container_);
    container_layout_->setContentsMargins(0, 0, 0, 0);
    container_layout_->setSpacing(0);
    window_layout->addWidget(main_container_);
    build_idle_notice();
    window_layout->addWidget(idle_notice_);
    window_layout->addWidget(opened_files_->notice_area());

    _sweep_export_leftovers();
    OpenedFiles::remove_abandoned_in_background();
    _initialize_app_state();
}

FerrolumeApp::~FerrolumeApp() {
    // No worker may still use a manager when it goes.
    jobs_->stop_all_and_wait();
    pin_checker_->stop();
    opened_files_->close_everything();
    for (auto& [id, manager] : vault_managers_) {
        if (manager)
            manager->lock();
    }
}

// ---- Screens --------------------------------------------------------------

void FerrolumeApp::_initialize_app_state() {
    _clear_main_container();
    if (pin_is_set()) {
        _show_app_pin_lock();
        return;
    }
    if (!config_.is_onboarded || config_.list_vaults().empty()) {
        _show_onboarding();
    } else {
        _show_main_layout();
    }
}

void FerrolumeApp::_show_app_pin_lock() {
    _clear_main_container();
    auto* screen = new PinScreenView(main_container_);
    connect(screen, &PinScreenView::loginRequested, this,
            [this, screen](const SecretText& pin) { _on_pin_entered(screen, pin); });
    container_layout_->addWidget(screen);
    // A restart does not skip a wait that wrong PINs started.
    if (pin_checker_->seconds_left() > 0) {
        screen->hold_off(QStringLiteral("Demasiados intentos con un PIN incorrecto."),
                         [this] { return pin_checker_->seconds_left(); });
    }
}

void FerrolumeApp::_on_pin_entered(PinScreenView* screen, const SecretText& pin) {
    // A right PIN replaces the screen, which is then left alone.
    QPointer<PinScreenView> alive(screen);
    pin_checker_->check(pin, [this, alive](const std::exception_ptr& failure, bool accepted) {
        if (failure) {
            if (alive)
                alive->show_check_failure(failure);
            return;
        }
        if (accepted) {
            _continue_after_pin();
            return;
        }
        if (alive)
            alive->refuse_pin([this] { return pin_checker_->seconds_left(); });
    });
}

void FerrolumeApp::_continue_after_pin() {
    if (!config_.is_onboarded || config_.list_vaults().empty()) {
        _show_onboarding();
    } else {
        _show_main_layout();
    }
}

void FerrolumeApp::_show_onboarding() {
    _clear_main_container();
    auto* wizard = new OnboardingView(main_container_, config_);
    // Direct, so a failure to show the vault reaches the wizard, which tells it.
    connect(
        wizard, &OnboardingView::completed, this,
        [this, wizard] { _on_onboarding_completed(wizard->take_vault()); }, Qt::DirectConnection);
    container_layout_->addWidget(wizard);
}

void FerrolumeApp::_on_onboarding_completed(std::unique_ptr<VaultManager> mgr) {
    const std::string vault_id = mgr->vault_id().value_or(std::string());
    _store_manager(vault_id, std::move(mgr));
    active_vault_id_ = vault_id;
    _show_main_layout();
}

void FerrolumeApp::_show_main_layout() {
    _clear_main_container();
    sidebar_ = new SidebarView(main_container_, config_.theme.value_or(std::string()),
                               config_.auto_lock_minutes);
    sidebar_->show_lock_triggers(config_.lock_on_screen_lock, config_.lock_on_sleep);
    sidebar_->show_pin_actions(pin_is_set());
    _connect_sidebar(sidebar_);
    container_layout_->addWidget(sidebar_);

    workspace_ = new QWidget(main_container_);
    workspace_->setObjectName(QStringLiteral("workspace"));
    workspace_layout_ = new QVBoxLayout(workspace_);
    workspace_layout_->setContentsMargins(0, 0, 0, 0);
    workspace_layout_->setSpacing(0);
    container_layout_->addWidget(workspace_, 1);

    if (!active_vault_id_) {
        const std::vector<VaultRegistryItem> vaults = config_.list_vaults();
        if (!vaults.empty())
            active_vault_id_ = vaults.front().id;
    }
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::_connect_sidebar(SidebarView* view) {
    connect(view, &SidebarView::vaultSelected, this, &FerrolumeApp::_on_select_vault);
    connect(view, &SidebarView::createVaultRequested, this,
            &FerrolumeApp::_on_create_vault_clicked);
    connect(view, &SidebarView::openVaultRequested, this, &FerrolumeApp::_on_open_vault_clicked);
    connect(view, &SidebarView::lockAllRequested, this, &FerrolumeApp::lock_all_vaults);
    connect(view, &SidebarView::removeVaultRequested, this,
            &FerrolumeApp::_on_remove_vault_clicked);
    connect(view, &SidebarView::autoLockChanged, this, &FerrolumeApp::_on_auto_lock_changed);
    connect(view, &SidebarView::themeChanged, this, &FerrolumeApp::_on_theme_changed);
    connect(view, &SidebarView::lockTriggersChanged, this,
            &FerrolumeApp::_on_lock_triggers_changed);
    connect(view, &SidebarView::changePinRequested, this,
            [this] { on_pin_change_requested(false); });
    connect(view, &SidebarView::removePinRequested, this,
            [this] { on_pin_change_requested(true); });
}

void FerrolumeApp::_refresh_sidebar() {
    if (sidebar_)
        sidebar_->update_vaults_list(config_.list_vaults(), active_vault_id_, vault_managers_);
}

// ---- Workspace ------------------------------------------------------------

QWidget* FerrolumeApp::_centred_message(const QString& object_name, const QString& text, int size,
                                        const char* colour) {
    auto* frame = new QWidget(workspace_);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text, frame);
    label->setObjectName(object_name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(size));
    label->setStyleSheet(Theme::text_style(colour));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return frame;
}

void FerrolumeApp::_render_workspace() {
    if (!workspace_)
        return;
    _clear_workspace();
    const VaultRegistryItem* item =
        active_vault_id_ ? config_.registered_vaults.find(*active_vault_id_) : nullptr;
    QWidget* content =
        item == nullptr
            ? _centred_message(QStringLiteral("lbl_workspace_empty"),
                               QStringLiteral("Selecciona o crea un baúl en la barra lateral."), 14,
                               Theme::colours().text_muted)
            : _vault_content(*item);
    workspace_content_ = content;
    workspace_layout_->addWidget(content);
}

QWidget* FerrolumeApp::_vault_content(const VaultRegistryItem& item) {
    const std::string id = *active_vault_id_;
    auto found = vault_managers_.find(id);
    if (found == vault_managers_.end() || !found->second) {
        // Tested only while no manager is held, so a folder put back is
        // noticed at the next render; nothing polls the disk.
        if (!folder_holds_vault(item.path)) {
            auto* view = new MissingFolderView(workspace_, q(item.name), q(item.path));
            connect(view, &MissingFolderView::folderChosen, this,
                    [this, id](const QString& folder) { _relocate_vault(id, folder); });
            connect(view, &MissingFolderView::removeRequested, this,
                    [this, id] { _on_remove_vault_clicked(id); });
            return view;
        }
        found = vault_managers_
                    .insert_or_assign(id, std::make_unique<VaultManager>(to_fs_path(q(item.path))))
                    .first;
    }
    VaultManager* manager = found->second.get();
    if (manager->is_unlocked()) {
        // Back to a vault left while its job ran: the same view, with the
        // job's progress or, once it ended, what it reported.
        if (VaultView* kept = busy_views_->take(manager)) {
            kept->setParent(workspace_);
            kept->show();
            return kept;
        }
        auto* view = new VaultView(workspace_, manager, &file_sort_, jobs_);
        connect(view, &VaultView::lockRequested, this, [this, id] { _lock_vault(id); });
        connect(view, &VaultView::statsChanged, this, [this] { _refresh_sidebar(); });
        connect(view, &VaultView::renamed, this,
                [this, id](const QString& name) { _on_vault_renamed(id, name.toStdString()); });
        connect(view, &VaultView::exportStarted, this,
                [this](const std::filesystem::path& folder) { _on_export_started(folder); });
        view->use_opened_files(opened_files_);
        view->load();
        return view;
    }
    return _locked_view(id, item, *manager);
}

QWidget* FerrolumeApp::_locked_view(const std::string& vault_id, const VaultRegistryItem& item,
                                    VaultManager& manager) {
    auto* view = new LockedView(workspace_, q(item.name), q(item.path));
    // A successful unlock renders again: the answer goes to this view only
    // while it still exists.
    connect(view, &LockedView::unlockRequested, this,
            [this, vault_id,
             view = QPointer<LockedView>(view)](const std::shared_ptr<SecretText>& password) {
                _start_unlock(vault_id, std::move(*password),
                              [view](const std::exception_ptr& failure) {
                                  if (view)
                                      view->finish_unlock(failure);
                              });
            });
    if (jobs_->is_busy(&manager))
        view->show_busy();
    if (locked_for_inactivity_.count(vault_id) != 0)
        view->show_lock_reason(QStringLiteral("Bloqueado por inactividad"));
    view->show_notice(costly_unlock_notice(manager));
    return view;
}

QWidget* FerrolumeApp::workspace_content() const {
    return workspace_content_.data();
}

// ---- Vault actions --------------------------------------------------------

void FerrolumeApp::_on_select_vault(const std::string& vault_id) {
    active_vault_id_ = vault_id;
    _refresh_sidebar();
    _render_workspace();
}

VaultManager* FerrolumeApp::_manager(const std::string& vault_id) const {
    const auto found = vault_managers_.find(vault_id);
    return found == vault_managers_.end() ? nullptr : found->second.get();
}

void FerrolumeApp::_start_unlock(const std::string& vault_id, SecretText password,
                                 UnlockDone done) {
    VaultManager* manager = _manager(vault_id);
    const char* refusal = manager == nullptr        ? "El baúl no está disponible."
                          : jobs_->is_busy(manager) ? "El baúl está ocupado con otra operación."
                                                    : nullptr;
    if (refusal != nullptr) {
        done(std::make_exception_ptr(std::runtime_error(refusal)));
        return;
    }
    // The worker unlocks a manager of its own, so the window's thread never
    // reads a manager while a worker changes it; the shown one is swapped
    // for it on success. The password stays in wipeable memory throughout.
    auto secret = std::make_shared<SecretText>(std::move(password));
    auto unlocked = std::make_shared<std::unique_ptr<VaultManager>>();
    const std::filesystem::path folder = manager->vault_path();
    jobs_->start(
        manager, QStringLiteral("Desbloqueando"),
        [secret, unlocked, folder](JobControl&) {
            auto fresh = std::make_unique<VaultManager>(folder);
            try {
                fresh->unlock(*secret);
            } catch (...) {
                secret->clear();
                throw;
            }
            secret->clear();
            *unlocked = std::move(fresh);
        },
        [this, vault_id, unlocked, done = std::move(done)](const std::exception_ptr& failure) {
            if (!failure) {
                busy_views_->drop(_manager(vault_id));
                vault_managers_[vault_id] = std::move(*unlocked);
                _after_unlock(vault_id);
            }
            done(failure);
        });
}

void FerrolumeApp::_after_unlock(const std::string& vault_id) {
    locked_for_inactivity_.erase(vault_id);
    if (VaultRegistryItem* item = config_.registered_vaults.find(vault_id)) {
        item->last_opened = utc_now_iso();
        // A linked vault is listed under its folder's name until its
        // manifest can be read: from now on the sidebar shows the name the
        // header shows.
        if (const VaultManager* manager = _manager(vault_id))
            item->name = manager->vault_name();
        // The vault is open whatever happens to the configuration file: a
        // failed save is the configuration's error, never the unlock's.
        _save_config();
    }
    _refresh_sidebar();
    // The user may have moved on to another vault while this one unlocked.
    if (active_vault_id_ == vault_id)
        _render_workspace();
    // Asked once the unlock has finished and its view is shown.
    QTimer::singleShot(0, this, [this, vault_id] { _offer_header_copy_password(vault_id); });
}

void FerrolumeApp::_offer_header_copy_password(const std::string& vault_id) {
    VaultManager* manager = _manager(vault_id);
    if (manager == nullptr || !manager->is_unlocked() || !manager->unlocked_with_header_copy() ||
        jobs_->is_busy(manager))
        return;
    const QString message = QStringLiteral(
        "Esta contraseña viene de un cambio hecho en otro equipo: abre una copia de la "
        "cabecera que dejó el programa de sincronización, no la cabecera actual.\n\n"
        "¿Quieres conservarla como contraseña del baúl? La otra cabecera se guardará aparte, "
        "en la carpeta conflicts-merged, sin borrarse.");
    if (!ConfirmDialog::ask(this, QStringLiteral("Contraseña de Otro Equipo"), message,
                            QStringLiteral("Conservar esta contraseña"),
                            QStringLiteral("Ahora no"))) {
        return;
    }
    // The vault may have been locked while the question waited.
    manager = _manager(vault_id);
    if (manager == nullptr || !manager->is_unlocked() || jobs_->is_busy(manager))
        return;
    try {
        manager->keep_header_copy_password();
        new MessageDialog(this, QStringLiteral("Contraseña Conservada"),
                          QStringLiteral("Desde ahora, esta es la contraseña del baúl."),
                          QStringLiteral("success"));
    } catch (const std::exception& error) {
        new MessageDialog(this, QStringLiteral("Error al Conservar la Contraseña"),
                          error_message(error), QStringLiteral("error"));
    }
}

bool FerrolumeApp::run_vault_job(const std::string& vault_id, const QString& operation,
                                 std::function<void(VaultManager&, JobControl&)> work,
                                 JobRunner::Done done) {
    VaultManager* manager = _manager(vault_id);
    if (manager == nullptr || !manager->is_unlocked())
        return false;
    return jobs_->start(
        manager, operation,
        [manager, work = std::move(work)](JobControl& control) { work(*manager, control); },
        std::move(done), this);
}

void FerrolumeApp::_lock_vault(const std::string& vault_id) {
    if (VaultManager* manager = _manager(vault_id)) {
        // The key goes only once no worker uses it.
        jobs_->stop_and_wait(manager);
        busy_views_->drop(manager);
        manager->lock();
        opened_files_->close_all(manager);
    }
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::lock_all_vaults() {
    jobs_->stop_all_and_wait();
    busy_views_->drop_all();
    for (auto& [id, manager] : vault_managers_) {
        if (manager && manager->is_unlocked())
            manager->lock();
    }
    opened_files_->close_everything();
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::_on_create_vault_clicked() {
    auto* dialog = new CreateVaultDialog(this);
    connect(dialog, &CreateVaultDialog::vaultCreated, this,
            [this, dialog](const std::string& name, const std::filesystem::path& path) {
                std::unique_ptr<VaultManager> manager = dialog->take_vault();
                const std::string vault_id = manager->vault_id().value_or(std::string());
                _adopt_vault(vault_id, std::move(manager), name, path);
            });
    dialog->set_name_lookup([this](const std::string& vault_id) -> std::optional<std::string> {
        if (const VaultRegistryItem* item = config_.registered_vaults.find(vault_id))
            return item->name;
        return std::nullopt;
    });
    connect(dialog, &CreateVaultDialog::openExistingRequested, this,
            [this](const std::filesystem::path& folder) { _open_vault_folder(folder); });
}

void FerrolumeApp::_open_vault_folder(const std::filesystem::path& folder) {
    std::optional<FoundVault> found = find_vault_in_folder(this, to_path_text(folder));
    if (!found || !found->vault_id)
        return;
    // Already listed: shown as it is, so an open vault stays open.
    if (config_.registered_vaults.find(*found->vault_id) != nullptr) {
        active_vault_id_ = *found->vault_id;
        _refresh_sidebar();
        _render_workspace();
        return;
    }
    _adopt_vault(*found->vault_id, std::move(found->manager), folder.filename().string(), folder);
}

void FerrolumeApp::_on_open_vault_clicked() {
    auto* dialog = new OpenVaultDialog(this);
    connect(dialog, &OpenVaultDialog::vaultOpened, this,
            [this, dialog](const std::string& name, const std::filesystem::path& path,
                           const std::optional<std::string>& given_id) {
                std::unique_ptr<VaultManager> manager = dialog->take_vault();
                std::string vault_id = given_id.value_or(std::string());
                if (vault_id.empty())
                    vault_id = manager->vault_id().value_or(std::string());
                if (vault_id.empty())
                    return;
                // Re-linking a vault that is open wipes the key of the manager it replaces.
                _adopt_vault(vault_id, std::move(manager), name, path);
            });
}

void FerrolumeApp::_adopt_vault(const std::string& vault_id, std::unique_ptr<VaultManager> manager,
                                const std::string& name, const std::filesystem::path& path) {
    _store_manager(vault_id, std::move(manager));
    try {
        config_.register_vault(vault_id, name, path);
    } catch (const std::exception& error) {
        _report_config_failure(error);
    }
    active_vault_id_ = vault_id;
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::_relocate_vault(const std::string& vault_id, const QString& folder) {
    VaultRegistryItem* item = config_.registered_vaults.find(vault_id);
    if (item == nullptr)
        return;
    std::optional<FoundVault> found = find_vault_in_folder(this, folder.trimmed());
    if (!found)
        return;
    // Only the same vault may take the entry's place: another one would
    // inherit this entry's name and history, and be mistaken for it.
    if (found->vault_id != vault_id) {
        new MessageDialog(this, QStringLiteral("Baúl Distinto"),
                          QStringLiteral("La carpeta elegida contiene otro baúl, no '%1':\n%2\n"
                                         "Para usarlo, vincúlalo con «📂 Abrir Existente...».")
                              .arg(q(item->name), folder.trimmed()),
                          QStringLiteral("error"));
        return;
    }
    std::error_code ec;
    const std::filesystem::path chosen = std::filesystem::absolute(to_fs_path(folder.trimmed()));
    std::filesystem::path resolved = std::filesystem::weakly_canonical(chosen, ec);
    item->path = (ec ? chosen : resolved).string();
    _store_manager(vault_id, std::move(found->manager));
    _save_config();
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::_on_vault_renamed(const std::string& vault_id, const std::string& name) {
    if (VaultRegistryItem* item = config_.registered_vaults.find(vault_id)) {
        item->name = name;
        _save_config();
    }
    _refresh_sidebar();
}

void FerrolumeApp::_on_export_started(const std::filesystem::path& folder) {
    config_.remember_export_folder(folder);
    // Only a convenience for a later start: the extraction itself must not
    // be reported as failing for it.
    try {
        config_.save();
    } catch (const std::exception&) {
    }
}

void FerrolumeApp::_sweep_export_leftovers() {
    std::vector<std::filesystem::path> folders(config_.recent_export_folders.begin(),
                                               config_.recent_export_folders.end());
    if (folders.empty())
        return;
    // A folder may be on a slow or vanished network share: the sweep runs on
    // its own thread, holds nothing of the window's, and ends with the program.
    try {
        std::thread([folders = std::move(folders)] {
            for (const std::filesystem::path& folder : folders)
                (void)remove_stale_export_temporaries(folder);
        }).detach();
    } catch (const std::system_error&) {
    }
}

void FerrolumeApp::_on_remove_vault_clicked(const std::string& vault_id) {
    const VaultRegistryItem* item = config_.registered_vaults.find(vault_id);
    if (item == nullptr)
        return;
    const QString message =
        QStringLiteral(
            "¿Deseas desvincular '%1' de Ferrolume?\n\nEsta acción removerá el acceso directo de "
            "la lista. Tus archivos cifrados NO serán borrados de tu disco.")
            .arg(q(item->name));
    if (!ConfirmDialog::ask(this, QStringLiteral("Desvincular Baúl"), message,
                            QStringLiteral("Desvincular"), QStringLiteral("Cancelar"), false)) {
        return;
    }
    auto found = vault_managers_.find(vault_id);
    if (found != vault_managers_.end()) {
        _retire_manager(std::move(found->second));
        vault_managers_.erase(found);
    }
    try {
        config_.unregister_vault(vault_id);
    } catch (const std::exception& error) {
        _report_config_failure(error);
    }
    if (active_vault_id_ == vault_id) {
        const std::vector<VaultRegistryItem> vaults = config_.list_vaults();
        active_vault_id_ =
            vaults.empty() ? std::nullopt : std::optional<std::string>(vaults.front().id);
    }
    _refresh_sidebar();
    _render_workspace();
}

void FerrolumeApp::_store_manager(const std::string& vault_id,
                                  std::unique_ptr<VaultManager> manager) {
    auto found = vault_managers_.find(vault_id);
    if (found != vault_managers_.end() && found->second)
        _retire_manager(std::move(found->second));
    vault_managers_[vault_id] = std::move(manager);
}

void FerrolumeApp::_retire_manager(std::unique_ptr<VaultManager> manager) {
    if (!manager)
        return;
    jobs_->stop_and_wait(manager.get());
    busy_views_->drop(manager.get());
    manager->lock();
    opened_files_->close_all(manager.get());
    emit manager_retired(manager.get());
    (new RetiredManager(std::move(manager)))->deleteLater();
}

// ---- Preferences ----------------------------------------------------------

void FerrolumeApp::_on_auto_lock_changed(int minutes) {
    config_.auto_lock_minutes = minutes;
    _save_config();
}

void FerrolumeApp::_on_lock_triggers_changed(bool on_screen_lock, bool on_sleep) {
    config_.lock_on_screen_lock = on_screen_lock;
    config_.lock_on_sleep = on_sleep;
    _save_config();
}

void FerrolumeApp::_on_theme_changed(const std::string& theme) {
    config_.theme = theme;
    apply_appearance_mode(q(theme));
    _set_window_background(Theme::colours().background);
    // The notice outlives the rebuilt views: it takes the new colours here.
    colour_idle_notice(idle_notice_);
    _recolour_main_layout();
    // Saved after the views are rebuilt, so a failure message shows in the
    // new colours.
    _save_config();
}

void FerrolumeApp::_recolour_main_layout() {
    if (!sidebar_)
        return;
    // Views take their colours when they are built: the main layout is
    // built again. Vault managers, the active vault and the sort order live
    // here, so an unlocked vault stays unlocked; typed entries are wiped with
    // the old views. The focus returns to the switch that was used, after
    // the new workspace has placed its own first focus.
    _show_main_layout();
    QTimer::singleShot(0, sidebar_, [this] {
        if (auto* theme_switch = sidebar_->findChild<QWidget*>(QStringLiteral("theme_switch")))
            theme_switch->setFocus(Qt::OtherFocusReason);
    });
}

void FerrolumeApp::_set_window_background(const char* colour) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QString::fromLatin1(colour)));
    setPalette(palette);
}

QColor FerrolumeApp::window_background() const {
    return palette().color(QPalette::Window);
}

void FerrolumeApp::_save_config() {
    try {
        config_.save();
    } catch (const std::exception& error) {
        _report_config_failure(error);
    }
}

void FerrolumeApp::_report_config_failure(const std::exception& error) {
    // The change is in force for this run; the user learns it was not kept.
    new MessageDialog(
        this, QStringLiteral("Error de Configuración"),
        QStringLiteral("No se pudo guardar la configuración:\n%1").arg(error_message(error)),
        QStringLiteral("error"));
}

// ---- Activity and inactivity lock -------------------------------------------

QTimer* FerrolumeApp::inactivity_timer() const {
    return inactivity_->timer();
}

void FerrolumeApp::_lock_everything_now() {
    // A question still waiting must not act on a vault whose key is wiped.
    _close_waiting_dialogs();
    lock_all_vaults();
}

void FerrolumeApp::_watch_session_events() {
    // Without a bus (a bare session, a container) the watcher hears nothing
    // and the rest of the program works as before.
    session_lock_watcher_ =
        new SessionLockWatcher(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), this);
    connect(session_lock_watcher_, &SessionLockWatcher::screen_locked, this,
            [this] { _on_screen_locked(); });
    connect(session_lock_watcher_, &SessionLockWatcher::going_to_sleep, this,
            [this] { _on_going_to_sleep(); });
}

void FerrolumeApp::_on_screen_locked() {
    // Also with every vault locked: a password half typed in the locked view
    // or a dialog must not wait on an unattended screen.
    if (config_.lock_on_screen_lock && !closing_done_)
        _lock_everything_now();
}

void FerrolumeApp::_on_going_to_sleep() {
    if (config_.lock_on_sleep && !closing_done_)
        _lock_everything_now();
}

void FerrolumeApp::_close_waiting_dialogs() {
    // A closed dialog lives on until deferred deletion: what was typed in it
    // goes now, whatever the dialog itself does on closing.
    for (const QPointer<FerrolumeDialog>& dialog : FerrolumeDialog::registered_dialogs()) {
        if (dialog)
            wipe_entries_under(dialog);
    }
    close_all_modal_dialogs();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* chooser = qobject_cast<QFileDialog*>(widget); chooser && chooser->isVisible()) {
            chooser->reject();
        }
    }
}

bool FerrolumeApp::_any_vault_unlocked() const {
    for (const auto& [id, manager] : vault_managers_) {
        if (manager && manager->is_unlocked())
            return true;
    }
    return false;
}

void FerrolumeApp::set_clock(std::function<double()> clock) {
    inactivity_->set_clock(std::move(clock));
}

double FerrolumeApp::now() const {
    return inactivity_->now();
}

// ---- PIN settings ------------------------------------------------------------

bool FerrolumeApp::pin_is_set() const {
    return !config_.app_auth.is_null() && !config_.app_auth.empty();
}

void FerrolumeApp::on_pin_change_requested(bool remove) {
    const bool pin_set = pin_is_set();
    if (remove && !pin_set)
        return;
    auto* dialog = new ChangePinDialog(
        this, pin_checker_, remove ? ChangePinDialog::Mode::remove : ChangePinDialog::Mode::change,
        pin_set);
    connect(dialog, &ChangePinDialog::pinChanged, this, [this, remove, pin_set] {
        if (sidebar_)
            sidebar_->show_pin_actions(pin_is_set());
        if (remove) {
            new MessageDialog(this, QStringLiteral("PIN Quitado"),
                              QStringLiteral("Ferrolume ya no te pedirá un PIN al abrirse."),
                              QStringLiteral("success"));
        } else {
            new MessageDialog(
                this, pin_set ? QStringLiteral("PIN Cambiado") : QStringLiteral("PIN Establecido"),
                QStringLiteral("Desde ahora, Ferrolume te pedirá este PIN al abrirse."),
                QStringLiteral("success"));
        }
    });
}

// ---- Inactivity notice ---------------------------------------------------------

void FerrolumeApp::build_idle_notice() {
    // A line of the window, never a window of its own: it must not take the
    // focus from whatever the user was typing into when they come back.
    idle_notice_ =
        Theme::plain_label(this, QString(), Theme::font(11, true), Theme::colours().text_primary);
    idle_notice_->setObjectName(QStringLiteral("lbl_idle_notice"));
    idle_notice_->setFocusPolicy(Qt::NoFocus);
    idle_notice_->setAlignment(Qt::AlignCenter);
    idle_notice_->setContentsMargins(12, 6, 12, 6);
    colour_idle_notice(idle_notice_);
    idle_notice_->hide();
    connect(inactivity_, &InactivityMonitor::lock_coming, idle_notice_, [this](int seconds) {
        idle_notice_->setText(
            QStringLiteral("⏳ Los baúles abiertos se bloquearán en %1 s por inactividad. "
                           "Pulsa una tecla o haz clic para seguir.")
                .arg(seconds));
        idle_notice_->setAccessibleName(idle_notice_->text());
        idle_notice_->show();
        QAccessibleEvent announcement(idle_notice_, QAccessible::Alert);
        QAccessible::updateAccessibility(&announcement);
    });
    connect(inactivity_, &InactivityMonitor::lock_notice_over, idle_notice_,
            [this] { idle_notice_->hide(); });
}

void FerrolumeApp::lock_for_inactivity() {
    for (const auto& [id, manager] : vault_managers_) {
        if (manager && manager->is_unlocked())
            locked_for_inactivity_.insert(id);
    }
    _lock_everything_now();
}

// ---- Closing ----------------------------------------------------------------

void FerrolumeApp::_on_closing() {
    if (closing_done_)
        return;
    closing_done_ = true;
    // Every step may fail; none of them may keep the window open.
    try {
        _close_waiting_dialogs();
    } catch (...) {
    }
    jobs_->stop_all_and_wait();
    busy_views_->drop_all();
    pin_checker_->stop();
    for (auto& [id, manager] : vault_managers_) {
        if (manager)
            manager->lock();
    }
    opened_files_->close_everything();
    for (QWidget* view :
         main_container_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        wipe_entries_under(view);
    }
    try {
        config_.save();
    } catch (...) {
    }
}

void FerrolumeApp::closeEvent(QCloseEvent* event) {
    // Work the user waits on is cancelled only when they say so.
    if (!closing_done_ && !close_during_jobs_->may_close()) {
        event->ignore();
        return;
    }
    _on_closing();
    event->accept();
}

void FerrolumeApp::bring_to_front() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// ---- Replacing views ----------------------------------------------------------

void FerrolumeApp::_clear_main_container() {
    _clear_workspace();
    while (QLayoutItem* item = container_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            _retire(widget);
        delete item;
    }
    sidebar_ = nullptr;
    workspace_ = nullptr;
    workspace_layout_ = nullptr;
}

void FerrolumeApp::_clear_workspace() {
    if (!workspace_ || workspace_layout_ == nullptr)
        return;
    while (QLayoutItem* item = workspace_layout_->takeAt(0)) {
        QWidget* widget = item->widget();
        if (widget != nullptr && !busy_views_->keep_if_busy(widget))
            _retire(widget);
        delete item;
    }
    workspace_content_ = nullptr;
}

void FerrolumeApp::_retire(QWidget* view) {
    wipe_entries_under(view);
    view->hide();
    // Deferred deletion waits for the event loop the view was replaced in
    // to return, so a handler of it still waiting below is not cut off.
    view->deleteLater();
}

}  // namespace ferrolume
