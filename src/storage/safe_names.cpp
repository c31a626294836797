/*
 * Builds paths from names and ids that may be malformed, and looks for names not yet in use.
 * free_destination joins the name as it gets it, so a name from a vault needs plain_file_name
 * first. Nothing here creates a file: a name found free can be taken before it is used.
 */
#include "storage/safe_names.h"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "storage/posix_file.h"
#include "utils/file_error_text.h"
#include "utils/uuid.h"

namespace ferrolume {

std::string plain_file_name(std::string_view name) {
    const auto separator = name.rfind('/');
    std::string component(separator == std::string_view::npos ? name : name.substr(separator + 1));
    // Done before the dot tests: dropping a NUL between two dots leaves "..", which would
    // otherwise get through.
    std::erase(component, '\0');
    if (component.empty() || component == "." || component == "..")
        return EXPORT_FALLBACK_NAME;
    return component;
}

std::filesystem::path payload_path_for(const std::filesystem::path& data_dir,
                                       std::string_view file_id) {
    if (!is_canonical_uuid(file_id))
        return {};
    return data_dir / (std::string(file_id) + ".dat");
}

namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string utf8_prefix(const std::string& text, std::size_t size) {
    if (size >= text.size())
        return text;
    // text[size] is the first byte left out; if it continues a character, the cut falls inside
    // that character. In «año» a limit of 2 splits the ñ, so the result is «a».
    while (size > 0 && is_continuation_byte(text[size]))
        --size;
    return text.substr(0, size);
}

std::string numbered_name(const std::string& name, unsigned long n) {
    const auto dot = name.rfind('.');
    const bool has_suffix = dot != std::string::npos && dot != 0;
    std::string stem = has_suffix ? name.substr(0, dot) : name;
    std::string suffix = has_suffix ? name.substr(dot) : std::string();
    const std::string number = "_" + std::to_string(n);
    // Also keeps the unsigned subtraction below from wrapping. With number 10 and the suffix
    // ".txt", the room is 255 - 3 - 4 = 248 bytes.
    if (number.size() + suffix.size() >= NAME_MAX) {
        stem += suffix;
        suffix.clear();
    }
    // A name that already fills the limit gets its number by giving up the
    // end of its stem: otherwise no numbered name could ever be created.
    const std::size_t room = NAME_MAX - number.size() - suffix.size();
    return utf8_prefix(stem, room) + number + suffix;
}

std::filesystem::path free_destination(const std::filesystem::path& folder, const std::string& name,
                                       const NameSearchStep& before_each_try) {
    std::filesystem::path candidate = folder / name;
    if (!names_anything(candidate))
        return candidate;
    for (unsigned long n = 1; n <= MAX_NUMBERED_NAMES; ++n) {
        if (before_each_try)
            before_each_try();
        candidate = folder / numbered_name(name, n);
        if (!names_anything(candidate))
            return candidate;
    }
    throw FileSystemError(
        "link", folder / name, std::make_error_code(std::errc::file_exists),
        "No queda ningún nombre libre para «" + name + "» en «" + folder.string() + "».");
}

}  // namespace ferrolume
