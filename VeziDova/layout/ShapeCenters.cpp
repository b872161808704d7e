/*
 * Finds the centre of the bounding box of a shape's points, not their average, so crowded points
 * do not pull it: (0,0), (1,0) and (10,4) give (5,2). Both functions feed one accumulator, which
 * yields nothing if no point arrived.
 */
#include "VeziDova/layout/ShapeCenters.h"

#include <algorithm>

namespace {

struct Box {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    void add(double x, double y) {
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    std::optional<CGPoint> center() const {
        if (!any) return std::nullopt;
        return CGPoint((minX + maxX) / 2, (minY + maxY) / 2);
    }
};

}  // namespace

std::optional<CGPoint> polygonPointsCenter(const std::vector<std::vector<double>>& points) {
    // An unusable first point rejects the whole polygon, while a short later one is merely
    // skipped.
    if (points.empty() || points.front().size() < 2) return std::nullopt;
    Box box;
    for (const std::vector<double>& p : points) {
        if (p.size() >= 2) box.add(p[0], p[1]);
    }
    return box.center();
}

std::optional<CGPoint> bezierCommandsCenter(const std::vector<BezierCmd2>& commands) {
    Box box;
    for (const BezierCmd2& c : commands) {
        if (c.x && c.y) box.add(*c.x, *c.y);
        // Control points count only for curves, so the box may reach beyond the drawn curve.
        const bool curve = c.cmd && (*c.cmd == "C" || *c.cmd == "c");
        if (!curve) continue;
        if (c.x1 && c.y1) box.add(*c.x1, *c.y1);
        if (c.x2 && c.y2) box.add(*c.x2, *c.y2);
    }
    return box.center();
}
