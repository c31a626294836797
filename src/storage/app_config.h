#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/kdf.h"
#include "crypto/secret_text.h"
#include "storage/models.h"
#include "storage/ordered_map.h"
#include "storage/pin_attempts.h"
#include "storage/remembered_folders.h"
#include "utils/json_text.h"

namespace ferrolume {

inline constexpr const char* CONFIG_FILE_NAME = "config.json";

// The user's home folder joined with ".ferrolume" (home taken once).
const std::filesystem::path& DEFAULT_CONFIG_DIR();

// The application PIN record for `pin` (one Argon2id derivation), and
// whether a record accepts a PIN. Free of any configuration, so that the
// derivation can run away from the thread that owns the configuration.
Json make_pin_record(const SecretText& pin, std::optional<KdfParams> kdf_params = std::nullopt);
bool pin_record_accepts(const Json& record, const SecretText& pin);

// Preferences, application PIN record and vault registry, kept in one JSON file.
class AppConfig {
  public:
    explicit AppConfig(std::optional<std::filesystem::path> config_dir = std::nullopt);

    void load();  // silent on every kind of damage
    void save();  // file system errors pass unchanged

    // `kdf_params` replaces the default key-derivation record of the PIN;
    // users always get the default.
    void set_app_pin(const SecretText& pin, std::optional<KdfParams> kdf_params = std::nullopt);
    bool verify_app_pin(const SecretText& pin) const;

    VaultRegistryItem register_vault(const std::string& vault_id, const std::string& name,
                                     const std::filesystem::path& path);
    bool unregister_vault(const std::string& vault_id);
    std::vector<VaultRegistryItem> list_vaults() const;

    // Puts `folder` first among the folders extracted into (without saving);
    // the list keeps the last MAX_RECENT_EXPORT_FOLDERS.
    void remember_export_folder(const std::filesystem::path& folder);
    static constexpr std::size_t MAX_RECENT_EXPORT_FOLDERS = 10;

    std::filesystem::path config_dir;
    std::filesystem::path config_file;
    bool is_onboarded = false;
    std::optional<std::string> theme = std::string("dark");
    int auto_lock_minutes = 10;
    // Whether the vaults lock when the screen locks, and when the machine
    // goes to sleep.
    bool lock_on_screen_lock = true;
    bool lock_on_sleep = true;
    OrderedMap<VaultRegistryItem> registered_vaults;
    Json app_auth = nullptr;
    // The folders last extracted into, newest first: a killed extraction may
    // have left plaintext temporaries there, which start-up looks for.
    std::vector<std::string> recent_export_folders;
    // Wrong PINs in a row and the end of the wait they cost (a new PIN
    // starts the count again).
    PinAttempts pin_attempts;
    // Where each kind of file chooser last found its answer.
    RememberedFolders last_folders;

  private:
    Json _to_json() const;

    // The file found at load time could not be read in full; it is kept aside
    // before the next save replaces it, so no registry is silently lost.
    bool damaged_file_on_disk_ = false;
};

}  // namespace ferrolume
