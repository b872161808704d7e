/*
 * Maps a gradient from an object's y-down bounds to y-up page coordinates. The shared reading
 * supplies the cleaned fields, the stop colours are parsed into channels, and the axis or the two
 * radial centres are worked out on the unrotated bounds. Each of those points then goes through
 * one step that turns and flips it.
 */
#include "VeziDova/annot/ResolvedGradient.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayout.h"

namespace PDFGradientBuilder {

namespace {

struct Point {
    double x = 0;
    double y = 0;
};

}  // namespace

std::vector<ResolvedGradientStop> sortStops(std::vector<ResolvedGradientStop> stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ResolvedGradientStop& a, const ResolvedGradientStop& b) { return a.pos < b.pos; });
    return stops;
}

std::optional<ResolvedGradient> resolve(const Gradient& gradient, double minX, double minY, double maxX,
                                        double maxY, double rotationDeg, double pageHeight) {
    // The shared reading clamps and defaults every field and sorts the stops
    // (falling back to white → blue for fewer than two). Only the angle reads
    // differently here: an absent angle runs from left to right.
    const ::ResolvedGradient g = GradientDefault::resolve(gradient);
    // A NaN or infinite angle counts as absent too.
    const double angleDeg = gradient.angle && std::isfinite(*gradient.angle) ? *gradient.angle : 0.0;

    ResolvedGradient out;
    for (const LayoutRender::ExportStop& s : LayoutRender::resolvedGradientStops(g.stops)) {
        const TextLayout::RGBA c = TextLayout::parseColor(s.color, 1);
        out.stops.push_back({s.position, c.r, c.g, c.b, s.opacity});
    }
    if (out.stops.size() < 2) return std::nullopt;

    // Flat bounds, such as those of a horizontal line, keep a tiny positive extent; the centre
    // still comes from the real bounds.
    const double w = std::max(maxX - minX, 0.000001);
    const double h = std::max(maxY - minY, 0.000001);
    const double mx = (minX + maxX) / 2;
    const double my = (minY + maxY) / 2;
    const double rho = rotationDeg * std::numbers::pi / 180;
    const double cosR = std::cos(rho), sinR = std::sin(rho);
    // The turn must come before the flip, because it is done in y-down space. With centre (50,
    // 50), a turn of 90 and page height 800, (100, 50) goes to (50, 100) and then to (50, 700).
    auto place = [&](Point p) {
        if (std::isfinite(rotationDeg) && rotationDeg != 0) {
            const double dx = p.x - mx, dy = p.y - my;
            p = {mx + cosR * dx - sinR * dy, my + sinR * dx + cosR * dy};
        }
        return Point{p.x, pageHeight - p.y};
    };

    // Focal point and centre are fractions of the bounds, and the radius is a fraction of half the
    // shorter side: 1 on 200 × 100 gives 50. The rotation is passed on with its sign unchanged,
    // since turning two points cannot turn the ellipse.
    if (g.radial) {
        const Point focal = place({minX + g.fx * w, minY + g.fy * h});
        const Point centre = place({minX + g.cx * w, minY + g.cy * h});
        out.geometry = ResolvedGradient::Radial{focal.x,          focal.y, centre.x, centre.y,
                                                g.radius * std::min(w, h) / 2, g.aspect, rotationDeg};
        return out;
    }
    const double alpha = angleDeg * std::numbers::pi / 180;
    const double cosA = std::cos(alpha), sinA = std::sin(alpha);
    // Half the extent of the bounds along the axis, so that the corners lie within positions 0 to
    // 1. For 200 × 100, angle 0 gives 100 and angle 90 gives 50.
    double half = (w * std::fabs(cosA) + h * std::fabs(sinA)) / 2;
    if (!(half > 0)) half = 1;
    const Point start = place({mx - half * cosA, my - half * sinA});
    const Point end = place({mx + half * cosA, my + half * sinA});
    out.geometry = ResolvedGradient::Linear{start.x, start.y, end.x, end.y};
    return out;
}

}  // namespace PDFGradientBuilder
