#include <cmath>
#include <string>

#include "VeziDova/shapes/BezierNodeConversion.h"
#include "VeziDova/shapes/BezierFit.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace BezierFit {

namespace {

bool near(CGPoint a, CGPoint b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    // hypot is never below either leg, so the cheap test decides most pairs.
    if (std::fabs(dx) > 0.01 || std::fabs(dy) > 0.01) return false;
    return std::hypot(dx, dy) <= 0.01;
}

// The polygon's usable points: entries with two numbers or more, each at
// least 0.01 away from the point kept before it.
std::vector<CGPoint> distinctPoints(const std::vector<std::vector<double>>& entries) {
    std::vector<CGPoint> points;
    points.reserve(entries.size());
    for (const std::vector<double>& e : entries) {
        if (e.size() < 2) continue;
        const CGPoint p{e[0], e[1]};
        if (!points.empty() && near(p, points.back())) continue;
        points.push_back(p);
    }
    return points;
}

// Closed outlines are cut at their corners and each run between two corners
// fitted on its own; the corner positions come back in cornerPoints.
std::vector<Cubic> fitCornerRuns(const std::vector<CGPoint>& points, double fitTolerance, double simplifyTolerance,
                                 double cornerAngle, std::vector<CGPoint>& cornerPoints) {
    std::vector<Cubic> segments;
    const std::vector<int64_t> corners = detectCorners(points, simplifyTolerance, cornerAngle);
    const size_t k = corners.size();
    if (k < 2) return segments;
    for (size_t j = 0; j < k; ++j) {
        const auto a = static_cast<size_t>(corners[j]), b = static_cast<size_t>(corners[(j + 1) % k]);
        const std::vector<CGPoint> run = ringRun(points, a, b);
        if (run.size() < 2) continue;
        const std::vector<Cubic> fitted = fitRun(run, fitTolerance);
        segments.insert(segments.end(), fitted.begin(), fitted.end());
        cornerPoints.push_back(points[a]);
    }
    return segments;
}

// The whole outline thinned and fitted as one run.
std::vector<Cubic> fitSmooth(const std::vector<CGPoint>& points, bool closed, double fitTolerance,
                             double simplifyTolerance) {
    std::vector<CGPoint> list = points;
    if (closed) list.push_back(points.front());
    std::vector<CGPoint> simplified = simplifyPolyline(list, simplifyTolerance);
    if (closed && !simplified.empty() && !near(simplified.back(), simplified.front()))
        simplified.push_back(simplified.front());
    if (simplified.size() < 2) return {};
    return fitRun(simplified, fitTolerance);
}

BezierCmd2 curveCommand(const Cubic& s) {
    BezierCmd2 c;
    c.cmd = "C";
    c.x = s.p3.x;
    c.y = s.p3.y;
    c.x1 = s.c1.x;
    c.y1 = s.c1.y;
    c.x2 = s.c2.x;
    c.y2 = s.c2.y;
    return c;
}

}  // namespace

BezierCmd2 moveToCommand(const std::vector<Cubic>& segments) {
    BezierCmd2 c;
    c.cmd = "M";
    c.x = segments.front().p0.x;
    c.y = segments.front().p0.y;
    return c;
}

std::optional<Annotation> fitAnnotation(const Annotation& source, double fitTolerance, double simplifyTolerance,
                                        double cornerAngle) {
    if (source.type != "polygon" || !source.points || source.points->size() < 2) return std::nullopt;
    std::vector<CGPoint> points = distinctPoints(*source.points);
    const bool closed = source.closed.value_or(false);
    if (closed && points.size() >= 3 && near(points.back(), points.front())) points.pop_back();
    if (points.size() < 2) return std::nullopt;

    std::vector<CGPoint> cornerPoints;
    std::vector<Cubic> segments;
    if (closed && points.size() != 2)
        segments = fitCornerRuns(points, fitTolerance, simplifyTolerance, cornerAngle, cornerPoints);
    if (segments.empty()) {
        cornerPoints.clear();
        segments = fitSmooth(points, closed, fitTolerance, simplifyTolerance);
        if (segments.empty()) return std::nullopt;
    }

    std::vector<BezierCmd2> commands;
    commands.reserve(segments.size() + 1);
    commands.push_back(moveToCommand(segments));
    for (const Cubic& s : segments) commands.push_back(curveCommand(s));

    // The nodes keep every fitted handle, so that the first node edit, which
    // redraws the path from its nodes, draws the fitted curve and not a
    // polygon through the nodes. A closed outline ends where it starts: that
    // repeated node goes, its incoming handle becoming node 0's.
    std::vector<BezierNode> nodes = freeNodesFromCommands(commands);
    if (closed && nodes.size() >= 2 && nodes.front().x && nodes.front().y && nodes.back().x && nodes.back().y &&
        near({*nodes.back().x, *nodes.back().y}, {*nodes.front().x, *nodes.front().y})) {
        nodes.front().inCtrl = nodes.back().inCtrl;
        nodes.pop_back();
    }
    for (BezierNode& node : nodes) node.mode = "smooth";
    for (const CGPoint& corner : cornerPoints) {
        for (BezierNode& node : nodes) {
            if (node.x && node.y && near({*node.x, *node.y}, corner)) {
                node.mode = "corner";
                break;
            }
        }
    }

    Annotation out;
    out.type = "bezier";
    out.color = source.color.value_or("#000000");
    out.size = ShapeMath::atLeast(source.size.value_or(2), 1);
    out.fillColor = source.fillColor.value_or("transparent");
    out.closed = closed;
    out.commands = std::move(commands);
    if (!nodes.empty()) out.nodes = std::move(nodes);
    return out;
}

}  // namespace BezierFit
