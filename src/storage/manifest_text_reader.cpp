#include "storage/manifest_text_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "storage/manifest_fields.h"
#include "utils/errors.h"
#include "utils/json_cursor.h"

namespace ferrolume {
namespace {

// Thrown when the text leaves the usual shape; the general path takes over.
struct UnusualShape {};

[[noreturn]] void unusual() {
    throw UnusualShape{};
}

// Calls `on_member(key)` (the key given away) with the cursor at each
// member's value, which `on_member` must consume.
template <typename OnMember>
void read_members(JsonCursor& in, OnMember&& on_member) {
    in.skip_white_space();
    in.expect('{');
    in.skip_white_space();
    if (in.take('}'))
        return;
    for (;;) {
        in.skip_white_space();
        if (in.peek() != '"')
            unusual();
        std::string key = in.read_string();
        in.skip_white_space();
        in.expect(':');
        in.skip_white_space();
        on_member(std::move(key));
        in.skip_white_space();
        if (in.take('}'))
            return;
        in.expect(',');
    }
}

std::string read_text(JsonCursor& in) {
    if (in.peek() != '"')
        unusual();
    return in.read_string();
}

std::optional<std::string> read_text_or_null(JsonCursor& in) {
    if (in.peek() == 'n') {
        in.expect_word("null");
        return std::nullopt;
    }
    return read_text(in);
}

// An integer as the general path reads it, for texts of at most 18 digits
// (always within 64 bits); anything longer or with a fraction or an
// exponent takes the general path.
std::int64_t read_integer(JsonCursor& in) {
    constexpr std::size_t MAX_DIGITS = 18;
    if (!in.at_number())
        unusual();
    const std::string_view number = in.read_number_text();
    const bool negative = number.starts_with('-');
    const std::string_view digits = number.substr(negative ? 1 : 0);
    if (digits.size() > MAX_DIGITS)
        unusual();
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            unusual();
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Tells each member's first appearance from a repeated one.
template <std::size_t N>
class MemberSet {
  public:
    explicit MemberSet(std::array<std::string_view, N> names) : names_(names) {}

    // The member's index; unknown and repeated members are unusual.
    std::size_t take(const std::string& key) {
        for (std::size_t i = 0; i < N; ++i) {
            if (names_[i] == key) {
                if (seen_[i])
                    unusual();
                seen_[i] = true;
                return i;
            }
        }
        unusual();
    }
    bool has(std::size_t i) const { return seen_[i]; }

  private:
    std::array<std::string_view, N> names_;
    std::array<bool, N> seen_{};
};

// The fields' names, then `extra` names in the order given.
template <typename Record, std::size_t N, typename... Extra>
std::array<std::string_view, N + sizeof...(Extra)> member_names(
    const std::array<RecordField<Record>, N>& fields, Extra... extra) {
    std::array<std::string_view, N + sizeof...(Extra)> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = fields[i].name;
    std::size_t next = N;
    ((names[next++] = extra), ...);
    return names;
}

template <typename Record>
void read_field(JsonCursor& in, Record& record, const RecordField<Record>& field) {
    std::visit(
        [&](auto member) {
            using Pointer = decltype(member);
            if constexpr (member_holds_v<Pointer, std::string>)
                record.*member = read_text(in);
            else if constexpr (member_holds_v<Pointer, std::int64_t>)
                record.*member = read_integer(in);
            else
                record.*member = read_text_or_null(in);
        },
        field.member);
}

// Only a member that reads as no value may be absent; a default (or a
// refusal) is for the general path to apply.
template <typename Record, std::size_t N, std::size_t M>
void require_members(const MemberSet<M>& members,
                     const std::array<RecordField<Record>, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!members.has(i) && fields[i].when_absent != WhenAbsent::none)
            unusual();
    }
}

FileEntry read_entry(JsonCursor& in, const std::string& file_id) {
    FileEntry entry;
    MemberSet members(member_names(FILE_ENTRY_FIELDS));
    read_members(in, [&](const std::string& key) {
        read_field(in, entry, FILE_ENTRY_FIELDS[members.take(key)]);
    });
    require_members(members, FILE_ENTRY_FIELDS);
    // The key is what counts, as on the general path: the id inside the
    // entry need only be a text.
    entry.id = file_id;
    return entry;
}

VaultManifest read_manifest(JsonCursor& in) {
    VaultManifest manifest;
    constexpr std::size_t FILES = MANIFEST_FIELDS.size();
    MemberSet members(member_names(MANIFEST_FIELDS, MANIFEST_FILES_MEMBER));
    read_members(in, [&](const std::string& key) {
        const std::size_t index = members.take(key);
        if (index != FILES) {
            read_field(in, manifest, MANIFEST_FIELDS[index]);
            return;
        }
        read_members(in, [&](std::string file_id) {
            FileEntry entry = read_entry(in, file_id);
            if (!manifest.files.insert_new(std::move(file_id), std::move(entry)))
                unusual();
        });
    });
    in.skip_white_space();
    if (!in.at_end())
        unusual();
    // Absent members take defaults on the general path.
    for (std::size_t i = 0; i <= FILES; ++i) {
        if (!members.has(i))
            unusual();
    }
    return manifest;
}

}  // namespace

std::optional<VaultManifest> read_usual_manifest(std::string_view text) {
    JsonCursor in(text);
    try {
        return read_manifest(in);
    } catch (const UnusualShape&) {
        return std::nullopt;
    } catch (const InvalidArgumentError&) {
        // Not JSON at all: the general path says where and why.
        return std::nullopt;
    }
}

VaultManifest read_manifest_text(std::string_view text) {
    if (std::optional<VaultManifest> manifest = read_usual_manifest(text))
        return std::move(*manifest);
    return VaultManifest::from_dict(parse_json(text));
}

}  // namespace ferrolume
