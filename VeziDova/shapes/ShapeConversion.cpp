/*
 * Turns rectangles, ellipses and polygons into Bézier objects and supplies the bounds and stroke
 * style that go with such paths. Rectangles and ellipses get exact outlines written as commands
 * with matching nodes, and the result is a changed copy of the source. Polygons take another
 * route: their points become nodes, the commands are derived from those nodes, and the result is a
 * new object with a style given by the caller.
 */
#include "VeziDova/shapes/ShapeConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/shapes/PathCommands.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace ShapeConversion {

namespace {

using PathCommands::curveTo;
using PathCommands::lineTo;
using PathCommands::moveTo;

BezierNode plainNode(double x, double y, const char* mode) {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = mode;
    return n;
}

}  // namespace

BezierOutline roundRectNodes(double x, double y, double w, double h, double radius) {
    const double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    // Any NaN among the inputs leaves r NaN, which draws the plain rectangle.
    const double half = std::isnan(w) || std::isnan(h) ? std::numeric_limits<double>::quiet_NaN() : std::min(w, h) * 0.5;
    // NaN is tested explicitly because std::min with a NaN returns one or the other argument
    // depending on their order. The cap at half the shorter side keeps neighbouring arcs from
    // overlapping: radius 30 on 100 × 40 becomes 20.
    const double r = std::isnan(radius) || std::isnan(half) ? std::numeric_limits<double>::quiet_NaN()
                                                            : std::min(half, radius);
    BezierOutline out;
    // Written as a negation so that NaN, zero and negative radii all take this branch. The three
    // lines leave the fourth side to the object's closed flag.
    if (!(r > 0.01)) {
        out.commands = {moveTo(x0, y0), lineTo(x1, y0), lineTo(x1, y1), lineTo(x0, y1)};
        out.nodes = {plainNode(x0, y0, "corner"), plainNode(x1, y0, "corner"), plainNode(x1, y1, "corner"),
                     plainNode(x0, y1, "corner")};
        return out;
    }
    // The distance of each control point from its end of the arc, along the side, which makes one
    // cubic approximate a quarter circle.
    const double c = ShapeMath::kKappa * r;
    out.commands = {
        moveTo(x0 + r, y0),
        lineTo(x1 - r, y0),
        curveTo(x1, y0 + r, x1 - r + c, y0, x1, y0 + r - c),
        lineTo(x1, y1 - r),
        curveTo(x1 - r, y1, x1, y1 - r + c, x1 - r + c, y1),
        lineTo(x0 + r, y1),
        curveTo(x0, y1 - r, x0 + r - c, y1, x0, y1 - r + c),
        lineTo(x0, y0 + r),
        curveTo(x0 + r, y0, x0, y0 + r - c, x0 + r - c, y0),
    };
    // Nine modes, one for each command above: the move, four lines and four curves. Adding or
    // removing a command means changing this number.
    out.nodes = BezierNodeBuilder::nodesFromCommands(out.commands, std::vector<std::string>(9, "smooth"));
    return out;
}

BezierOutline ellipseNodes(double x, double y, double w, double h) {
    const double cx = x + w * 0.5, cy = y + h * 0.5;
    // Absolute values let a negative width or height give the same ellipse as its positive
    // counterpart drawn around the same centre.
    const double rx = std::fabs(w * 0.5), ry = std::fabs(h * 0.5);
    const double kx = ShapeMath::kKappa * rx, ky = ShapeMath::kKappa * ry;
    BezierOutline out;
    out.commands = {
        moveTo(cx + rx, cy),
        curveTo(cx, cy + ry, cx + rx, cy + ky, cx + kx, cy + ry),
        curveTo(cx - rx, cy, cx - kx, cy + ry, cx - rx, cy + ky),
        curveTo(cx, cy - ry, cx - rx, cy - ky, cx - kx, cy - ry),
        curveTo(cx + rx, cy, cx + kx, cy - ry, cx + rx, cy - ky),
    };
    // Four nodes for five commands, since the last curve ends on the starting point.
    out.nodes = {plainNode(cx + rx, cy, "smooth"), plainNode(cx, cy + ry, "smooth"), plainNode(cx - rx, cy, "smooth"),
                 plainNode(cx, cy - ry, "smooth")};
    return out;
}

