// A KDF parameter record as it appears in a header or a PIN record: every
// record is either refused with a documented error or yields a key of the
// length it names.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "crypto/exceptions.h"
#include "crypto/kdf.h"
#include "fuzz_support.h"
#include "utils/errors.h"
#include "utils/json_text.h"

using namespace ferrolume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::treat_argon2_as_available();
    const std::optional<Json> parsed = fuzzing::parsed_or_refused(data, size);
    if (!parsed)
        return 0;
    const KdfParams& record = *parsed;
    try {
        const SecureBuffer key = derive_kek("contraseña", record);
        const auto length = record.find("length");
        const std::size_t expected = length == record.end()
                                         ? static_cast<std::size_t>(DERIVED_KEY_LENGTH)
                                         : length->get<std::size_t>();
        fuzzing::require(key.size() == expected, "the key has the length the record names");
        fuzzing::require(
            key.size() >= MIN_DERIVED_KEY_LENGTH && key.size() <= MAX_DERIVED_KEY_LENGTH,
            "the key length is within the bounds");
    } catch (const FerrolumeCryptoError&) {
    } catch (const InvalidArgumentError&) {
    } catch (const KeyNotFoundError&) {
    }
    return 0;
}
