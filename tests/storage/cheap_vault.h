#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "crypto/cipher.h"
#include "crypto/envelope.h"
#include "crypto/kdf.h"
#include "storage/atomic_write.h"
#include "storage/models.h"
#include "storage/vault_manager.h"
#include "utils/json_text.h"
#include "utils/uuid.h"

namespace ferrolume::testing_support {

// A vault laid out exactly as create_new_vault lays it out, but whose KDF
// record has small Argon2id costs, so that each unlock in a test is cheap.
// Returns the new vault's id.
inline std::string create_cheap_vault(const std::filesystem::path& folder, const std::string& name,
                                      std::string_view password) {
    KdfParams params = create_default_kdf_params();
    if (params.at("algorithm") == "argon2id") {
        params["time_cost"] = 1;
        params["memory_cost"] = 256;
        params["parallelism"] = 1;
    } else {
        params["iterations"] = 1000;
    }
    const std::string vault_id = uuid4();
    VaultHeaderWithDek created =
        create_vault_header(SecretText::copy_of(password), vault_id, params);
    std::filesystem::create_directories(folder / DATA_DIRNAME);
    atomic_write_bytes(folder / META_FILENAME, as_bytes(dump_json_indented(created.header)));
    VaultManifest manifest;
    manifest.vault_id = vault_id;
    manifest.vault_name = name;
    manifest.created_at = manifest.updated_at = "2025-01-01T00:00:00+00:00";
    const std::string plaintext = dump_json_line(manifest.to_dict());
    atomic_write_bytes(
        folder / MANIFEST_FILENAME,
        encrypt_aes_gcm(created.dek, as_bytes(plaintext), as_bytes("MANIFEST:" + vault_id)));
    return vault_id;
}

}  // namespace ferrolume::testing_support
