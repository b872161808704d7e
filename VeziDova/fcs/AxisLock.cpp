#include "VeziDova/fcs/AxisLock.h"

#include <cmath>

namespace AxisLock {

CGPoint constrainX(double newX, double newY, double startX, double startY, bool lock) {
    // A NaN from a degenerate transform must not pin the drag to one axis.
    if (!lock || !std::isfinite(newX) || !std::isfinite(newY) || !std::isfinite(startX) || !std::isfinite(startY))
        return {newX, newY};
    const double dx = std::fabs(newX - startX);
    const double dy = std::fabs(newY - startY);
    if (dx >= dy) return {newX, startY};
    return {startX, newY};
}

CGVector constrainDelta(double dx, double dy, bool lock) {
    if (!lock || !std::isfinite(dx) || !std::isfinite(dy)) return {dx, dy};
    if (std::fabs(dx) >= std::fabs(dy)) return {dx, 0.0};
    return {0.0, dy};
}

}  // namespace AxisLock
