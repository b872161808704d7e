#include "base/NumberFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Hex.h"

namespace base {
namespace {

// Shortest round-trip digits and decimal exponent of a finite, non-zero value:
// value = 0.d1d2d3… × 10^(exp10+1), i.e. d1.d2d3… × 10^exp10.
struct Digits {
    char digits[32];
    int count = 0;
    int exp10 = 0;
    bool negative = false;
};

template <class Real>
Digits shortestDigits(Real v) {
    Digits d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const char* end = res.ptr;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') d.digits[d.count++] = *p;
    }
    if (p < end && *p == 'e') {
        ++p;
        int e = 0;
        std::from_chars(*p == '+' ? p + 1 : p, end, e);
        d.exp10 = e;
    }
    // Trailing zeros of the mantissa carry no information.
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

void appendExponent(std::string& out, int e) {
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    int a = e < 0 ? -e : e;
    if (a < 10) out.push_back('0');
    char buf[8];
    auto r = std::to_chars(buf, buf + sizeof buf, a);
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// Lays the digits out in plain decimal when the exponent lies in [minPlain, maxPlain),
// otherwise in exponent form. forceFraction adds ".0" to whole plain numbers.
template <class Real>
void layout(std::string& out, Real v, int minPlain, int maxPlain, bool forceFraction) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    if (v == 0) {
        out += std::signbit(v) ? "-0" : "0";
        if (forceFraction) out += ".0";
        return;
    }
    Digits d = shortestDigits(v);
    if (d.negative) out.push_back('-');
    if (d.exp10 >= minPlain && d.exp10 < maxPlain) {
        if (d.exp10 >= 0) {
            int intDigits = d.exp10 + 1;
            for (int i = 0; i < intDigits; ++i) out.push_back(i < d.count ? d.digits[i] : '0');
            if (d.count > intDigits) {
                out.push_back('.');
                out.append(d.digits + intDigits, d.count - intDigits);
            } else if (forceFraction) {
                out += ".0";
            }
        } else {
            out += "0.";
            for (int i = 0; i < -d.exp10 - 1; ++i) out.push_back('0');
            out.append(d.digits, d.count);
        }
        return;
    }
    out.push_back(d.digits[0]);
    if (d.count > 1) {
        out.push_back('.');
        out.append(d.digits + 1, d.count - 1);
    }
    appendExponent(out, d.exp10);
}

// Rough base-10 (or base-2 for hex) exponent of a number text that from_chars
// found out of range: positive means it overflowed, negative that it underflowed.
bool spelledMagnitudeIsLarge(std::string_view s, bool hex) {
    long long lead = 0;  // digits before the point, after leading zeros
    long long zerosAfterPoint = 0;
    bool seenNonZero = false, inFraction = false;
    size_t i = 0;
    auto isDigit = [hex](char c) { return hex ? isHexDigit(c) : (c >= '0' && c <= '9'); };
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!isDigit(c)) break;
        if (c != '0') seenNonZero = true;
        if (!inFraction && seenNonZero) ++lead;
        if (inFraction && !seenNonZero) ++zerosAfterPoint;
    }
    long long exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'p' || s[i] == 'P')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (exp < 1000000000) exp = exp * 10 + (s[i] - '0');
        }
        if (neg) exp = -exp;
    }
    long long magnitude = lead > 0 ? lead + exp : exp - zerosAfterPoint;
    return magnitude > 0;
}

// printf's "%.Nf" of a finite value whose rounded digits fit 64 bits is
// worked out exactly from the binary value: v = m × 2^-s, so v × 10^N =
// m × 10^N / 2^s, rounded to the nearest integer with exact ties to even,
// as printf rounds.
constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// Below 2^53 every value has its binary point at or left of its last bit
// (no left shift); below 2^63 / 10^N its rounded digits fit an unsigned
// 64-bit integer.
constexpr double shortFixedLimit(int decimals) {
    const double digitsLimit = 9223372036854775808.0 / static_cast<double>(kPow10[decimals]);
    return digitsLimit < 9007199254740992.0 ? digitsLimit : 9007199254740992.0;
}

// The two-digit groups the inline writer of the header uses too.
constexpr const char* kDigitPairs = detail::kFixedDigitPairs;

// The decimal digits of n, 1 for 0: a value of b bits has floor(b·log10 2)
// digits or one more (n | 1 has the digits of n, no power of ten above 1
// being odd).
int decimalDigitCount(uint64_t n) {
    const uint64_t odd = n | 1;
    const int guess = static_cast<int>((std::bit_width(odd) * 1233) >> 12);
    return guess + (odd >= kPow10[guess]);
}

// The digits of n written backwards from end, two at a time.
template <class Int>
[[gnu::always_inline]] inline void writeDigitsBackwards(char* end, Int n) {
    while (n >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * n, 2);
    } else {
        end[-1] = static_cast<char>('0' + n);
    }
}

// round(mantissa × 10^Decimals / 2^shift), exact ties to even.
template <int Decimals>
uint64_t scaledRounded(uint64_t mantissa, int shift) {
    if constexpr (Decimals <= 3) {
        // mantissa × 1000 < 2^63: plain 64-bit arithmetic; from shift 64 on
        // the product lies below half a unit.
        const uint64_t scaled = mantissa * kPow10[Decimals];
        if (shift == 0) return scaled;
        if (shift >= 64) return 0;
        uint64_t q = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        return q;
    } else {
        // The product lies below 2^103, so from shift 104 on it rounds to zero.
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPow10[Decimals];
        if (shift == 0) return static_cast<uint64_t>(scaled);
        if (shift >= 128) return 0;
        uint64_t q = static_cast<uint64_t>(scaled >> shift);
        const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
        return q;
    }
}

