#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrolume {

// What one listing of a vault's data folder says about one file id.
struct StoredFileTraces {
    bool payload = false;     // "<id>.dat"
    bool record = false;      // "<id>.entry"
    bool tombstone = false;   // "<id>.deleted"
    bool in_transit = false;  // a sync engine's temporary file for "<id>.dat"
    // Sync engines' conflict copies of "<id>.entry" and "<id>.deleted".
    std::vector<std::filesystem::path> record_copies;
    std::vector<std::filesystem::path> tombstone_copies;
};

// Hashes text keys and views of them alike, so that a table keyed by
// std::string is searched with a std::string_view without a copy of the key.
struct TextKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

using DataFolderTraces =
    std::unordered_map<std::string, StoredFileTraces, TextKeyHash, std::equal_to<>>;

// One pass over the data folder (no file is opened; a file is stat'ed only
// where the folder does not say its type), keyed by file id. Names that are
// none of the above are left out; links never count as records or
// tombstones (they are refused when read).
// `expected_ids` sizes the table up front (the index's count, say).
DataFolderTraces list_data_folder(const std::filesystem::path& data_dir,
                                  std::size_t expected_ids = 0);

// Sync engines' conflict copies of "manifest.enc" and of "vault.meta" in the
// vault folder, each sorted by name.
struct RootConflictCopies {
    std::vector<std::filesystem::path> manifests;
    std::vector<std::filesystem::path> headers;
};
RootConflictCopies list_root_conflict_copies(const std::filesystem::path& vault_dir);

}  // namespace ferrolume
