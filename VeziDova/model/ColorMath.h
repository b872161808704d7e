#pragma once
// Colour texts of the document model: "#rrggbb" (either letter case),
// "transparent" for no colour, and as users and imported files write them,
// "#rgb" and "none". Pure functions to read and write them, to convert to and
// from hue/saturation/brightness, and the swatch palette of the colour picker.
// Also the one HSL-to-RGB conversion that the readers of colours above the
// model share (PPTX colour modifiers, SVG and the text layout's hsl()): each
// wraps the hue and clamps the inputs by its own format's rules first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry2d/CoreGraphics.h"

namespace ColorMath {

struct RGB {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const RGB&) const = default;
};

// Components as fractions 0…1, the form the renderer takes.
struct RGBFraction {
    float red = 0;
    float green = 0;
    float blue = 0;
    bool operator==(const RGBFraction&) const = default;
};

// Hue in degrees 0…360, saturation and brightness in percent.
struct HSB {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    bool operator==(const HSB&) const = default;
};

// Components as fractions 0…1 in double precision, for colour arithmetic
// before a value is rounded to a byte or narrowed; may lie outside 0…1.
struct RGBUnit {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RGBUnit&) const = default;
};

// Trims spaces (any space separator) and tabs, lower-cases; "", "none" and
// "transparent" become "transparent"; "#abc" becomes "#aabbcc" (length counted
// in characters as the user sees them; the digits are not checked). Line breaks
// are kept. Ill-formed UTF-8 is repaired first.
std::string normalizeColor(std::string_view text);

// The components of a normalised "#" text of seven characters; 0, 0, 0 otherwise.
RGB hexValue(std::string_view text);

// Two characters (each given as its UTF-8 text) read together as a signed
// base-16 number ("ff" 255, "0A" 10, "-f" −15); 0 when they are not one.
int hexPairValue(std::string_view first, std::string_view second);

// The whole text read as a signed base-16 number: an optional sign, then 1 to
// 15 hexadecimal digits of either case; nothing for anything else.
std::optional<int64_t> parseSignedHex(std::string_view text);

// The colour as fractions, or the defaults when the text is no "#rrggbb" colour.
RGBFraction parseHexRGB(std::string_view text, RGBFraction defaults);

// "#rrggbb" from fractions (rounded half away from zero, clamped). Callers pass
// finite numbers; NaN counts as 0.
std::string hexString(float red, float green, float blue);

// "#RRGGBB" from integers, each clamped to 0…255.
std::string hexStringUpper(int red, int green, int blue);

// Whole-number hue, saturation and brightness of integer components 0…255.
HSB rgbToHSB(int red, int green, int blue);

// "#RRGGBB" of a hue/saturation/brightness triple. Callers pass finite numbers;
// a NaN component gives a defined colour, never undefined behaviour.
std::string hsbToHex(double hue, double saturation, double brightness);

// round(c × 255), halves away from zero, clamped to 0…255. A channel that is
// not a number counts as 0.
int unitToByte(double channel);

// One channel of the standard HSL conversion: p and q as rgbFromHSL derives
// them, t the channel's hue in turns. A t below 0 gets one turn added, above 1
// one turn taken away, and no more: a t outside −1…2 is not wrapped into 0…1.
double hueToRGB(double p, double q, double t);

// Hue in turns (1 = 360 degrees), saturation and lightness 0…1, taken as they
// are: no clamping, and no wrap of the hue beyond hueToRGB's one turn (callers
// wrap and clamp by their own format's rules first). Saturation 0 gives the
// grey of the lightness whatever the hue; a NaN hue gives every channel p.
RGBUnit rgbFromHSL(double hue, double saturation, double lightness);

// "255r 128g 0b" for a colour; "" for transparent.
std::string componentsText(std::string_view text);

// The colours along the track of one slider of the colour picker: the seven
// hues of the hue slider, or the two ends of any other slider. `components` are
// the picker's current values (hue, saturation, brightness or red, green, blue).
// Outside the callers' limits: missing components count as 0, and an RGB slider
// index outside 0…2 gives the current colour at both ends.
std::vector<std::string> sliderTrackColors(bool hsbMode, int slider, std::span<const double> components);

}  // namespace ColorMath

namespace ColorPickerPalette {

inline constexpr int columns = 12;

// The 45 swatches, row by row in upper-case hexadecimal; entry 0 is absent,
// the no-colour choice.
const std::vector<std::optional<std::string>>& colors();

// Offset of swatch `index` within the grid.
CGPoint cellOrigin(int index, double size, double gap);

// Size of a grid of `count` swatches, always twelve columns wide; zero height
// when empty.
CGSize gridSize(int count, double size, double gap);

}  // namespace ColorPickerPalette
