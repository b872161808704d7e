#include "VeziDova/text/TextBoxHit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TextBoxHit {

CGPoint localPoint(double px, double py, double ox, double oy, double rotationDeg) {
    const double t = rotationDeg * std::numbers::pi / 180.0;
    const double dx = px - ox;
    const double dy = py - oy;
    return {dx * std::cos(t) + dy * std::sin(t), dy * std::cos(t) - dx * std::sin(t)};
}

bool isInInterior(double x, double y, double w, double h, double m) {
    if (!(w > 2 * m && h > 2 * m)) return true;
    return x >= m && x <= w - m && y >= m && y <= h - m;
}

bool isOnBorder(double x, double y, double w, double h, double b) {
    const double bx = std::max(std::min(b, w / 4), 0.0);
    const double by = std::max(std::min(b, h / 4), 0.0);
    return x < bx || x > w - bx || y < by || y > h - by;
}

}  // namespace TextBoxHit
