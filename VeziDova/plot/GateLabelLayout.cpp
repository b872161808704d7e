#include "VeziDova/plot/GateLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/plot/GateEditGeometry.h"
#include "base/NumberFormat.h"

namespace GateLabelLayout {

namespace {

// The label clears the gate's outline by a couple of pixels.
constexpr double kInsetX = 2;
constexpr double kRaise = 1;
// One-parameter labels hang inside the plot's top edge; the lower half of a
// bisector one line further down, so the two halves' labels do not overlap.
constexpr double kHistogramDrop = 2;
constexpr double kLowerHalfDrop = 22;
// Points sampled along an ellipse outline to find its top.
constexpr int kEllipseSteps = 48;

double pixelX(const CGRect& plot, double u) { return plot.origin.x + plot.size.width * u; }
double pixelY(const CGRect& plot, double v) { return plot.origin.y + plot.size.height * (1 - v); }

// The label point above a data position: on the gate's corner, or one pixel
// above the plot on a histogram.
std::optional<Anchor> cornerAnchor(double x, double y, const PlotAxis& xAxis, const PlotAxis* yAxis,
                                   const CGRect& plot) {
    const double px = pixelX(plot, xAxis.toDisp(x)) + kInsetX;
    const double py = yAxis ? pixelY(plot, yAxis->toDisp(y)) - kRaise : plot.origin.y - kRaise;
    return Anchor{{px, py}, true};
}

std::optional<Anchor> ellipseAnchor(const GateGeom& g, const CGRect& plot) {
    if (!g.cx || !g.cy || !g.rx || !g.ry) return std::nullopt;
    const double theta = g.angle.value_or(0);
    const double cosT = std::cos(theta);
    const double sinT = std::sin(theta);
    CGPoint top;
    for (int i = 0; i <= kEllipseSteps; ++i) {
        const double t = static_cast<double>(i) / kEllipseSteps * 2 * std::numbers::pi;
        const double u = *g.cx + *g.rx * std::cos(t) * cosT - *g.ry * std::sin(t) * sinT;
        const double v = *g.cy + *g.rx * std::cos(t) * sinT + *g.ry * std::sin(t) * cosT;
        const CGPoint p{pixelX(plot, u), pixelY(plot, v)};
        // Strictly smaller only: on a tie the earlier point stays.
        if (i == 0 || p.y < top.y) top = p;
    }
    return Anchor{{top.x, top.y - kRaise}, true};
}

}  // namespace

std::string labelText(std::string_view name, int64_t count, int64_t total) {
    const double divisor = total >= 2 ? static_cast<double>(total) : 1.0;
    const double percent = static_cast<double>(count) * 100.0 / divisor;
    // The choice of decimals looks at the unrounded share, so 0.999 % reads 1.00%.
    const std::string number = base::formatFixed(percent, percent < 1 ? 2 : 1);
    std::string text;
    text.reserve(name.size() + number.size() + 2);
    text.append(name);
    text += ' ';
    text += number;
    text += '%';
    return text;
}

std::optional<Anchor> anchorCoordinate(const GateObj& gate, const PlotAxis& xAxis, const PlotAxis* yAxis,
                                       const CGRect& plot) {
    if (!GateClip::usablePlotRect(plot) || !xAxis.toDisp) return std::nullopt;
    // An axis object without a mapping cannot place a height; it stands for no axis.
    if (yAxis && !yAxis->toDisp) yAxis = nullptr;

    const GateGeom& g = gate.geom;
    const GateKind kind = gate.kind();
    std::optional<Anchor> anchor;
    if (isBoxKind(kind)) {
        if (g.x0 && g.y1) anchor = cornerAnchor(*g.x0, *g.y1, xAxis, yAxis, plot);
    } else if (kind == GateKind::ellipse) {
        anchor = ellipseAnchor(g, plot);
    } else if (isPolygonKind(kind)) {
        if (g.poly && !g.poly->empty() && g.poly->front().size() >= 2)
            anchor = cornerAnchor(g.poly->front()[0], g.poly->front()[1], xAxis, yAxis, plot);
    } else if (kind == GateKind::range) {
        if (g.x0) anchor = Anchor{{pixelX(plot, xAxis.toDisp(*g.x0)) + kInsetX, plot.origin.y + kHistogramDrop}, false};
    } else if (kind == GateKind::bisector) {
        if (g.c) {
            const double drop = g.side && *g.side == "lo" ? kLowerHalfDrop : kHistogramDrop;
            anchor = Anchor{{pixelX(plot, xAxis.toDisp(*g.c)) + kInsetX, plot.origin.y + drop}, false};
        }
    }
    // An axis that cannot map the value (or an ellipse far beyond any size)
    // gives no place to draw at.
    if (anchor && !(std::isfinite(anchor->point.x) && std::isfinite(anchor->point.y))) return std::nullopt;
    return anchor;
}

CGPoint labelOrigin(CGPoint anchor, bool above, double labelWidth, double labelHeight, const CGRect& plot) {
    const double x0 = plot.origin.x;
    const double x = std::max(std::min(anchor.x, x0 + plot.size.width - labelWidth), x0);
    const double y = above ? std::max(anchor.y - labelHeight, plot.origin.y) : anchor.y;
    return {x, y};
}

}  // namespace GateLabelLayout
