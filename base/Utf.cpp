/*
 * Checks UTF-8 and converts it to and from UTF-16 and Latin-1. Reading goes through decodeUtf8 and
 * utf8SequenceLength of the header, and most writing through appendUtf8. Repair happens at both
 * ends: the reader turns an ill-formed byte into U+FFFD, the writer does so for a code point that
 * UTF-8 cannot hold. No state is kept between calls.
 */
#include "base/Utf.h"

#include <cstdint>
#include <cstring>

namespace base {

bool isValidUtf8(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // ASCII runs dominate (Base64 images, identifiers): test eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            // memcpy because p + i need not be aligned for a uint64_t.
            std::memcpy(&w, p + i, 8);
            // A top bit set in any of the eight bytes means one is not ASCII; i stays at the
            // block's start.
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        // The block loop can stop exactly at n, where p[i] would lie past the end.
        if (i >= n) break;
        const auto lead = static_cast<uint8_t>(p[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes E1-EC (most of CJK) take any two continuation bytes.
        if (lead - 0xE1u <= 0x0Bu && i + 2 < n && (static_cast<uint8_t>(p[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<uint8_t>(p[i + 2]) & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        size_t len = utf8SequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Must precede the length choice: 0xD800 would otherwise be written as ED A0 80, which is
    // ill-formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string repairUtf8(std::string_view s) {
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    // Only a first guess: U+FFFD takes three bytes and may replace one.
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) appendUtf8(out, decodeUtf8(s, i));
    return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = decodeUtf8(s, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        appendUtf8(out, u);
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    // Each high byte grows to two, so the count makes the reservation exact.
    size_t high = 0;
    for (char ch : bytes) high += static_cast<unsigned char>(ch) >= 0x80;
    if (high == 0) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + high);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace base
