/*
 * Builds rounded rectangles, brackets and braces as path commands with matching nodes, and reads
 * their parameters back from the commands. The clamp functions sit under both the outlines and the
 * handles, so a handle stays on the drawn line when a requested value is too large. Reading back
 * picks the parameters from commands at fixed positions, rebuilds the outline and accepts the
 * result only if commandsMatch agrees. Reordering the commands of an outline therefore also
 * affects its reader and, for the brace, its handles.
 */
#include "VeziDova/shapes/BracketGeometry.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/shapes/ShapeConversion.h"
#include "VeziDova/shapes/PathCommands.h"
#include "VeziDova/shapes/ShapeMath.h"

namespace BracketGeometry {

namespace {

using PathCommands::curveTo;
using PathCommands::lineTo;
using PathCommands::moveTo;
using ShapeMath::atLeast;
using ShapeMath::kKappa;

// A NaN on either side fails the comparison and so counts as a mismatch.
bool coordinateMatches(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::fabs(*a - *b) <= 0.5;
}

bool startsWithMove(const std::vector<BezierCmd2>& commands) { return !commands.empty() && commands[0].cmd == "M"; }

double nonNegativeMin(double value, double limit) {
    if (std::isnan(value)) return 0;
    return std::max(0.0, std::min(value, limit));
}

}  // namespace

// Two arcs share each side, so neither may exceed half the shorter one: a 100 by 40 frame limits
// the radius to 20.
double clampRoundRectRadius(double radius, double w, double h) {
    return nonNegativeMin(radius, std::min(atLeast(w, 1), atLeast(h, 1)) / 2);
}

// The arcs share only the height, since each horizontal arm carries a single arc. A frame 10 wide
// and 40 high therefore allows min(10, 20) = 10.
double clampBracketRadius(double radius, double w, double h) {
    return nonNegativeMin(radius, std::min(atLeast(w, 1), atLeast(h, 1) / 2));
}

double clampBraceMiddle(double middle) { return ShapeMath::fraction(middle, 0.05, 0.95, 0.5); }

// The shorter part above or below the tip must hold two bends, each as high as the curve, hence
// the second division by 2. With w = 20, h = 100 and middle 0.1 the limits are 10 and 5, so the
// curve is at most 5; at middle 0.3 they are 10 and 15, and the width decides.
double clampBraceCurve(double curve, double w, double h, double middle) {
    const double m = clampBraceMiddle(middle);
    return nonNegativeMin(curve, std::min(atLeast(w, 2) / 2, std::min(m, 1 - m) * atLeast(h, 4) / 2));
}

BezierOutline roundRectOutline(double x, double y, double w, double h, double radius) {
    return ShapeConversion::roundRectNodes(x, y, atLeast(w, 1), atLeast(h, 1), clampRoundRectRadius(radius, w, h));
}

BezierOutline bracketOutline(double x, double y, double w, double h, double radius) {
    const double W = atLeast(w, 1), H = atLeast(h, 1), r = clampBracketRadius(radius, w, h);
    // Distance of each control point from its end of the arc, measured along the straight side.
    const double k = kKappa * r;
    BezierOutline out;
    out.commands = {
        moveTo(x + W, y),
        lineTo(x + r, y),
        curveTo(x, y + r, x + r - k, y, x, y + r - k),
        lineTo(x, y + H - r),
        curveTo(x + r, y + H, x, y + H - r + k, x + r - k, y + H),
        lineTo(x + W, y + H),
    };
    // One mode per command. The two ends are at least 1 apart in height, so they are not merged
    // and the path keeps six nodes.
    out.nodes = BezierNodeBuilder::nodesFromCommands(out.commands,
                                                     {"corner", "smooth", "smooth", "smooth", "smooth", "corner"});
    return out;
}

BezierOutline braceOutline(double x, double y, double w, double h, double curve, double middle) {
    const double W = atLeast(w, 2), H = atLeast(h, 4), m = clampBraceMiddle(middle);
    // Takes the raw middle, as the clamp function limits it itself and arrives at the same m.
    const double A = clampBraceCurve(curve, w, h, middle);
    const double cx = x + W / 2, my = y + m * H;
    // The bends are half the frame wide but only A high, so the horizontal and vertical control
    // offsets are scaled separately.
    const double hook = kKappa * W / 2, k = kKappa * A;
    BezierOutline out;
    out.commands = {
        moveTo(x + W, y),
        curveTo(cx, y + A, x + W - hook, y, cx, y + A - k),
        lineTo(cx, my - A),
        curveTo(x, my, cx, my - A + k, x + hook, my),
        curveTo(cx, my + A, x + hook, my, cx, my + A - k),
        lineTo(cx, y + H - A),
        curveTo(x + W, y + H, cx, y + H - A + k, x + W - hook, y + H),
    };
    // The tip is a "corner" because both its handles lie at x + hook, on the same side of it; the
    // path turns back there instead of running through smoothly.
    out.nodes = BezierNodeBuilder::nodesFromCommands(
        out.commands, {"corner", "smooth", "smooth", "corner", "smooth", "smooth", "corner"});
    return out;
}

bool commandsMatch(const std::vector<BezierCmd2>& expected, const std::vector<BezierCmd2>& stored) {
    if (expected.size() != stored.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        const BezierCmd2& a = expected[i];
        const BezierCmd2& b = stored[i];
        if (a.cmd != b.cmd) return false;
        if (!coordinateMatches(a.x, b.x) || !coordinateMatches(a.y, b.y) || !coordinateMatches(a.x1, b.x1) ||
            !coordinateMatches(a.y1, b.y1) || !coordinateMatches(a.x2, b.x2) || !coordinateMatches(a.y2, b.y2))
            return false;
    }
    return true;
}

std::optional<RoundRectParams> roundRectParams(const std::optional<std::vector<BezierCmd2>>& commands) {
    if (!commands || !startsWithMove(*commands)) return std::nullopt;
    if (commands->size() != 9 && commands->size() != 4) return std::nullopt;
    const auto bounds = ShapeConversion::commandBounds(*commands);
    if (!bounds || !(*commands)[0].x) return std::nullopt;
    const double x = bounds->origin.x, y = bounds->origin.y, w = bounds->size.width, h = bounds->size.height;
    // With nine commands the path starts where the top-left arc meets the top edge, so a start at
    // x = 22 in a frame from x = 10 means radius 12. The four-command form is read as having no
    // arcs.
    const double radius = commands->size() == 4 ? 0.0 : *(*commands)[0].x - x;
    if (!(radius >= 0)) return std::nullopt;
    // The frame is rebuilt with the clamped radius, so a measured radius well beyond the limit
    // fails the match.
    if (!commandsMatch(ShapeConversion::roundRectNodes(x, y, w, h, clampRoundRectRadius(radius, w, h)).commands,
                       *commands))
        return std::nullopt;
    return RoundRectParams{x, y, w, h, radius};
}

std::optional<BracketParams> bracketParams(const std::optional<std::vector<BezierCmd2>>& commands) {
    if (!commands || commands->size() != 6 || !startsWithMove(*commands)) return std::nullopt;
    const auto bounds = ShapeConversion::commandBounds(*commands);
    const BezierCmd2& first = (*commands)[0];
    const BezierCmd2& arc = (*commands)[2];
    if (!bounds || !first.y || !arc.x || !arc.y) return std::nullopt;
    // Command 2 ends the top arc on the spine, so its drop below the start point is the radius.
    const double radius = *arc.y - *first.y;
    if (!(radius >= 0)) return std::nullopt;
    // Rules out lists whose third command does not end at the left edge, where the spine has to
    // be.
    if (!(std::fabs(*arc.x - bounds->origin.x) < 0.5)) return std::nullopt;
    const BracketParams result{bounds->origin.x, bounds->origin.y, bounds->size.width, bounds->size.height, radius};
    if (!commandsMatch(bracketOutline(result.x, result.y, result.w, result.h, radius).commands, *commands))
        return std::nullopt;
    return result;
}

std::optional<BraceParams> braceParams(const std::optional<std::vector<BezierCmd2>>& commands) {
    if (!commands || commands->size() != 7 || !startsWithMove(*commands)) return std::nullopt;
    const auto bounds = ShapeConversion::commandBounds(*commands);
    const BezierCmd2& first = (*commands)[0];
    const BezierCmd2& hook = (*commands)[1];
    const BezierCmd2& tip = (*commands)[3];
    if (!bounds || !first.y || !hook.y || !tip.y) return std::nullopt;
    // Command 1 ends the upper hook and command 3 ends at the tip. With the start at y = 0, the
    // hook's end at 10, the tip at 30 and a height of 100, this gives curve 10 and middle 0.3.
    const double curve = *hook.y - *first.y;
    // Bounds are at least 1 high, so the division is safe.
    const double middle = (*tip.y - bounds->origin.y) / bounds->size.height;
    if (!(curve >= 0) || !(middle > 0 && middle < 1)) return std::nullopt;
    const BraceParams result{bounds->origin.x, bounds->origin.y, bounds->size.width, bounds->size.height, curve, middle};
    // The rebuild clamps the middle to at least 0.05, so a tip at 3 in a frame 100 high is redrawn
    // at 5 and refused.
    if (!commandsMatch(braceOutline(result.x, result.y, result.w, result.h, curve, middle).commands, *commands))
        return std::nullopt;
    return result;
}

std::optional<RoundRectParams> roundRectParams(const Annotation& annotation) {
    if (annotation.type != "bezier" || annotation.shapeKind != roundRectKind) return std::nullopt;
    return roundRectParams(annotation.commands);
}

std::optional<BracketParams> bracketParams(const Annotation& annotation) {
    if (annotation.type != "bezier" || annotation.shapeKind != bracketKind) return std::nullopt;
    return bracketParams(annotation.commands);
}

std::optional<BraceParams> braceParams(const Annotation& annotation) {
    if (annotation.type != "bezier" || annotation.shapeKind != braceKind) return std::nullopt;
    return braceParams(annotation.commands);
}

std::vector<ParametricShapeEdit::HandleSpec> roundRectHandles(double x, double y, double w, double h, double radius) {
    return {{x + clampRoundRectRadius(radius, w, h), y, "radius"}};
}

std::vector<ParametricShapeEdit::HandleSpec> bracketHandles(double x, double y, double w, double h, double radius) {
    return {{x, y + clampBracketRadius(radius, w, h), "radius"}};
}

std::vector<ParametricShapeEdit::HandleSpec> braceHandles(double x, double y, double w, double h, double curve,
                                                          double middle) {
    // Taking the points from the built outline applies its clamps; indices 1 and 3 must stay in
    // step with the command order in braceOutline.
    const BezierOutline o = braceOutline(x, y, w, h, curve, middle);
    return {{*o.commands[1].x, *o.commands[1].y, "radius"}, {*o.commands[3].x, *o.commands[3].y, "middle"}};
}

// Both arguments belong to the axis the handle slides on: x for the rounded rectangle, y for the
// bracket and the brace. A pointer at 32 with the frame at 20 gives 12, and one before the frame
// gives a negative length that the outline later clamps to 0.
double lengthFromPointer(double pointer, double frame) { return pointer - frame; }

// With y = 50, h = 200 and py = 110 the middle becomes 0.3.
double braceMiddleFromPointer(double py, double y, double h) { return (py - y) / atLeast(h, 1); }

}  // namespace BracketGeometry
