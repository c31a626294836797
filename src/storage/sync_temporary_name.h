#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrolume {

// The id of the payload ("<id>.dat") that a sync engine is still writing
// under a temporary name of its own, or nothing for any other name:
//   Syncthing   ".syncthing.<name>.tmp" (and "~syncthing~<name>.tmp")
//   rclone      "<name>.partial", "<name>.<random>.partial"
//   Nextcloud,  ".<name>.~<hex>", "<name>.part", "<name>.~<hex>.part"
//   ownCloud
//   unison      ".unison.<name>.<hash>.unison.tmp"
// Dropbox transfers outside the synced folder and leaves nothing to see.
std::optional<std::string> payload_id_in_transit(std::string_view name);

}  // namespace ferrolume
