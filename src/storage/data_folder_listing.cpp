#include "storage/data_folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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
std::string_view id_with_extension(std::string_view name, std::string_view extension) {
    if (name.size() != FILE_ID_LENGTH + extension.size() || !name.ends_with(extension))
        return {};
    const std::string_view id = name.substr(0, FILE_ID_LENGTH);
    return is_canonical_uuid(id) ? id : std::string_view();
}

bool is_plain_file(const std::filesystem::directory_entry& item) {
    std::error_code error;
    return item.is_regular_file(error) && !item.is_symlink(error);
}

// The folder's own word for the type where it gives one (no stat): a link
// is DT_LNK, never DT_REG.
bool is_plain_file(int folder_fd, const dirent& item) {
    if (item.d_type != DT_UNKNOWN)
        return item.d_type == DT_REG;
    struct stat status {};
    return ::fstatat(folder_fd, item.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

// The traces of `id`, made on first sight. The id's text is copied only
// then: a large vault's folder names most ids twice (payload and record).
StoredFileTraces& traces_of(DataFolderTraces& traces, std::string_view id) {
    const auto found = traces.find(id);
    if (found != traces.end())
        return found->second;
    return traces.try_emplace(std::string(id)).first->second;
}

void note_name(DataFolderTraces& traces, const std::filesystem::path& data_dir, int folder_fd,
               const dirent& item) {
    const std::string_view name = item.d_name;
    if (const std::string_view id = id_with_extension(name, ".dat"); !id.empty()) {
        traces_of(traces, id).payload = true;
    } else if (const std::string_view record_id = id_with_extension(name, ENTRY_RECORD_EXTENSION);
               !record_id.empty()) {
        traces_of(traces, record_id).record = is_plain_file(folder_fd, item);
    } else if (const std::string_view deleted_id = id_with_extension(name, TOMBSTONE_EXTENSION);
               !deleted_id.empty()) {
        traces_of(traces, deleted_id).tombstone = is_plain_file(folder_fd, item);
    } else if (auto transit_id = payload_id_in_transit(name)) {
        traces_of(traces, *transit_id).in_transit = true;
    } else if (auto copy = recognise_conflict_copy(name); copy && is_plain_file(folder_fd, item)) {
        const std::string_view copy_id = id_with_extension(copy->original, ENTRY_RECORD_EXTENSION);
        if (!copy_id.empty())
            traces_of(traces, copy_id).record_copies.push_back(data_dir / name);
        const std::string_view tombstone_id =
            id_with_extension(copy->original, TOMBSTONE_EXTENSION);
        if (!tombstone_id.empty())
            traces_of(traces, tombstone_id).tombstone_copies.push_back(data_dir / name);
    }
}

}  // namespace

// Read straight from the directory stream: a large vault's data folder holds
// hundreds of thousands of names, and a path object for each took much of
// the time of opening it.
DataFolderTraces list_data_folder(const std::filesystem::path& data_dir, std::size_t expected_ids) {
    DataFolderTraces traces;
    traces.reserve(expected_ids);
    DIR* const stream = ::opendir(data_dir.c_str());
    if (stream == nullptr)
        return traces;
    const int folder_fd = ::dirfd(stream);
    while (const dirent* item = ::readdir(stream))
        note_name(traces, data_dir, folder_fd, *item);
    ::closedir(stream);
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
