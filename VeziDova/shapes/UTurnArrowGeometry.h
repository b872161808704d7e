#pragma once
// The U-turn arrow: a left leg rises from the frame's bottom, turns over the
// top through two rounded bends and comes down as a right leg ending in a
// downward head whose right corner touches the frame's right edge and whose
// tip lies a chosen distance below the top. Stored as a closed "bezier"
// object of 15 commands (13 when the straight piece across the top vanishes);
// its five lengths live only there. The head width is HALF the head's extent
// across the leg. Pure; any thread.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"

namespace UTurnArrowGeometry {

inline constexpr std::string_view kind = "uturnarrow";
// The smallest thickness and head length.
inline constexpr double kMinLength = 2;
// A new U-turn arrow's proportions: thickness, head length and head position
// over the frame height, head width over its width, radius over the body width.
inline constexpr double kThicknessRatio = 0.18;
inline constexpr double kHeadWidthRatio = 0.16;
inline constexpr double kHeadLengthRatio = 0.18;
inline constexpr double kHeadPositionRatio = 0.85;
inline constexpr double kRadiusRatio = 0.3;

struct Params {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double thickness = 0;
    double radius = 0;
    double headWidth = 0;
    double headLength = 0;
    double headPosition = 0;
    bool operator==(const Params&) const = default;
};

struct Resolved {
    double thickness = 0;
    double radius = 0;
    double headWidth = 0;
    double headLength = 0;
    double headPosition = 0;
    bool operator==(const Resolved&) const = default;
};

// The lengths as drawn in a frame of at least 8 × 8: the legs never overlap,
// the head is at least as wide as a leg and its base stays at least a
// thickness below the top where the frame allows, and the bends are at least
// the thickness and at most half the body.
Resolved resolvedParams(double w, double h, double thickness, double radius, double headWidth, double headLength,
                        double headPosition);

// From the frame's left edge to the right leg's outer edge.
double bodyWidth(double w, double thickness, double headWidth);

BezierOutline outline(double x, double y, double w, double h, double thickness, double radius, double headWidth,
                      double headLength, double headPosition);

// The measured lengths of a stored path that the rebuilt outline matches
// within 0.5; for a path built by outline, the resolved values it was drawn with.
std::optional<Params> params(const std::optional<std::vector<BezierCmd2>>& commands);
// Only for "bezier" objects of kind "uturnarrow".
std::optional<Params> params(const Annotation& annotation);

// "thickness", "radius", "headWidth", "headLength", "headPosition" on the drawn outline.
std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double radius, double headWidth, double headLength,
                                                     double headPosition);

double lengthFromPointer(double p, double origin);
// The pointer's distance from the right leg's centre line.
double headWidthFromPointer(double px, double x, double bodyWidth, double thickness);
// The distance from the pointer up to the tip.
double headLengthFromPointer(double py, double y, double headPosition);

}  // namespace UTurnArrowGeometry
