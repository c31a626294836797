/*
 * Decides whether a file name is a sync engine's variant of a shared vault name, by text alone.
 * Each strip function undoes one naming scheme and returns the name beneath, without asking
 * whether that name is a vault's. recognise_conflict_copy() peels layer after layer through
 * strip_one_layer() and accepts only when is_shared_vault_name() matches what is left. That final
 * match is what keeps the loose patterns from claiming unrelated files.
 */
#include "storage/conflict_copy_name.h"

#include <algorithm>
#include <cctype>

#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr std::string_view MANIFEST_NAME = "manifest.enc";
constexpr std::string_view HEADER_NAME = "vault.meta";
constexpr std::string_view RECORD_EXTENSION = ".entry";
constexpr std::string_view TOMBSTONE_EXTENSION = ".deleted";
constexpr std::size_t UUID_LENGTH = 36;
// A conflict copy of a conflict copy is still one; deeper nesting is not
// something any engine produces.
constexpr int MAX_NESTING = 4;

// Empty text is refused, since all_of alone would accept it: "manifest ().enc" must not pass as a
// numbered duplicate.
bool all_of_class(std::string_view text, int (*is_class)(int)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [is_class](char c) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127.
        return is_class(static_cast<unsigned char>(c)) != 0;
    });
}

// What follows a removed mark must be empty or start with a dot, without spaces or brackets:
// ".enc" passes, " old.enc" does not.
bool is_extension_or_nothing(std::string_view rest) {
    return rest.empty() || (rest.front() == '.' && rest.find_first_of(" ()") == rest.npos);
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower;
}

// "<stem>.sync-conflict-<8 digits>-<6 digits>-<7 character device id><ext>"
std::optional<std::string> strip_syncthing(std::string_view name) {
    constexpr std::string_view MARK = ".sync-conflict-";
    constexpr std::size_t STAMP_LENGTH = 8 + 1 + 6 + 1 + 7;
    const std::size_t at = name.find(MARK);
    // The length is checked before the stamp is indexed, so positions 8 and 15 below exist.
    if (at == name.npos || name.size() < at + MARK.size() + STAMP_LENGTH)
        return std::nullopt;
    const std::string_view stamp = name.substr(at + MARK.size(), STAMP_LENGTH);
    if (!all_of_class(stamp.substr(0, 8), isdigit) || stamp[8] != '-' ||
        !all_of_class(stamp.substr(9, 6), isdigit) || stamp[15] != '-' ||
        !all_of_class(stamp.substr(16, 7), isalnum))
        return std::nullopt;
    // For "manifest.sync-conflict-20240131-120000-ABCDEF7.enc" the mark starts at 8 and the
    // 23-character stamp at 23, so the rest begins at 46: ".enc", giving "manifest.enc".
    const std::string_view rest = name.substr(at + MARK.size() + STAMP_LENGTH);
    if (!is_extension_or_nothing(rest))
        return std::nullopt;
    return std::string(name.substr(0, at)) + std::string(rest);
}

std::optional<ConflictScheme> scheme_of_bracket(std::string_view content) {
    if (all_of_class(content, isdigit))
        return ConflictScheme::numbered_duplicate;
    // The phrases are matched in lower case, so "Conflicted Copy" counts too.
    const std::string lower = lower_case(content);
    if (lower.find("conflicted copy") != lower.npos)
        return ConflictScheme::conflicted_copy;
    if (lower.starts_with("conflict on ") || lower.starts_with("conflict_on_"))
        return ConflictScheme::unison;
    return std::nullopt;
}

// A bracketed note inserted before the extension or put after the whole name:
// "manifest (1).enc", "manifest (Ana's conflicted copy 2024-01-31).enc",
// "manifest.enc (conflict_on_2024-01-31_laptop)". The shared names contain no
// " (", so the first one starts the note.
std::optional<ConflictCopyName> strip_bracket(std::string_view name) {
    const std::size_t open = name.find(" (");
    const std::size_t close = name.rfind(')');
    // A bracket closing before the note begins would make the length close - open - 2 wrap around.
    if (open == name.npos || close == name.npos || close < open + 2)
        return std::nullopt;
    const std::string_view rest = name.substr(close + 1);
    if (!is_extension_or_nothing(rest))
        return std::nullopt;
    const auto scheme = scheme_of_bracket(name.substr(open + 2, close - open - 2));
    if (!scheme)
        return std::nullopt;
    return ConflictCopyName{std::string(name.substr(0, open)) + std::string(rest), *scheme};
}

