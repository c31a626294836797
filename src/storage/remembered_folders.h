#pragma once

#include <map>
#include <string>

#include "utils/json_text.h"

namespace ferrolume {

// The last folder used for each purpose of the file choosers ("import",
// "export", "vault"), kept in the configuration so that the next chooser of
// that purpose opens there, also after a restart.
using RememberedFolders = std::map<std::string, std::string>;

// Versions that predate the member ignore it; a damaged member, or a damaged
// element of it, reads as nothing remembered.
RememberedFolders read_remembered_folders(const Json& document);
void write_remembered_folders(const RememberedFolders& folders, Json& document);

}  // namespace ferrolume
