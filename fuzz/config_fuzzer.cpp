// config.json bytes into the configuration: loading never throws whatever
// the file holds, the PIN record is either checked or refused with a
// documented error, and what is saved from a loaded configuration loads
// back to the same configuration.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "crypto/exceptions.h"
#include "crypto/secret_text.h"
#include "fuzz_support.h"
#include "storage/app_config.h"
#include "utils/errors.h"

using namespace ferrolume;

namespace {

// One folder per fuzzing process, emptied before each input; the shared
// memory file system keeps the saves' fsync calls cheap.
const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return base / ("ferrolume-config-fuzz-" + std::to_string(::getpid()));
    }();
    return folder;
}

struct RemoveAtExit {
    ~RemoveAtExit() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder(), ignored);
    }
};

Json snapshot(const AppConfig& config) {
    Json registry = Json::array();
    for (const VaultRegistryItem& item : config.list_vaults())
        registry.push_back(item.to_dict());
    Json out = Json::object();
    out["is_onboarded"] = config.is_onboarded;
    out["theme"] = config.theme ? Json(*config.theme) : Json(nullptr);
    out["auto_lock_minutes"] = config.auto_lock_minutes;
    out["app_auth"] = config.app_auth;
    out["registered_vaults"] = std::move(registry);
    return out;
}

void check_pin_record(const AppConfig& config) {
    try {
        (void)config.verify_app_pin(SecretText::copy_of("1234"));
    } catch (const FerrolumeCryptoError&) {
    } catch (const InvalidArgumentError&) {
    } catch (const KeyNotFoundError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::treat_argon2_as_available();
    static const RemoveAtExit cleanup;
    const std::filesystem::path& folder = scratch_folder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / CONFIG_FILE_NAME, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    AppConfig loaded(folder);
    check_pin_record(loaded);
    const Json before = snapshot(loaded);
    loaded.save();
    const AppConfig reloaded(folder);
    fuzzing::require(snapshot(reloaded) == before, "a saved configuration loads back the same");
    return 0;
}
