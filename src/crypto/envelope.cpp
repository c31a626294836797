/*
 * Seals a random data key (DEK) under a key derived from the master password (KEK) and stores the
 * result in a JSON header, so changing the password rewraps the DEK and leaves payloads encrypted
 * under it readable. Unlocking checks the header's shape, reads the wrapped fields, derives the
 * KEK from the stored parameters and opens the DEK. A password change unlocks with the old
 * password first, then seals the same DEK again. Sealing and opening must build identical
 * associated data from the vault id, or the tag does not verify. File payloads use the DEK
 * directly, each bound to its file id.
 */
#include "crypto/envelope.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "crypto/cipher.h"
#include "crypto/exceptions.h"
#include "utils/errors.h"
#include "utils/hex.h"
#include "utils/timestamp.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr std::string_view FILE_AAD_PREFIX = "FILE:";

// Anything a careless writer might leave in place of a value: null, "", 0,
// false, [] and {}.
bool is_empty_value(const Json& value) {
    if (value.is_null())
        return true;
    if (value.is_boolean())
        return !value.get<bool>();
    // Reading as double covers integers and floats alike, so 0, 0.0 and -0.0 all count as empty.
    if (value.is_number())
        return value.get<double>() == 0.0;
    // json::empty() counts a string as one element, so texts are measured apart.
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    if (value.is_binary())
        return value.get_binary().empty();
    return value.empty();
}

// Presence is all this tests, not type: a "wrapped_dek" of 5 passes here and is refused later by
// read_wrapped_dek.
bool is_absent_or_empty(const Json& header, const char* key) {
    const auto it = header.find(key);
    return it == header.end() || is_empty_value(*it);
}

// The wrapped DEK is bound to the header's format and vault id, so editing the
// id makes the header fail to open. An id that is not text is bound through
// its JSON form, which no header written by the program carries.
std::string header_associated_data(const Json& vault_id) {
    // Texts may hold bytes that are not UTF-8 (read from \udcXX escapes); the
    // library's own writer would refuse them, so they are replaced there.
    const std::string id = vault_id.is_string()
                               ? vault_id.get<std::string>()
                               : vault_id.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The text id "a1" gives "FERROLUME_VAULT_V1:a1"; the number 7 gives "FERROLUME_VAULT_V1:7".
    // Changing this format would make existing headers fail to open.
    return std::string(HEADER_MAGIC) + ":" + id;
}

// Hex doubles the sizes: a 32-byte DEK is stored as 24 characters of nonce, 64 of ciphertext and
// 32 of tag.
Json wrapped_dek_json(const GcmComponents& wrapped) {
    Json object = Json::object();
    object["nonce"] = to_hex(wrapped.nonce);
    object["ciphertext"] = to_hex(wrapped.ciphertext);
    object["tag"] = to_hex(wrapped.tag);
    return object;
}

struct WrappedDek {
    Bytes nonce;
    Bytes ciphertext;
    Bytes tag;
};

// A missing field or bad hex is reported as a header error, a field of another JSON type as an
// argument error. Decoded lengths are not checked here.
Bytes read_wrapped_field(const Json& wrapped_dek, const char* key) {
    const auto it = wrapped_dek.find(key);
    if (it == wrapped_dek.end()) {
        // KeyNotFoundError is built only for its text and is never thrown.
        throw InvalidVaultHeaderError("Estructura de clave cifrada inválida: " +
                                      std::string(KeyNotFoundError(key).what()));
    }
    if (!it->is_string()) {
        throw InvalidArgumentError("El campo '" + std::string(key) +
                                   "' de la clave cifrada debe ser texto, no " +
                                   std::string(it->type_name()) + ".");
    }
    try {
        return from_hex(it->get_ref<const std::string&>());
    } catch (const InvalidArgumentError& error) {
        std::throw_with_nested(InvalidVaultHeaderError("Estructura de clave cifrada inválida: " +
                                                       std::string(error.what())));
    }
}

WrappedDek read_wrapped_dek(const Json& wrapped_dek) {
    if (!wrapped_dek.is_object()) {
        throw InvalidArgumentError("La clave cifrada de la cabecera debe ser un objeto JSON, no " +
                                   std::string(wrapped_dek.type_name()) + ".");
    }
    WrappedDek fields;
    fields.nonce = read_wrapped_field(wrapped_dek, "nonce");
    fields.ciphertext = read_wrapped_field(wrapped_dek, "ciphertext");
    fields.tag = read_wrapped_field(wrapped_dek, "tag");
    return fields;
}

// A cost beyond what this program will ever spend is no password's fault:
// the header is damaged or hostile, and must not read as a wrong password.
bool asks_beyond_kdf_caps(const Json& kdf) noexcept {
    try {
        if (!kdf.is_object())
            return false;
        // Looks at every number in the record, whatever its name, before read_kdf_parameters runs:
        // 9223372036854775808, one above the signed maximum, already counts as beyond the caps.
        for (const auto& [name, value] : kdf.items()) {
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return true;
        }
        return !within_kdf_caps(read_kdf_parameters(kdf));
    } catch (...) {
        // A record that cannot be read is not called excessive, so derive_unlocking_kek reports it
        // as a password error.
        return false;
    }
}

