#pragma once
// While a text box is edited in place, a band along its border belongs to the
// box rather than to its text: over it the pointer moves the box, and a press
// there ends the editing. This says how wide that band is along each axis.

namespace EditEdgeBand {

// The largest share of a side the band along it may take.
inline constexpr double sideFraction = 0.25;

struct Bands {
    double bandX = 0;  // along the width
    double bandY = 0;  // along the height
    bool operator==(const Bands&) const = default;
};

// Each band is the smaller of a quarter of its side and the limit (in layout
// units); 0 for a negative or NaN side, and a negative or NaN limit counts as 0.
Bands bands(double w, double h, double limit);

}  // namespace EditEdgeBand
