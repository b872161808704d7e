/*
 * Turns the text of a colour value into "#rrggbb" or "transparent". resolve trims the value,
 * settles the no-paint keywords, then tries the readers in turn; a reader returns nothing for text
 * it does not take, which hands the value on to the next one. The rgb and hsl readers share one
 * path: functionArguments splits the text into views, decimalNumber reads the components, and
 * formatRGB writes three bytes as text. The one piece of shared state is the constant table of
 * names.
 */
#include "VeziDova/import/svg/SVGColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "VeziDova/model/ColorMath.h"
#include "base/NumberFormat.h"
#include "base/WhiteSpace.h"

namespace SVGColor {

namespace {

// Changes A to Z and nothing else, independent of the locale, so the bytes of non-ASCII UTF-8
// characters pass through unaltered.
std::string lowercasedASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Channels must already lie in 0…255: "%02x" sets a minimum width, not a maximum, so a larger
// value would need more digits and be cut off by the buffer.
std::string formatRGB(int r, int g, int b) {
    // Exactly "#", six digits and the terminating null.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// The trimmed, non-empty pieces between the first "(" and the final ")" of a
// functional colour whose lower-case form starts with one of the prefixes.
std::optional<std::vector<std::string_view>> functionArguments(std::string_view text, std::string_view prefix,
                                                               std::string_view alphaPrefix) {
    // The lower-case copy serves the prefix test alone. The pieces are cut from text itself, so
    // they stay valid after this function returns, as long as the caller's text does.
    const std::string lower = lowercasedASCII(text);
    if (!lower.starts_with(prefix) && !lower.starts_with(alphaPrefix)) return std::nullopt;
    const size_t open = text.find('(');
    if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
    // Both parentheses are known to exist here, so the size is at least open + 2 and the
    // subtraction cannot wrap. "rgb()" gives an empty inner part.
    const std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // The last piece sets start to inner.size() + 1, which ends the loop. For "1,2,3" the commas
    // are found at 1 and 3, the end counts as one at 5, and start runs 0, 2, 4, 6.
    while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        if (comma == std::string_view::npos) comma = inner.size();
        // Emptiness is tested before trimming: "1,,2" skips the gap, while "1, ,2" keeps an empty
        // piece, which decimalNumber later refuses.
        if (comma > start) pieces.push_back(trimSpacesAndTabs(inner.substr(start, comma - start)));
        start = comma + 1;
    }
    // Three is the minimum the readers index without a further check. A fourth piece, the alpha,
    // is returned too, but they do not look at it.
    if (pieces.size() < 3) return std::nullopt;
    return pieces;
}

// Copies the stretches between the occurrences of what, wherever they stand in the text. what must
// not be empty, or start would stop advancing and the loop would not end.
std::string withoutAll(std::string_view text, std::string_view what) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(what, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        start = at + what.size();
    }
    out.append(text.substr(start));
    return out;
}

// Clamping comes before the cast because converting a double outside the range of int is
// undefined. Halves round away from zero, so 127.5 gives 128. The argument must not be NaN, which
// clamp would let through; decimalNumber refuses it earlier.
int byteFromNumber(double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); }

}  // namespace

