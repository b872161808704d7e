#pragma once
// The short number texts of the layout editor's numeric fields, readouts and
// lists, and the reading of typed numbers. C locale throughout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NumberFormat {

// `digits` significant digits, but never fewer than the integer digits:
// 123.456 → "123.5" (4), 0.5 → "0.50" (3), 98765 → "98765" (3). "0" for 0 and
// values that are not finite.
std::string significantDigits(double value, int64_t digits);

// Whole numbers below 9.2e18 in magnitude as integer digits ("3"), anything
// else as printf's "%g" ("2.5", "1e+19").
std::string compactString(double value);

// The decimals a field stepping by step × scale shows: 0 from 1 up, else those
// "%g" writes (1 for an exponent form).
int64_t decimalPlacesForStep(double step, double scale);

// The number in a typed text, after dropping every character other than
// digits, ".", "+" and "-" ("12.5 mm" → 12.5); nothing when what is left is no
// number or is too large to be finite.
std::optional<double> parseNumber(std::string_view text);

}  // namespace NumberFormat
