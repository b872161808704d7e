#pragma once
// Colour strings as the layout stores them (text, halo, box fill, gradient
// stops): "#rgb", "#rrggbb", "#rrggbbaa", rgb()/rgba(), hsl()/hsla(), 37 CSS
// names, "none" and "transparent". Every input yields a colour: malformed
// strings give black with the opacity, "none", "transparent" and the empty
// string give fully transparent. Callers that must tell an absent colour apart
// test the string before calling.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/text/TextLayout.h"

namespace TextLayout {

// The 37 names with their 24-bit RGB values (CSS Color Module values).
const std::vector<std::pair<std::string_view, uint32_t>>& namedColors();

// The strict hexadecimal form: `digits` is the text after "#" (3, 6 or 8 hex
// digits); nothing otherwise.
std::optional<RGBA> parseHexColor(std::string_view digits, float alphaFactor);

// The decimal numbers in a functional colour form, units and separators skipped.
std::vector<double> colorNumbers(std::string_view text);

// Hue in degrees, saturation and lightness 0…1.
std::array<float, 3> hslToRGB(double hue, double saturation, double lightness);

}  // namespace TextLayout
