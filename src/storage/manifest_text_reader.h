#pragma once

#include <optional>
#include <string_view>

#include "storage/models.h"

namespace ferrolume {

// Reads a manifest's plaintext: the same records and the same errors as
// VaultManifest::from_dict(parse_json(text)). A manifest of the usual shape
// (the one this program writes) is read straight into its records; building
// a JSON value of every entry first took most of the time of opening a large
// vault. Any other text, every malformed or hostile one included, takes the
// general path, so what it yields or raises does not change.
VaultManifest read_manifest_text(std::string_view text);

// The direct reading alone: nothing when the text is not of the usual shape
// (each member once, no unknown ones, every entry complete with values of
// the right kinds, sizes of at most 18 digits, no byte-order mark) or is not
// JSON at all.
std::optional<VaultManifest> read_usual_manifest(std::string_view text);

}  // namespace ferrolume
