#pragma once
// DrawingML colour math shared by the PPTX reader and writer: preset colour
// names, hexadecimal RGB, HSL conversions for the colour modifiers, and an
// estimate of a text's width before any font is at hand. The SVG colour
// parser and the text layout's hsl() colours use hueToRGB as well.
//
// Channels, hue, saturation and lightness are 0…1 (hue 1 = 360 degrees).

#include <optional>
#include <string>
#include <string_view>

namespace PPTXVectorMath {

struct RGB {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RGB&) const = default;
};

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

// round(c × 255), halves away from zero, clamped to 0…255. A channel that is
// not a number counts as 0.
int unitToByte(double channel);

// "RRGGBB", upper case.
std::string hexFromRGB(double red, double green, double blue);

// The lowest 24 bits of a hexadecimal integer (optional sign, digits only);
// nothing for anything else or a value beyond 64 bits.
std::optional<RGB> rgbFromHex(std::string_view text);

// One channel of the standard HSL conversion.
double hueToRGB(double p, double q, double t);

RGB rgbFromHSL(double hue, double saturation, double lightness);
HSL hslFromRGB(double red, double green, double blue);

// Width of a text in em, by East Asian width and a few narrow characters.
double estimateTextWidth(std::string_view text);

}  // namespace PPTXVectorMath
