#pragma once
// Text helpers of the FlowJo import: the classic Mac text encoding of old
// workspaces, the percent-encoding of FlowJo's file URIs and placeholders,
// caseless search, and the rounding of FlowJo's point lengths to whole
// design pixels. Every function is pure and safe on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The import reports how far it has come as a fraction from 0 to 1, always on
// the calling thread; an empty function reports nothing.
using ImportProgress = std::function<void(double)>;

namespace FlowJoText {

// Mac OS Roman bytes as UTF-8 (every byte has a character); nothing for a text
// of 1 GiB or more.
std::optional<std::string> macRomanToUtf8(std::string_view bytes);

// Decodes %XX escapes (hexadecimal digits in either case); every other byte
// stays. Nothing for a "%" not followed by two hexadecimal digits, for a result
// that is not UTF-8, and for a result holding a NUL: a NUL cut into a name
// would make the name end early wherever it is used as a C string or a path.
std::optional<std::string> percentDecode(std::string_view text);

// Whether pattern occurs in text when case is ignored (Unicode case folding).
bool containsCaseless(std::string_view text, std::string_view pattern);

// Letters and numbers in the Unicode sense (general categories L and N).
bool isLetterOrNumber(char32_t cp);
// A word character of the regular expressions (letters, numbers, "_").
bool isWordChar(char32_t cp);
// The code point that starts at s[i] and its length in bytes (1 and U+FFFD for
// a byte that starts no well-formed sequence).
std::pair<char32_t, size_t> codePointAt(std::string_view s, size_t i);
// The code point that ends just before s[end] (U+FFFD for an ill-formed tail).
char32_t codePointBefore(std::string_view s, size_t end);

// Rounds half away from zero; values beyond the 64-bit range saturate and NaN
// gives 0, so no file can make a rounding undefined.
int64_t roundToInteger(double v);

// FlowJo lengths are points; the program's layout unit is the design pixel
// (1/96 inch): points × 4/3, rounded half away from zero.
int64_t pointsToPixels(double points);

// The whole text as a finite decimal number: no surrounding spaces, exponents
// allowed. "nan", "inf" and overflowing text such as "1e999" are no number:
// one such attribute would otherwise reach the JSON writer, which refuses
// non-finite numbers and so would fail the whole import.
std::optional<double> parseFiniteNumber(std::string_view text);

// The whole text as an integer in the base: an optional sign, then digits; no
// spaces. Nothing when it is anything else or beyond the 64-bit range.
std::optional<int64_t> parseInteger(std::string_view text, int base = 10);

}  // namespace FlowJoText
