/*
 * Converts DrawingML colours between preset names, hex text, RGB channels as doubles and HSL, and
 * separately estimates how wide a run of text is. A preset name is looked up as a hex string,
 * which rgbFromHex can split into channels from 0 to 1, and those channels can go on to hslFromRGB
 * or back to text through hexFromRGB. The functions keep no state between calls except one
 * constant colour table, built on first use. Failure differs by route: an unknown name falls back
 * to black, while rejected hex text gives an empty optional.
 */
#include "VeziDova/import/pptx/DrawingMLColor.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "base/Hex.h"
#include "base/Utf.h"

namespace PPTXVectorMath {

namespace {

// The CSS Color Level 4 names (without "rebeccapurple") in DrawingML's lower
// camel case, and the short "med" aliases PowerPoint writes.
const std::unordered_map<std::string_view, std::string_view>& presetColors() {
    // Keys and values are views of string literals, which live for the whole run, so the table
    // owns no text. New entries must also refer to storage that outlasts the table. Lookup is
    // exact and case-sensitive: "darkBlue" matches, "darkblue" does not.
    static const std::unordered_map<std::string_view, std::string_view> table = {
        {"aliceBlue", "F0F8FF"},
        {"antiqueWhite", "FAEBD7"},
        {"aqua", "00FFFF"},
        {"aquamarine", "7FFFD4"},
        {"azure", "F0FFFF"},
        {"beige", "F5F5DC"},
        {"bisque", "FFE4C4"},
        {"black", "000000"},
        {"blanchedAlmond", "FFEBCD"},
        {"blue", "0000FF"},
        {"blueViolet", "8A2BE2"},
        {"brown", "A52A2A"},
        {"burlyWood", "DEB887"},
        {"cadetBlue", "5F9EA0"},
        {"chartreuse", "7FFF00"},
        {"chocolate", "D2691E"},
        {"coral", "FF7F50"},
        {"cornflowerBlue", "6495ED"},
        {"cornsilk", "FFF8DC"},
        {"crimson", "DC143C"},
        {"cyan", "00FFFF"},
        {"darkBlue", "00008B"},
        {"darkCyan", "008B8B"},
        {"darkGoldenrod", "B8860B"},
        {"darkGray", "A9A9A9"},
        {"darkGreen", "006400"},
        {"darkGrey", "A9A9A9"},
        {"darkKhaki", "BDB76B"},
        {"darkMagenta", "8B008B"},
        {"darkOliveGreen", "556B2F"},
        {"darkOrange", "FF8C00"},
        {"darkOrchid", "9932CC"},
        {"darkRed", "8B0000"},
        {"darkSalmon", "E9967A"},
        {"darkSeaGreen", "8FBC8F"},
        {"darkSlateBlue", "483D8B"},
        {"darkSlateGray", "2F4F4F"},
        {"darkSlateGrey", "2F4F4F"},
        {"darkTurquoise", "00CED1"},
        {"darkViolet", "9400D3"},
        {"deepPink", "FF1493"},
        {"deepSkyBlue", "00BFFF"},
        {"dimGray", "696969"},
        {"dimGrey", "696969"},
        {"dodgerBlue", "1E90FF"},
        {"firebrick", "B22222"},
        {"floralWhite", "FFFAF0"},
        {"forestGreen", "228B22"},
        {"fuchsia", "FF00FF"},
        {"gainsboro", "DCDCDC"},
        {"ghostWhite", "F8F8FF"},
        {"gold", "FFD700"},
        {"goldenrod", "DAA520"},
        {"gray", "808080"},
        {"green", "008000"},
        {"greenYellow", "ADFF2F"},
        {"grey", "808080"},
        {"honeydew", "F0FFF0"},
        {"hotPink", "FF69B4"},
        {"indianRed", "CD5C5C"},
        {"indigo", "4B0082"},
        {"ivory", "FFFFF0"},
        {"khaki", "F0E68C"},
        {"lavender", "E6E6FA"},
        {"lavenderBlush", "FFF0F5"},
        {"lawnGreen", "7CFC00"},
        {"lemonChiffon", "FFFACD"},
        {"lightBlue", "ADD8E6"},
        {"lightCoral", "F08080"},
        {"lightCyan", "E0FFFF"},
        {"lightGoldenrodYellow", "FAFAD2"},
        {"lightGray", "D3D3D3"},
        {"lightGreen", "90EE90"},
        {"lightGrey", "D3D3D3"},
        {"lightPink", "FFB6C1"},
        {"lightSalmon", "FFA07A"},
        {"lightSeaGreen", "20B2AA"},
        {"lightSkyBlue", "87CEFA"},
        {"lightSlateGray", "778899"},
        {"lightSlateGrey", "778899"},
        {"lightSteelBlue", "B0C4DE"},
        {"lightYellow", "FFFFE0"},
        {"lime", "00FF00"},
        {"limeGreen", "32CD32"},
        {"linen", "FAF0E6"},
        {"magenta", "FF00FF"},
        {"maroon", "800000"},
        {"mediumAquamarine", "66CDAA"},
        {"mediumBlue", "0000CD"},
        {"mediumOrchid", "BA55D3"},
        {"mediumPurple", "9370DB"},
        {"mediumSeaGreen", "3CB371"},
        {"mediumSlateBlue", "7B68EE"},
        {"mediumSpringGreen", "00FA9A"},
        {"mediumTurquoise", "48D1CC"},
        {"mediumVioletRed", "C71585"},
        {"midnightBlue", "191970"},
        {"mintCream", "F5FFFA"},
        {"mistyRose", "FFE4E1"},
        {"moccasin", "FFE4B5"},
        {"navajoWhite", "FFDEAD"},
        {"navy", "000080"},
        {"oldLace", "FDF5E6"},
        {"olive", "808000"},
        {"oliveDrab", "6B8E23"},
        {"orange", "FFA500"},
        {"orangeRed", "FF4500"},
        {"orchid", "DA70D6"},
        {"paleGoldenrod", "EEE8AA"},
        {"paleGreen", "98FB98"},
        {"paleTurquoise", "AFEEEE"},
        {"paleVioletRed", "DB7093"},
        {"papayaWhip", "FFEFD5"},
        {"peachPuff", "FFDAB9"},
        {"peru", "CD853F"},
        {"pink", "FFC0CB"},
        {"plum", "DDA0DD"},
        {"powderBlue", "B0E0E6"},
        {"purple", "800080"},
        {"red", "FF0000"},
        {"rosyBrown", "BC8F8F"},
        {"royalBlue", "4169E1"},
        {"saddleBrown", "8B4513"},
        {"salmon", "FA8072"},
        {"sandyBrown", "F4A460"},
        {"seaGreen", "2E8B57"},
        {"seaShell", "FFF5EE"},
        {"sienna", "A0522D"},
        {"silver", "C0C0C0"},
        {"skyBlue", "87CEEB"},
        {"slateBlue", "6A5ACD"},
        {"slateGray", "708090"},
        {"slateGrey", "708090"},
        {"snow", "FFFAFA"},
        {"springGreen", "00FF7F"},
        {"steelBlue", "4682B4"},
        {"tan", "D2B48C"},
        {"teal", "008080"},
        {"thistle", "D8BFD8"},
        {"tomato", "FF6347"},
        {"turquoise", "40E0D0"},
        {"violet", "EE82EE"},
        {"wheat", "F5DEB3"},
        {"white", "FFFFFF"},
        {"whiteSmoke", "F5F5F5"},
        {"yellow", "FFFF00"},
        {"yellowGreen", "9ACD32"},
        {"medAquamarine", "66CDAA"},
        {"medBlue", "0000CD"},
        {"medOrchid", "BA55D3"},
        {"medPurple", "9370DB"},
        {"medSeaGreen", "3CB371"},
        {"medSlateBlue", "7B68EE"},
        {"medSpringGreen", "00FA9A"},
        {"medTurquoise", "48D1CC"},
        {"medVioletRed", "C71585"},
    };
    return table;
}

// The scalar at s[i] (U+FFFD for an ill-formed byte); advances i.
bool isWide(char32_t c) {
    // The ranges take in Hangul, CJK ideographs, kana and full-width forms. The full-width block
    // stops at FF60 because half-width katakana starts right after it.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// An unknown name gives the same "000000" as "black", so a caller that must tell them apart has to
// ask isPresetColorName first.
std::string presetColorHex(std::string_view name) {
    const auto& table = presetColors();
    const auto it = table.find(name);
    return it == table.end() ? std::string("000000") : std::string(it->second);
}

bool isPresetColorName(std::string_view name) { return presetColors().count(name) != 0; }

std::string hexFromRGB(double red, double green, double blue) {
    std::string out;
    // The list fixes the order red, green, blue, which matches rgbFromHex taking red from the
    // highest of the three bytes.
    for (double channel : {red, green, blue}) base::appendHex(out, static_cast<uint64_t>(unitToByte(channel)), 2);
    return out;
}

// Accepts one optional leading sign, then leaves the digits to base::parseHex. Text it cannot
// parse, or a value outside the signed 64-bit range, gives nullopt rather than a default colour.
std::optional<RGB> rgbFromHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto parsed = base::parseHex(text);
    if (!parsed) return std::nullopt;
    const uint64_t magnitude = *parsed;
    // The value must fit a signed 64-bit integer.
    if (!negative && magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    // The negative side reaches one further than the positive, since the smallest signed 64-bit
    // value has magnitude 2^63.
    if (negative && magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    // Unsigned subtraction wraps by definition, so no signed overflow can occur. For "-1" every
    // bit of v is set and the colour comes out white.
    const uint64_t v = negative ? 0 - magnitude : magnitude;  // two's complement bits
    // Only the low 24 bits count. "80FF0000" loses its leading 80 and gives pure red, and the
    // short "FF" gives pure blue because the missing upper digits are zero.
    return RGB{static_cast<double>((v >> 16) & 255) / 255.0, static_cast<double>((v >> 8) & 255) / 255.0,
               static_cast<double>(v & 255) / 255.0};
}

// Expects channels from 0 to 1 and returns hue as a fraction of a full turn, not in degrees.
HSL hslFromRGB(double r, double g, double b) {
    double max = r > g ? r : g;
    max = max > b ? max : b;
    double min = r < g ? r : g;
    min = min < b ? min : b;
    const double l = (max + min) / 2;
    // Greys must leave here: d would be 0 in the hue divisions, and black or white would also zero
    // a saturation divisor. The exact comparison works because max and min are copies of channels,
    // not computed values.
    if (max == min) return {0, 0, l};
    const double d = max - min;
    // The divisor is the largest spread possible at this lightness. For (1, 0.5, 0.5), l is 0.75
    // and d is 0.5, so s = 0.5 / (2 - 1.5) = 1.
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    if (max == r) {
        // Adding 6 keeps hues on the blue side of red from going negative: (1, 0, 0.5) gives -0.5
        // + 6 = 5.5.
        h = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    // h counts sixths of the colour circle up to this point. For (1, 0.5, 0) it is 0.5, so the
    // result is about 0.083, or 30 degrees.
    return {h / 6, s, l};
}

// Sums a fixed width per decoded character, with a wide character as the unit and no font
// consulted. "Hi" followed by a space and one CJK ideograph gives 0.52 + 0.3 + 0.28 + 1 = 2.1.
// Empty text gives 0.
double estimateTextWidth(std::string_view text) {
    static constexpr std::string_view narrow = "iIl.,:;'!|";
    double width = 0;
    size_t i = 0;
    while (i < text.size()) {
        // The loop has no increment of its own and ends only because decodeUtf8 moves i forward.
        const char32_t c = base::decodeUtf8(text, i);
        if (isWide(c)) {
            width += 1;
        } else if (c == ' ') {
            // The test below checks for ASCII before narrowing c to char. Without that, U+0149
            // would be cut to 0x49 and counted as a narrow "I".
            width += 0.28;
        } else if (c < 0x80 && narrow.find(static_cast<char>(c)) != std::string_view::npos) {
            width += 0.3;
        } else {
            width += 0.52;
        }
    }
    return width;
}

}  // namespace PPTXVectorMath
