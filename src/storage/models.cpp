/*
 * Converts the vault's records to and from JSON. File entries and the manifest are handled by
 * walking the field tables, with the conversion chosen by the type of each member pointer; the
 * registry item names its members by hand. There are two ways to write a manifest, one building a
 * JSON value and one appending text directly, and they have to stay in step. Readers throw on a
 * wrong type or a missing required member, so a caller never gets a partly read record.
 */
#include "storage/models.h"

#include <array>
#include <limits>
#include <string_view>

#include "storage/manifest_fields.h"
#include "utils/errors.h"
#include "utils/timestamp.h"

namespace ferrolume {
namespace {

// Records come from files that may have been edited or crafted by someone
// else, so every member's JSON type is checked before it is taken: a wrong
// type is a clear error instead of an exception from deep in the JSON library.

void require_object(const Json& data, const char* record) {
    // Runs before any member is looked up, so a list or a number is reported as the wrong kind of
    // record and not as one with missing members.
    if (!data.is_object()) {
        throw InvalidArgumentError(std::string("Se esperaba un objeto JSON para ") + record + ".");
    }
}

[[noreturn]] void throw_wrong_type(const char* key, const char* expected) {
    throw InvalidArgumentError(std::string("El campo '") + key + "' debe ser " + expected + ".");
}

// The result refers into `data` and is valid only as long as that value is. A member that is
// present but null is returned like any other, and the caller's type check then refuses it.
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
    // Unsigned values are checked apart because one above the signed maximum would turn negative
    // in the conversion: 9223372036854775807 is accepted, 9223372036854775808 is refused.
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw_wrong_type(key, "un entero de 64 bits");
        }
        return static_cast<std::int64_t>(unsigned_value);
    }
    // Numbers held as floating point fail here, so 1.0 is refused just like 1.5.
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

// What an absent member reads as.
std::optional<std::string> absent_value(const char* key, WhenAbsent when_absent) {
    switch (when_absent) {
        case WhenAbsent::refused:
            throw KeyNotFoundError(key);
        case WhenAbsent::none:
            return std::nullopt;
        case WhenAbsent::default_vault_name:
            return DEFAULT_VAULT_NAME;
        // Evaluated for each absent member separately, so created_at and updated_at of one record
        // need not come out equal.
        case WhenAbsent::now:
            return utc_now_iso();
    }
    // Every enumerator above returns or throws, so only a value outside the enumeration gets here.
    return std::nullopt;
}

// Absent takes the field's default, null stays null; any other non-text is
// an error.
std::optional<std::string> nullable_text_or_default(const Json& data, const char* key,
                                                    WhenAbsent when_absent) {
    const auto it = data.find(key);
    if (it == data.end())
        return absent_value(key, when_absent);
    return nullable_text(data, key);
}

// No value becomes an explicit null, so the member is still written and not left out.
Json nullable_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The separator goes before a member, so no writer has to know which member is the last; `first`
// leaves it out after an opening brace. Names go through append_json_string like values do,
// because file ids are used as names too and can come from a manifest that was read.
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

// The null is written without quotes, which keeps it distinct from a present but empty text,
// written as "".
void append_nullable_member(std::string& out, std::string_view name,
                            const std::optional<std::string>& value, bool first = false) {
    append_member_name(out, name, first);
    if (value)
        append_json_string(out, *value);
    else
        out += "null";
}

void append_integer_member(std::string& out, std::string_view name, std::int64_t value,
                           bool first = false) {
    append_member_name(out, name, first);
    out += std::to_string(value);
}

// The lambda is instantiated for each pointer type in the field's variant, and `if constexpr`
// picks the assignment at compile time. Only the nullable text needs a conversion first.
template <typename Record>
void put_member(Json& out, const Record& record, const RecordField<Record>& field) {
    std::visit(
        [&](auto member) {
            if constexpr (member_holds_v<decltype(member), std::optional<std::string>>)
                out[field.name] = nullable_json(record.*member);
            else
                out[field.name] = record.*member;
        },
        field.member);
}

// The reverse of put_member. The last branch takes whatever is neither text nor integer, which
// today is only the nullable text; another type added to RecordField would land there too and
// needs its own branch. when_absent is passed on in that branch alone, so text and integer members
// are required whatever their table row says.
template <typename Record>
void take_member(const Json& data, Record& record, const RecordField<Record>& field) {
    std::visit(
        [&](auto member) {
            using Pointer = decltype(member);
            if constexpr (member_holds_v<Pointer, std::string>)
                record.*member = required_text(data, field.name);
            else if constexpr (member_holds_v<Pointer, std::int64_t>)
                record.*member = required_integer(data, field.name);
            else
                record.*member = nullable_text_or_default(data, field.name, field.when_absent);
        },
        field.member);
}

