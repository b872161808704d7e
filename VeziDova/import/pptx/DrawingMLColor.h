#pragma once
// DrawingML colour math of the PPTX reader: preset colour names, hexadecimal
// RGB, the RGB-to-HSL half of the colour modifiers (the HSL-to-RGB half is
// ColorMath's, which the SVG and text colour parsers share), and an estimate
// of a text's width before any font is at hand.
//
// Channels, hue, saturation and lightness are 0…1 (hue 1 = 360 degrees).

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/model/ColorMath.h"

namespace PPTXVectorMath {

// The channels, the HSL-to-RGB conversion and the byte rounding are the
// model's (ColorMath), under the names the reader's code uses.
using RGB = ColorMath::RGBUnit;
using ColorMath::rgbFromHSL;
using ColorMath::unitToByte;

struct HSL {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    bool operator==(const HSL&) const = default;
};

// Six upper-case hex digits of a preset colour name (exact, case-sensitive);
// "000000" for a name not in the table.
std::string presetColorHex(std::string_view name);
bool isPresetColorName(std::string_view name);

// "RRGGBB", upper case.
std::string hexFromRGB(double red, double green, double blue);

// The lowest 24 bits of a hexadecimal integer (optional sign, digits only);
// nothing for anything else or a value beyond 64 bits.
std::optional<RGB> rgbFromHex(std::string_view text);

HSL hslFromRGB(double red, double green, double blue);

// Width of a text in em, by East Asian width and a few narrow characters.
double estimateTextWidth(std::string_view text);

}  // namespace PPTXVectorMath
