/*
 * Finds which gate, or which part of one, lies under a pixel of a plot. The entry points that work
 * on a plot first reject an unusable rectangle or point, then build a PlotFrame and hand it to the
 * helpers in the anonymous namespace. Handle positions come from handlesIn alone, so the handles
 * reported and the handles hit agree. hitGatePart combines the handle test with bodyHolds, while
 * pointInGate uses the stricter topmostHolds, which also looks at the plot's y channel. Nothing is
 * kept between calls.
 */
#include "VeziDova/plot/GateHitTest.h"

#include <cmath>
#include <functional>
#include <limits>

#include "VeziDova/gating/MetalGating.h"

namespace {

// A quadrant bound of this magnitude or more is an open side, not the cross.
constexpr double kQuadOpenBound = 1e11;
// How far the rotation handle sits beyond the "e" handle, in pixels.
constexpr double kRotationHandleOffset = 20;

// Calling an empty std::function would throw, so an axis without a mapping gives NaN instead. NaN
// fails the comparisons in onHandle, nearCutLine and between, so such a position is simply not
// hit.
double apply(const std::function<double(double)>& f, double v) {
    return f ? f(v) : std::numeric_limits<double>::quiet_NaN();
}

// One plot's pixel mapping. Built only for usable rectangles, so the
// divisions by width and height are safe.
struct PlotFrame {
    // The frame borrows the rectangle and the axes, so it must not outlive the call that built it.
    // yAxis is null on a one-parameter plot.
    const CGRect& plot;
    const PlotAxis& xAxis;
    const PlotAxis* yAxis;

