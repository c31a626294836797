#include "storage/data_folder_listing.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "storage/conflict_copy_name.h"
#include "storage/entry_record.h"
#include "storage/sync_temporary_name.h"
#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr std::size_t FILE_ID_LENGTH = 36;

// "<id><extension>" -> id, or nothing.
std::string id_with_extension(std::string_view name, std::string_view extension) {
    if (name.size() != FILE_ID_LENGTH + extension.size() || !name.ends_with(extension))
        return {};
    const std::string_view id = name.substr(0, FILE_ID_LENGTH);
    return is_canonical_uuid(id) ? std::string(id) : std::string();
}

bool is_plain_file(const std::filesystem::directory_entry& item) {
    std::error_code error;
    return item.is_regular_file(error) && !item.is_symlink(error);
}

// The last component without building a path for it: this runs once per
// file of a large vault at every reconcile.
std::string_view name_of(const std::filesystem::directory_entry& item) {
    const std::string& full = item.path().native();
    const std::size_t slash = full.rfind('/');
    return std::string_view(full).substr(slash == std::string::npos ? 0 : slash + 1);
}

void note_name(std::unordered_map<std::string, StoredFileTraces>& traces,
               const std::filesystem::directory_entry& item) {
    const std::string_view name = name_of(item);
    if (std::string id = id_with_extension(name, ".dat"); !id.empty()) {
        traces[id].payload = true;
    } else if (std::string record_id = id_with_extension(name, ENTRY_RECORD_EXTENSION);
               !record_id.empty()) {
        traces[record_id].record = is_plain_file(item);
    } else if (std::string deleted_id = id_with_extension(name, TOMBSTONE_EXTENSION);
               !deleted_id.empty()) {
        traces[deleted_id].tombstone = is_plain_file(item);
    } else if (auto transit_id = payload_id_in_transit(name)) {
        traces[*transit_id].in_transit = true;
    } else if (auto copy = recognise_conflict_copy(name); copy && is_plain_file(item)) {
        const std::string copy_id = id_with_extension(copy->original, ENTRY_RECORD_EXTENSION);
        if (!copy_id.empty())
            traces[copy_id].record_copies.push_back(item.path());
        const std::string tombstone_id = id_with_extension(copy->original, TOMBSTONE_EXTENSION);
        if (!tombstone_id.empty())
            traces[tombstone_id].tombstone_copies.push_back(item.path());
    }
}

}  // namespace

std::unordered_map<std::string, StoredFileTraces> list_data_folder(
    const std::filesystem::path& data_dir, std::size_t expected_ids) {
    std::unordered_map<std::string, StoredFileTraces> traces;
    traces.reserve(expected_ids);
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(data_dir, error))
        note_name(traces, item);
    return traces;
}

RootConflictCopies list_root_conflict_copies(const std::filesystem::path& vault_dir) {
    RootConflictCopies copies;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(vault_dir, error)) {
        if (!is_plain_file(item))
            continue;
        const auto copy = recognise_conflict_copy(item.path().filename().string());
        if (!copy)
            continue;
        if (copy->original == "manifest.enc")
            copies.manifests.push_back(item.path());
        else if (copy->original == "vault.meta")
            copies.headers.push_back(item.path());
    }
    std::sort(copies.manifests.begin(), copies.manifests.end());
    std::sort(copies.headers.begin(), copies.headers.end());
    return copies;
}

}  // namespace ferrolume
