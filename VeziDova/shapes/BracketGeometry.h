#pragma once
// The three parametric shapes that are not arrows: the rounded rectangle
// ("roundrect"), the square bracket ("bracket", an open path opening to the
// right) and the curly brace ("brace", an open path whose tip points left).
// All three are "bezier" objects whose commands alone hold the parameters;
// every editor reads them back from there. Pure; any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"

namespace BracketGeometry {

inline constexpr std::string_view roundRectKind = "roundrect";
inline constexpr std::string_view bracketKind = "bracket";
inline constexpr std::string_view braceKind = "brace";

// The frame of a read-back is the bounds of the command list (control points
// included, sides at least 1).
struct RoundRectParams {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double radius = 0;
    bool operator==(const RoundRectParams&) const = default;
};

struct BracketParams {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double radius = 0;
    bool operator==(const BracketParams&) const = default;
};

struct BraceParams {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double curve = 0;
    double middle = 0;  // the tip's height as a fraction of the frame's
    bool operator==(const BraceParams&) const = default;
};

// Clamps; sides below their minimum (or not a number) count as the minimum,
// and a radius or curve that is not a number as 0.
double clampRoundRectRadius(double radius, double w, double h);  // [0, min(W, H)/2], sides ≥ 1
double clampBracketRadius(double radius, double w, double h);    // [0, min(W, H/2)], sides ≥ 1
double clampBraceMiddle(double middle);                          // [0.05, 0.95], 0.5 when not finite
double clampBraceCurve(double curve, double w, double h, double middle);  // W ≥ 2, H ≥ 4

BezierOutline roundRectOutline(double x, double y, double w, double h, double radius);
BezierOutline bracketOutline(double x, double y, double w, double h, double radius);
BezierOutline braceOutline(double x, double y, double w, double h, double curve, double middle);

// Same length and, position by position, the same letters (or both absent)
// and each coordinate absent in both or within 0.5 in both.
bool commandsMatch(const std::vector<BezierCmd2>& expected, const std::vector<BezierCmd2>& stored);

// The parameters of a stored command list, accepted only when the outline
// rebuilt from them matches it; the radius and curve come back unclamped.
std::optional<RoundRectParams> roundRectParams(const std::optional<std::vector<BezierCmd2>>& commands);
std::optional<BracketParams> bracketParams(const std::optional<std::vector<BezierCmd2>>& commands);
std::optional<BraceParams> braceParams(const std::optional<std::vector<BezierCmd2>>& commands);
// Only for "bezier" objects of the matching kind.
std::optional<RoundRectParams> roundRectParams(const Annotation& annotation);
std::optional<BracketParams> bracketParams(const Annotation& annotation);
std::optional<BraceParams> braceParams(const Annotation& annotation);

// Handles on the drawn outline: "radius" where the top-left arc ends (rounded
// rectangle) or where the top arc meets the spine (bracket); for the brace
// "radius" at the end of the upper hook and "middle" at the tip.
std::vector<ParametricShapeEdit::HandleSpec> roundRectHandles(double x, double y, double w, double h, double radius);
std::vector<ParametricShapeEdit::HandleSpec> bracketHandles(double x, double y, double w, double h, double radius);
std::vector<ParametricShapeEdit::HandleSpec> braceHandles(double x, double y, double w, double h, double curve,
                                                          double middle);

// New values from a dragged handle, unclamped.
double lengthFromPointer(double pointer, double frame);
double braceMiddleFromPointer(double py, double y, double h);

}  // namespace BracketGeometry
