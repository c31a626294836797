#include "storage/app_config.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "crypto/constant_time.h"
#include "crypto/kdf.h"
#include "storage/atomic_write.h"
#include "storage/posix_file.h"
#include "storage/set_aside.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "utils/timestamp.h"

namespace ferrolume {
namespace {

namespace fs = std::filesystem;

constexpr const char* CONFIG_DIR_NAME = ".ferrolume";
constexpr const char* DEFAULT_THEME = "dark";
constexpr int DEFAULT_AUTO_LOCK_MINUTES = 10;

// The file holds the PIN hash, which could be attacked offline by anyone able
// to read it: the folder is kept to its owner, and so is the file.
// Far above any real configuration (a few KiB, even with many vaults).
constexpr std::uint64_t MAX_CONFIG_FILE_SIZE = std::uint64_t{16} << 20;

constexpr fs::perms CONFIG_DIR_PERMISSIONS = fs::perms::owner_all;
constexpr fs::perms CONFIG_FILE_PERMISSIONS = fs::perms::owner_read | fs::perms::owner_write;

fs::path user_home_dir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    // Services and sudo can run without HOME; the password database still knows.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    std::error_code ignored;
    return fs::current_path(ignored);
}

// Narrowing the permissions is a safeguard, not a requirement for saving: a
// folder the user does not own still takes the file.
void restrict_permissions(const fs::path& path, fs::perms permissions) {
    std::error_code ignored;
    fs::permissions(path, permissions, fs::perm_options::replace, ignored);
}

// A FIFO or a device planted in place of the file must not hang the start of
// the program, and a huge file must not exhaust its memory: both are refused
// like any damaged file. A link is followed: the user may keep the file
// elsewhere.
std::string read_whole_file(const fs::path& path) {
    const Bytes content = read_small_file(path, MAX_CONFIG_FILE_SIZE, LinkPolicy::follow);
    return std::string(as_text(content));
}

bool is_present(const Json& object, const char* key, Json::const_iterator& member) {
    member = object.find(key);
    return member != object.end();
}

// Each reader takes one member when present, keeps the default when absent,
// and reports false for a value of the wrong JSON type, which ends the load.
bool read_flag(const Json& data, const char* key, bool absent, bool& flag) {
    Json::const_iterator member;
    if (!is_present(data, key, member)) {
        flag = absent;
        return true;
    }
    if (!member->is_boolean())
        return false;
    flag = member->get<bool>();
    return true;
}

bool read_is_onboarded(const Json& data, AppConfig& config) {
    return read_flag(data, "is_onboarded", false, config.is_onboarded);
}

// Files written before these members existed lock on both, as new ones do.
bool read_lock_triggers(const Json& data, AppConfig& config) {
    return read_flag(data, "lock_on_screen_lock", true, config.lock_on_screen_lock) &&
           read_flag(data, "lock_on_sleep", true, config.lock_on_sleep);
}

bool read_theme(const Json& data, AppConfig& config) {
    Json::const_iterator member;
    if (!is_present(data, "theme", member)) {
        config.theme = DEFAULT_THEME;
        return true;
    }
    if (member->is_null()) {
        config.theme = std::nullopt;
        return true;
    }
    if (!member->is_string())
        return false;
    config.theme = member->get<std::string>();
    return true;
}

bool read_auto_lock_minutes(const Json& data, AppConfig& config) {
    Json::const_iterator member;
    if (!is_present(data, "auto_lock_minutes", member)) {
        config.auto_lock_minutes = DEFAULT_AUTO_LOCK_MINUTES;
        return true;
    }
    if (!member->is_number_integer())
        return false;
    if (member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return false;
        config.auto_lock_minutes = static_cast<int>(value);
        return true;
    }
    const auto value = member->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return false;
    }
    config.auto_lock_minutes = static_cast<int>(value);
    return true;
}

bool read_app_auth(const Json& data, AppConfig& config) {
    Json::const_iterator member;
    if (!is_present(data, "app_auth", member)) {
        config.app_auth = nullptr;
        return true;
    }
    if (!member->is_null() && !member->is_object())
        return false;
    config.app_auth = *member;
    return true;
}