SecureBuffer derive_unlocking_kek(const SecretText& master_password, const Json& kdf) {
    try {
        return derive_kek(master_password.view(), kdf);
    } catch (const std::exception& error) {
        // The check swallows its own exceptions, so the derivation error is the current one again
        // when throw_with_nested captures it as the cause.
        if (asks_beyond_kdf_caps(kdf)) {
            std::throw_with_nested(InvalidVaultHeaderError(
                "La cabecera del baúl está dañada o no es válida: " + std::string(error.what())));
        }
        std::throw_with_nested(
            InvalidPasswordError("Error al derivar la clave: " + std::string(error.what())));
    } catch (...) {
        std::throw_with_nested(
            InvalidPasswordError("Error al derivar la clave: error desconocido"));
    }
}

}  // namespace

VaultHeaderWithDek create_vault_header(const SecretText& master_password,
                                       std::optional<std::string> vault_id,
                                       std::optional<KdfParams> kdf_params) {
    if (master_password.empty()) {
        throw InvalidArgumentError("La contraseña del baúl no puede estar vacía.");
    }
    // A supplied id must not be empty, because unlock_vault_dek refuses a header whose vault_id is
    // empty.
    const std::string id = vault_id ? std::move(*vault_id) : uuid4();
    KdfParams kdf = kdf_params ? std::move(*kdf_params) : create_default_kdf_params();

    // Must run before `kdf` is moved into the header. The stored record has to be the one used
    // here, since unlocking derives the KEK from it again.
    const SecureBuffer kek = derive_kek(master_password.view(), kdf);
    SecureBuffer dek = generate_key(AES_KEY_SIZE);
    const GcmComponents wrapped =
        encrypt_components(kek, dek, as_bytes(header_associated_data(Json(id))));

    Json header = Json::object();
    header["format"] = HEADER_MAGIC;
    header["vault_id"] = id;
    header["created_at"] = utc_now_iso();
    header["kdf"] = std::move(kdf);
    header["wrapped_dek"] = wrapped_dek_json(wrapped);
    return {std::move(header), std::move(dek)};
}

SecureBuffer unlock_vault_dek(const Json& header, const SecretText& master_password) {
    if (!header.is_object()) {
        throw InvalidVaultHeaderError("Formato de cabecera de baúl inválido o corrupto.");
    }
    const auto format = header.find("format");
    if (format == header.end() || !format->is_string() || *format != HEADER_MAGIC) {
        throw InvalidVaultHeaderError("Formato de cabecera de baúl inválido o corrupto.");
    }
    if (is_absent_or_empty(header, "vault_id")) {
        throw InvalidVaultHeaderError("Falta el identificador 'vault_id' en la cabecera.");
    }
    if (is_absent_or_empty(header, "kdf") || is_absent_or_empty(header, "wrapped_dek")) {
        throw InvalidVaultHeaderError("Parámetros criptográficos incompletos en la cabecera.");
    }
    // Parsed before the derivation, so malformed fields are refused without paying for a KEK.
    const WrappedDek wrapped = read_wrapped_dek(header.at("wrapped_dek"));

    const SecureBuffer kek = derive_unlocking_kek(master_password, header.at("kdf"));
    const std::string associated_data = header_associated_data(header.at("vault_id"));
    try {
        return decrypt_components(kek, wrapped.nonce, wrapped.ciphertext, wrapped.tag,
                                  as_bytes(associated_data));
    } catch (const DataCorruptionError&) {
        // A failed tag cannot tell a wrong password from an edited vault id or wrapped key, hence
        // the message naming both. Ciphertext and tag totalling under 16 bytes end here too, while
        // a nonce outside 1 to 128 bytes leaves as InvalidArgumentError.
        std::throw_with_nested(
            InvalidPasswordError("Contraseña incorrecta o cabecera del baúl alterada."));
    }
}

Json change_vault_password(const Json& header, const SecretText& old_password,
                           const SecretText& new_password, std::optional<KdfParams> kdf_params) {
    // Tested before the old password is tried, so no derivation is wasted.
    if (new_password.empty()) {
        throw InvalidArgumentError("La nueva contraseña no puede estar vacía.");
    }
    // Throws on a bad header or wrong old password before anything new is built, and its checks
    // guarantee that the vault_id read below exists.
    const SecureBuffer dek = unlock_vault_dek(header, old_password);
    KdfParams kdf = kdf_params ? std::move(*kdf_params) : create_default_kdf_params();
    const SecureBuffer kek = derive_kek(new_password.view(), kdf);
    const GcmComponents wrapped =
        encrypt_components(kek, dek, as_bytes(header_associated_data(header.at("vault_id"))));

    // Assigning an existing key keeps its position; updated_at is appended
    // only the first time.
    Json updated = header;
    updated["kdf"] = std::move(kdf);
    updated["wrapped_dek"] = wrapped_dek_json(wrapped);
    updated["updated_at"] = utc_now_iso();
    return updated;
}

std::string file_payload_associated_data(std::string_view file_id) {
    // File id "doc-1" gives "FILE:doc-1". The prefix keeps these strings distinct from the
    // header's, which begin with HEADER_MAGIC.
    return std::string(FILE_AAD_PREFIX) + std::string(file_id);
}

Bytes encrypt_file_payload(ByteView dek, ByteView plaintext_data, std::string_view file_id) {
    // The temporary string lives until the whole expression ends, so the view of it stays valid
    // during encryption.
    return encrypt_aes_gcm(dek, plaintext_data, as_bytes(file_payload_associated_data(file_id)));
}

// Needs the same file id as at encryption: a payload moved to another id fails with
// DataCorruptionError, just like altered bytes.
Bytes decrypt_file_payload(ByteView dek, ByteView encrypted_payload, std::string_view file_id) {
    return decrypt_aes_gcm(dek, encrypted_payload, as_bytes(file_payload_associated_data(file_id)));
}

}  // namespace ferrolume
