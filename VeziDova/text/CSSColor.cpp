/*
 * Turns a CSS color string and an opacity into an RGBA of float channels. parseColor tries the
 * forms in turn: hex digits, the transparent keywords, a lenient hex reading, rgb and hsl
 * functions, then the name table. The opacity becomes a factor that scales any alpha found in the
 * text or stands in for a missing one. Text that fits no form does not fail but comes out black at
 * that factor.
 */
#include "VeziDova/text/CSSColor.h"

#include <cmath>
#include <unordered_map>

#include <unicode/uchar.h>

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Hex.h"

namespace TextLayout {

namespace {

float alphaFactor(double opacity) {
    // Tested first because NaN fails both comparisons below and would reach narrow.
    if (std::isnan(opacity)) return 1.0f;
    if (opacity < 0) return 0.0f;
    if (opacity >= 1) return 1.0f;
    return TextFloat::narrow(opacity);
}

float byteChannel(uint32_t v) { return TextFloat::narrow(static_cast<double>(v) / 255.0); }

// A pair of characters read as a hexadecimal number; 0 when it is none (a
// sign makes no sense for a channel, so a negative reading counts as 0 too).
float lenientPair(std::string_view first, std::string_view second) {
    const int v = ColorMath::hexPairValue(first, second);
    return v <= 0 ? 0.0f : byteChannel(static_cast<uint32_t>(v));
}

// Decides where colorNumbers splits. Commas, spaces, brackets, percent signs, plus signs and
// letters all separate, so "1e3" falls into 1 and 3.
bool isNumberPart(char32_t c) {
    if (c == '.' || c == '-') return true;
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

// Names are in lower case because parseColor lowers its input before comparing; an entry with a
// capital would never match. Values are 0xRRGGBB.
const std::vector<std::pair<std::string_view, uint32_t>>& namedColors() {
    static const std::vector<std::pair<std::string_view, uint32_t>> table = {
        {"black", 0x000000},     {"white", 0xffffff},     {"red", 0xff0000},       {"green", 0x008000},
        {"blue", 0x0000ff},      {"yellow", 0xffff00},    {"cyan", 0x00ffff},      {"aqua", 0x00ffff},
        {"magenta", 0xff00ff},   {"fuchsia", 0xff00ff},   {"gray", 0x808080},      {"grey", 0x808080},
        {"silver", 0xc0c0c0},    {"maroon", 0x800000},    {"olive", 0x808000},     {"lime", 0x00ff00},
        {"teal", 0x008080},      {"navy", 0x000080},      {"purple", 0x800080},    {"orange", 0xffa500},
        {"pink", 0xffc0cb},      {"brown", 0xa52a2a},     {"gold", 0xffd700},      {"darkgray", 0xa9a9a9},
        {"darkgrey", 0xa9a9a9},  {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3}, {"dimgray", 0x696969},
        {"dimgrey", 0x696969},   {"darkred", 0x8b0000},   {"darkgreen", 0x006400}, {"darkblue", 0x00008b},
        {"lightblue", 0xadd8e6}, {"lightgreen", 0x90ee90}, {"indigo", 0x4b0082},   {"violet", 0xee82ee},
        {"crimson", 0xdc143c},
    };
    return table;
}

std::optional<RGBA> parseHexColor(std::string_view digits, float factor) {
    // Checked before parsing, so the value fits the 32 bits it is cast to.
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    const auto parsed = base::parseHex(digits);
    if (!parsed) return std::nullopt;
    const auto v = static_cast<uint32_t>(*parsed);
    switch (digits.size()) {
        case 3:
            // Multiplying by 17 doubles a digit: 8 becomes 136, which is 0x88, and f becomes 255.
            return RGBA{byteChannel(((v >> 8) & 15) * 17), byteChannel(((v >> 4) & 15) * 17), byteChannel((v & 15) * 17),
                        factor};
        case 6:
            return RGBA{byteChannel((v >> 16) & 255), byteChannel((v >> 8) & 255), byteChannel(v & 255), factor};
        default:
            // Eight digits end in alpha, which is scaled by the factor: 80 with a factor of 0.5
            // gives 128 / 255 * 0.5, about 0.25.
            return RGBA{byteChannel((v >> 24) & 255), byteChannel((v >> 16) & 255), byteChannel((v >> 8) & 255),
                        TextFloat::narrow(static_cast<double>(v & 255) / 255.0 * factor)};
    }
}

std::vector<double> colorNumbers(std::string_view text) {
    std::vector<double> out;
    size_t tokenStart = 0;
    size_t i = 0;
    auto flush = [&](size_t end) {
        // A token that does not parse is dropped without a gap, so later numbers move up one
        // place.
        if (auto v = TextScalars::parsePlainDecimal(text.substr(tokenStart, end - tokenStart))) out.push_back(*v);
    };
    while (i < text.size()) {
        const size_t at = i;
        const char32_t c = TextScalars::decode(text, i);
        if (!isNumberPart(c)) {
            // `at` is where the separator starts and i is already past it, so separators of
            // several bytes are skipped whole.
            flush(at);
            tokenStart = i;
        }
    }
    // Picks up a number that runs to the end of the text, as when the closing bracket is missing.
    flush(text.size());
    return out;
}

std::array<float, 3> hslToRGB(double h, double s, double l) {
    // The second fmod brings negative hues into range: -30 becomes 330, and 360 becomes 0.
    const double hue = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0);
    const ColorMath::RGBUnit rgb = ColorMath::rgbFromHSL(hue / 360.0, s, l);
    return {TextFloat::narrow(rgb.red), TextFloat::narrow(rgb.green), TextFloat::narrow(rgb.blue)};
}

RGBA parseColor(std::string_view color, double opacity) {
    const float factor = alphaFactor(opacity);
    if (!color.empty() && color.front() == '#') {
        if (auto c = parseHexColor(color.substr(1), factor)) return *c;
    }
    const std::string t = TextScalars::lower(TextScalars::trimWhiteSpace(color));
    // Fully transparent whatever the opacity, unlike the black used for unknown text.
    if (t.empty() || t == "none" || t == "transparent") return {0, 0, 0, 0};
    const std::string_view tv = t;
    if (tv.front() == '#') {
        const std::string_view rest = tv.substr(1);
        if (auto c = parseHexColor(rest, factor)) return *c;
        // Reached when the strict reading failed. Characters are counted, not bytes, and a bad one
        // costs only its own channel: "#g12" gives red 0, green 0x11 and blue 0x22.
        std::vector<std::string_view> chars;
        TextScalars::forEachCharacter(rest, [&](std::string_view ch) { chars.push_back(ch); });
        if (chars.size() == 3) {
            return {lenientPair(chars[0], chars[0]), lenientPair(chars[1], chars[1]), lenientPair(chars[2], chars[2]),
                    factor};
        }
        if (chars.size() == 6 || chars.size() == 8) {
            float a = factor;
            if (chars.size() == 8) a = TextFloat::narrow(static_cast<double>(lenientPair(chars[6], chars[7])) * factor);
            return {lenientPair(chars[0], chars[1]), lenientPair(chars[2], chars[3]), lenientPair(chars[4], chars[5]),
                    a};
        }
        return {0, 0, 0, factor};
    }
    // Matches the prefix only, so rgba takes this path too, with its fourth number as alpha.
    if (tv.rfind("rgb", 0) == 0) {
        const std::vector<double> n = colorNumbers(tv);
        if (n.size() < 3) return {0, 0, 0, factor};
        const float a = n.size() > 3 ? TextFloat::narrow(n[3] * factor) : factor;
        return {TextFloat::narrow(n[0] / 255.0), TextFloat::narrow(n[1] / 255.0), TextFloat::narrow(n[2] / 255.0),
                a};
    }
    if (tv.rfind("hsl", 0) == 0) {
        const std::vector<double> n = colorNumbers(tv);
        if (n.size() < 3) return {0, 0, 0, factor};
        // Percent signs were dropped as separators, so "hsl(-30, 50%, 40%)" arrives as -30, 50 and
        // 40 and becomes hue 330, saturation 0.5 and lightness 0.4.
        const auto rgb = hslToRGB(n[0], n[1] / 100.0, n[2] / 100.0);
        const float a = n.size() > 3 ? TextFloat::narrow(n[3] * factor) : factor;
        return {rgb[0], rgb[1], rgb[2], a};
    }
    for (const auto& [name, value] : namedColors()) {
        if (name == tv) return {byteChannel((value >> 16) & 255), byteChannel((value >> 8) & 255), byteChannel(value & 255), factor};
    }
    return {0, 0, 0, factor};
}

}  // namespace TextLayout
