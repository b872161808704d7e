/*
 * Draws sixteen random bytes, fixes the version and variant bits, and writes them as hexadecimal
 * with hyphens.
 */
#include "base/Uuid.h"

#include "base/Hex.h"

#include <array>
#include <cstdint>
#include <random>

namespace base {

std::string randomUuid() {
    std::random_device source;
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); i += 4) {
        // One draw fills four bytes, lowest first.
        const uint32_t r = source();
        for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        appendHex(out, b[i], 2, HexCase::lower);
    }
    return out;
}

}  // namespace base
