#include "storage/sync_temporary_name.h"

#include <array>

#include "utils/uuid.h"

namespace ferrolume {
namespace {

constexpr std::size_t PAYLOAD_ID_LENGTH = 36;
constexpr std::string_view PAYLOAD_EXTENSION = ".dat";

// "<id>.dat", optionally followed by ".<anything>" (the engine's own tag).
std::optional<std::string> leading_payload_id(std::string_view text) {
    const std::size_t name_length = PAYLOAD_ID_LENGTH + PAYLOAD_EXTENSION.size();
    if (text.size() < name_length || !is_canonical_uuid(text.substr(0, PAYLOAD_ID_LENGTH)) ||
        text.substr(PAYLOAD_ID_LENGTH, PAYLOAD_EXTENSION.size()) != PAYLOAD_EXTENSION)
        return std::nullopt;
    if (text.size() > name_length && text[name_length] != '.')
        return std::nullopt;
    return std::string(text.substr(0, PAYLOAD_ID_LENGTH));
}

struct Wrapping {
    std::string_view prefix;
    std::string_view suffix;
};

// Each engine's temporary name is the payload's name between a prefix and a
// suffix, with at most a tag of its own after the payload's name.
constexpr std::array<Wrapping, 6> WRAPPINGS = {{
    {".syncthing.", ".tmp"},
    {"~syncthing~", ".tmp"},
    {".unison.", ".unison.tmp"},
    {"", ".partial"},
    {"", ".part"},
    {".", ""},  // Nextcloud's ".<name>.~<hex>"
}};

}  // namespace

std::optional<std::string> payload_id_in_transit(std::string_view name) {
    for (const Wrapping& wrapping : WRAPPINGS) {
        if (name.size() <= wrapping.prefix.size() + wrapping.suffix.size() ||
            !name.starts_with(wrapping.prefix) || !name.ends_with(wrapping.suffix))
            continue;
        const std::string_view inner = name.substr(
            wrapping.prefix.size(), name.size() - wrapping.prefix.size() - wrapping.suffix.size());
        if (wrapping.prefix == "." && inner.find(".~") == inner.npos)
            continue;
        if (auto id = leading_payload_id(inner))
            return id;
    }
    return std::nullopt;
}

}  // namespace ferrolume
