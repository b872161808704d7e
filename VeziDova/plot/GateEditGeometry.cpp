/*
 * Computes the new geometry of a gate while the mouse drags it, clips segments and polygons to a
 * rectangle, and decides whether a gate belongs on a plot. dragGate gathers the mouse movement in
 * a DragFrame and passes a copy of the geometry to the helper for the gate's kind and the grabbed
 * part. Most coordinates travel from data to display space (0 to 1 across the plot), are moved
 * there and are converted back, so the shift follows the mouse on non-linear axes as well. Results
 * that are not finite are dropped and the old value stays.
 */
#include "VeziDova/plot/GateEditGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// A semi-axis pulled beyond the plot edge becomes this large, which leaves the
// ellipse open towards that side.
constexpr double kOpenSemiAxis = 1e12;
// An ellipse handle dragged onto the centre still leaves a semi-axis that can
// be seen and grabbed again.
constexpr double kMinSemiAxis = 0.01;
// Polygon vertices are held just inside the axis so that they never take the
// open-edge values a logarithmic or biexponential axis gives at its ends.
constexpr double kHeldLow = 1e-9;
constexpr double kHeldHigh = 0.999999999;
// Below this difference an edge counts as parallel to a clip boundary.
constexpr double kParallelEpsilon = 1e-12;
// Differences and products of coordinates up to this size stay finite.
constexpr double kMaxClipCoordinate = 1e150;

// An axis without a conversion function yields NaN, which setFinite and the finite checks later
// turn into no change.
double apply(const std::function<double(double)>& f, double v) {
    return f ? f(v) : std::numeric_limits<double>::quiet_NaN();
}

double held(double f) {
    // std::clamp would pass NaN through, so it is sent to the low end first.
    if (std::isnan(f)) return kHeldLow;
    return std::clamp(f, kHeldLow, kHeldHigh);
}

void setFinite(std::optional<double>& field, double v) {
    if (std::isfinite(v)) field = v;
}

bool clipCoordinate(double v) { return std::isfinite(v) && std::abs(v) <= kMaxClipCoordinate; }