// Returns a view into text, not a copy, so the result must not outlive the characters it was
// given. Blank text gives an empty view.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::optional<double> decimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The character filter runs before the conversion, so words such as "inf" and "nan",
    // hexadecimal notation, units and inner spaces are refused whatever parseDouble would accept.
    // It checks characters, not their order; that is left to parseDouble.
    for (const char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;
    }
    const std::optional<double> v = base::parseDouble(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::string resolve(std::optional<std::string_view> value) {
    // An absent value becomes an empty view, so it shares the path of a blank one. v points into
    // the caller's text; the readers return strings of their own.
    const std::string_view v = base::trimWhiteSpaceAndNewlines(value.value_or(std::string_view()));
    // These keywords must be caught before the readers: neither is in the table of names, so they
    // would otherwise fall through to black.
    if (v.empty() || v == "none" || v == "transparent") return "transparent";
    if (auto hex = parseHex(v)) return *hex;
    if (auto rgb = parseRGB(v)) return *rgb;
    const auto& names = namedColors();
    // The table's keys are lower case and the lookup is exact, so the value has to be lowered
    // first.
    if (const auto it = names.find(lowercasedASCII(v)); it != names.end()) return it->second;
    if (auto hsl = parseHSL(v)) return *hsl;
    return "#000000";
}

std::optional<std::string> parseHex(std::string_view text) {
    if (!text.starts_with('#')) return std::nullopt;
    const std::string_view digits = text.substr(1);
    // A lone "#" passes this test, since there is no wrong digit to find, and is then refused for
    // its length.
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return std::nullopt;
    if (digits.size() == 6) return "#" + lowercasedASCII(digits);
    if (digits.size() == 3) {
        std::string out = "#";
        // Doubling a digit multiplies its value by 17, which spreads 0…f over the full byte: 8
        // becomes 88 (136) and f becomes ff (255).
        for (const char c : digits) out.append(2, c);
        return out;
    }
    return std::nullopt;
}

// Reads the first three pieces and gives up on the whole colour if one of them is not a number. A
// component may carry a percent sign, and the three are judged separately, so percentages and
// plain numbers can be mixed.
std::optional<std::string> parseRGB(std::string_view text) {
    const auto pieces = functionArguments(text, "rgb(", "rgba(");
    if (!pieces) return std::nullopt;
    int channels[3];
    for (size_t i = 0; i < 3; ++i) {
        // A percentage is of the full channel: 100% is 255.
        std::string_view piece = (*pieces)[i];
        const bool percent = piece.ends_with('%');
        // decimalNumber does not accept "%", so the sign is cut off first and remembered in
        // percent.
        if (percent) piece.remove_suffix(1);
        const std::optional<double> v = decimalNumber(piece);
        if (!v) return std::nullopt;
        // For 50% this is 50 * 255 / 100 = 127.5, which rounds to 128. Values out of range are
        // clamped, so 300 gives 255 and -5 gives 0.
        channels[i] = byteFromNumber(percent ? *v * 255.0 / 100.0 : *v);
    }
    return formatRGB(channels[0], channels[1], channels[2]);
}

// Reads the components as plain numbers once their units are stripped, scales them to 0…1 and
// leaves the conversion to ColorMath. The unit is matched in lower case, so "120deg" is read and
// "120DEG" is refused.
std::optional<std::string> parseHSL(std::string_view text) {
    const auto pieces = functionArguments(text, "hsl(", "hsla(");
    if (!pieces) return std::nullopt;
    const std::optional<double> hue = decimalNumber(withoutAll((*pieces)[0], "deg"));
    const std::optional<double> saturation = decimalNumber(withoutAll((*pieces)[1], "%"));
    const std::optional<double> lightness = decimalNumber(withoutAll((*pieces)[2], "%"));
    if (!hue || !saturation || !lightness) return std::nullopt;
    // fmod keeps the sign of its first argument, so one pass is not enough for negative hues: -30
    // stays -30, becomes 330 after adding 360, and the outer fmod leaves it. For 400 the steps are
    // 40, 400, 40. The result lies in 0 up to but not including 360.
    const double h = std::fmod(std::fmod(*hue, 360.0) + 360.0, 360.0);
    const double s = std::clamp(*saturation, 0.0, 100.0) / 100.0;
    const double l = std::clamp(*lightness, 0.0, 100.0) / 100.0;
    // The hue is passed as a fraction of a full turn, so 330 degrees goes in as about 0.917.
    const ColorMath::RGBUnit rgb = ColorMath::rgbFromHSL(h / 360.0, s, l);
    return formatRGB(ColorMath::unitToByte(rgb.red), ColorMath::unitToByte(rgb.green), ColorMath::unitToByte(rgb.blue));
}

const std::unordered_map<std::string, std::string>& namedColors() {
    // Built on the first call, with initialisation that the language makes thread-safe, and kept
    // until the program ends, so references and iterators into it stay valid. New keys must be in
    // lower case or resolve will not find them.
    static const std::unordered_map<std::string, std::string> table = {
        {"aliceblue", "#f0f8ff"},
        {"antiquewhite", "#faebd7"},
        {"aqua", "#00ffff"},
        {"aquamarine", "#7fffd4"},
        {"azure", "#f0ffff"},
        {"beige", "#f5f5dc"},
        {"bisque", "#ffe4c4"},
        {"black", "#000000"},
        {"blanchedalmond", "#ffebcd"},
        {"blue", "#0000ff"},
        {"blueviolet", "#8a2be2"},
        {"brown", "#a52a2a"},
        {"burlywood", "#deb887"},
        {"cadetblue", "#5f9ea0"},
        {"chartreuse", "#7fff00"},
        {"chocolate", "#d2691e"},
        {"coral", "#ff7f50"},
        {"cornflowerblue", "#6495ed"},
        {"cornsilk", "#fff8dc"},
        {"crimson", "#dc143c"},
        {"cyan", "#00ffff"},
        {"darkblue", "#00008b"},
        {"darkcyan", "#008b8b"},
        {"darkgoldenrod", "#b8860b"},
        {"darkgray", "#a9a9a9"},
        {"darkgreen", "#006400"},
        {"darkgrey", "#a9a9a9"},
        {"darkkhaki", "#bdb76b"},
        {"darkmagenta", "#8b008b"},
        {"darkolivegreen", "#556b2f"},
        {"darkorange", "#ff8c00"},
        {"darkorchid", "#9932cc"},
        {"darkred", "#8b0000"},
        {"darksalmon", "#e9967a"},
        {"darkseagreen", "#8fbc8f"},
        {"darkslateblue", "#483d8b"},
        {"darkslategray", "#2f4f4f"},
        {"darkslategrey", "#2f4f4f"},
        {"darkturquoise", "#00ced1"},
        {"darkviolet", "#9400d3"},
        {"deeppink", "#ff1493"},
        {"deepskyblue", "#00bfff"},
        {"dimgray", "#696969"},
        {"dimgrey", "#696969"},
        {"dodgerblue", "#1e90ff"},
        {"firebrick", "#b22222"},
        {"floralwhite", "#fffaf0"},
        {"forestgreen", "#228b22"},
        {"fuchsia", "#ff00ff"},
        {"gainsboro", "#dcdcdc"},
        {"ghostwhite", "#f8f8ff"},
        {"gold", "#ffd700"},
        {"goldenrod", "#daa520"},
        {"gray", "#808080"},
        {"green", "#008000"},
        {"greenyellow", "#adff2f"},
        {"grey", "#808080"},
        {"honeydew", "#f0fff0"},
        {"hotpink", "#ff69b4"},
        {"indianred", "#cd5c5c"},
        {"indigo", "#4b0082"},
        {"ivory", "#fffff0"},
        {"khaki", "#f0e68c"},
        {"lavender", "#e6e6fa"},
        {"lavenderblush", "#fff0f5"},
        {"lawngreen", "#7cfc00"},
        {"lemonchiffon", "#fffacd"},
        {"lightblue", "#add8e6"},
        {"lightcoral", "#f08080"},
        {"lightcyan", "#e0ffff"},
        {"lightgoldenrodyellow", "#fafad2"},
        {"lightgray", "#d3d3d3"},
        {"lightgreen", "#90ee90"},
        {"lightgrey", "#d3d3d3"},
        {"lightpink", "#ffb6c1"},
        {"lightsalmon", "#ffa07a"},
        {"lightseagreen", "#20b2aa"},
        {"lightskyblue", "#87cefa"},
        {"lightslategray", "#778899"},
        {"lightslategrey", "#778899"},
        {"lightsteelblue", "#b0c4de"},
        {"lightyellow", "#ffffe0"},
        {"lime", "#00ff00"},
        {"limegreen", "#32cd32"},
        {"linen", "#faf0e6"},
        {"magenta", "#ff00ff"},
        {"maroon", "#800000"},
        {"mediumaquamarine", "#66cdaa"},
        {"mediumblue", "#0000cd"},
        {"mediumorchid", "#ba55d3"},
        {"mediumpurple", "#9370db"},
        {"mediumseagreen", "#3cb371"},
        {"mediumslateblue", "#7b68ee"},
        {"mediumspringgreen", "#00fa9a"},
        {"mediumturquoise", "#48d1cc"},
        {"mediumvioletred", "#c71585"},
        {"midnightblue", "#191970"},
        {"mintcream", "#f5fffa"},
        {"mistyrose", "#ffe4e1"},
        {"moccasin", "#ffe4b5"},
        {"navajowhite", "#ffdead"},
        {"navy", "#000080"},
        {"oldlace", "#fdf5e6"},
        {"olive", "#808000"},
        {"olivedrab", "#6b8e23"},
        {"orange", "#ffa500"},
        {"orangered", "#ff4500"},
        {"orchid", "#da70d6"},
        {"palegoldenrod", "#eee8aa"},
        {"palegreen", "#98fb98"},
        {"paleturquoise", "#afeeee"},
        {"palevioletred", "#db7093"},
        {"papayawhip", "#ffefd5"},
        {"peachpuff", "#ffdab9"},
        {"peru", "#cd853f"},
        {"pink", "#ffc0cb"},
        {"plum", "#dda0dd"},
        {"powderblue", "#b0e0e6"},
        {"purple", "#800080"},
        {"rebeccapurple", "#663399"},
        {"red", "#ff0000"},
        {"rosybrown", "#bc8f8f"},
        {"royalblue", "#4169e1"},
        {"saddlebrown", "#8b4513"},
        {"salmon", "#fa8072"},
        {"sandybrown", "#f4a460"},
        {"seagreen", "#2e8b57"},
        {"seashell", "#fff5ee"},
        {"sienna", "#a0522d"},
        {"silver", "#c0c0c0"},
        {"skyblue", "#87ceeb"},
        {"slateblue", "#6a5acd"},
        {"slategray", "#708090"},
        {"slategrey", "#708090"},
        {"snow", "#fffafa"},
        {"springgreen", "#00ff7f"},
        {"steelblue", "#4682b4"},
        {"tan", "#d2b48c"},
        {"teal", "#008080"},
        {"thistle", "#d8bfd8"},
        {"tomato", "#ff6347"},
        {"turquoise", "#40e0d0"},
        {"violet", "#ee82ee"},
        {"wheat", "#f5deb3"},
        {"white", "#ffffff"},
        {"whitesmoke", "#f5f5f5"},
        {"yellow", "#ffff00"},
        {"yellowgreen", "#9acd32"},
    };
    return table;
}

}  // namespace SVGColor
