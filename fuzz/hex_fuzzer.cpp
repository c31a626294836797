// The lenient hex reader: any text is either refused with
// InvalidArgumentError or read into bytes whose canonical hex is the text's
// digits, lower-cased, without its white space.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "utils/errors.h"
#include "utils/hex.h"

using namespace ferrolume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzing::text_of(data, size);
    Bytes bytes;
    try {
        bytes = from_hex(text);
    } catch (const InvalidArgumentError&) {
        return 0;
    }
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        else
            fuzzing::require(std::isspace(static_cast<unsigned char>(c)) != 0,
                             "only digits and white space are accepted");
    }
    fuzzing::require(to_hex(bytes) == digits, "the bytes are the text's digits");
    return 0;
}