    double px(double u) const { return plot.origin.x + plot.size.width * u; }
    double py(double v) const { return plot.origin.y + plot.size.height * (1 - v); }
    // u and v undo px and py. With origin y 10 and height 100, v = 0.25 lies at row 10 + 100 ·
    // 0.75 = 85, and v(85) = 1 − 75/100 gives 0.25 back.
    double u(double x) const { return (x - plot.origin.x) / plot.size.width; }
    double v(double y) const { return 1 - (y - plot.origin.y) / plot.size.height; }
    double tx(double x) const { return apply(xAxis.toDisp, x); }
    // One-parameter plots put every height at the middle.
    double ty(double y) const { return yAxis ? apply(yAxis->toDisp, y) : 0.5; }
    // column and row take gate coordinates through the axis. Ellipse geometry is already in
    // display space and goes straight to px and py.
    double column(double x) const { return px(tx(x)); }
    double row(double y) const { return py(ty(y)); }
    bool withinHeight(double y) const { return plot.origin.y <= y && y <= plot.origin.y + plot.size.height; }
};

bool usable(const CGRect& plot, CGPoint point) {
    return GateClip::usablePlotRect(plot) && std::isfinite(point.x) && std::isfinite(point.y);
}

// Inclusive, whichever bound is the larger; NaN bounds hold nothing.
bool between(double a, double b0, double b1) { return (b0 <= a && a <= b1) || (b1 <= a && a <= b0); }

// Guards the reads of p[0] and p[1] in handlesIn and polygonHolds. Numbers after the second are
// ignored, and an empty list passes, so callers check the vertex count themselves.
bool wellFormed(const std::vector<std::vector<double>>& poly) {
    for (const std::vector<double>& p : poly) {
        if (p.size() < 2) return false;
    }
    return true;
}

// A polygon that can enclose anything: at least three vertices of two numbers.
bool polygonShape(const GateGeom& g) { return g.poly && g.poly->size() >= 3 && wellFormed(*g.poly); }

// Must hold before ellipseHolds runs, which dereferences these fields and divides by both radii.
// The strict comparison refuses zero, negative and NaN radii.
bool ellipseShape(const GateGeom& g) {
    return g.cx && g.cy && g.rx && g.ry && *g.rx > 0 && *g.ry > 0;
}

// (u, v) against the ellipse turned by its angle, in display space.
bool ellipseHolds(const GateGeom& g, double u, double v) {
    // The angle is in radians, and the offset is turned back by it into the ellipse's own axes.
    // With a quarter turn, rx 0.3 and ry 0.1, an offset of (0, 0.2) becomes a = 0.2, b = 0, and
    // (0.2/0.3)² is about 0.44, so it is inside. Without the turn 0.2/0.1 would put it outside.
    const double theta = g.angle.value_or(0);
    const double du = u - *g.cx;
    const double dv = v - *g.cy;
    const double a = std::cos(theta) * du + std::sin(theta) * dv;
    const double b = std::cos(theta) * dv - std::sin(theta) * du;
    const double ea = a / *g.rx;
    const double eb = b / *g.ry;
    return ea * ea + eb * eb <= 1;
}

// The vertices are mapped first and the test runs in display space, so edges are straight on the
// plot even where an axis is not linear. Requires polygonShape to have passed.
bool polygonHolds(const GateGeom& g, double u, double v, const PlotFrame& f) {
    std::vector<CGPoint> disp;
    disp.reserve(g.poly->size());
    for (const std::vector<double>& p : *g.poly) disp.emplace_back(f.tx(p[0]), f.ty(p[1]));
    return MetalGating::pointInPolygon(u, v, disp);
}

bool nearCutLine(const GateObj& gate, CGPoint point, const PlotFrame& f) {
    // The caller has checked that c is present. The distance is strict: exactly 7 pixels away is a
    // miss.
    return std::abs(point.x - f.column(*gate.geom.c)) < GateClip::kHandleTolerance && f.withinHeight(point.y);
}

bool onHandle(const GateHitTest::Handle& h, CGPoint point) {
    return std::abs(point.x - h.x) < GateClip::kHandleTolerance &&
           std::abs(point.y - h.y) < GateClip::kHandleTolerance;
}

std::vector<GateHitTest::Handle> handlesIn(const GateObj& gate, const PlotFrame& f) {
    const GateGeom& g = gate.geom;
    const GateKind kind = gate.kind();
    if (kind == GateKind::quad) {
        // The lower bound is used unless it is absent or marks an open side. With x0 = -1e12 and
        // x1 = 350 the cross sits at 350; with no bound at all it sits at 0.
        const double qx = g.x0 && std::abs(*g.x0) < kQuadOpenBound ? *g.x0 : g.x1.value_or(0);
        const double qy = g.y0 && std::abs(*g.y0) < kQuadOpenBound ? *g.y0 : g.y1.value_or(0);
        return {{"center", f.column(qx), f.row(qy)}};
    }
    if (kind == GateKind::rect) {
        if (!g.x0 || !g.x1 || !g.y0 || !g.y1) return {};
        const double left = f.column(*g.x0);
        const double right = f.column(*g.x1);
        // Rows grow downwards, so the upper bound y1 gives the top. On a one-parameter plot both
        // rows fall on the middle line, and "nw" is then met before "sw" and "w".
        const double top = f.row(*g.y1);
        const double bottom = f.row(*g.y0);
        // Midpoints are taken in pixels, which keeps the side handles visually centred on a
        // nonlinear axis.
        const double midX = (left + right) / 2;
        const double midY = (top + bottom) / 2;
        return {{"nw", left, top},     {"n", midX, top},     {"ne", right, top}, {"e", right, midY},
                {"se", right, bottom}, {"s", midX, bottom}, {"sw", left, bottom}, {"w", left, midY}};
    }
    if (kind == GateKind::ellipse) {
        if (!g.cx || !g.cy || !g.rx || !g.ry) return {};
        const double cx = *g.cx;
        const double cy = *g.cy;
        const double c = std::cos(g.angle.value_or(0));
        const double s = std::sin(g.angle.value_or(0));
        // The ellipse lives in display space: no axis function applies.
        const GateHitTest::Handle e{"e", f.px(cx + *g.rx * c), f.py(cy + *g.rx * s)};
        const GateHitTest::Handle center{"center", f.px(cx), f.py(cy)};
        // The direction is measured in pixels because width and height may scale differently. With
        // the center at (200, 150) and "e" at (230, 190) the length is 50, so "rot" lands at (242,
        // 206).
        const double dx = e.x - center.x;
        const double dy = e.y - center.y;
        double length = std::hypot(dx, dy);
        // A zero rx puts "e" on the center. Dividing by 1 then leaves "rot" on the same spot
        // instead of at NaN.
        if (length == 0) length = 1;
        return {e,
                {"w", f.px(cx - *g.rx * c), f.py(cy - *g.rx * s)},
                {"n", f.px(cx - *g.ry * s), f.py(cy + *g.ry * c)},
                {"s", f.px(cx + *g.ry * s), f.py(cy - *g.ry * c)},
                center,
                {"rot", e.x + dx / length * kRotationHandleOffset, e.y + dy / length * kRotationHandleOffset}};
    }
    if (isPolygonKind(kind)) {
        // One or two vertices are enough for handles, although polygonShape asks for three before
        // there is a body.
        if (!g.poly || g.poly->empty() || !wellFormed(*g.poly)) return {};
        std::vector<GateHitTest::Handle> out;
        out.reserve(g.poly->size());
        for (size_t i = 0; i < g.poly->size(); ++i) {
            const std::vector<double>& p = (*g.poly)[i];
            out.push_back({"v" + std::to_string(i), f.column(p[0]), f.row(p[1])});
        }
        return out;
    }
    if (kind == GateKind::range) {
        if (!g.x0 || !g.x1) return {};
        return {{"x0", f.column(*g.x0), f.py(0.5)}, {"x1", f.column(*g.x1), f.py(0.5)}};
    }
    if (kind == GateKind::bisector) {
        if (!g.c) return {};
        return {{"c", f.column(*g.c), f.py(0.5)}};
    }
    return {};
}

std::optional<std::string> handleIn(const GateObj& gate, CGPoint point, const PlotFrame& f) {
    // The whole cut line stands in for the handle square, so a bisector with a cut is settled here
    // and does not reach the loop.
    if (gate.kind() == GateKind::bisector && gate.geom.c) {
        if (nearCutLine(gate, point, f)) return "c";
        return std::nullopt;
    }
    // The first match wins, so where handles overlap on a small gate the order of handlesIn
    // decides.
    for (const GateHitTest::Handle& h : handlesIn(gate, f)) {
        if (onHandle(h, point)) return h.name;
    }
    return std::nullopt;
}

bool bodyHolds(const GateObj& gate, CGPoint point, const PlotFrame& f) {
    const GateGeom& g = gate.geom;
    const GateKind kind = gate.kind();
    if (kind == GateKind::ellipse) return ellipseShape(g) && ellipseHolds(g, f.u(point.x), f.v(point.y));
    // Without a y axis every vertex would collapse onto the middle height, so the polygon holds
    // nothing there.
    if (isPolygonKind(kind)) return polygonShape(g) && f.yAxis && polygonHolds(g, f.u(point.x), f.v(point.y), f);
    if (isBoxKind(kind)) {
        // The bounds are compared as pixels and in either order, so a rectangle dragged past its
        // own edge still holds points.
        if (!g.x0 || !g.x1 || !between(point.x, f.column(*g.x0), f.column(*g.x1))) return false;
        if (!gate.yChan) return true;
        return g.y0 && g.y1 && f.yAxis && between(point.y, f.row(*g.y0), f.row(*g.y1));
    }
    if (kind == GateKind::range) return g.x0 && g.x1 && between(point.x, f.column(*g.x0), f.column(*g.x1));
    return false;
}

// False when either channel is absent, so two missing channels do not count as a match.
bool sameYChannel(const GateObj& gate, std::optional<int64_t> plotYChan) {
    return gate.yChan && plotYChan && *gate.yChan == *plotYChan;
}

// The body test of the topmost-gate search: shapes only on their own y
// channel, everything else by its bounds.
bool topmostHolds(const GateObj& gate, CGPoint point, const PlotFrame& f, std::optional<int64_t> plotYChan) {
    const GateGeom& g = gate.geom;
    if (gate.kind() == GateKind::ellipse && ellipseShape(g)) {
        return sameYChannel(gate, plotYChan) && ellipseHolds(g, f.u(point.x), f.v(point.y));
    }
    if (isPolygonKind(gate.kind()) && polygonShape(g) && sameYChannel(gate, plotYChan) && f.yAxis) {
        return polygonHolds(g, f.u(point.x), f.v(point.y), f);
    }
    // Gates not settled above arrive here, including ellipses and polygons whose shape is
    // incomplete, and are judged by their bounds.
    if (!g.x0 || !g.x1) return false;
    if (!gate.yChan) {
        // bodyHolds has no such check for a gate without a y channel; here a point above or below
        // the plot is refused.
        if (!f.withinHeight(point.y)) return false;
    } else {
        if (!sameYChannel(gate, plotYChan) || !g.y0 || !g.y1 || !f.yAxis) return false;
        if (!between(point.y, f.row(*g.y0), f.row(*g.y1))) return false;
    }
    return between(point.x, f.column(*g.x0), f.column(*g.x1));
}

}  // namespace

