#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/kdf.h"
#include "crypto/secret_text.h"
#include "storage/vault_manager.h"

namespace ferrolume::testing_support {

// A key-derivation record of the default algorithm with the smallest costs,
// so that creating and unlocking a vault (or checking a PIN) in a test takes
// milliseconds. Only tests about the derivation itself pay the real costs.
inline KdfParams cheap_kdf_params() {
    KdfParams params = create_default_kdf_params();
    if (params.at("algorithm") == "argon2id") {
        params["time_cost"] = 1;
        params["memory_cost"] = 256;
        params["parallelism"] = 1;
    } else {
        params["iterations"] = 1000;
    }
    return params;
}

// A new vault made by create_new_vault with cheap_kdf_params(); returns the
// unlocked manager.
inline std::unique_ptr<VaultManager> create_cheap_vault_manager(const std::filesystem::path& folder,
                                                                std::string_view name,
                                                                std::string_view password) {
    return VaultManager::create_new_vault(folder, name, SecretText::copy_of(password),
                                          cheap_kdf_params());
}

// As create_cheap_vault_manager, leaving the vault locked; returns its id.
inline std::string create_cheap_vault(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view password) {
    return create_cheap_vault_manager(folder, name, password)->vault_id().value();
}

}  // namespace ferrolume::testing_support
