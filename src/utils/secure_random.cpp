/*
 * Fills buffers from OpenSSL's generator and builds byte vectors on top of that.
 */
#include "utils/secure_random.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace ferrolume {

void secure_random_fill(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        // RAND_bytes takes an int length, so 3 GiB is drawn as 2147483647 bytes, then 1073741825.
        const int chunk =
            size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(out, chunk) != 1) {
            throw std::runtime_error("No se pudieron obtener bytes aleatorios seguros.");
        }
        out += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

Bytes secure_random_bytes(std::size_t size) {
    Bytes out(size);
    if (size > 0)
        secure_random_fill(out.data(), size);
    return out;
}

}  // namespace ferrolume