std::optional<CGRect> commandBounds(const std::vector<BezierCmd2>& commands) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    const auto widen = [&](const std::optional<double>& px, const std::optional<double>& py) {
        if (!px || !py) return;
        // The running value comes first on purpose: std::min and std::max then keep it when the
        // new coordinate is NaN.
        minX = std::min(minX, *px);
        minY = std::min(minY, *py);
        maxX = std::max(maxX, *px);
        maxY = std::max(maxY, *py);
    };
    for (const BezierCmd2& c : commands) {
        widen(c.x, c.y);
        widen(c.x1, c.y1);
        widen(c.x2, c.y2);
    }
    // Still infinite when no complete point widened the box, as with an empty list.
    if (!std::isfinite(minX)) return std::nullopt;
    // A flat path keeps a usable box: a line from (0, 5) to (10, 5) gives 10 × 1.
    return CGRect(minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0));
}

std::vector<BezierNode> nodesFromPoints(const std::vector<CGPoint>& points) {
    const size_t n = points.size();
    std::vector<BezierNode> nodes;
    nodes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Neighbours wrap around, as the outline is closed; adding n before subtracting 1 avoids
        // unsigned underflow at i = 0. A single point is its own neighbour on both sides.
        const CGPoint p = points[i], prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
        const double d1x = p.x - prev.x, d1y = p.y - prev.y, d2x = next.x - p.x, d2y = next.y - p.y;
        const double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
        // Coinciding neighbours have no direction and would divide by zero below, so the point is
        // a corner.
        bool corner = l1 < 1e-6 || l2 < 1e-6;
        if (!corner) {
            // Rounding can push the cosine slightly past ±1, where acos returns NaN.
            const double c = std::clamp((d1x * d2x + d1y * d2y) / (l1 * l2), -1.0, 1.0);
            corner = std::acos(c) * 180.0 / std::numbers::pi < 150.0;
        }
        nodes.push_back(plainNode(p.x, p.y, corner ? "corner" : "smooth"));
    }
    return nodes;
}

std::optional<Annotation> bezierFromRectOrEllipse(const Annotation& annotation) {
    if (annotation.type != "rect" && annotation.type != "ellipse") return std::nullopt;
    const double x = annotation.xValue(), y = annotation.yValue();
    const double w = std::max(annotation.wValue(), 1.0), h = std::max(annotation.hValue(), 1.0);
    BezierOutline outline = annotation.type == "rect" ? roundRectNodes(x, y, w, h, 0) : ellipseNodes(x, y, w, h);
    Annotation out = annotation;
    out.type = "bezier";
    // The size now lives in the commands, so the separate width and height are cleared.
    out.w.reset();
    out.h.reset();
    out.closed = true;
    out.commands = std::move(outline.commands);
    out.nodes = std::move(outline.nodes);
    return out;
}

bool canRoundCorners(const Annotation& annotation) {
    if (annotation.type == "rect") return true;
    // Only the presence of _roundRect is checked, not its content.
    return annotation.type == "bezier" && annotation._roundRect.has_value();
}

// Takes colour and width from one object, the first with a visible stroke: after a "none" and a
// "#ff0000" object, the second is used. If no object has one, the first still supplies the style,
// so its "transparent" can come back as the colour.
Style pickStyle(const std::vector<Annotation>& annotations) {
    if (annotations.empty()) return {"#000000", 2, "transparent"};
    const Annotation* source = &annotations.front();
    for (const Annotation& a : annotations) {
        if (a.color && *a.color != "transparent" && *a.color != "none") {
            source = &a;
            break;
        }
    }
    return {source->color.value_or("#000000"), ShapeMath::atLeast(source->size.value_or(2), 1), "transparent"};
}

Annotation bezierAnnotation(const std::vector<CGPoint>& points, const Style& style) {
    Annotation a;
    a.type = "bezier";
    a.color = style.color;
    a.size = style.size;
    a.fillColor = style.fillColor;
    a.closed = true;
    a.nodes = nodesFromPoints(points);
    // Needs the nodes set on the line before, as the commands are built from them.
    a.commands = bezierCommandsFromNodes(*a.nodes, true);
    return a;
}

// Carries over the points alone; other properties of the source, such as its rotation, are left
// for the caller to copy. Entries with fewer than two numbers are dropped, and nothing is returned
// when none remain.
std::optional<Annotation> polygonToBezier(const Annotation& annotation, const Style& style) {
    if (!annotation.points) return std::nullopt;
    std::vector<CGPoint> points;
    points.reserve(annotation.points->size());
    for (const std::vector<double>& p : *annotation.points)
        if (p.size() >= 2) points.emplace_back(p[0], p[1]);
    if (points.empty()) return std::nullopt;
    return bezierAnnotation(points, style);
}

}  // namespace ShapeConversion
