#pragma once
// The bounds of a text box's line spacing in its two modes, "mult" (a
// multiple of the normal line height) and "pt" (the line height in points):
// what the panel's sliders cover and what a typed value is clamped to. A typed
// point value may lie beyond the slider's end.

#include <algorithm>

namespace LineSpacingRange {

struct Range {
    double min = 0;
    double max = 0;
    double clamp(double v) const { return std::clamp(v, min, max); }
    // The slider position 0…1 of a value, and back; linear.
    double fraction(double v) const { return (v - min) / (max - min); }
    double value(double fraction) const { return min + fraction * (max - min); }
};

inline constexpr Range multiplierSlider{0.1, 5.0};
inline constexpr Range pointSlider{4, 120};
inline constexpr Range multiplierField{0.1, 5.0};
inline constexpr Range pointField{1, 400};

}  // namespace LineSpacingRange
