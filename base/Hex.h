#pragma once
// Hexadecimal digits: reading them (escapes in JSON and string tables, colour
// texts) and writing them (PDF names and strings, escapes, colours, ids).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The value of one hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

// A whole text of hexadecimal digits as a number: no sign, prefix or spaces.
// Nothing for the empty text, any other character, or a value beyond 64 bits
// (leading zeros do not count toward that).
constexpr std::optional<uint64_t> parseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0 || v > (UINT64_MAX >> 4)) return std::nullopt;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    return v;
}

enum class HexCase { lower, upper };

// Appends the value in hexadecimal, most significant digit first, padded with
// zeros to at least minDigits digits (printf's "%0*llX" or "%0*llx").
inline void appendHex(std::string& out, uint64_t v, int minDigits, HexCase letters = HexCase::upper) {
    const char* digits = letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int count = 1;
    while (count < 16 && (v >> (4 * count)) != 0) ++count;
    for (int k = (minDigits > count ? minDigits : count) - 1; k >= 0; --k) {
        out.push_back(k >= 16 ? '0' : digits[(v >> (4 * k)) & 15]);
    }
}

}  // namespace base
