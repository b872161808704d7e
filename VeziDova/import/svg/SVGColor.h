#pragma once
// Paint values of SVG and CSS ("fill", "stroke", …) as the layout stores
// colours: "#rrggbb", or "transparent" for no paint. Hexadecimal colours,
// rgb()/rgba(), hsl()/hsla() and the 148 CSS names are read; alpha components
// are read past and dropped. Resolution never fails: a value that none of the
// readers takes becomes black.
//
// The number and trimming helpers at the end are shared by the other SVG
// readers, which read numbers by the same rules.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace SVGColor {

// "transparent" for an absent, blank, "none" or "transparent" value (the
// keywords case-sensitive); otherwise the first reader that gives a colour
// (hexadecimal, rgb(), the names in any letter case, hsl()); "#000000" when
// none does.
std::string resolve(std::optional<std::string_view> value);

// "#" and 3 or 6 hexadecimal digits. Six digits come back in lower case;
// three are doubled as given, so "#ABC" gives "#AABBCC".
std::optional<std::string> parseHex(std::string_view text);

// rgb(r, g, b) and rgba(r, g, b, a) with plain numbers (no percentages),
// each rounded and clamped to 0…255.
std::optional<std::string> parseRGB(std::string_view text);

// hsl(h, s, l) and hsla(h, s, l, a): hue in degrees ("deg" allowed),
// saturation and lightness in percent with or without "%".
std::optional<std::string> parseHSL(std::string_view text);

// The CSS named colours, lower-case name to "#rrggbb"; built once, read-only.
const std::unordered_map<std::string, std::string>& namedColors();

// A decimal number as written in SVG number lists: optional sign, digits with
// optional fraction and exponent, nothing else. Nothing for any other text and
// for a value that is not finite (so an overflowing exponent is refused).
std::optional<double> decimalNumber(std::string_view text);

// The text without spaces and tabs at either end (line breaks stay).
std::string_view trimSpacesAndTabs(std::string_view text);

}  // namespace SVGColor
