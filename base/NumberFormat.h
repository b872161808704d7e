#pragma once
// Locale-independent number text. Every number the program writes to a file or
// shows as a plain value goes through here, never through the user's locale.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace detail {
inline constexpr char kFixedDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
inline constexpr uint32_t kFixedPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
}  // namespace detail

// writeShortFixed(p, v, 2), inline for the values coordinate lists are made
// of (below 2^24 in magnitude); any other value goes the out-of-line way.
[[gnu::always_inline]] inline char* writeShortFixed2(char* p, double v) {
    if (!(std::fabs(v) < 16777216.0)) return writeShortFixed(p, v, 2);
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    // |v| × 100 in hundredths. The product of doubles lies below 2^31 and
    // within 2^-22 of the exact one, so unless it is close to a half it
    // rounds to the nearest whole number as the exact product does (adding
    // and taking away 2^52 rounds to the nearest, ties to even).
    const double hundredths = std::fabs(v) * 100.0;
    const double nearest = (hundredths + 0x1p52) - 0x1p52;
    uint32_t q = static_cast<uint32_t>(nearest);
    if (!(std::fabs(hundredths - nearest) < 0.4999)) [[unlikely]] {
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        // |v| = mantissa × 2^-shift with shift >= 29 here; mantissa × 100 lies
        // below 2^60, so from shift 61 on (subnormals and zero too) it rounds to 0.
        const int shift = 1075 - biased;
        q = 0;
        if (shift <= 60) {
            const uint64_t scaled = ((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52)) * 100;
            const uint64_t whole = scaled >> shift;
            const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
            // Up past half a unit, exact ties to even.
            q = static_cast<uint32_t>(whole + ((rest + (whole & 1)) > (uint64_t{1} << (shift - 1))));
        }
    }
    if (bits >> 63) *p++ = '-';
    uint32_t n = q / 100;
    const char* const fraction = detail::kFixedDigitPairs + 2 * (q - n * 100);
    // Coordinates mostly have one to four digits before the point: those are
    // written front to back, a pair at a time.
    if (n < 10000) {
        if (n >= 100) {
            const uint32_t high = n / 100;
            if (high >= 10) {
                std::memcpy(p, detail::kFixedDigitPairs + 2 * high, 2);
                p += 2;
            } else {
                *p++ = static_cast<char>('0' + high);
            }
            std::memcpy(p, detail::kFixedDigitPairs + 2 * (n - high * 100), 2);
            p += 2;
        } else if (n >= 10) {
            std::memcpy(p, detail::kFixedDigitPairs + 2 * n, 2);
            p += 2;
        } else {
            *p++ = static_cast<char>('0' + n);
        }
        p[0] = '.';
        std::memcpy(p + 1, fraction, 2);
        return p + 3;
    }
    // The digits of n.
    const int guess = static_cast<int>((std::bit_width(n) * 1233) >> 12);
    const int digits = guess + (n >= detail::kFixedPow10[guess]);
    char* const end = p + digits + 3;
    std::memcpy(end - 2, fraction, 2);
    end[-3] = '.';
    char* w = end - 3;
    while (n >= 100) {
        w -= 2;
        std::memcpy(w, detail::kFixedDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10)
        std::memcpy(w - 2, detail::kFixedDigitPairs + 2 * n, 2);
    else
        w[-1] = static_cast<char>('0' + n);
    return end;
}

// Appends formatShortest(v) to out without a temporary string.
void appendShortest(std::string& out, double v);

// Reads the whole text as a double: optional sign, decimal digits with optional
// fraction and exponent, a hexadecimal form ("0x1.8p3"), or inf / infinity / nan
// in any letter case. Anything else, surrounding spaces included, gives nothing.
// Overflowing decimal text gives an infinity, as strtod does.
std::optional<double> parseDouble(std::string_view text);

}  // namespace base
