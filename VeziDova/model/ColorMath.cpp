/*
 * Reads, writes and converts colours, and lays out the picker's palette. Text goes through
 * normalizeColor, is split into characters by sevenCharacterColor and read pair by pair by
 * hexPairValue; hexValue and parseHexRGB differ in what they return when that fails. On the way
 * out, components are clamped before they become two hexadecimal digits. The slider tracks are
 * built from the same HSB and hexadecimal writers. Nothing here keeps mutable state; the palette
 * is a constant table built on first use.
 */
#include "VeziDova/model/ColorMath.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Checked.h"
#include "base/Hex.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace ColorMath {
namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text split into user-perceived characters. ASCII without CR is one
// character per byte; everything else goes through the grapheme rules (which
// also make CR LF one character).
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    if (isAscii(s) && s.find('\r') == std::string_view::npos) {
        for (size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
        return out;
    }
    const auto bounds = base::graphemeBoundaries(s);
    // Each piece lies between two neighbouring boundaries, so a list with fewer than two entries
    // gives no characters.
    for (size_t i = 1; i < bounds.size(); ++i) out.push_back(s.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return out;
}

// Unicode classes the tab as a control character, not a space separator, so it needs its own test.
// Line feed and carriage return are control characters too and therefore stay.
bool isTrimmed(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

// Expects well-formed UTF-8.
std::string_view trimSpacesAndTabs(std::string_view s) {
    if (s.size() > static_cast<size_t>(INT32_MAX)) {
        // Beyond what ICU's offsets address; no colour is that long, so the
        // plain ASCII space and tab are enough.
        const size_t start = s.find_first_not_of(" \t");
        if (start == std::string_view::npos) return {};
        return s.substr(start, s.find_last_not_of(" \t") - start + 1);
    }
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t length = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < length) {
        // U8_NEXT moves its offset past the whole code point, so it works on a copy; start must
        // stay on the first byte of the first character kept.
        int32_t next = start;
        UChar32 c;
        U8_NEXT(p, next, length, c);
        if (!isTrimmed(c)) break;
        start = next;
    }
    int32_t end = length;
    // If the first loop trimmed everything, start equals length, this loop does not run and the
    // result is empty.
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, start, prev, c);
        if (!isTrimmed(c)) break;
        end = prev;
    }
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string lowerCased(std::string_view s) {
    if (!isAscii(s)) return base::toLower(s);
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Byte value of a rounded component; NaN counts as 0.
int clampedByte(double v) { return base::clampToRange(v, 0, 255, 0); }

// The clamp comes before the value becomes an int, because converting an out-of-range double is
// undefined.
int roundedToInt(double v) { return base::clampToInt32(std::round(v)); }

// The "#" and three two-character pairs of a normalised seven-character colour.
std::optional<RGB> sevenCharacterColor(std::string_view normalized) {
    const auto chars = characters(normalized);
    // The count is in characters, not bytes, and the digits are not checked: "#12345" is refused,
    // while "#zz0000" passes with red 0.
    if (chars.size() != 7 || chars[0] != "#") return std::nullopt;
    return RGB{hexPairValue(chars[1], chars[2]), hexPairValue(chars[3], chars[4]), hexPairValue(chars[5], chars[6])};
}

}  // namespace

std::string normalizeColor(std::string_view text) {
    // The repair must come first, since the trimming walks the bytes as well-formed UTF-8. The
    // trimmed view points into this string, which has to outlive it.
    const std::string repaired = base::isValidUtf8(text) ? std::string(text) : base::repairUtf8(text);
    std::string lowered = lowerCased(trimSpacesAndTabs(repaired));
    if (lowered.empty() || lowered == "none" || lowered == "transparent") return "transparent";
    const auto chars = characters(lowered);
    if (chars.size() == 4 && chars[0] == "#") {
        // Built in a separate string because chars holds views into lowered. "#F80" arrives here
        // as "#f80" and becomes "#ff8800".
        std::string expanded = "#";
        for (size_t i = 1; i < 4; ++i) {
            expanded += chars[i];
            expanded += chars[i];
        }
        return expanded;
    }
    return lowered;
}

std::optional<int64_t> parseSignedHex(std::string_view digits) {
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Fifteen digits at most, so that the value and its negation fit.
    if (digits.size() > 15) return std::nullopt;
    const std::optional<uint64_t> value = base::parseHex(digits);
    if (!value) return std::nullopt;
    const auto magnitude = static_cast<int64_t>(*value);
    return negative ? -magnitude : magnitude;
}

