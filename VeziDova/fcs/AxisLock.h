#pragma once
// Holding Shift while dragging on a layout page keeps the drag on its dominant
// axis: horizontal or vertical, whichever way the pointer has gone further from
// where the drag started. Ties go to the horizontal move.

#include "geometry2d/CoreGraphics.h"

namespace AxisLock {

// The point a lockable drag should use for this pointer move. With the lock
// off, or any coordinate not finite, the new point passes unchanged.
CGPoint constrainX(double newX, double newY, double startX, double startY, bool lock);

// The same decision for a movement given as a delta.
CGVector constrainDelta(double dx, double dy, bool lock);

}  // namespace AxisLock
