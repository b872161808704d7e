#include "VeziDova/import/flowjo/FlowJoText.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "VeziDova/codecs/MacRomanEncoding.h"
#include "base/Checked.h"
#include "base/Hex.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace FlowJoText {

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::u16string foldCase(std::string_view s) {
    const std::u16string u = base::utf8ToUtf16(s);
    if (u.empty()) return u;
    // Full folding can lengthen a text; three units per unit is its worst case.
    std::u16string out(u.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), u.data(),
                                    static_cast<int32_t>(u.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return u;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

std::optional<std::string> macRomanToUtf8(std::string_view bytes) {
    // The bound the reading always had: no workspace holds a text that long,
    // and its UTF-8 could take three times as much again.
    if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) return std::nullopt;
    return MacRomanEncoding::toUtf8(bytes);
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = base::hexDigitValue(text[i + 1]);
        const int lo = base::hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    if (out.find('\0') != std::string::npos || !base::isValidUtf8(out)) return std::nullopt;
    return out;
}

bool containsCaseless(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return true;
    if (isAscii(text) && isAscii(pattern)) {
        auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                              [](char a, char b) { return asciiLower(a) == asciiLower(b); });
        return it != text.end();
    }
    const std::u16string t = foldCase(text);
    const std::u16string p = foldCase(pattern);
    return t.find(p) != std::u16string::npos;
}

bool isLetterOrNumber(char32_t cp) {
    const uint32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isWordChar(char32_t cp) { return cp == U'_' || isLetterOrNumber(cp); }

std::pair<char32_t, size_t> codePointAt(std::string_view s, size_t i) {
    const base::Utf8Step step = base::utf8Step(s, i);
    if (step.length == 0) return {U'\uFFFD', 1};
    return {step.scalar, step.length};
}

char32_t codePointBefore(std::string_view s, size_t end) {
    if (end == 0) return U'\uFFFD';
    size_t start = end - 1;
    // Back over at most three continuation bytes to the sequence's first byte.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto [cp, len] = codePointAt(s, start);
    return start + len == end ? cp : U'\uFFFD';
}

int64_t roundToInteger(double v) { return base::clampToInt64(std::round(v)); }

int64_t pointsToPixels(double points) { return roundToInteger(points * 4.0 / 3.0); }

std::optional<double> parseFiniteNumber(std::string_view text) {
    const std::optional<double> v = base::parseDouble(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<int64_t> parseInteger(std::string_view text, int base) {
    // from_chars takes a minus but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace FlowJoText
