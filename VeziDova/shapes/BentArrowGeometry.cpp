#include "VeziDova/shapes/BentArrowGeometry.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/PathCommands.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace BentArrowGeometry {

namespace {

using PathCommands::curveTo;
using PathCommands::lineTo;
using PathCommands::moveTo;
using ShapeMath::atLeast;
using ShapeMath::between;

struct Clamped {
    double W, H, HW, T, R, L;
};

Clamped clamp(double w, double h, double thickness, double radius, double headWidth, double headLength) {
    const double W = atLeast(w, 4), H = atLeast(h, 4);
    const double HW = between(headWidth, 1, H / 2);
    const double T = between(thickness, 2, 2 * HW);
    const double L0 = between(headLength, 2, W - 2);
    const double R = std::min(std::max(T, std::min(H - HW - T / 2, W - L0)), atLeast(radius, T));
    const double L = W < L0 + R ? std::max(W - R, 2.0) : L0;
    return {W, H, HW, T, R, L};
}

}  // namespace

const std::vector<std::string>& nodeModes() {
    static const std::vector<std::string> modes{"corner", "smooth", "smooth", "corner", "corner", "corner",
                                                "corner", "corner", "smooth", "smooth", "corner"};
    return modes;
}

BezierOutline outline(double x, double y, double w, double h, double thickness, double radius, double headWidth,
                      double headLength) {
    const Clamped c = clamp(w, h, thickness, radius, headWidth, headLength);
    const double s = y + c.HW - c.T / 2, b = y + c.HW + c.T / 2;
    const double ri = std::max(c.R - c.T, 0.0);
    const double kR = ShapeMath::kKappa * c.R, kri = ShapeMath::kKappa * ri;
    const double g = x + c.W - c.L;
    BezierOutline out;
    out.commands = {
        moveTo(x, y + c.H),
        lineTo(x, s + c.R),
        curveTo(x + c.R, s, x, s + c.R - kR, x + c.R - kR, s),
        lineTo(g, s),
        lineTo(g, y),
        lineTo(x + c.W, y + c.HW),
        lineTo(g, y + 2 * c.HW),
        lineTo(g, b),
        lineTo(x + c.R, b),
        curveTo(x + c.T, s + c.R, x + c.R - kri, b, x + c.T, s + c.R - kri),
        lineTo(x + c.T, y + c.H),
    };
    out.nodes = BezierNodeBuilder::nodesFromCommands(out.commands, nodeModes());
    return out;
}

std::optional<Params> params(const std::optional<std::vector<BezierCmd2>>& commands) {
    if (!commands || commands->size() != 11) return std::nullopt;
    const auto& c = *commands;
    if (c[0].cmd != "M" || c[2].cmd != "C" || c[9].cmd != "C") return std::nullopt;
    if (!c[0].x || !c[0].y || !c[3].x || !c[3].y || !c[4].y || !c[5].x || !c[5].y || !c[2].x || !c[10].x)
        return std::nullopt;
    Params p;
    p.x = *c[0].x;
    p.y = *c[4].y;
    p.w = *c[5].x - p.x;
    p.h = *c[0].y - p.y;
    p.thickness = *c[10].x - p.x;
    p.radius = *c[2].x - p.x;
    p.headWidth = *c[5].y - p.y;
    p.headLength = *c[5].x - *c[3].x;
    for (double v : {p.w, p.h, p.thickness, p.radius, p.headWidth, p.headLength})
        if (!(v > 0)) return std::nullopt;
    if (!(std::fabs(*c[3].y - (*c[5].y - p.thickness / 2)) <= 0.5)) return std::nullopt;
    const BezierOutline rebuilt = outline(p.x, p.y, p.w, p.h, p.thickness, p.radius, p.headWidth, p.headLength);
    if (!BracketGeometry::commandsMatch(rebuilt.commands, c)) return std::nullopt;
    return p;
}

std::optional<Params> params(const Annotation& annotation) {
    if (annotation.type != "bezier" || annotation.shapeKind != kind) return std::nullopt;
    return params(annotation.commands);
}

std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double radius, double headWidth, double headLength) {
    const Clamped c = clamp(w, h, thickness, radius, headWidth, headLength);
    const double s = y + c.HW - c.T / 2;
    const double g = x + c.W - c.L;
    return {{x + c.T, y + c.H, "thickness"},
            {x + c.R, s, "radius"},
            {g, y, "headLength"},
            {g, y + 2 * c.HW, "headWidth"}};
}

double effectiveThickness(double w, double h, double thickness, double radius, double headWidth, double headLength) {
    return clamp(w, h, thickness, radius, headWidth, headLength).T;
}

double lengthFromPointer(double p, double origin) { return p - origin; }
double headLengthFromPointer(double px, double x, double w) { return x + w - px; }
double headWidthFromPointer(double py, double y) { return (py - y) / 2; }

}  // namespace BentArrowGeometry
