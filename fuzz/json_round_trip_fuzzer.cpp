// The JSON text reader and the two writers: what is written from a parsed
// document reads back to the same text, in both forms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "utils/errors.h"
#include "utils/json_text.h"

using namespace ferrolume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> parsed = fuzzing::parsed_or_refused(data, size);
    if (!parsed)
        return 0;
    const Json& document = *parsed;
    const std::string line = dump_json_line(document);
    fuzzing::require(dump_json_line(parse_json(line)) == line, "the one-line form is stable");
    const std::string indented = dump_json_indented(document);
    fuzzing::require(dump_json_indented(parse_json(indented)) == indented,
                     "the indented form is stable");
    fuzzing::require(parse_json(indented) == parse_json(line), "both forms hold the same value");
    return 0;
}
