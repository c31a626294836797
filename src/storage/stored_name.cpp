/*
 * Checks a name rule by rule and returns the first broken one as a sentence for the user;
 * require_stored_name raises that same sentence, so both share one set of rules.
 */
#include "storage/stored_name.h"

#include "utils/errors.h"
#include "utils/utf8.h"

namespace ferrolume {
namespace {

bool is_well_formed_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // decode_utf8 moves i past the character it read, which is what ends the loop.
        if (!decode_utf8(text, i))
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> stored_name_problem(std::string_view name) {
    if (name.empty())
        return "El nombre no puede estar vacío.";
    if (name == "." || name == "..")
        return "El nombre no puede ser «.» ni «..».";
    if (name.find('/') != std::string_view::npos)
        return "El nombre no puede contener «/».";
    if (name.find('\0') != std::string_view::npos)
        return "El nombre no puede contener el carácter nulo.";
    // Bytes, not characters: 128 times «ñ» takes 256 bytes and is refused.
    if (name.size() > MAX_STORED_NAME_BYTES) {
        return "El nombre ocupa " + std::to_string(name.size()) + " bytes; el máximo es " +
               std::to_string(MAX_STORED_NAME_BYTES) + ".";
    }
    if (!is_well_formed_utf8(name))
        return "El nombre no es texto UTF-8 válido.";
    return std::nullopt;
}

void require_stored_name(std::string_view name) {
    if (std::optional<std::string> problem = stored_name_problem(name))
        throw InvalidArgumentError(*problem);
}

}  // namespace ferrolume
