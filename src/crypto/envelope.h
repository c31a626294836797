#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/kdf.h"
#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "utils/bytes.h"
#include "utils/json_text.h"

namespace ferrolume {

inline constexpr std::string_view HEADER_MAGIC = "FERROLUME_VAULT_V1";

struct VaultHeaderWithDek {
    Json header;
    SecureBuffer dek;
};

// Builds a header (format, vault_id, created_at, kdf, wrapped_dek) and the
// fresh DEK it wraps. Nothing is written to disk.
VaultHeaderWithDek create_vault_header(const SecretText& master_password,
                                       std::optional<std::string> vault_id = std::nullopt,
                                       std::optional<KdfParams> kdf_params = std::nullopt);

SecureBuffer unlock_vault_dek(const Json& header, const SecretText& master_password);

// Returns a new header wrapping the same DEK under the new password; the
// given header is not modified. `kdf_params` replaces the default record for
// the new password (as create_vault_header takes it); users always get the
// default.
Json change_vault_password(const Json& header, const SecretText& old_password,
                           const SecretText& new_password,
                           std::optional<KdfParams> kdf_params = std::nullopt);

// Associated data binding a payload to its file id: "FILE:" + file id.
std::string file_payload_associated_data(std::string_view file_id);

Bytes encrypt_file_payload(ByteView dek, ByteView plaintext_data, std::string_view file_id);
Bytes decrypt_file_payload(ByteView dek, ByteView encrypted_payload, std::string_view file_id);

}  // namespace ferrolume
