// Finding payloads that no manifest entry lists, and listing them again.
#include <algorithm>
#include <system_error>

#include "crypto/cipher.h"
#include "storage/mime_types.h"
#include "storage/payload_stream.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "utils/timestamp.h"

namespace ferrolume {
namespace {

constexpr std::size_t RECOVERED_ID_CHARACTERS = 8;

// Sync clients keep a losing version of a file under a longer name of their
// own ("manifest (conflicted copy ...).enc", "manifest.sync-conflict-....enc").
bool is_manifest_copy_name(const std::string& name) {
    const std::string stem = "manifest";
    const std::string extension = ".enc";
    return name != MANIFEST_FILENAME && name.size() > stem.size() + extension.size() &&
           name.starts_with(stem) && name.ends_with(extension);
}

bool is_regular(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && !entry.is_symlink(error);
}

std::vector<std::filesystem::path> manifest_copies(const std::filesystem::path& vault_path) {
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(vault_path, error)) {
        if (is_regular(entry) && is_manifest_copy_name(entry.path().filename().string()))
            copies.push_back(entry.path());
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

FileEntry recovered_entry(const std::string& file_id, std::uint64_t payload_size,
                          std::string sha256_hex) {
    FileEntry entry;
    entry.id = file_id;
    entry.original_name = RECOVERED_NAME_PREFIX + file_id.substr(0, RECOVERED_ID_CHARACTERS);
    entry.original_size = static_cast<std::int64_t>(payload_size - GCM_OVERHEAD);
    entry.encrypted_size = static_cast<std::int64_t>(payload_size);
    entry.sha256 = std::move(sha256_hex);
    entry.added_at = utc_now_iso();
    entry.mime_type = mime_type_for_name(entry.original_name);
    return entry;
}

std::filesystem::path set_copy_aside(const std::filesystem::path& vault_path,
                                     const std::filesystem::path& copy) {
    const std::filesystem::path folder = vault_path / MERGED_CONFLICTS_DIRNAME;
    std::filesystem::create_directories(folder);
    std::filesystem::path destination = free_destination(folder, copy.filename().string());
    rename_or_throw(copy, destination);
    return destination;
}

}  // namespace

std::vector<OrphanPayload> VaultManager::find_orphans() const {
    _require_unlocked();
    std::vector<OrphanPayload> orphans;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(data_dir_, error)) {
        const std::filesystem::path& path = item.path();
        const std::string file_id = path.stem().string();
        // Only "<uuid>.dat" is a payload; temporary files and strangers are not.
        if (!is_regular(item) || payload_path_for(data_dir_, file_id) != path ||
            manifest_->files.contains(file_id))
            continue;
        std::error_code size_error;
        const std::uintmax_t size = item.file_size(size_error);
        if (!size_error)
            orphans.push_back({file_id, static_cast<std::uint64_t>(size)});
    }
    std::sort(orphans.begin(), orphans.end(),
              [](const OrphanPayload& a, const OrphanPayload& b) { return a.id < b.id; });
    return orphans;
}

RecoveryReport VaultManager::recover_orphans() {
    _require_unlocked();
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    RecoveryReport report;

    // Copies first, so that a payload they list gets back its real name.
    std::vector<std::filesystem::path> merged_copies;
    for (const std::filesystem::path& copy : manifest_copies(vault_path_)) {
        std::optional<VaultManifest> other;
        try {
            other = decrypt_manifest(read_small_file(copy, MAX_MANIFEST_FILE_SIZE), *dek_,
                                     header_vault_id_text());
        } catch (const std::exception&) {
            report.foreign_copies.push_back(copy);
            continue;
        }
        for (const auto& [file_id, entry] : other->files) {
            const std::filesystem::path payload = payload_path_for(data_dir_, file_id);
            if (entry.id != file_id || payload.empty() || manifest_->files.contains(file_id) ||
                !std::filesystem::is_regular_file(payload))
                continue;
            stage_change({{entry}, {}});
            report.merged.push_back(entry);
        }
        merged_copies.push_back(copy);
    }

    for (const OrphanPayload& orphan : find_orphans()) {
        const std::filesystem::path payload = payload_path_for(data_dir_, orphan.id);
        try {
            std::string sha256_hex = authenticate_payload(payload, *dek_, orphan.id);
            FileEntry entry =
                recovered_entry(orphan.id, orphan.payload_size, std::move(sha256_hex));
            stage_change({{entry}, {}});
            report.recovered.push_back(std::move(entry));
        } catch (const std::exception& error) {
            report.refused.emplace_back(orphan.id, error.what());
        }
    }

    if (!report.merged.empty() || !report.recovered.empty())
        write_manifest();
    // Only once their entries are saved; a copy is never deleted.
    for (const std::filesystem::path& copy : merged_copies)
        report.moved_copies.push_back(set_copy_aside(vault_path_, copy));
    return report;
}

}  // namespace ferrolume
