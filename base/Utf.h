#pragma once
// UTF-8 and UTF-16 text. Text that comes from outside is checked; conversions
// repair what is broken (each invalid sequence or lone surrogate becomes U+FFFD)
// instead of failing, so a damaged name never costs the user the whole file.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view s);

// One step through UTF-8 text: the scalar whose sequence starts at s[i] and
// the sequence's length, or length 0 for an ill-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF or
// a sequence cut short). i must be below s.size(). Inline, with every read
// checked against the end right where it happens: text layout runs it for
// each character.
struct Utf8Step {
    char32_t scalar = 0;
    size_t length = 0;
};

inline Utf8Step utf8Step(std::string_view s, size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const size_t left = s.size() - i;
    const unsigned c = p[0];
    auto continues = [p](size_t k) { return (p[k] & 0xC0) == 0x80; };
    if (c < 0x80) return {c, 1};
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !continues(1)) return {};
        return {(char32_t(c & 0x1F) << 6) | char32_t(p[1] & 0x3F), 2};
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !continues(1) || !continues(2)) return {};
        if (c == 0xE0 && p[1] < 0xA0) return {};  // overlong
        if (c == 0xED && p[1] > 0x9F) return {};  // surrogates
        return {(char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F), 3};
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !continues(1) || !continues(2) || !continues(3)) return {};
        if (c == 0xF0 && p[1] < 0x90) return {};  // overlong
        if (c == 0xF4 && p[1] > 0x8F) return {};  // past U+10FFFF
        return {(char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                    char32_t(p[3] & 0x3F),
                4};
    }
    return {};
}

// Length of the well-formed UTF-8 sequence that starts s[i], or 0 when none does.
inline size_t utf8SequenceLength(std::string_view s, size_t i) { return utf8Step(s, i).length; }

// The scalar starting at s[i]; advances i past it, by one byte for an
// ill-formed sequence, which reads as U+FFFD. ASCII and the three-byte
// sequences of lead bytes E1-EC (most of CJK), which take any two
// continuation bytes, are read before the general step.
[[gnu::always_inline]] inline char32_t decodeUtf8(std::string_view s, size_t& i) {
    const auto* q = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned c = q[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    if (c - 0xE1u <= 0x0Bu && i + 2 < s.size() && (q[i + 1] & 0xC0) == 0x80 && (q[i + 2] & 0xC0) == 0x80) {
        const char32_t v = (char32_t(c & 0x0F) << 12) | (char32_t(q[i + 1] & 0x3F) << 6) | char32_t(q[i + 2] & 0x3F);
        i += 3;
        return v;
    }
    const Utf8Step step = utf8Step(s, i);
    if (step.length == 0) {
        ++i;
        return 0xFFFD;
    }
    i += step.length;
    return step.scalar;
}

// The text with every ill-formed sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view s);

std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void appendUtf8(std::string& out, char32_t cp);

// ISO 8859-1 bytes as UTF-8: each byte is the code point of the same value.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace base