// The direct-text counterpart of put_member: a change to how one of them writes a kind of value
// has to be made in the other as well.
template <typename Record>
void append_member(std::string& out, const Record& record, const RecordField<Record>& field,
                   bool first) {
    std::visit(
        [&](auto member) {
            using Pointer = decltype(member);
            if constexpr (member_holds_v<Pointer, std::string>)
                append_text_member(out, field.name, record.*member, first);
            else if constexpr (member_holds_v<Pointer, std::int64_t>)
                append_integer_member(out, field.name, record.*member, first);
            else
                append_nullable_member(out, field.name, record.*member, first);
        },
        field.member);
}

// The same text as dump_json_line(record.to_dict()) gives for these members.
template <typename Record, std::size_t N>
void append_members(std::string& out, const Record& record,
                    const std::array<RecordField<Record>, N>& fields) {
    // Starts as true on each call, so the call must come right after an opening brace. Members
    // written later, such as the manifest's files, then bring their own separator.
    bool first = true;
    for (const RecordField<Record>& field : fields) {
        append_member(out, record, field, first);
        first = false;
    }
}

}  // namespace

Json FileEntry::to_dict() const {
    Json out = Json::object();
    for (const RecordField<FileEntry>& field : FILE_ENTRY_FIELDS)
        put_member(out, *this, field);
    return out;
}

FileEntry FileEntry::from_dict(const Json& data) {
    require_object(data, "FileEntry");
    FileEntry entry;
    // The table's order decides which error is reported when several members are bad: a missing id
    // is named before a wrong original_size.
    for (const RecordField<FileEntry>& field : FILE_ENTRY_FIELDS)
        take_member(data, entry, field);
    return entry;
}

Json VaultManifest::to_dict() const {
    Json out = Json::object();
    for (const RecordField<VaultManifest>& field : MANIFEST_FIELDS)
        put_member(out, *this, field);
    // Created even when there are no files, so the member is then written as an empty object.
    Json files_json = Json::object();
    for (const auto& [file_id, entry] : files)
        files_json[file_id] = entry.to_dict();
    out[MANIFEST_FILES_MEMBER] = std::move(files_json);
    return out;
}

std::string VaultManifest::to_json_line() const {
    std::string out;
    append_json_line(out);
    return out;
}

void VaultManifest::append_json_line(std::string& out) const {
    // More than one entry takes, so the text is never copied as it grows;
    // pages reserved and never written cost no memory.
    constexpr std::size_t ENTRY_TEXT_SIZE = 512;
    // The room is added to what `out` already holds, since the text is appended to it. For 1000
    // files this asks for 256 + 512000 = 512256 further bytes. It is an estimate and not a limit:
    // longer entries still fit, at the price of growing the string.
    out.reserve(out.size() + 256 + files.size() * ENTRY_TEXT_SIZE);
    out.push_back('{');
    append_members(out, *this, MANIFEST_FIELDS);
    append_member_name(out, MANIFEST_FILES_MEMBER);
    out.push_back('{');
    // Tracks the separators between entries only; append_members keeps a flag of its own for the
    // members inside each entry.
    bool first = true;
    for (const auto& [file_id, entry] : files) {
        append_member_name(out, file_id, first);
        first = false;
        out.push_back('{');
        append_members(out, entry, FILE_ENTRY_FIELDS);
        out.push_back('}');
    }
    // Closes the files object and then the manifest. No line break is added.
    out += "}}";
}

VaultManifest VaultManifest::from_dict(const Json& data) {
    require_object(data, "VaultManifest");
    VaultManifest manifest;
    // Entries are read first, so a malformed entry is the error reported even
    // when the manifest's own members are missing too.
    if (const auto files_it = data.find(MANIFEST_FILES_MEMBER); files_it != data.end()) {
        // Null is refused here as well; only an absent member reads as a manifest without files.
        if (!files_it->is_object())
            throw_wrong_type(MANIFEST_FILES_MEMBER, "un objeto");
        for (auto it = files_it->begin(); it != files_it->end(); ++it) {
            // A peer that wrote another id inside the entry would otherwise
            // have one payload checked (and listed) in place of another.
            FileEntry entry = FileEntry::from_dict(it.value());
            // The inner id has already been read by FileEntry::from_dict, so it must be present
            // and a text even though the key replaces it. An entry under key "a" with the inner id
            // "b" ends up with the id "a".
            entry.id = it.key();
            manifest.files.insert_or_assign(it.key(), std::move(entry));
        }
    }
    for (const RecordField<VaultManifest>& field : MANIFEST_FIELDS)
        take_member(data, manifest, field);
    return manifest;
}

// There is no field table for this record, so a new member has to be added here and in from_dict
// with the same name.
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
    // The one member that may be absent or null, so the null that to_dict writes for a vault
    // without this value reads back as no value. The four above throw when missing.
    item.last_opened = nullable_text(data, "last_opened");
    return item;
}

}  // namespace ferrolume
