#include "VeziDova/layout/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/NumberFormat.h"

namespace NumberFormat {

namespace {

// The exact decimal expansion of any double ends within this many decimals;
// more would only append zeros.
constexpr int64_t kMaxDecimals = 1100;

std::string formatG(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

}  // namespace

std::string significantDigits(double value, int64_t digits) {
    if (value == 0 || !std::isfinite(value)) return "0";
    const int64_t e = static_cast<int64_t>(std::floor(std::log10(std::abs(value))));
    const int64_t k = e + 1;
    const int64_t decimals = std::clamp<int64_t>(k > 0 ? digits - k : digits - 1, 0, kMaxDecimals);
    const std::string text = base::formatFixed(std::abs(value), static_cast<int>(decimals));
    return value < 0 ? "-" + text : text;
}

std::string compactString(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.2e18)
        return std::to_string(static_cast<int64_t>(value));
    return formatG(value);
}

int64_t decimalPlacesForStep(double step, double scale) {
    const double p = step * scale;
    if (p >= 1) return 0;
    const std::string text = formatG(p);
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return 1;
    return static_cast<int64_t>(text.size() - dot - 1);
}

std::optional<double> parseNumber(std::string_view text) {
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') kept.push_back(c);
    const std::optional<double> v = base::parseDouble(kept);
    // A text of hundreds of digits reads as infinity, which no field can take.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace NumberFormat
