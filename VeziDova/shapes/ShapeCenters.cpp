/*
 * Gathers points into a box and returns its middle, so extra points on one side do not shift the
 * centre as an average would.
 */
#include "VeziDova/shapes/ShapeCenters.h"

#include "geometry2d/Extent.h"

namespace {

using Box = Extent<double>;

std::optional<CGPoint> center(const Box& box) {
    if (!box.any) return std::nullopt;
    return CGPoint(box.midX(), box.midY());
}

}  // namespace

std::optional<CGPoint> polygonPointsCenter(const std::vector<std::vector<double>>& points) {
    if (points.empty() || points.front().size() < 2) return std::nullopt;
    Box box;
    for (const std::vector<double>& p : points) {
        if (p.size() >= 2) box.add(p[0], p[1]);
    }
    return center(box);
}

std::optional<CGPoint> bezierCommandsCenter(const std::vector<BezierCmd2>& commands) {
    Box box;
    for (const BezierCmd2& c : commands) {
        // Commands lacking a coordinate add no end point.
        if (c.x && c.y) box.add(*c.x, *c.y);
        const bool curve = c.cmd && (*c.cmd == "C" || *c.cmd == "c");
        if (!curve) continue;
        // Control points count in full, so the box may be larger than the drawn curve.
        if (c.x1 && c.y1) box.add(*c.x1, *c.y1);
        if (c.x2 && c.y2) box.add(*c.x2, *c.y2);
    }
    return center(box);
}