int hexPairValue(std::string_view first, std::string_view second) {
    // A valid pair is at most two bytes; anything longer is no number.
    if (first.size() + second.size() > 2) return 0;
    std::string pair;
    pair += first;
    pair += second;
    // A sign takes one of the two places, so results run from −15 ("-f") to 255 ("ff"). An
    // unreadable pair counts as 0 and leaves the other pairs of the colour alone.
    return static_cast<int>(parseSignedHex(pair).value_or(0));
}

// Transparent and unreadable texts come back as black, so a caller that must tell them apart has
// to test normalizeColor first, as componentsText does.
RGB hexValue(std::string_view text) { return sevenCharacterColor(normalizeColor(text)).value_or(RGB{}); }

RGBFraction parseHexRGB(std::string_view text, RGBFraction defaults) {
    const auto rgb = sevenCharacterColor(normalizeColor(text));
    // The defaults replace the colour as a whole, never a single component that could not be read.
    if (!rgb) return defaults;
    return {static_cast<float>(rgb->red) / 255.0f, static_cast<float>(rgb->green) / 255.0f,
            static_cast<float>(rgb->blue) / 255.0f};
}

std::string hexString(float red, float green, float blue) {
    // The scaling happens in single precision on purpose: 0.5 must land on
    // 127.5 and round up, as the stored colours were written.
    std::string out = "#";
    for (float f : {red, green, blue}) {
        base::appendHex(out, static_cast<uint64_t>(clampedByte(std::round(f * 255.0f))), 2, base::HexCase::lower);
    }
    return out;
}

std::string hexStringUpper(int red, int green, int blue) {
    std::string out = "#";
    // Clamping before the cast matters: a negative int would turn into a huge unsigned number.
    for (int v : {red, green, blue}) base::appendHex(out, static_cast<uint64_t>(std::clamp(v, 0, 255)), 2);
    return out;
}

HSB rgbToHSB(int red, int green, int blue) {
    const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double delta = mx - mn;
    double hue = 0;
    // Greys have no spread between channels; they keep hue 0 and avoid a division by zero.
    if (delta != 0) {
        // Exact comparison works because mx is a copy of one of the three. Ties go to the earlier
        // branch: 255, 255, 0 is taken as red and gives 60 × 1 = 60.
        if (mx == r) {
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        } else if (mx == g) {
            hue = 60 * ((b - r) / delta + 2);
        } else {
            hue = 60 * ((r - g) / delta + 4);
        }
        // Only the red branch can go negative, when blue exceeds green: 255, 0, 128 gives about
        // −30 and becomes 330.
        if (hue < 0) hue += 360;
    }
    const double saturation = mx == 0 ? 0 : delta / mx * 100;
    const double brightness = mx * 100;
    // Rounding comes after the wrap, so the hue can be 360: 255, 0, 1 gives 359.76 and then 360.
    return {std::round(hue), std::round(saturation), std::round(brightness)};
}

std::string hsbToHex(double hue, double saturation, double brightness) {
    const double v = brightness / 100;
    const double c = saturation / 100 * v;
    // The middle channel rises from 0 to c over one sixth of the circle and falls back over the
    // next. Hue 30 at full saturation and brightness has c = 1 and x = 0.5, which gives "#FF8000".
    const double x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
    // Added to all three channels, this lifts the largest from c to the brightness v.
    const double m = v - c;
    double r, g, b;
    if (hue < 60) {
        r = c, g = x, b = 0;
    } else if (hue < 120) {
        r = x, g = c, b = 0;
    } else if (hue < 180) {
        r = 0, g = c, b = x;
    } else if (hue < 240) {
        r = 0, g = x, b = c;
    } else if (hue < 300) {
        r = x, g = 0, b = c;
    } else {
        // Hue 360 lands here with x = 0 and so gives the same red as hue 0. A NaN hue fails every
        // comparison above and ends here too.
        r = c, g = 0, b = x;
    }
    return hexStringUpper(roundedToInt((r + m) * 255), roundedToInt((g + m) * 255), roundedToInt((b + m) * 255));
}

int unitToByte(double channel) {
    // NaN would fail both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(channel)) return 0;
    const double r = std::round(channel * 255.0);
    if (r <= 0) return 0;
    if (r >= 255) return 255;
    return static_cast<int>(r);
}

double hueToRGB(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    // The channel climbs from p to q in the first sixth of a turn, holds q until one half, falls
    // back to p by two thirds and stays there.
    if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0) return q;
    if (t < 2.0 / 3.0) return p + (2.0 / 3.0 - t) * (q - p) * 6.0;
    return p;
}

