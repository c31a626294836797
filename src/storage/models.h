#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/ordered_map.h"
#include "utils/json_text.h"

namespace ferrolume {

// Readers (`from_dict`) look members up in field order: the first missing
// required member raises KeyNotFoundError with its name; defaults apply only
// to absent members (null stays null where a field allows it); unknown
// members are dropped; a member of the wrong JSON type raises
// InvalidArgumentError (never a crash).

struct FileEntry {
    std::string id;
    std::string original_name;
    std::int64_t original_size = 0;
    std::int64_t encrypted_size = 0;
    std::string sha256;
    std::string added_at;
    std::optional<std::string> mime_type;

    Json to_dict() const;
    static FileEntry from_dict(const Json& data);
};

struct VaultManifest {
    std::string vault_id;
    std::optional<std::string> vault_name;  // absent -> "Baúl Seguro"; null kept
    std::optional<std::string> created_at;  // absent -> now; null kept
    std::optional<std::string> updated_at;  // absent -> now; null kept
    // Keyed by file id. An entry's `id` always equals its key: the key is what
    // names the payload and binds it, so a record that says otherwise is
    // corrected when read.
    OrderedMap<FileEntry> files;

    Json to_dict() const;
    // The same text as dump_json_line(to_dict()), written straight from the
    // records in time linear in the number of entries (building the JSON
    // object searches every key at each insertion).
    std::string to_json_line() const;
    // The same text, appended to `out`.
    void append_json_line(std::string& out) const;
    static VaultManifest from_dict(const Json& data);
};

inline constexpr const char* DEFAULT_VAULT_NAME =
    "Ba\xc3\xba"
    "l Seguro";

struct VaultRegistryItem {
    std::string id;
    std::string name;
    std::string path;
    std::string created_at;
    std::optional<std::string> last_opened;

    Json to_dict() const;
    static VaultRegistryItem from_dict(const Json& data);
};

}  // namespace ferrolume
