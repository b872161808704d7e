#pragma once
// Walking UTF-8 text by Unicode scalars and by user-perceived characters, as
// the text code needs it. Text reaching layout may come from any file, so an
// ill-formed byte is read as U+FFFD and skipped on its own; nothing here fails.

#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Unicode.h"
#include "base/Utf.h"

namespace TextScalars {

// A whole text read as a plain decimal number ("12", "-.5", "3."); nothing for
// anything else, exponents and digits of other scripts included.
inline std::optional<double> parsePlainDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return std::nullopt;
    }
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

inline bool isAscii(std::string_view s) {
    size_t i = 0;
    // Eight bytes at a time: texts are mostly ASCII.
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    }
    return true;
}

// The bytes of the text that do not continue a UTF-8 sequence (0x80-0xBF
// are continuation bytes); for well-formed text, the number of its scalars.
inline size_t leadByteCount(std::string_view s) {
    size_t continuations = 0;
    size_t i = 0;
    // Eight bytes at a time: a continuation byte has its top bit set and the
    // one below it clear.
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        continuations += static_cast<size_t>(std::popcount(w & ~(w << 1) & 0x8080808080808080ull));
    }
    for (; i < s.size(); ++i) continuations += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 ? 1 : 0;
    return s.size() - continuations;
}

// ASCII without CR: every byte is a character of its own.
inline bool isOneCharPerByte(std::string_view s) {
    return isAscii(s) && s.find('\r') == std::string_view::npos;
}

// The scalar starting at s[i]; advances i past it (by one byte for an
// ill-formed sequence, which reads as U+FFFD).
[[gnu::always_inline]] inline char32_t decode(std::string_view s, size_t& i) { return base::decodeUtf8(s, i); }

// The two properties the layout asks of every character beyond ASCII,
// looked up in ICU once per code point of the Basic Multilingual Plane and
// remembered for the process (the answers never change).
namespace properties {

inline constexpr uint8_t known = 0x80;  // 0 marks a code point not looked up yet
inline constexpr uint8_t whiteSpace = 0x01;
inline constexpr uint8_t mayCluster = 0x02;

// ICU's answers, asked outside this header so that its includers do not
// depend on ICU.
bool icuWhiteSpace(char32_t c);
bool icuMayCluster(char32_t c);
// The remembered byte of a code point: `known` plus the flags that hold.
uint8_t compute(char32_t c);

// For a scalar below U+10000.
inline uint8_t ofBmp(char32_t c) {
    static std::atomic<uint8_t> cache[0x10000];
    uint8_t v = cache[c].load(std::memory_order_relaxed);
    if (v == 0) {
        v = compute(c);
        cache[c].store(v, std::memory_order_relaxed);
    }
    return v;
}

}  // namespace properties

template <typename F>
void forEachScalar(std::string_view s, F&& f) {
    size_t i = 0;
    while (i < s.size()) f(decode(s, i));
}

inline char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    size_t i = 0;
    return decode(s, i);
}

// White space among ASCII: tab, LF, VT, FF, CR and space, as bits of one mask.
inline bool isAsciiWhiteSpace(char32_t c) {
    constexpr uint64_t mask = (uint64_t{0x1F} << 9) | (uint64_t{1} << 32);
    return c < 64 && ((mask >> c) & 1) != 0;
}

// The Unicode White_Space property: space, tab, the line breaks, U+0085,
// no-break space, U+3000 and the other spaces.
inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return isAsciiWhiteSpace(c);
    if (c < 0x10000) return (properties::ofBmp(c) & properties::whiteSpace) != 0;
    return properties::icuWhiteSpace(c);
}

inline bool isLineBreak(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// White space that is not a line break: blanks.
inline bool isBlank(char32_t c) { return isWhiteSpace(c) && !isLineBreak(c); }

// The text without leading and trailing scalars for which `drop` holds.
template <typename Pred>
std::string_view trimSlowly(std::string_view s, Pred drop) {
    size_t start = 0;
    while (start < s.size()) {
        size_t j = start;
        if (!drop(decode(s, j))) break;
        start = j;
    }
    size_t end = s.size();
    // From the back while the text ends in ASCII; a non-ASCII ending is found
    // by walking forward, since sequences cannot be read backwards safely.
    while (end > start && static_cast<unsigned char>(s[end - 1]) < 0x80) {
        if (!drop(static_cast<char32_t>(s[end - 1]))) return s.substr(start, end - start);
        --end;
    }
    if (end == start) return s.substr(start, 0);
    size_t last = start;
    size_t i = start;
    while (i < end) {
        if (!drop(decode(s, i))) last = i;
    }
    return s.substr(start, last - start);
}

template <typename Pred>
std::string_view trim(std::string_view s, Pred drop) {
    if (s.empty()) return s;
    // Mostly there is nothing to trim, which two ASCII ends show at once.
    const auto head = static_cast<unsigned char>(s.front());
    const auto tail = static_cast<unsigned char>(s.back());
    if (head < 0x80 && tail < 0x80 && !drop(char32_t(head)) && !drop(char32_t(tail))) return s;
    return trimSlowly(s, drop);
}

inline std::string_view trimWhiteSpace(std::string_view s) {
    if (s.empty()) return s;
    const auto head = static_cast<unsigned char>(s.front());
    const auto tail = static_cast<unsigned char>(s.back());
    if (head < 0x80 && tail < 0x80 && !isAsciiWhiteSpace(head) && !isAsciiWhiteSpace(tail)) return s;
    return trimSlowly(s, [](char32_t c) { return isWhiteSpace(c); });
}
inline std::string_view trimBlanks(std::string_view s) {
    return trim(s, [](char32_t c) { return isBlank(c); });
}

inline std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Full Unicode lower-casing, cheap for the ASCII texts that dominate.
inline std::string lower(std::string_view s) { return isAscii(s) ? asciiLower(s) : base::toLower(s); }

// Whether a scalar may join a neighbour in one user-perceived character
// (combining marks, joiners, Hangul jamo, regional indicators, prepended
// marks). Texts without such scalars have one character per scalar, apart
// from CR LF.
inline bool mayCluster(char32_t c) {
    if (c < 0x300) return false;
    if (c < 0x10000) return (properties::ofBmp(c) & properties::mayCluster) != 0;
    return properties::icuMayCluster(c);
}

inline bool scalarsAreCharacters(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (mayCluster(decode(s, i))) return false;
    }
    return true;
}

// Calls f with each user-perceived character (extended grapheme cluster).
template <typename F>
void forEachCharacter(std::string_view s, F&& f) {
    if (s.empty()) return;
    if (scalarsAreCharacters(s)) {
        // One character per scalar (an ill-formed byte alone), CR LF together.
        size_t i = 0;
        while (i < s.size()) {
            const size_t start = i;
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                i += 2;
            } else {
                decode(s, i);
            }
            f(s.substr(start, i - start));
        }
        return;
    }
    const std::vector<size_t> b = base::graphemeBoundaries(s);
    for (size_t k = 1; k < b.size(); ++k) f(s.substr(b[k - 1], b[k] - b[k - 1]));
}

// The number of characters of a text known to have one character per scalar
// (CR LF apart).
inline size_t scalarCharacterCount(std::string_view s) {
    size_t n = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            i += 2;
        } else {
            decode(s, i);
        }
        ++n;
    }
    return n;
}

inline size_t characterCount(std::string_view s) {
    if (isOneCharPerByte(s)) return s.size();
    if (scalarsAreCharacters(s)) return scalarCharacterCount(s);
    return base::graphemeCount(s);
}

}  // namespace TextScalars
