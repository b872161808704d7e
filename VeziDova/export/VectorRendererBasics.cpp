/*
 * Turns colour strings into channel fractions from 0 to 1 and holds the lookup table by which tick
 * labels are split into superscripts.
 */
#include "VeziDova/export/VectorRendererBasics.h"

#include <charconv>
#include <cstdint>

namespace VectorPageRenderer {

RGB rgbFromHex(const std::optional<std::string>& hex) {
    std::string s = hex.value_or("#000000");
    if (!s.empty() && s.front() == '#') s.erase(0, 1);
    // Each digit is doubled, so "3af" becomes "33aaff".
    if (s.size() == 3) s = {s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6) return {};
    // An optional sign, as integer parsing allows; a negative value fails.
    std::string_view digits = s;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    // from_chars stops at the first bad digit without an error, so "12345g" is caught only by
    // comparing end.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return {};
    if (negative && v != 0) return {};
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// std::less<> lets splitSuperscriptRuns look up a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& superscriptDigits() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"⁰", "0"}, {"¹", "1"}, {"²", "2"}, {"³", "3"}, {"⁴", "4"}, {"⁵", "5"},
        {"⁶", "6"}, {"⁷", "7"}, {"⁸", "8"}, {"⁹", "9"}, {"⁻", "-"}};
    return table;
}

}  // namespace VectorPageRenderer
