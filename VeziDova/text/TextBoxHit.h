#pragma once
// Where a pointer lies relative to a text box that may be rotated: the in-place
// editor tells the box's frame (move cursor, drag) from its inside (text
// cursor, caret). A box is its unrotated top-left origin, its size and its
// rotation in degrees about the origin, clockwise on screen.

#include "geometry2d/CoreGraphics.h"

namespace TextBoxHit {

// The point in the box's own frame: its offset from the origin turned back by
// the rotation.
CGPoint localPoint(double px, double py, double ox, double oy, double rotationDeg);

// Inside the box less a margin m on every side, bounds included. A box not
// wider and taller than 2m counts every point as interior.
bool isInInterior(double x, double y, double w, double h, double m);

// Within the band b along the edges (at most a quarter of each side), or
// outside the box altogether.
bool isOnBorder(double x, double y, double w, double h, double b);

}  // namespace TextBoxHit
