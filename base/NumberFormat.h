#pragma once
// Locale-independent number text. Every number the program writes to a file or
// shows as a plain value goes through here, never through the user's locale.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Shortest text that reads back as the same double; whole numbers without a
// fraction ("3"), very large and very small magnitudes in exponent form
// ("1e+21", "1e-07"). The form the JSON writer uses. Not defined for NaN or
// infinities (gives "nan", "inf", "-inf").
std::string formatShortest(double v);

// Shortest round-trip text that always shows a fraction or an exponent:
// 2 → "2.0", 1500 → "1500.0", 0.5 → "0.5", 1e16 → "1e+16". The form used where
// a number is printed as the program's own description of a double.
std::string formatShortestWithFraction(double v);

// The same for a single-precision value, with the shortest digits that read
// back as that float: 0.1f → "0.1", 3.0f → "3.0".
std::string formatShortestFloatWithFraction(float v);

// printf's "%.Nf" in the C locale.
std::string formatFixed(double v, int decimals);

// Appends formatFixed(v, decimals) to out without a temporary string.
void appendFixed(std::string& out, double v, int decimals);

// The most characters writeShortFixed writes: sign, 19 digits, point.
inline constexpr size_t kShortFixedChars = 21;

// Writes formatFixed(v, decimals) at p and returns its end when the value is
// short: finite, below 2^53 in magnitude, with 0 to 15 decimals and at most
// 19 digits in all. Otherwise writes nothing and returns nullptr.
char* writeShortFixed(char* p, double v, int decimals);

// Appends formatShortest(v) to out without a temporary string.
void appendShortest(std::string& out, double v);

// Reads the whole text as a double: optional sign, decimal digits with optional
// fraction and exponent, a hexadecimal form ("0x1.8p3"), or inf / infinity / nan
// in any letter case. Anything else, surrounding spaces included, gives nothing.
// Overflowing decimal text gives an infinity, as strtod does.
std::optional<double> parseDouble(std::string_view text);

}  // namespace base