// Reading stops at the first malformed element: later elements are not
// loaded, so the registry never holds a vault out of its place.
bool read_registry(const Json& data, OrderedMap<VaultRegistryItem>& registry) {
    registry.clear();
    Json::const_iterator member;
    if (!is_present(data, "registered_vaults", member))
        return true;
    if (!member->is_array())
        return false;
    for (const Json& element : *member) {
        try {
            VaultRegistryItem item = VaultRegistryItem::from_dict(element);
            const std::string id = item.id;
            registry.insert_or_assign(id, std::move(item));
        } catch (const KeyNotFoundError&) {
            return false;
        } catch (const InvalidArgumentError&) {
            return false;
        }
    }
    return true;
}

// A later addition: older files lack it and older versions ignore it, so a
// damaged list costs only the list, never the rest of the file.
void read_recent_export_folders(const Json& data, AppConfig& config) {
    config.recent_export_folders.clear();
    const auto member = data.find("recent_export_folders");
    if (member == data.end() || !member->is_array())
        return;
    for (const Json& folder : *member) {
        if (folder.is_string() && !folder.get_ref<const std::string&>().empty() &&
            config.recent_export_folders.size() < AppConfig::MAX_RECENT_EXPORT_FOLDERS)
            config.recent_export_folders.push_back(folder.get<std::string>());
    }
}

// Applies the document member by member; false when something could not be
// taken, leaving whatever was set before it.
bool apply_document(const Json& data, AppConfig& config) {
    if (!data.is_object())
        return false;
    read_recent_export_folders(data, config);
    config.pin_attempts = read_pin_attempts(data);
    config.last_folders = read_remembered_folders(data);
    return read_is_onboarded(data, config) && read_theme(data, config) &&
           read_auto_lock_minutes(data, config) && read_app_auth(data, config) &&
           read_registry(data, config.registered_vaults) && read_lock_triggers(data, config);
}

bool is_blank_json(const Json& value) {
    if (value.is_null())
        return true;
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    if (value.is_object() || value.is_array())
        return value.empty();
    return false;
}

// The PIN derives with the costs its record states, as a vault unlocks with
// its header's: raising the defaults later must not lock anyone out.
std::string pin_hash_hex(std::string_view pin, const KdfParameters& parameters) {
    const SecureBuffer hash = derive_key(pin, parameters);
    return to_hex(hash.view());
}

std::string sort_key(const VaultRegistryItem& item) {
    if (item.last_opened && !item.last_opened->empty())
        return *item.last_opened;
    return item.created_at;
}

}  // namespace

const std::filesystem::path& DEFAULT_CONFIG_DIR() {
    static const std::filesystem::path dir = user_home_dir() / CONFIG_DIR_NAME;
    return dir;
}

AppConfig::AppConfig(std::optional<std::filesystem::path> dir)
    : config_dir(dir ? *dir : DEFAULT_CONFIG_DIR()), config_file(config_dir / CONFIG_FILE_NAME) {
    load();
}

void AppConfig::load() {
    damaged_file_on_disk_ = false;
    std::error_code status_error;
    if (!fs::exists(config_file, status_error))
        return;
    try {
        const std::string text = read_whole_file(config_file);
        damaged_file_on_disk_ = !apply_document(parse_json(text), *this);
    } catch (const std::exception&) {
        damaged_file_on_disk_ = true;
    }
}

Json AppConfig::_to_json() const {
    Json registry = Json::array();
    for (const auto& [id, item] : registered_vaults)
        registry.push_back(item.to_dict());
    Json out = Json::object();
    out["is_onboarded"] = is_onboarded;
    out["theme"] = theme ? Json(*theme) : Json(nullptr);
    out["auto_lock_minutes"] = auto_lock_minutes;
    out["app_auth"] = app_auth;
    out["registered_vaults"] = std::move(registry);
    out["lock_on_screen_lock"] = lock_on_screen_lock;
    out["lock_on_sleep"] = lock_on_sleep;
    if (!recent_export_folders.empty())
        out["recent_export_folders"] = recent_export_folders;
    write_pin_attempts(pin_attempts, out);
    write_remembered_folders(last_folders, out);
    return out;
}

