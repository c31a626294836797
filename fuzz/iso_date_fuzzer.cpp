// The date reader behind every date the interface shows: any text gives
// "-", a "DD/MM/YYYY HH:MM" reading, or the text's first characters, and
// never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "utils/formatting.h"

using namespace ferrolume;

namespace {

bool is_display_date(const std::string& text) {
    constexpr std::string_view shape = "dd/dd/dddd dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::text_of(data, size);
    const std::string shown = format_iso_date(text);
    if (text.empty()) {
        fuzzing::require(shown == "-", "an empty date shows as a dash");
        return 0;
    }
    fuzzing::require(is_display_date(shown) || text.starts_with(shown),
                     "a date shows read or as the start of its text");
    return 0;
}
