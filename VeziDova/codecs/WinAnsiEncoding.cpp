#include "VeziDova/codecs/WinAnsiEncoding.h"

#include <algorithm>
#include <array>

#include "base/Utf.h"

namespace WinAnsiEncoding {
namespace {

// Code page 1252 is Latin-1 but for bytes 0x80 to 0x9F, which Latin-1 gives
// to its C1 controls; 0 marks the five that code page 1252 leaves unassigned.
// WinAnsi has no controls, so below 0x80 it is printable ASCII. A constant
// table needs no first-use initialisation and is safe to read from any thread.
constexpr std::array<char16_t, 32> k80To9F = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

// The scalars that are their own byte.
bool isItsOwnByte(char32_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF); }

}  // namespace

std::optional<char32_t> scalar(uint8_t byte) {
    if (isItsOwnByte(byte)) return byte;
    if (byte >= 0x80 && byte <= 0x9F && k80To9F[byte - 0x80] != 0) return k80To9F[byte - 0x80];
    return std::nullopt;
}

std::optional<uint8_t> byte(char32_t scalar) {
    if (isItsOwnByte(scalar)) return static_cast<uint8_t>(scalar);
    // The zeros of the table are no character, and a scalar past U+FFFF is in no entry.
    if (scalar == 0 || scalar > 0xFFFF) return std::nullopt;
    const auto it = std::find(k80To9F.begin(), k80To9F.end(), static_cast<char16_t>(scalar));
    if (it == k80To9F.end()) return std::nullopt;
    return static_cast<uint8_t>(0x80 + (it - k80To9F.begin()));
}

std::optional<std::string> encode(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto [scalar, len] = base::utf8Step(utf8, i);
        if (len == 0) return std::nullopt;
        auto b = byte(scalar);
        if (!b) return std::nullopt;
        out.push_back(static_cast<char>(*b));
        i += len;
    }
    return out;
}

bool canEncode(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto [scalar, len] = base::utf8Step(utf8, i);
        if (len == 0 || !byte(scalar)) return false;
        i += len;
    }
    return true;
}

}  // namespace WinAnsiEncoding
