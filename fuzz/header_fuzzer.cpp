// vault.meta bytes through everything unlock checks before it derives the
// key, and the derivation and unwrapping behind them with a cheap stand-in
// primitive. Any outcome other than an unwrapped key or one of the
// documented refusals is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "crypto/envelope.h"
#include "crypto/exceptions.h"
#include "crypto/secret_text.h"
#include "fuzz_support.h"
#include "utils/errors.h"
#include "utils/json_text.h"

using namespace ferrolume;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::treat_argon2_as_available();
    const std::optional<Json> parsed = fuzzing::parsed_or_refused(data, size);
    if (!parsed)
        return 0;
    const Json& header = *parsed;
    try {
        const SecureBuffer dek = unlock_vault_dek(header, SecretText::copy_of("contraseña"));
        fuzzing::require(dek.size() > 0, "an unwrapped key is never empty");
    } catch (const FerrolumeCryptoError&) {
    } catch (const InvalidArgumentError&) {
    } catch (const KeyNotFoundError&) {
    }
    return 0;
}