// ownCloud's older form: "manifest_conflict-20240131-120000.enc".
std::optional<std::string> strip_owncloud(std::string_view name) {
    constexpr std::string_view MARK = "_conflict-";
    const std::size_t at = name.find(MARK);
    if (at == name.npos)
        return std::nullopt;
    // The dot is searched from the mark onwards. In "manifest_conflict-20240131-120000.enc" the
    // mark is at 8 and the dot at 33, leaving 33 - 8 - 10 = 15 characters of stamp. Without a dot
    // the stamp runs to the end of the name.
    const std::size_t dot = name.find('.', at);
    const std::string_view stamp =
        name.substr(at + MARK.size(), dot == name.npos ? name.npos : dot - at - MARK.size());
    if (stamp.size() != 15 || !all_of_class(stamp.substr(0, 8), isdigit) || stamp[8] != '-' ||
        !all_of_class(stamp.substr(9), isdigit))
        return std::nullopt;
    return std::string(name.substr(0, at)) + std::string(dot == name.npos ? "" : name.substr(dot));
}

std::optional<std::string> strip_rclone(std::string_view name) {
    for (const std::string_view suffix : {"..path1", "..path2"}) {
        // The name must be longer than the suffix, so that something remains after the cut.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return std::string(name.substr(0, name.size() - suffix.size()));
    }
    return std::nullopt;
}

// "<stem>-<device><ext>" for one of our own stems: "manifest", "vault" or a
// file id (whose own dashes sit at fixed places).
std::optional<std::string> strip_onedrive(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == name.npos || dot == 0)
        return std::nullopt;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot);
    for (const std::string_view known : {std::string_view("manifest"), std::string_view("vault")}) {
        // The stem must reach past the dash: "manifest-LAPTOP" gives "manifest", while "manifest-"
        // is left alone.
        if (stem.size() > known.size() + 1 && stem.starts_with(known) && stem[known.size()] == '-')
            return std::string(known) + std::string(extension);
    }
    // The dash after the device-free id is looked for at position 36, because an id has dashes of
    // its own; the size test comes first to keep that index in range.
    if (stem.size() > UUID_LENGTH + 1 && stem[UUID_LENGTH] == '-' &&
        is_canonical_uuid(stem.substr(0, UUID_LENGTH)))
        return std::string(stem.substr(0, UUID_LENGTH)) + std::string(extension);
    return std::nullopt;
}

// The device suffix is tried last because it takes any text after the dash. Tried earlier, it
// would swallow "manifest-LAPTOP (1).enc" whole, where the bracket scheme first removes " (1)" and
// reports a numbered duplicate.
std::optional<ConflictCopyName> strip_one_layer(std::string_view name) {
    if (auto original = strip_syncthing(name))
        return ConflictCopyName{std::move(*original), ConflictScheme::syncthing};
    if (auto copy = strip_bracket(name))
        return copy;
    if (auto original = strip_owncloud(name))
        return ConflictCopyName{std::move(*original), ConflictScheme::conflicted_copy};
    if (auto original = strip_rclone(name))
        return ConflictCopyName{std::move(*original), ConflictScheme::rclone_bisync};
    if (auto original = strip_onedrive(name))
        return ConflictCopyName{std::move(*original), ConflictScheme::onedrive};
    return std::nullopt;
}

// The length must match exactly, so nothing can stand between the id and the extension: 36 + 6 =
// 42 characters for a record.
bool has_id_stem(std::string_view name, std::string_view extension) {
    return name.size() == UUID_LENGTH + extension.size() && name.ends_with(extension) &&
           is_canonical_uuid(name.substr(0, UUID_LENGTH));
}

}  // namespace

bool is_shared_vault_name(std::string_view name) {
    return name == MANIFEST_NAME || name == HEADER_NAME || has_id_stem(name, RECORD_EXTENSION) ||
           has_id_stem(name, TOMBSTONE_EXTENSION);
}

std::optional<ConflictCopyName> recognise_conflict_copy(std::string_view name) {
    // A shared name is the file itself, not a copy of it.
    if (is_shared_vault_name(name))
        return std::nullopt;
    std::string current(name);
    std::optional<ConflictScheme> outermost;
    for (int depth = 0; depth < MAX_NESTING; ++depth) {
        std::optional<ConflictCopyName> layer = strip_one_layer(current);
        if (!layer)
            return std::nullopt;
        // The first layer removed names the scheme reported. "manifest (1).enc..path1" loses "
        // (1)" in the first round and "..path1" in the second, so it counts as a numbered
        // duplicate of "manifest.enc".
        if (!outermost)
            outermost = layer->scheme;
        if (is_shared_vault_name(layer->original))
            return ConflictCopyName{std::move(layer->original), *outermost};
        current = std::move(layer->original);
    }
    // Still no shared name after four layers: the name is not treated as a copy.
    return std::nullopt;
}

}  // namespace ferrolume
