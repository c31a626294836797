#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "storage/models.h"

namespace ferrolume {

// What a reader does with a member that is absent. Null is a value of its
// own: a nullable member that is null stays null whatever the default.
enum class WhenAbsent {
    refused,             // the record is invalid without it
    none,                // reads as no value
    default_vault_name,  // DEFAULT_VAULT_NAME
    now,                 // the time of reading
};

// One JSON member of a stored record: its name, the record's field it holds
// (a text, a 64-bit integer, or a text that may be null), and what an absent
// member means. Every reader and writer of the record walks the same table,
// so a member is named once and all of them agree on its type and order.
template <typename Record>
struct RecordField {
    using Member = std::variant<std::string Record::*, std::int64_t Record::*,
                                std::optional<std::string> Record::*>;

    const char* name = nullptr;
    Member member;
    WhenAbsent when_absent = WhenAbsent::refused;
};

// A file's entry, in the order its members are written. Readers look them up
// in this order too: the first absent required member is the one an error
// names.
inline constexpr std::array<RecordField<FileEntry>, 7> FILE_ENTRY_FIELDS = {{
    {"id", &FileEntry::id},
    {"original_name", &FileEntry::original_name},
    {"original_size", &FileEntry::original_size},
    {"encrypted_size", &FileEntry::encrypted_size},
    {"sha256", &FileEntry::sha256},
    {"added_at", &FileEntry::added_at},
    {"mime_type", &FileEntry::mime_type, WhenAbsent::none},
}};

// The manifest's own members, in the order they are written; the entries
// follow them under MANIFEST_FILES_MEMBER, keyed by file id.
inline constexpr std::array<RecordField<VaultManifest>, 4> MANIFEST_FIELDS = {{
    {"vault_id", &VaultManifest::vault_id},
    {"vault_name", &VaultManifest::vault_name, WhenAbsent::default_vault_name},
    {"created_at", &VaultManifest::created_at, WhenAbsent::now},
    {"updated_at", &VaultManifest::updated_at, WhenAbsent::now},
}};
inline constexpr const char* MANIFEST_FILES_MEMBER = "files";

// Only a member that may be null has a value to take when absent; the readers
// treat every other member as required.
template <typename Record, std::size_t N>
constexpr bool only_nullable_members_have_defaults(
    const std::array<RecordField<Record>, N>& fields) {
    for (const RecordField<Record>& field : fields) {
        if (field.when_absent != WhenAbsent::refused &&
            !std::holds_alternative<std::optional<std::string> Record::*>(field.member)) {
            return false;
        }
    }
    return true;
}
static_assert(only_nullable_members_have_defaults(FILE_ENTRY_FIELDS));
static_assert(only_nullable_members_have_defaults(MANIFEST_FIELDS));

// The type a member pointer points at: std::string, std::int64_t or
// std::optional<std::string>.
template <typename MemberPointer>
struct MemberValue;
template <typename Record, typename Value>
struct MemberValue<Value Record::*> {
    using type = Value;
};
template <typename MemberPointer>
using member_value_t = typename MemberValue<MemberPointer>::type;

template <typename MemberPointer, typename Value>
inline constexpr bool member_holds_v = std::is_same_v<member_value_t<MemberPointer>, Value>;

}  // namespace ferrolume
