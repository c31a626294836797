#include "storage/manifest_text_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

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

enum EntryMember : std::size_t {
    ENTRY_ID,
    ORIGINAL_NAME,
    ORIGINAL_SIZE,
    ENCRYPTED_SIZE,
    SHA256,
    ADDED_AT,
    MIME_TYPE,
    ENTRY_MEMBERS
};

FileEntry read_entry(JsonCursor& in, const std::string& file_id) {
    FileEntry entry;
    MemberSet<ENTRY_MEMBERS> members({"id", "original_name", "original_size", "encrypted_size",
                                      "sha256", "added_at", "mime_type"});
    read_members(in, [&](const std::string& key) {
        switch (members.take(key)) {
            case ENTRY_ID:
                // Must be a text; the key is what counts (as from_dict does).
                (void)read_text(in);
                return;
            case ORIGINAL_NAME:
                entry.original_name = read_text(in);
                return;
            case ORIGINAL_SIZE:
                entry.original_size = read_integer(in);
                return;
            case ENCRYPTED_SIZE:
                entry.encrypted_size = read_integer(in);
                return;
            case SHA256:
                entry.sha256 = read_text(in);
                return;
            case ADDED_AT:
                entry.added_at = read_text(in);
                return;
            default:
                entry.mime_type = read_text_or_null(in);
                return;
        }
    });
    // An absent mime type reads as none; every other member is required.
    for (std::size_t i = 0; i < MIME_TYPE; ++i) {
        if (!members.has(i))
            unusual();
    }
    entry.id = file_id;
    return entry;
}

enum ManifestMember : std::size_t {
    VAULT_ID,
    VAULT_NAME,
    CREATED_AT,
    UPDATED_AT,
    FILES,
    MANIFEST_MEMBERS
};

VaultManifest read_manifest(JsonCursor& in) {
    VaultManifest manifest;
    MemberSet<MANIFEST_MEMBERS> members(
        {"vault_id", "vault_name", "created_at", "updated_at", "files"});
    read_members(in, [&](const std::string& key) {
        switch (members.take(key)) {
            case VAULT_ID:
                manifest.vault_id = read_text(in);
                return;
            case VAULT_NAME:
                manifest.vault_name = read_text_or_null(in);
                return;
            case CREATED_AT:
                manifest.created_at = read_text_or_null(in);
                return;
            case UPDATED_AT:
                manifest.updated_at = read_text_or_null(in);
                return;
            default:
                read_members(in, [&](std::string file_id) {
                    FileEntry entry = read_entry(in, file_id);
                    if (!manifest.files.insert_new(std::move(file_id), std::move(entry)))
                        unusual();
                });
                return;
        }
    });
    in.skip_white_space();
    if (!in.at_end())
        unusual();
    // Absent members take defaults on the general path.
    for (std::size_t i = 0; i < MANIFEST_MEMBERS; ++i) {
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