// q / 10^Decimals with its point, written at p.
template <int Decimals, class Int>
[[gnu::always_inline]] inline char* writeFixedDigits(char* p, Int q) {
    constexpr Int scale = static_cast<Int>(kPow10[Decimals]);
    Int whole = q / scale;
    Int part = q - whole * scale;
    char* const end = p + decimalDigitCount(whole) + (Decimals > 0 ? Decimals + 1 : 0);
    char* w = end;
    for (int i = 0; i + 2 <= Decimals; i += 2) {
        w -= 2;
        std::memcpy(w, kDigitPairs + 2 * (part % 100), 2);
        part /= 100;
    }
    if constexpr (Decimals % 2 == 1) *--w = static_cast<char>('0' + part);
    if constexpr (Decimals > 0) *--w = '.';
    writeDigitsBackwards(w, whole);
    return end;
}

// Kept out of line: inlined into writeShortFixed's switch, every precision
// paid for the registers the largest one needs.
template <int Decimals>
[[gnu::noinline]] char* writeShortFixedAs(char* p, double v) {
    constexpr double kLimit = shortFixedLimit(Decimals);
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    // NaN fails the comparison too.
    if (!(std::fabs(v) < kLimit)) return nullptr;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
    // |v| = mantissa × 2^-shift; shift >= 0 because |v| < 2^53.
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    const uint64_t q = scaledRounded<Decimals>(mantissa, shift);

    if (bits >> 63) *p++ = '-';
    // Most numbers written are far below 2^32, where the digits come cheaper.
    if constexpr (Decimals <= 9)
        if (q <= UINT32_MAX) return writeFixedDigits<Decimals>(p, static_cast<uint32_t>(q));
    return writeFixedDigits<Decimals>(p, q);
}

int clampedDecimals(int decimals) { return decimals < 0 ? 0 : decimals > 340 ? 340 : decimals; }

}  // namespace

void appendShortest(std::string& out, double v) {
    // Whole numbers that fit exactly are by far the most common: print them directly.
    if (v >= -9007199254740992.0 && v <= 9007199254740992.0 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        return;
    }
    // Plain notation for exponents -6 through 20, as JavaScript prints numbers:
    // 0.000001 stays plain, 1e-7 does not.
    layout(out, v, -6, 21, false);
}

std::string formatShortest(double v) {
    std::string s;
    appendShortest(s, v);
    return s;
}

std::string formatShortestWithFraction(double v) {
    std::string s;
    layout(s, v, -4, 16, true);
    return s;
}

std::string formatShortestFloatWithFraction(float v) {
    std::string s;
    layout(s, v, -4, 16, true);
    return s;
}

char* writeShortFixed(char* p, double v, int decimals) {
    switch (decimals) {
        case 0: return writeShortFixedAs<0>(p, v);
        case 1: return writeShortFixedAs<1>(p, v);
        case 2: return writeShortFixedAs<2>(p, v);
        case 3: return writeShortFixedAs<3>(p, v);
        case 4: return writeShortFixedAs<4>(p, v);
        case 5: return writeShortFixedAs<5>(p, v);
        case 6: return writeShortFixedAs<6>(p, v);
        case 7: return writeShortFixedAs<7>(p, v);
        case 8: return writeShortFixedAs<8>(p, v);
        case 9: return writeShortFixedAs<9>(p, v);
        case 10: return writeShortFixedAs<10>(p, v);
        case 11: return writeShortFixedAs<11>(p, v);
        case 12: return writeShortFixedAs<12>(p, v);
        case 13: return writeShortFixedAs<13>(p, v);
        case 14: return writeShortFixedAs<14>(p, v);
        case 15: return writeShortFixedAs<15>(p, v);
        default: return nullptr;
    }
}

std::string formatFixed(double v, int decimals) {
    decimals = clampedDecimals(decimals);
    char stack[512];
    if (char* end = writeShortFixed(stack, v, decimals)) return std::string(stack, end);
    auto r = std::to_chars(stack, stack + sizeof stack, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) return std::string(stack, r.ptr);
    // Only huge magnitudes with many decimals get here.
    std::string big(1200, '\0');
    r = std::to_chars(big.data(), big.data() + big.size(), v, std::chars_format::fixed, decimals);
    big.resize(r.ptr - big.data());
    return big;
}

void appendFixed(std::string& out, double v, int decimals) {
    decimals = clampedDecimals(decimals);
    char stack[512];
    if (char* end = writeShortFixed(stack, v, decimals)) {
        out.append(stack, static_cast<size_t>(end - stack));
        return;
    }
    auto r = std::to_chars(stack, stack + sizeof stack, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) {
        out.append(stack, static_cast<size_t>(r.ptr - stack));
        return;
    }
    out += formatFixed(v, decimals);
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view s = text;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
    // from_chars also takes "nan(chars)", which is not a number spelling we accept.
    if (s.find('(') != std::string_view::npos) return std::nullopt;
    double v = 0;
    std::chars_format fmt = std::chars_format::general;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        fmt = std::chars_format::hex;
        // Digits or the point must follow the prefix: from_chars would also
        // read "0xinf" and "0xnan".
        if (!isHexDigit(s[0]) && s[0] != '.') return std::nullopt;
    }
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, fmt);
    if (r.ptr != s.data() + s.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v untouched on range errors; decide between overflow
        // (infinity) and underflow (zero) from the magnitude the text spells.
        v = spelledMagnitudeIsLarge(s, fmt == std::chars_format::hex) ? HUGE_VAL : 0.0;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace base
