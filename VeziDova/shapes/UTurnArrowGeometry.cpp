/*
 * Turns a frame and five lengths into the closed U-turn arrow path and reads those lengths back
 * from a stored path. Requested lengths first pass through resolvedParams; layout then places them
 * in absolute coordinates for both outline and handles, so the drag handles sit on the drawn path
 * even when a length was clamped. In the other direction, params measures a command list by
 * position and accepts it only if outline redraws it, so the command order in outline and the
 * indices in params must change together.
 */
#include "VeziDova/shapes/UTurnArrowGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/PathCommands.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace UTurnArrowGeometry {

namespace {

using PathCommands::curveTo;
using PathCommands::lineTo;
using PathCommands::moveTo;
using ShapeMath::atLeast;

// The top straights shorter than this are left out with their commands.
constexpr double kMinStraight = 0.01;

struct Layout {
    double W, H;
    Resolved r;
    // cx, ro and ri are the x of the right leg's centre line, outer edge and inner edge, and base
    // is the y of the head's base; rin, the inner bend radius, and straight are lengths.
    double cx, ro, ri, base, rin, straight;
};

Layout layout(double x, double y, double w, double h, double thickness, double radius, double headWidth,
              double headLength, double headPosition) {
    Layout l;
    l.W = atLeast(w, 8);
    l.H = atLeast(h, 8);
    l.r = resolvedParams(w, h, thickness, radius, headWidth, headLength, headPosition);
    const double T = l.r.thickness, R = l.r.radius;
    l.cx = x + l.W - l.r.headWidth;
    l.ro = l.cx + T / 2;
    l.ri = l.cx - T / 2;
    l.base = y + l.r.headPosition - l.r.headLength;
    l.rin = std::max(R - T, 0.0);
    // As the resolved R is at least T, the inner edge's top piece has this same length, so one
    // test in outline serves both. With x 0, W 100, T 18, R 30 and head width 16 it is 93 - 30 -
    // 30 = 33.
    l.straight = (l.ro - R) - (x + R);
    return l;
}

}  // namespace

Resolved resolvedParams(double w, double h, double thickness, double radius, double headWidth, double headLength,
                        double headPosition) {
    const double W = atLeast(w, 8), H = atLeast(h, 8);
    const double hw1 = ShapeMath::between(headWidth, 1, W / 2);
    // The arguments are clamped beforehand, so no NaN reaches std::min, and T cannot fall below 2.
    const double T = std::min({atLeast(thickness, kMinLength), 2 * hw1, H / 2, W / 2});
    // W - 1.5 * T is the widest half head that still leaves a body of 2 * T, room for both legs
    // side by side.
    const double HW = std::min(std::max(T / 2, W - 1.5 * T), std::max(hw1, T / 2));
    const double L0 = atLeast(headLength, kMinLength);
    const double P0 = std::min(H, atLeast(headPosition, L0 + T));
    // A tip too high for its head was pushed down above; the head is shortened only when the frame
    // stops that. With H 100, T 18 and a head length of 95, P0 is 100 and L becomes 82.
    const double L = std::min(std::max(kMinLength, P0 - T), L0);
    const double P = std::min(H, std::max(P0, T + L));
    const double B = bodyWidth(W, T, HW);
    // The upper bound ends the bends no lower than the head's base and keeps them from overlapping
    // across the top.
    const double R = std::min(std::max(T, std::min(P - L, B / 2)), atLeast(radius, T));
    return {T, R, HW, L, P};
}

double bodyWidth(double w, double thickness, double headWidth) {
    return std::max(2 * thickness, w - headWidth + thickness / 2);
}

BezierOutline outline(double x, double y, double w, double h, double thickness, double radius, double headWidth,
                      double headLength, double headPosition) {
    const Layout l = layout(x, y, w, h, thickness, radius, headWidth, headLength, headPosition);
    const double T = l.r.thickness, R = l.r.radius, HW = l.r.headWidth;
    const double k = ShapeMath::kKappa * R, kin = ShapeMath::kKappa * l.rin;
    const bool straight = l.straight > kMinStraight;

    BezierOutline out;
    std::vector<std::string> modes;
    const auto add = [&](BezierCmd2 c, const char* mode) {
        out.commands.push_back(std::move(c));
        modes.emplace_back(mode);
    };
    add(moveTo(x, y + l.H), "corner");
    add(lineTo(x, y + R), "smooth");
    add(curveTo(x + R, y, x, y + R - k, x + R - k, y), "smooth");
    if (straight) add(lineTo(l.ro - R, y), "smooth");
    add(curveTo(l.ro, y + R, l.ro - R + k, y, l.ro, y + R - k), "smooth");
    add(lineTo(l.ro, l.base), "corner");
    add(lineTo(l.cx + HW, l.base), "corner");
    add(lineTo(l.cx, y + l.r.headPosition), "corner");
    add(lineTo(l.cx - HW, l.base), "corner");
    add(lineTo(l.ri, l.base), "corner");
    add(lineTo(l.ri, y + T + l.rin), "smooth");
    // When R equals T this curve shrinks to a point but is still added, since params accepts only
    // 13 or 15 commands.
    add(curveTo(l.ri - l.rin, y + T, l.ri, y + T + l.rin - kin, l.ri - l.rin + kin, y + T), "smooth");
    if (straight) add(lineTo(x + T + l.rin, y + T), "smooth");
    add(curveTo(x + T, y + T + l.rin, x + T + l.rin - kin, y + T, x + T, y + T + l.rin - kin), "smooth");
    add(lineTo(x + T, y + l.H), "corner");
    out.nodes = BezierNodeBuilder::nodesFromCommands(out.commands, modes);
    return out;
}