void AppConfig::save() {
    const std::string text = dump_json_indented(_to_json());
    fs::create_directories(config_dir);
    restrict_permissions(config_dir, CONFIG_DIR_PERMISSIONS);
    if (damaged_file_on_disk_) {
        if (const auto kept = set_file_aside(config_file)) {
            restrict_permissions(*kept, CONFIG_FILE_PERMISSIONS);
        }
        damaged_file_on_disk_ = false;
    }
    atomic_write_bytes(config_file, as_bytes(text));
    restrict_permissions(config_file, CONFIG_FILE_PERMISSIONS);
}

Json make_pin_record(const SecretText& pin, std::optional<KdfParams> kdf_params) {
    // A PIN is short: only Argon2id's memory cost makes guessing it dear, so
    // no PIN is set without it.
    require_argon2();
    KdfParams kdf = kdf_params ? std::move(*kdf_params) : create_default_kdf_params();
    std::string hash = pin_hash_hex(pin.view(), read_kdf_parameters(kdf));
    Json record = Json::object();
    record["kdf"] = std::move(kdf);
    record["hash"] = std::move(hash);
    return record;
}

bool pin_record_accepts(const Json& record, const SecretText& pin) {
    if (is_blank_json(record))
        return true;
    if (!record.is_object())
        throw InvalidArgumentError("El registro del PIN no es un objeto.");
    const Json kdf = record.value("kdf", Json::object());
    const Json stored_hash = record.value("hash", Json(nullptr));
    // A record without both parts guards nothing, as when no PIN is set.
    if (is_blank_json(kdf) || is_blank_json(stored_hash))
        return true;
    const KdfParameters parameters = read_kdf_parameters(kdf);
    if (!stored_hash.is_string())
        return false;
    const std::string computed = pin_hash_hex(pin.view(), parameters);
    return constant_time_equals(as_bytes(computed),
                                as_bytes(stored_hash.get_ref<const std::string&>()));
}

void AppConfig::set_app_pin(const SecretText& pin, std::optional<KdfParams> kdf_params) {
    if (pin.empty()) {
        app_auth = nullptr;
        pin_attempts = PinAttempts{};
        save();
        return;
    }
    app_auth = make_pin_record(pin, std::move(kdf_params));
    pin_attempts = PinAttempts{};
    save();
}

bool AppConfig::verify_app_pin(const SecretText& pin) const {
    return pin_record_accepts(app_auth, pin);
}

VaultRegistryItem AppConfig::register_vault(const std::string& vault_id, const std::string& name,
                                            const std::filesystem::path& path) {
    const std::string now = utc_now_iso();
    VaultRegistryItem item;
    item.id = vault_id;
    item.name = name;
    item.path = fs::weakly_canonical(fs::absolute(path)).string();
    item.created_at = now;
    item.last_opened = now;
    registered_vaults.insert_or_assign(vault_id, item);
    save();
    return item;
}

bool AppConfig::unregister_vault(const std::string& vault_id) {
    if (!registered_vaults.erase(vault_id))
        return false;
    save();
    return true;
}

void AppConfig::remember_export_folder(const std::filesystem::path& folder) {
    const std::string text = folder.string();
    std::erase(recent_export_folders, text);
    recent_export_folders.insert(recent_export_folders.begin(), text);
    if (recent_export_folders.size() > MAX_RECENT_EXPORT_FOLDERS)
        recent_export_folders.resize(MAX_RECENT_EXPORT_FOLDERS);
}

std::vector<VaultRegistryItem> AppConfig::list_vaults() const {
    std::vector<VaultRegistryItem> items;
    items.reserve(registered_vaults.size());
    for (const auto& [id, item] : registered_vaults)
        items.push_back(item);
    std::stable_sort(items.begin(), items.end(),
                     [](const VaultRegistryItem& a, const VaultRegistryItem& b) {
                         return sort_key(a) > sort_key(b);
                     });
    return items;
}

}  // namespace ferrolume