bool isFinite(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Callers read entries 0 and 1 of each vertex without a further check. An empty polygon passes.
bool wellFormed(const std::vector<std::vector<double>>& poly) {
    return std::all_of(poly.begin(), poly.end(), [](const std::vector<double>& p) { return p.size() >= 2; });
}

// "v" followed by an optional sign and decimal digits, nothing else. A value
// beyond the 64-bit range is no index at all.
std::optional<int64_t> vertexIndex(std::string_view part) {
    if (part.size() < 2 || part.front() != 'v') return std::nullopt;
    std::string_view digits = part.substr(1);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no plus. "v12" gives 12 and "v-3"
    // gives -3, while "v", "v+" and "v3x" give nothing.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    const auto index = static_cast<int64_t>(value);
    return negative ? -index : index;
}

enum class Boundary { minX, maxX, minY, maxY };

// Points exactly on the boundary count as inside.
bool insideOf(CGPoint p, Boundary b, double bound) {
    switch (b) {
        case Boundary::minX: return p.x >= bound;
        case Boundary::maxX: return p.x <= bound;
        case Boundary::minY: return p.y >= bound;
        case Boundary::maxY: return p.y <= bound;
    }
    return false;
}

// The boundary coordinate is taken as given rather than computed, so clipped
// vertices lie exactly on the rectangle.
CGPoint crossing(CGPoint prev, CGPoint cur, Boundary b, double bound) {
    if (b == Boundary::minX || b == Boundary::maxX) {
        const double d = cur.x - prev.x;
        // A nearly parallel edge takes the other coordinate of prev instead of dividing by almost
        // 0. Otherwise, from (0, 0) to (10, 20) with minX 4, t is 0.4 and the result (4, 8).
        const double t = std::abs(d) < kParallelEpsilon ? 0 : (bound - prev.x) / d;
        return {bound, prev.y + t * (cur.y - prev.y)};
    }
    const double d = cur.y - prev.y;
    const double t = std::abs(d) < kParallelEpsilon ? 0 : (bound - prev.y) / d;
    return {prev.x + t * (cur.x - prev.x), bound};
}

// One Sutherland-Hodgman pass: walks the edges of the closed ring, the first one running from the
// last point to the first, and keeps what lies on the inner side of one boundary.
std::vector<CGPoint> clipPass(const std::vector<CGPoint>& ring, Boundary b, double bound) {
    std::vector<CGPoint> out;
    out.reserve(ring.size() + 2);
    for (size_t i = 0; i < ring.size(); ++i) {
        const CGPoint cur = ring[i];
        const CGPoint prev = ring[i == 0 ? ring.size() - 1 : i - 1];
        const bool curIn = insideOf(cur, b, bound);
        const bool prevIn = insideOf(prev, b, bound);
        if (curIn) {
            // An edge coming in adds its crossing before the vertex itself; the order keeps the
            // ring connected.
            if (!prevIn) out.push_back(crossing(prev, cur, b, bound));
            out.push_back(cur);
        } else if (prevIn) {
            out.push_back(crossing(prev, cur, b, bound));
        }
    }
    return out;
}

// Pixel and display-space arithmetic of one drag on one plot.
struct DragFrame {
    // The frame refers to the caller's plot and axes and must not outlive the call. yAxis is null
    // on a plot without a y axis, and moveY and yDispMoved use it unchecked, so test it before
    // calling them.
    const CGRect& plot;
    const PlotAxis& xAxis;
    const PlotAxis* yAxis;
    double dx = 0;
    double dy = 0;
    double u = 0;  // display-space position of the mouse
    double v = 0;

    double x0() const { return plot.origin.x; }
    double y0() const { return plot.origin.y; }
    double w() const { return plot.size.width; }
    double h() const { return plot.size.height; }

    // Goes to pixels, adds the shift and comes back: on a plot at x = 100 and 200 wide, position
    // 0.25 is pixel 150, and a drag of 20 makes it 0.35.
    double xDispMoved(double x) const { return ((x0() + w() * apply(xAxis.toDisp, x)) + dx - x0()) / w(); }
    double yDispMoved(double y) const {
        // Pixels grow downwards and display values upwards, hence the two subtractions from 1. At
        // y0 = 0 and height 100, position 0.75 is pixel 25; dragged down by 10 it becomes 0.65.
        return 1 - ((y0() + h() * (1 - apply(yAxis->toDisp, y))) + dy - y0()) / h();
    }
    double moveX(double x) const { return apply(xAxis.toData, xDispMoved(x)); }
    double moveY(double y) const { return apply(yAxis->toData, yDispMoved(y)); }
    double xAtMouse() const { return apply(xAxis.toData, u); }
    double yAtMouse() const { return yAxis ? apply(yAxis->toData, v) : 0; }
};

void dragBody(GateKind kind, GateGeom& g, const DragFrame& f) {
    if (kind == GateKind::rect) {
        // Each edge is converted on its own, so the gate keeps its size on screen while its extent
        // in data values can change on a non-linear axis. An edge without a finite result stays
        // put while the others move.
        setFinite(g.x0, f.moveX(g.x0.value_or(0)));
        setFinite(g.x1, f.moveX(g.x1.value_or(0)));
        if (f.yAxis) {
            setFinite(g.y1, f.moveY(g.y1.value_or(0)));
            setFinite(g.y0, f.moveY(g.y0.value_or(0)));
        } else {
            g.y1 = 0;
            g.y0 = 0;
        }
    } else if (kind == GateKind::ellipse) {
        // The centre is already in display space, so the pixel shift is only divided by the plot
        // size; dy is subtracted because pixels grow downwards.
        setFinite(g.cx, g.cx.value_or(0) + f.dx / f.w());
        setFinite(g.cy, g.cy.value_or(0) - f.dy / f.h());
    } else if (isPolygonKind(kind)) {
        if (!g.poly || !wellFormed(*g.poly)) return;
        for (std::vector<double>& vertex : *g.poly) {
            // Each vertex is held inside the axes separately, so dragging past an edge flattens
            // the polygon against it, and the returned geometry keeps that shape.
            const double x = apply(f.xAxis.toData, held(f.xDispMoved(vertex[0])));
            const double y = f.yAxis ? apply(f.yAxis->toData, held(f.yDispMoved(vertex[1]))) : 0;
            if (std::isfinite(x)) vertex[0] = x;
            if (std::isfinite(y)) vertex[1] = y;
        }
    } else if (kind == GateKind::range) {
        setFinite(g.x0, f.moveX(g.x0.value_or(0)));
        setFinite(g.x1, f.moveX(g.x1.value_or(0)));
    }
}

void dragRectHandle(GateGeom& g, std::string_view part, const DragFrame& f) {
    // Corner names carry one x and one y letter, so a corner moves both.
    if (part.find('w') != std::string_view::npos) setFinite(g.x0, f.xAtMouse());
    if (part.find('e') != std::string_view::npos) setFinite(g.x1, f.xAtMouse());
    if (part.find('n') != std::string_view::npos) setFinite(g.y1, f.yAtMouse());
    if (part.find('s') != std::string_view::npos) setFinite(g.y0, f.yAtMouse());
}

void dragEllipseHandle(GateGeom& g, std::string_view part, const DragFrame& f, CGPoint to) {
    const double cx = g.cx.value_or(0);
    const double cy = g.cy.value_or(0);
    const double theta = g.angle.value_or(0);
    if (part == "center") {
        dragBody(GateKind::ellipse, g, f);
    } else if (part == "rot") {
        // The offset is measured in fractions of the plot's width and height, so the angle belongs
        // to display space, not to pixels. On a 200 by 100 plot, a mouse 20 to the right of the
        // centre and 10 above it gives 0.1 and 0.1, an angle of pi / 4.
        const double ex = (to.x - (f.x0() + f.w() * cx)) / f.w();
        const double ey = -(to.y - (f.y0() + f.h() * (1 - cy))) / f.h();
        setFinite(g.angle, std::atan2(ey, ex));
    } else if (part == "e" || part == "w") {
        double a;
        if (f.u <= 0) {
            a = -kOpenSemiAxis - cx;
        } else if (f.u >= 1) {
            a = kOpenSemiAxis - cx;
        } else {
            // Projects the mouse offset from the centre onto the ellipse's rotated first axis.
            // With the centre at (0.5, 0.5), angle 0 and the mouse at u = 0.8 the semi-axis is
            // 0.3. Only the length counts, so both handles act alike and the opposite side moves
            // too.
            a = (f.u - cx) * std::cos(theta) + (f.v - cy) * std::sin(theta);
        }
        setFinite(g.rx, std::max(std::abs(a), kMinSemiAxis));
    } else if (part == "n" || part == "s") {
        double b;
        if (f.v <= 0) {
            b = -kOpenSemiAxis - cy;
        } else if (f.v >= 1) {
            b = kOpenSemiAxis - cy;
        } else {
            // The same projection onto the second axis, which stands at a right angle to the
            // first.
            b = (f.v - cy) * std::cos(theta) - (f.u - cx) * std::sin(theta);
        }
        setFinite(g.ry, std::max(std::abs(b), kMinSemiAxis));
    }
}

void dragVertex(GateGeom& g, std::string_view part, const DragFrame& f) {
    const std::optional<int64_t> index = vertexIndex(part);
    if (!index || !g.poly || !wellFormed(*g.poly)) return;
    if (*index < 0 || *index >= static_cast<int64_t>(g.poly->size())) return;
    const double x = apply(f.xAxis.toData, held(f.u));
    const double y = f.yAxis ? apply(f.yAxis->toData, held(f.v)) : 0;
    // A vertex moves with both coordinates or not at all, unlike in a body drag, where each
    // coordinate is taken on its own.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    (*g.poly)[static_cast<size_t>(*index)] = {x, y};
}

}  // namespace