std::optional<Params> params(const std::optional<std::vector<BezierCmd2>>& commands) {
    if (!commands) return std::nullopt;
    const auto& c = *commands;
    const size_t n = c.size();
    if (n != 13 && n != 15) return std::nullopt;
    const bool full = n == 15;
    // Positions counted from 0.
    const BezierCmd2& start = c[0];
    const BezierCmd2& outerLeft = c[2];
    const BezierCmd2& outerRight = c[full ? 4 : 3];
    const BezierCmd2& innerRight = c[full ? 11 : 10];
    const BezierCmd2& innerLeft = c[n - 2];
    const BezierCmd2& headRight = c[full ? 6 : 5];
    const BezierCmd2& tip = c[full ? 7 : 6];
    const BezierCmd2& end = c[n - 1];
    if (start.cmd != "M" || outerLeft.cmd != "C" || outerRight.cmd != "C" || innerRight.cmd != "C" ||
        innerLeft.cmd != "C")
        return std::nullopt;
    if (!start.x || !start.y || !outerLeft.x || !outerLeft.y || !outerRight.x || !tip.x || !tip.y || !headRight.x ||
        !headRight.y || !end.x)
        return std::nullopt;

    Params p;
    p.x = *start.x;
    p.y = *outerLeft.y;
    p.h = *start.y - p.y;
    p.radius = *outerLeft.x - p.x;
    p.thickness = *end.x - p.x;
    const double e = *outerRight.x - p.x;
    // Written as negated comparisons so that a NaN is rejected too.
    if (!(p.h > 0) || !(p.radius > 0) || !(p.thickness > 0) || !(e > 0)) return std::nullopt;
    if (full ? !(e - 2 * p.radius > kMinStraight) : !(std::fabs(e - 2 * p.radius) <= 0.5)) return std::nullopt;
    const double centre = p.x + e - p.thickness / 2;
    if (!(std::fabs(centre - *tip.x) <= 0.5)) return std::nullopt;
    p.headWidth = *headRight.x - centre;
    p.headLength = *tip.y - *headRight.y;
    p.headPosition = *tip.y - p.y;
    if (!(p.headWidth > 0) || !(p.headLength > 0) || !(p.headPosition > 0)) return std::nullopt;
    // The head's right corner normally sets the width: body 93, centre 84 and head width 16 give
    // 100.
    p.w = std::max(p.x + e, centre + p.headWidth) - p.x;
    const BezierOutline rebuilt =
        outline(p.x, p.y, p.w, p.h, p.thickness, p.radius, p.headWidth, p.headLength, p.headPosition);
    // outline clamps the measured lengths again, so a path that breaks the limits by more than the
    // tolerance is refused here.
    if (!BracketGeometry::commandsMatch(rebuilt.commands, c)) return std::nullopt;
    return p;
}

std::optional<Params> params(const Annotation& annotation) {
    // The kind alone is not enough: commands that no longer form the arrow still give nothing.
    if (annotation.type != "bezier" || annotation.shapeKind != kind) return std::nullopt;
    return params(annotation.commands);
}

std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double radius, double headWidth, double headLength,
                                                     double headPosition) {
    const Layout l = layout(x, y, w, h, thickness, radius, headWidth, headLength, headPosition);
    const double HW = l.r.headWidth;
    return {{x + l.r.thickness, y + l.H, "thickness"},
            {x + l.r.radius, y, "radius"},
            {l.cx + HW, l.base, "headWidth"},
            {l.cx - HW, l.base, "headLength"},
            {l.cx, y + l.r.headPosition, "headPosition"}};
}

// Undoes the thickness and radius handles with the frame's left edge as origin, and the
// headPosition handle with its top. The result may be negative; resolvedParams clamps it when
// drawing.
double lengthFromPointer(double p, double origin) { return p - origin; }

double headWidthFromPointer(double px, double x, double bodyWidth, double thickness) {
    return px - (x + bodyWidth - thickness / 2);
}

double headLengthFromPointer(double py, double y, double headPosition) { return y + headPosition - py; }

}  // namespace UTurnArrowGeometry
