// Unlocking with a header copy: when two devices change the password before
// they meet, a sync engine keeps one header as vault.meta and the other as a
// conflict copy. Both wrap the same DEK, so the password of either opens the
// vault; the one typed is tried on the copies when vault.meta refuses it.
#include <exception>

#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "storage/data_folder_listing.h"
#include "storage/header_copies.h"
#include "storage/posix_file.h"
#include "storage/vault_manager.h"
#include "storage/vault_write_lock.h"
#include "utils/errors.h"

namespace ferrolume {
namespace {

bool same_vault(const Json& header, const Json& other) {
    return header.is_object() && other.is_object() && header.contains("vault_id") &&
           other.value("vault_id", Json()) == header.at("vault_id");
}

}  // namespace

std::vector<std::filesystem::path> VaultManager::header_copies() const {
    return list_root_conflict_copies(vault_path_).headers;
}

// vault.meta, or, where a sync engine left only its conflict copies (rclone
// renames both sides), the first copy that reads as a header.
Json VaultManager::header_for_unlock() {
    header_copy_unlock_.reset();
    if (names_anything(meta_file_))
        return load_header();
    for (const std::filesystem::path& copy : header_copies()) {
        try {
            header_ = read_header_copy(copy);
            header_copy_unlock_ = copy;
            return *header_;
        } catch (const std::exception&) {
        }
    }
    return load_header();  // raises what a missing header raises
}

// `header` is vault.meta's, or the copy header_for_unlock chose (then
// remembered as the one that opened the vault).
SecureBuffer VaultManager::unwrap_dek(const Json& header, const SecretText& master_password) {
    try {
        return unlock_vault_dek(header, master_password);
    } catch (const InvalidPasswordError&) {
        header_copy_unlock_.reset();
        for (const std::filesystem::path& copy : header_copies()) {
            try {
                const Json other = read_header_copy(copy);
                if (other == header || !same_vault(header, other))
                    continue;
                SecureBuffer dek = unlock_vault_dek(other, master_password);
                header_copy_unlock_ = copy;
                return dek;
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}

void VaultManager::keep_header_copy_password() {
    _require_unlocked();
    if (!header_copy_unlock_) {
        throw InvalidArgumentError(
            "El baúl no se abrió con la contraseña de una copia de la cabecera.");
    }
    const VaultWriteLock hold(vault_path_, lock_wait_);
    Json copy = read_header_copy(*header_copy_unlock_);
    if (header_ && !same_vault(*header_, copy))
        throw InvalidVaultHeaderError("La copia de la cabecera es de otro baúl; no se ha usado.");
    put_header_copy_in_place(vault_path_, *header_copy_unlock_);
    header_ = std::move(copy);
    header_copy_unlock_.reset();
}

}  // namespace ferrolume