namespace GateClip {

// The drag code divides by width and height, so both must be above 0.
bool usablePlotRect(const CGRect& plot) {
    return std::isfinite(plot.origin.x) && std::isfinite(plot.origin.y) && std::isfinite(plot.size.width) &&
           std::isfinite(plot.size.height) && plot.size.width > 0 && plot.size.height > 0;
}

// One boundary test of Liang-Barsky clipping. A negative p means the line enters through this
// boundary and can only raise tEnter; a positive p means it leaves and can only lower tLeave.
// False means that nothing remains. Note the argument order, tLeave before tEnter.
bool clipParameter(double p, double q, double& tLeave, double& tEnter) {
    if (std::isnan(p) || std::isnan(q)) return false;
    // The segment runs parallel to the boundary and survives only if it lies on it or inside.
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
        if (r > tLeave) return false;
        if (r > tEnter) tEnter = r;
        return true;
    }
    if (r < tEnter) return false;
    if (r < tLeave) tLeave = r;
    return true;
}

std::optional<std::array<double, 4>> clipSegment(double x0, double y0, double x1, double y1, double minX,
                                                 double minY, double maxX, double maxY) {
    for (double v : {x0, y0, x1, y1, minX, minY, maxX, maxY}) {
        if (!clipCoordinate(v)) return std::nullopt;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double tEnter = 0;
    double tLeave = 1;
    // From (-10, 5) to (10, 5) in the rectangle 0 to 5 by 0 to 10, the minX test sets tEnter to
    // 0.5 and the maxX test sets tLeave to 0.75, which gives (0, 5) to (5, 5). A segment that only
    // touches a corner comes back with zero length.
    if (!clipParameter(-dx, x0 - minX, tLeave, tEnter)) return std::nullopt;
    if (!clipParameter(dx, maxX - x0, tLeave, tEnter)) return std::nullopt;
    if (!clipParameter(-dy, y0 - minY, tLeave, tEnter)) return std::nullopt;
    if (!clipParameter(dy, maxY - y0, tLeave, tEnter)) return std::nullopt;
    return std::array<double, 4>{x0 + tEnter * dx, y0 + tEnter * dy, x0 + tLeave * dx, y0 + tLeave * dy};
}

std::vector<double> clipPolygon(std::span<const double> points, double minX, double minY, double maxX,
                                double maxY) {
    if (points.size() < 6) return {};
    for (double v : {minX, minY, maxX, maxY}) {
        if (!clipCoordinate(v)) return {};
    }
    std::vector<CGPoint> ring;
    ring.reserve(points.size() / 2);
    // Points are x, y pairs; an odd number left at the end is ignored, while a single unusable
    // coordinate rejects the whole polygon.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        if (!clipCoordinate(points[i]) || !clipCoordinate(points[i + 1])) return {};
        ring.emplace_back(points[i], points[i + 1]);
    }
    const std::pair<Boundary, double> passes[] = {
        {Boundary::minX, minX}, {Boundary::maxX, maxX}, {Boundary::minY, minY}, {Boundary::maxY, maxY}};
    // Each pass works on the output of the one before. A polygon that merely touches the rectangle
    // can come back as repeated points, not as an empty list.
    for (const auto& [boundary, bound] : passes) {
        ring = clipPass(ring, boundary, bound);
        if (ring.empty()) return {};
    }
    std::vector<double> out;
    out.reserve(ring.size() * 2);
    for (const CGPoint& p : ring) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

bool appliesToPlot(const GateObj& gate, int64_t xChan, int64_t yChan, bool oneParameter,
                   const std::optional<std::string>& parentId, const GateCtx& ctx) {
    // Two unset parents match as well, so top-level gates appear only where no parent is asked
    // for.
    if (gate.parentId != parentId) return false;
    switch (ctx.kind) {
        case GateCtx::Kind::group:
            // A gate without a group passes for every group; under allSamples only such gates
            // pass.
            if (gate.groupId && *gate.groupId != ctx.groupIndex) return false;
            break;
        case GateCtx::Kind::all:
            break;
        case GateCtx::Kind::allSamples:
            if (gate.groupId) return false;
            break;
    }
    const bool oneParameterKind = isOneChannelKind(gate.kind());
    if (oneParameter) return oneParameterKind && gate.xChan == xChan;
    // The channels must match in order, so a plot with swapped axes does not show the gate.
    return !oneParameterKind && gate.xChan == xChan && gate.yChan && *gate.yChan == yChan;
}

// The shift is the full way from the first point to the second, so geom must be the geometry as it
// was at the first point. Feeding a result back in with the same start would add the shift twice.
// Unknown parts and unusable input return the geometry unchanged.
GateGeom dragGate(std::string_view type, const GateGeom& geom, std::string_view part, CGPoint from, CGPoint to,
                  const CGRect& plot, const PlotAxis& xAxis, const PlotAxis* yAxis) {
    if (!usablePlotRect(plot) || !isFinite(from) || !isFinite(to)) return geom;
    DragFrame f{plot, xAxis, yAxis};
    f.dx = to.x - from.x;
    f.dy = to.y - from.y;
    f.u = (to.x - plot.origin.x) / plot.size.width;
    f.v = 1 - (to.y - plot.origin.y) / plot.size.height;

    const GateKind kind = gateKindFromString(type);
    GateGeom out = geom;
    // Tested before the kind, so "body" never reaches the handle code.
    if (part == "body") {
        dragBody(kind, out, f);
    } else if (kind == GateKind::rect) {
        dragRectHandle(out, part, f);
    } else if (kind == GateKind::ellipse) {
        dragEllipseHandle(out, part, f, to);
    } else if (isPolygonKind(kind)) {
        dragVertex(out, part, f);
    } else if (kind == GateKind::range) {
        if (part == "x0") setFinite(out.x0, f.xAtMouse());
        if (part == "x1") setFinite(out.x1, f.xAtMouse());
    } else if (kind == GateKind::bisector) {
        if (part == "c") setFinite(out.c, f.xAtMouse());
    }
    return out;
}

}  // namespace GateClip
