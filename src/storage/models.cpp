#include "storage/models.h"

#include <limits>
#include <string_view>

#include "utils/errors.h"
#include "utils/timestamp.h"

namespace ferrolume {
namespace {

// Records come from files that may have been edited or crafted by someone
// else, so every member's JSON type is checked before it is taken: a wrong
// type is a clear error instead of an exception from deep in the JSON library.

void require_object(const Json& data, const char* record) {
    if (!data.is_object()) {
        throw InvalidArgumentError(std::string("Se esperaba un objeto JSON para ") + record + ".");
    }
}

[[noreturn]] void throw_wrong_type(const char* key, const char* expected) {
    throw InvalidArgumentError(std::string("El campo '") + key + "' debe ser " + expected + ".");
}

const Json& required_member(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end())
        throw KeyNotFoundError(key);
    return *it;
}

std::string text_value(const Json& value, const char* key) {
    if (!value.is_string())
        throw_wrong_type(key, "texto");
    return value.get<std::string>();
}

std::string required_text(const Json& data, const char* key) {
    return text_value(required_member(data, key), key);
}

std::int64_t required_integer(const Json& data, const char* key) {
    const Json& value = required_member(data, key);
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw_wrong_type(key, "un entero de 64 bits");
        }
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (!value.is_number_integer())
        throw_wrong_type(key, "un entero");
    return value.get<std::int64_t>();
}

// Absent and null both read as "no value"; any other non-text is an error.
std::optional<std::string> nullable_text(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    return text_value(*it, key);
}

// Absent takes the fallback, null stays null; any other non-text is an error.
std::optional<std::string> nullable_text_or(const Json& data, const char* key,
                                            const std::string& fallback) {
    const auto it = data.find(key);
    if (it == data.end())
        return fallback;
    return nullable_text(data, key);
}

Json nullable_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

void append_member_name(std::string& out, std::string_view name, bool first = false) {
    if (!first)
        out += ", ";
    append_json_string(out, name);
    out += ": ";
}

void append_text_member(std::string& out, std::string_view name, std::string_view value,
                        bool first = false) {
    append_member_name(out, name, first);
    append_json_string(out, value);
}

void append_nullable_member(std::string& out, std::string_view name,
                            const std::optional<std::string>& value) {
    append_member_name(out, name);
    if (value)
        append_json_string(out, *value);
    else
        out += "null";
}

void append_integer_member(std::string& out, std::string_view name, std::int64_t value) {
    append_member_name(out, name);
    out += std::to_string(value);
}

// Members in the order of FileEntry::to_dict.
void append_entry(std::string& out, const FileEntry& entry) {
    out.push_back('{');
    append_text_member(out, "id", entry.id, true);
    append_text_member(out, "original_name", entry.original_name);
    append_integer_member(out, "original_size", entry.original_size);
    append_integer_member(out, "encrypted_size", entry.encrypted_size);
    append_text_member(out, "sha256", entry.sha256);
    append_text_member(out, "added_at", entry.added_at);
    append_nullable_member(out, "mime_type", entry.mime_type);
    out.push_back('}');
}

}  // namespace

Json FileEntry::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["original_name"] = original_name;
    out["original_size"] = original_size;
    out["encrypted_size"] = encrypted_size;
    out["sha256"] = sha256;
    out["added_at"] = added_at;
    out["mime_type"] = nullable_json(mime_type);
    return out;
}

FileEntry FileEntry::from_dict(const Json& data) {
    require_object(data, "FileEntry");
    FileEntry entry;
    entry.id = required_text(data, "id");
    entry.original_name = required_text(data, "original_name");
    entry.original_size = required_integer(data, "original_size");
    entry.encrypted_size = required_integer(data, "encrypted_size");
    entry.sha256 = required_text(data, "sha256");
    entry.added_at = required_text(data, "added_at");
    entry.mime_type = nullable_text(data, "mime_type");
    return entry;
}

Json VaultManifest::to_dict() const {
    Json out = Json::object();
    out["vault_id"] = vault_id;
    out["vault_name"] = nullable_json(vault_name);
    out["created_at"] = nullable_json(created_at);
    out["updated_at"] = nullable_json(updated_at);
    Json files_json = Json::object();
    for (const auto& [file_id, entry] : files)
        files_json[file_id] = entry.to_dict();
    out["files"] = std::move(files_json);
    return out;
}

std::string VaultManifest::to_json_line() const {
    // About what one entry takes, so the text is rarely copied as it grows.
    constexpr std::size_t ENTRY_TEXT_SIZE = 300;
    std::string out;
    out.reserve(256 + files.size() * ENTRY_TEXT_SIZE);
    out.push_back('{');
    append_text_member(out, "vault_id", vault_id, true);
    append_nullable_member(out, "vault_name", vault_name);
    append_nullable_member(out, "created_at", created_at);
    append_nullable_member(out, "updated_at", updated_at);
    append_member_name(out, "files");
    out.push_back('{');
    bool first = true;
    for (const auto& [file_id, entry] : files) {
        append_member_name(out, file_id, first);
        first = false;
        append_entry(out, entry);
    }
    out += "}}";
    return out;
}

VaultManifest VaultManifest::from_dict(const Json& data) {
    require_object(data, "VaultManifest");
    VaultManifest manifest;
    // Entries are read first, so a malformed entry is the error reported even
    // when the manifest's own members are missing too.
    if (const auto files_it = data.find("files"); files_it != data.end()) {
        if (!files_it->is_object())
            throw_wrong_type("files", "un objeto");
        for (auto it = files_it->begin(); it != files_it->end(); ++it) {
            // A peer that wrote another id inside the entry would otherwise
            // have one payload checked (and listed) in place of another.
            FileEntry entry = FileEntry::from_dict(it.value());
            entry.id = it.key();
            manifest.files.insert_or_assign(it.key(), std::move(entry));
        }
    }
    manifest.vault_id = required_text(data, "vault_id");
    if (const auto name_it = data.find("vault_name"); name_it == data.end()) {
        manifest.vault_name = DEFAULT_VAULT_NAME;
    } else if (!name_it->is_null()) {
        manifest.vault_name = text_value(*name_it, "vault_name");
    }
    manifest.created_at = nullable_text_or(data, "created_at", utc_now_iso());
    manifest.updated_at = nullable_text_or(data, "updated_at", utc_now_iso());
    return manifest;
}

Json VaultRegistryItem::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["path"] = path;
    out["created_at"] = created_at;
    out["last_opened"] = nullable_json(last_opened);
    return out;
}

VaultRegistryItem VaultRegistryItem::from_dict(const Json& data) {
    require_object(data, "VaultRegistryItem");
    VaultRegistryItem item;
    item.id = required_text(data, "id");
    item.name = required_text(data, "name");
    item.path = required_text(data, "path");
    item.created_at = required_text(data, "created_at");
    item.last_opened = nullable_text(data, "last_opened");
    return item;
}

}  // namespace ferrolume
