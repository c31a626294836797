/*
 * Converts bytes to hexadecimal text and back, two digits per byte with the high half first. The
 * reader relies on hex_value giving -1 for a character that is no digit, and it throws at the
 * first problem, so a partial result is never returned.
 */
#include "utils/hex.h"

#include "utils/errors.h"

namespace ferrolume {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string to_hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

Bytes from_hex(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 2);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (is_ascii_space(text[i])) {
            ++i;
            continue;
        }
        // Whitespace may separate byte pairs but never split one.
        if (i + 1 >= n) {
            throw InvalidArgumentError("Texto hexadecimal no válido: número impar de dígitos.");
        }
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) {
            // Positions count from zero over the whole text, white space included: "4g" reports
            // position 1.
            const std::size_t bad = hi < 0 ? i : i + 1;
            // A digit followed by white space is half a pair, so "4 1" is reported as an odd count
            // although it holds two digits.
            if (hi >= 0 && is_ascii_space(text[i + 1])) {
                throw InvalidArgumentError("Texto hexadecimal no válido: número impar de dígitos.");
            }
            throw InvalidArgumentError(
                "Texto hexadecimal no válido: carácter no hexadecimal en la posición " +
                std::to_string(bad) + ".");
        }
        out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
        i += 2;
    }
    return out;
}

}  // namespace ferrolume
