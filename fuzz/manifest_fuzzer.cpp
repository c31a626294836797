// A decrypted manifest's text into its records: refused with a documented
// error, or read into records that write out and read back unchanged; and
// the direct reader of the usual shape yields exactly what the general one
// does whenever it reads a text at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "storage/manifest_text_reader.h"
#include "storage/models.h"
#include "utils/errors.h"
#include "utils/json_text.h"

using namespace ferrolume;

namespace {

// Every field of every entry, in order, and the key each is listed under.
std::string records_text(const VaultManifest& manifest) {
    std::string text = manifest.to_json_line();
    for (const auto& [key, entry] : manifest.files)
        text += "|" + key + "=" + entry.id;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<VaultManifest> direct = read_usual_manifest(fuzzing::text_of(data, size));
    const std::optional<Json> parsed = fuzzing::parsed_or_refused(data, size);
    fuzzing::require(!direct || parsed, "the direct reader reads only JSON");
    if (!parsed)
        return 0;
    const Json& document = *parsed;
    VaultManifest manifest;
    try {
        manifest = VaultManifest::from_dict(document);
    } catch (const InvalidArgumentError&) {
        fuzzing::require(!direct, "the direct reader reads only what the general one accepts");
        return 0;
    } catch (const KeyNotFoundError&) {
        fuzzing::require(!direct, "the direct reader reads only what the general one accepts");
        return 0;
    }
    fuzzing::require(!direct || records_text(*direct) == records_text(manifest),
                     "the direct reader yields the general reader's records");
    const Json written = manifest.to_dict();
    const Json rewritten = VaultManifest::from_dict(parse_json(dump_json_line(written))).to_dict();
    fuzzing::require(dump_json_line(written) == dump_json_line(rewritten),
                     "a manifest read back from its own text is unchanged");
    return 0;
}
