// A decrypted manifest's text into its records: refused with a documented
// error, or read into records that write out and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_support.h"
#include "storage/models.h"
#include "utils/errors.h"
#include "utils/json_text.h"

using namespace ferrolume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> parsed = fuzzing::parsed_or_refused(data, size);
    if (!parsed)
        return 0;
    const Json& document = *parsed;
    VaultManifest manifest;
    try {
        manifest = VaultManifest::from_dict(document);
    } catch (const InvalidArgumentError&) {
        return 0;
    } catch (const KeyNotFoundError&) {
        return 0;
    }
    const Json written = manifest.to_dict();
    const Json rewritten = VaultManifest::from_dict(parse_json(dump_json_line(written))).to_dict();
    fuzzing::require(dump_json_line(written) == dump_json_line(rewritten),
                     "a manifest read back from its own text is unchanged");
    return 0;
}
