/*
 * Makes random UUID text and checks such text for its canonical form.
 */
#include "utils/uuid.h"

#include <array>

#include "utils/hex.h"
#include "utils/secure_random.h"

namespace ferrolume {

std::string uuid4() {
    std::array<std::uint8_t, 16> raw{};
    secure_random_fill(raw.data(), raw.size());
    // Replaces the high half only: 0xa7 becomes 0x47.
    raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0f) | 0x40);  // version 4
    // Fixes the top two bits, so this group starts with 8, 9, a or b.
    raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3f) | 0x80);  // RFC 4122 variant
    const std::string hex = to_hex(raw);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Checks length, hyphens and digits, but not the version or variant.
bool is_canonical_uuid(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace ferrolume
