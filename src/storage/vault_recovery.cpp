// Finding payloads that no manifest entry lists, and listing them again.
#include <algorithm>
#include <system_error>

#include "crypto/cipher.h"
#include "storage/entry_record.h"
#include "storage/mime_types.h"
#include "storage/payload_stream.h"
#include "storage/posix_file.h"
#include "storage/safe_names.h"
#include "storage/vault_manager.h"
#include "utils/timestamp.h"

namespace ferrolume {
namespace {

// Must equal PLACEHOLDER_ID_CHARACTERS in vault_reconcile.cpp: is_placeholder rebuilds the name
// from that many characters, and a mismatch would stop recovered entries from taking their real
// name later.
constexpr std::size_t RECOVERED_ID_CHARACTERS = 8;

// is_regular_file follows links, so a link to a regular file is excluded by the second test. A
// failed status query counts as not regular.
bool is_regular(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && !entry.is_symlink(error);
}

// payload_size must be at least GCM_OVERHEAD, because the subtraction is unsigned and would wrap
// below it.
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

}  // namespace

std::vector<OrphanPayload> VaultManager::find_orphans() const {
    _require_unlocked();
    std::vector<OrphanPayload> orphans;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(data_dir_, error)) {
        const std::filesystem::path& path = item.path();
        // Only a candidate id: "<id>.entry" has the same stem, but the path rebuilt from it ends
        // in .dat and differs.
        const std::string file_id = path.stem().string();
        // Only "<uuid>.dat" is a payload; temporary files and strangers are not.
        if (!is_regular(item) || payload_path_for(data_dir_, file_id) != path ||
            manifest_->files.contains(file_id))
            continue;
        // A deleted file's payload waiting to be shredded is no orphan.
        if (tombstone_authenticates(tombstone_path_for(data_dir_, file_id), *dek_,
                                    header_vault_id_text(), file_id))
            continue;
        // A payload whose size cannot be read, for instance because it has just vanished, is left
        // out.
        std::error_code size_error;
        const std::uintmax_t size = item.file_size(size_error);
        if (!size_error)
            orphans.push_back({file_id, static_cast<std::uint64_t>(size)});
    }
    // Directory order is unspecified; sorting by id makes the result repeatable.
    std::sort(orphans.begin(), orphans.end(),
              [](const OrphanPayload& a, const OrphanPayload& b) { return a.id < b.id; });
    return orphans;
}

RecoveryReport VaultManager::recover_orphans() {
    _require_unlocked();
    const VaultWriteLock hold(vault_path_, lock_wait_);
    refresh_from_disk();
    RecoveryReport report;

    // Copies and records first (the reconcile that refresh_from_disk ran),
    // so that a payload they name gets back its real name.
    report.merged = sync_work_.merged;
    // sync_report_ accumulates until taken, so the earlier count separates this call's copies:
    // with 2 before and 5 after, the last 3 are reported.
    const std::size_t moved_before = sync_report_.moved_copies.size();
    // Empties sync_work_, so report.merged has to be copied before it. Passing false makes it
    // write the index itself if the reconcile changed it.
    finish_sync_work(false);
    report.moved_copies.assign(
        sync_report_.moved_copies.begin() + static_cast<std::ptrdiff_t>(moved_before),
        sync_report_.moved_copies.end());
    report.foreign_copies = sync_overview_.unmerged_copies;

    for (const OrphanPayload& orphan : find_orphans()) {
        const std::filesystem::path payload = payload_path_for(data_dir_, orphan.id);
        try {
            // Throws before anything is staged, so a refused payload stays unlisted and the loop
            // goes on.
            std::string sha256_hex = authenticate_payload(payload, *dek_, orphan.id);
            FileEntry entry =
                recovered_entry(orphan.id, orphan.payload_size, std::move(sha256_hex));
            stage_change({{entry}, {}, {}});
            report.recovered.push_back(std::move(entry));
        } catch (const std::exception& error) {
            report.refused.emplace_back(orphan.id, error.what());
        }
    }

    // One write covers every recovered entry.
    if (!report.recovered.empty())
        write_manifest();
    return report;
}

}  // namespace ferrolume
