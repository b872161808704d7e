#include "VeziDova/export/RotatedObjectGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/annot/LayoutRender.h"

namespace {

struct Turn {
    double cosT = 1;
    double sinT = 0;
    double cx = 0;
    double cy = 0;
    void apply(double& x, double& y) const {
        const double dx = x - cx, dy = y - cy;
        x = cx + dx * cosT - dy * sinT;
        y = cy + dx * sinT + dy * cosT;
    }
};

Turn turnFor(const Annotation& a, double cx, double cy) {
    const double theta = a.rotation.value_or(0) * std::numbers::pi / 180;
    return {std::cos(theta), std::sin(theta), cx, cy};
}

// Centre of the extent of the values, or nothing for an empty list.
std::optional<double> midOf(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return (*lo + *hi) / 2;
}

}  // namespace

std::vector<CGPoint> rotatedBoxCorners(const Annotation& a) {
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    const Turn turn = turnFor(a, x + w / 2, y + h / 2);
    std::vector<CGPoint> corners = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    for (CGPoint& p : corners) turn.apply(p.x, p.y);
    return corners;
}

std::vector<std::vector<double>> rotatedPolygonPoints(const Annotation& a) {
    std::vector<std::vector<double>> out;
    if (!a.points || a.points->empty()) return out;
    std::vector<double> xs, ys;
    for (const std::vector<double>& p : *a.points) {
        if (p.size() < 2) continue;
        xs.push_back(p[0]);
        ys.push_back(p[1]);
    }
    if (xs.empty()) return out;
    const Turn turn = turnFor(a, *midOf(xs), *midOf(ys));
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = xs[i], y = ys[i];
        turn.apply(x, y);
        out.push_back({x, y});
    }
    return out;
}

std::vector<BezierCmd2> rotatedBezierCommands(const Annotation& a) {
    if (!a.commands) return {};
    std::vector<double> xs, ys;
    for (const BezierCmd2& c : *a.commands) {
        if (c.x) xs.push_back(*c.x);
        if (c.y) ys.push_back(*c.y);
    }
    if (xs.empty() || ys.empty()) return *a.commands;
    const Turn turn = turnFor(a, *midOf(xs), *midOf(ys));
    std::vector<BezierCmd2> out = *a.commands;
    const auto turnPair = [&](std::optional<double>& x, std::optional<double>& y) {
        if (x && y) turn.apply(*x, *y);
    };
    for (BezierCmd2& c : out) {
        turnPair(c.x, c.y);
        turnPair(c.x1, c.y1);
        turnPair(c.x2, c.y2);
    }
    return out;
}

namespace SVGExport {

std::vector<CGPoint> ellipsePoints(int start, int end, int n, double cx, double rx, double cosTheta, double ry,
                                   double sinTheta, double cy) {
    std::vector<CGPoint> out;
    if (n <= 0) return out;
    for (int i = start; i < end; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        out.push_back({cx + cosTheta * rx * std::cos(t) - sinTheta * ry * std::sin(t),
                       cy + sinTheta * rx * std::cos(t) + cosTheta * ry * std::sin(t)});
    }
    return out;
}

float arrowSizeScale(const std::optional<std::string>& arrowSize) {
    const std::string size = arrowSize.value_or("medium");
    if (size == "small") return 0.7f;
    if (size == "large") return 1.4f;
    return 1.0f;
}

std::vector<CGPoint> polygonPointPairs(const std::vector<std::vector<double>>& points) {
    std::vector<CGPoint> out;
    for (const std::vector<double>& p : points)
        if (p.size() >= 2) out.push_back({p[0], p[1]});
    return out;
}

std::vector<AnnotTessellate::BezierCmd> pathCommandsFromBezier(std::span<const BezierCmd2> commands) {
    std::vector<AnnotTessellate::BezierCmd> out;
    out.reserve(commands.size());
    for (const BezierCmd2& c : commands) out.push_back(LayoutRender::bezierCmd(c));
    return out;
}

std::vector<CGPoint> flattenedPointPairs(std::span<const CGPoint> flattened) {
    return {flattened.begin(), flattened.end()};
}

}  // namespace SVGExport