namespace GateHitTest {

std::vector<Handle> handles(const GateObj& gate, const CGRect& plot, const PlotAxis& xAxis, const PlotAxis* yAxis) {
    if (!GateClip::usablePlotRect(plot)) return {};
    return handlesIn(gate, PlotFrame{plot, xAxis, yAxis});
}

std::optional<std::string> handleAt(const GateObj& gate, CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                                    const PlotAxis* yAxis) {
    if (!usable(plot, point)) return std::nullopt;
    return handleIn(gate, point, PlotFrame{plot, xAxis, yAxis});
}

bool containsPoint(const GateObj& gate, CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                   const PlotAxis* yAxis) {
    if (!usable(plot, point)) return false;
    return bodyHolds(gate, point, PlotFrame{plot, xAxis, yAxis});
}

bool pointInPolygon(double x, double y, std::span<const std::vector<double>> vertices) {
    std::vector<CGPoint> points;
    points.reserve(vertices.size());
    for (const std::vector<double>& p : vertices) {
        // One short vertex rejects the whole polygon, since leaving it out would change the
        // outline.
        if (p.size() < 2) return false;
        points.emplace_back(p[0], p[1]);
    }
    return MetalGating::pointInPolygon(x, y, points);
}

}  // namespace GateHitTest

namespace GateClip {

std::optional<GatePartHit> hitGatePart(std::span<const GateObj> gates, const std::optional<std::string>& selectedId,
                                       CGPoint point, const CGRect& plot, const PlotAxis& xAxis,
                                       const PlotAxis* yAxis) {
    if (!usable(plot, point)) return std::nullopt;
    const PlotFrame f{plot, xAxis, yAxis};
    // Only the handles of the selected gate take priority, not its body. This keeps them reachable
    // when another gate covers them.
    if (selectedId) {
        for (const GateObj& gate : gates) {
            if (gate.id != *selectedId) continue;
            if (auto name = handleIn(gate, point, f)) return GatePartHit{gate.id, std::move(*name)};
            // Just the first gate with the selected id is tried; a miss goes on to the general
            // search.
            break;
        }
    }
    // Each gate is finished before the one below it. If B lies above A and the point is on a
    // handle of A but inside B, the answer is the body of B, unless A is selected.
    for (auto it = gates.rbegin(); it != gates.rend(); ++it) {
        if (auto name = handleIn(*it, point, f)) return GatePartHit{it->id, std::move(*name)};
        if (bodyHolds(*it, point, f)) return GatePartHit{it->id, "body"};
    }
    return std::nullopt;
}

std::optional<std::string> pointInGate(std::span<const GateObj> gates, CGPoint point, const CGRect& plot,
                                       const PlotAxis& xAxis, const PlotAxis* yAxis,
                                       std::optional<int64_t> plotYChan) {
    if (!usable(plot, point)) return std::nullopt;
    const PlotFrame f{plot, xAxis, yAxis};
    // From the top down: the first holder is the last one in list order.
    for (auto it = gates.rbegin(); it != gates.rend(); ++it) {
        if (topmostHolds(*it, point, f, plotYChan)) return it->id;
    }
    return std::nullopt;
}

}  // namespace GateClip