RGBUnit rgbFromHSL(double hue, double saturation, double lightness) {
    if (saturation == 0) return {lightness, lightness, lightness};
    // q is the highest channel value and p the lowest, with the lightness midway: saturation 0.5
    // and lightness 0.25 give q = 0.375 and p = 0.125.
    const double q = lightness < 0.5 ? (1 + saturation) * lightness : saturation + lightness - saturation * lightness;
    const double p = 2 * lightness - q;
    return {hueToRGB(p, q, hue + 1.0 / 3.0), hueToRGB(p, q, hue), hueToRGB(p, q, hue - 1.0 / 3.0)};
}

std::string componentsText(std::string_view text) {
    // Tested first because hexValue would report transparent as black. Other text that is no
    // colour, such as "red", does yield "0r 0g 0b".
    if (normalizeColor(text) == "transparent") return {};
    const RGB rgb = hexValue(text);
    return std::to_string(rgb.red) + "r " + std::to_string(rgb.green) + "g " + std::to_string(rgb.blue) + "b";
}

std::vector<std::string> sliderTrackColors(bool hsbMode, int slider, std::span<const double> components) {
    const auto component = [&](size_t i) { return i < components.size() ? components[i] : 0.0; };
    if (hsbMode) {
        if (slider == 0) {
            std::vector<std::string> hues;
            // Both 0 and 360 are included, so the track starts and ends in the same red.
            for (int h = 0; h <= 360; h += 60) hues.push_back(hsbToHex(h, 100, 100));
            return hues;
        }
        if (slider == 1) return {hsbToHex(component(0), 0, component(2)), hsbToHex(component(0), 100, component(2))};
        // In HSB mode any index other than 0 and 1 is treated as brightness.
        return {hsbToHex(component(0), component(1), 0), hsbToHex(component(0), component(1), 100)};
    }
    int rgb[3];
    for (size_t i = 0; i < 3; ++i) rgb[i] = base::clampToInt32(component(i));
    int low[3] = {rgb[0], rgb[1], rgb[2]};
    int high[3] = {rgb[0], rgb[1], rgb[2]};
    // The check also keeps the index inside the arrays. With 10, 20, 30 and slider 1 the ends are
    // "#0A001E" and "#0AFF1E".
    if (slider >= 0 && slider < 3) {
        low[slider] = 0;
        high[slider] = 255;
    }
    return {hexStringUpper(low[0], low[1], low[2]), hexStringUpper(high[0], high[1], high[2])};
}

}  // namespace ColorMath

namespace ColorPickerPalette {

const std::vector<std::optional<std::string>>& colors() {
    static const std::vector<std::optional<std::string>> list = {
        std::nullopt, "#FF3B30", "#FF9500", "#FFCC00", "#34C759", "#00C7BE", "#007AFF", "#5856D6", "#FF2D55",
        "#AF52DE",    "#A2845E", "#000000", "#FFFFFF", "#F2F2F7", "#E5E5EA", "#D1D1D6", "#C7C7CC", "#AEAEB2",
        "#8E8E93",    "#636366", "#48484A", "#3A3A3C", "#1C1C1E", "#FFD5D2", "#FFE8BB", "#FFF6B0", "#CDFFD8",
        "#B8F0F0",    "#C8E4FF", "#DFD0FF", "#FFD0E8", "#F0DFC0", "#D0D0D0", "#EBEBEB", "#8B0000", "#7A3800",
        "#7A6B00",    "#004D00", "#005050", "#003080", "#38007A", "#7A0032", "#5C3500", "#2A2A2A", "#555555",
    };
    return list;
}

CGPoint cellOrigin(int index, double size, double gap) {
    const double step = size + gap;
    // Both index operations are on integers: with size 20 and gap 4, index 13 is column 1 of row
    // 1, at 24, 24.
    return CGPoint{(index % columns) * step, (index / columns) * step};
}

CGSize gridSize(int count, double size, double gap) {
    const double step = size + gap;
    const double width = columns * step - gap;
    // Gaps lie only between swatches, so the trailing one is taken off. For 45 swatches of size 20
    // and gap 4, 44 / 12 + 1 = 4 rows give a height of 92. The test for an empty grid prevents a
    // row being counted for it.
    const double height = count >= 1 ? ((count - 1) / columns + 1) * step - gap : 0;
    return CGSize{width, height};
}

}  // namespace ColorPickerPalette
