#include "base/NumberFormat.h"

#include <charconv>
#include <cmath>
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
    out.append(buf, r.ptr);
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

}  // namespace

void appendShortest(std::string& out, double v) {
    // Whole numbers that fit exactly are by far the most common: print them directly.
    if (v >= -9007199254740992.0 && v <= 9007199254740992.0 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        out.append(buf, r.ptr);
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

std::string formatFixed(double v, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 340) decimals = 340;
    char stack[512];
    auto r = std::to_chars(stack, stack + sizeof stack, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) return std::string(stack, r.ptr);
    // Only huge magnitudes with many decimals get here.
    std::string big(1200, '\0');
    r = std::to_chars(big.data(), big.data() + big.size(), v, std::chars_format::fixed, decimals);
    big.resize(r.ptr - big.data());
    return big;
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
