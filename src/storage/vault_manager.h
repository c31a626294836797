#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/secret_text.h"
#include "crypto/secure_buffer.h"
#include "storage/models.h"
#include "utils/json_text.h"

namespace ferrolume {

inline constexpr const char* META_FILENAME = "vault.meta";
inline constexpr const char* MANIFEST_FILENAME = "manifest.enc";
inline constexpr const char* DATA_DIRNAME = "data";

struct VaultStats {
    std::int64_t total_files = 0;
    std::int64_t total_original_bytes = 0;
    std::int64_t total_encrypted_bytes = 0;
};

// Reports bytes processed so far out of the total, for long imports/exports.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

// One vault folder, locked or unlocked. While unlocked it holds the DEK (in a
// wipeable buffer) and the decrypted manifest; locking wipes the DEK.
class VaultManager {
  public:
    explicit VaultManager(const std::filesystem::path& vault_path);
    ~VaultManager();  // locks (wipes the DEK)
    VaultManager(const VaultManager&) = delete;
    VaultManager& operator=(const VaultManager&) = delete;

    static std::unique_ptr<VaultManager> create_new_vault(const std::filesystem::path& vault_path,
                                                          std::string_view vault_name,
                                                          const SecretText& master_password);

    const Json& load_header();
    // Reads the header; the notice to show before unlocking when its key
    // derivation is expected to take long, or nothing.
    std::optional<std::string> costly_unlock_notice();
    void unlock(const SecretText& master_password);
    void lock() noexcept;
    void change_password(const SecretText& old_password, const SecretText& new_password);

    std::vector<FileEntry> list_files() const;
    std::optional<FileEntry> get_file_entry(std::string_view file_id) const;
    VaultStats get_stats() const;

    FileEntry import_file(const std::filesystem::path& source_path, bool shred_original = false,
                          const ProgressCallback& progress = {});
    std::filesystem::path export_file(std::string_view file_id,
                                      const std::filesystem::path& destination_dir,
                                      std::optional<std::string> custom_name = std::nullopt,
                                      bool overwrite = true, const ProgressCallback& progress = {});
    bool delete_file(std::string_view file_id);

    // Authenticates a stored payload and checks its SHA-256 without writing
    // anything; throws as export_file does for a damaged or missing payload.
    void verify_file(std::string_view file_id, const ProgressCallback& progress = {}) const;

    // Removes temporary files that interrupted writers left in the vault
    // folder and that nobody owns any more (remove_stale_temporaries); done
    // on every unlock. Returns how many went.
    std::size_t remove_leftovers() noexcept;

    bool is_unlocked() const noexcept;
    std::optional<std::string> vault_id() const;
    std::string vault_name() const;

    const std::filesystem::path& vault_path() const noexcept { return vault_path_; }
    const std::filesystem::path& meta_file() const noexcept { return meta_file_; }
    const std::filesystem::path& manifest_file() const noexcept { return manifest_file_; }
    const std::filesystem::path& data_dir() const noexcept { return data_dir_; }

    // For tests that prove locking wipes the key: the held DEK, or null.
    const SecureBuffer* dek_for_testing() const noexcept { return dek_.get(); }

    void _require_unlocked() const;
    void _save_manifest();

  private:
    std::string header_vault_id_text() const;
    FileEntry require_entry(std::string_view file_id) const;
    std::filesystem::path existing_payload_path(std::string_view file_id) const;
    void check_payload(const FileEntry& entry, const std::filesystem::path& payload,
                       std::string_view file_id, const ProgressCallback& progress) const;
    static void remove_payload(const std::filesystem::path& payload);

    std::filesystem::path vault_path_;
    std::filesystem::path meta_file_;
    std::filesystem::path manifest_file_;
    std::filesystem::path data_dir_;
    std::unique_ptr<SecureBuffer> dek_;
    std::optional<VaultManifest> manifest_;
    std::optional<Json> header_;
};

}  // namespace ferrolume
