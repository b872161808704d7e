#pragma once
// Walking UTF-8 text by Unicode scalars and by user-perceived characters, as
// the text code needs it. Text reaching layout may come from any file, so an
// ill-formed byte is read as U+FFFD and skipped on its own; nothing here fails.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>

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
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The scalar starting at s[i]; advances i past it (by one byte for an
// ill-formed sequence, which reads as U+FFFD).
inline char32_t decode(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    const size_t len = base::utf8SequenceLength(s, i);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    char32_t v = 0;
    switch (len) {
        case 2: v = (char32_t(p[0] & 0x1F) << 6) | char32_t(p[1] & 0x3F); break;
        case 3: v = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F); break;
        default:
            v = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                char32_t(p[3] & 0x3F);
            break;
    }
    i += len;
    return v;
}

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

// The Unicode White_Space property: space, tab, the line breaks, U+0085,
// no-break space, U+3000 and the other spaces.
inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

inline bool isLineBreak(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// White space that is not a line break: blanks.
inline bool isBlank(char32_t c) { return isWhiteSpace(c) && !isLineBreak(c); }

// The text without leading and trailing scalars for which `drop` holds.
template <typename Pred>
std::string_view trim(std::string_view s, Pred drop) {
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

inline std::string_view trimWhiteSpace(std::string_view s) {
    return trim(s, [](char32_t c) { return isWhiteSpace(c); });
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
    const int gcb = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb != U_GCB_OTHER && gcb != U_GCB_CONTROL && gcb != U_GCB_LF && gcb != U_GCB_CR;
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

inline size_t characterCount(std::string_view s) {
    if (scalarsAreCharacters(s)) {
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
    return base::graphemeCount(s);
}

}  // namespace TextScalars
