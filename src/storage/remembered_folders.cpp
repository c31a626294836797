/*
 * Moves the remembered folders between a map and one object in the configuration's JSON. Reading
 * skips what has the wrong type instead of raising, and an empty map writes no member.
 */
#include "storage/remembered_folders.h"

namespace ferrolume {

namespace {

constexpr const char* MEMBER = "last_folders";

}  // namespace

RememberedFolders read_remembered_folders(const Json& document) {
    RememberedFolders folders;
    if (!document.is_object())
        return folders;
    const auto member = document.find(MEMBER);
    if (member == document.end() || !member->is_object())
        return folders;
    for (auto it = member->begin(); it != member->end(); ++it) {
        // The type test comes first because get_ref raises on anything but a string; one bad
        // element does not cost the others.
        if (it->is_string() && !it->get_ref<const std::string&>().empty())
            folders[it.key()] = it->get<std::string>();
    }
    return folders;
}

void write_remembered_folders(const RememberedFolders& folders, Json& document) {
    if (folders.empty())
        return;
    Json member = Json::object();
    for (const auto& [purpose, folder] : folders)
        member[purpose] = folder;
    document[MEMBER] = std::move(member);
}

}  // namespace ferrolume
