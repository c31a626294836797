// Alone in its file: test programs replace this object at link time with a
// switchable availability, which works only while nothing else here is needed.
#include "crypto/argon2_probe.h"
#include "crypto/kdf.h"

namespace ferrolume {

bool HAS_ARGON2() {
    static const bool probed = detail::argon2_passes_known_answer();
    return probed;
}

}  // namespace ferrolume
