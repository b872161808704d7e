#pragma once
// The bent arrow: a stem rising from the frame's bottom left turns right
// through a rounded bend into a shaft that ends in a head at the right edge,
// the head's top corner on the frame's top edge. Stored as a closed "bezier"
// object of eleven commands; its four lengths live only there. The head width
// is HALF the head's extent: the tip and the shaft's centre line lie that far
// below the top. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"

namespace BentArrowGeometry {

inline constexpr std::string_view kind = "bentarrow";

struct Params {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double thickness = 0;
    double radius = 0;
    double headWidth = 0;
    double headLength = 0;
    bool operator==(const Params&) const = default;
};

// One mode per command: the two ends of each bend are smooth.
const std::vector<std::string>& nodeModes();

// The eleven commands from the stem's outer foot, with their nodes. The frame
// is at least 4 × 4; the shaft is never wider than the head, the bend never
// narrower than the shaft, and a head that would overlap the bend is shortened.
BezierOutline outline(double x, double y, double w, double h, double thickness, double radius, double headWidth,
                      double headLength);

// The measured lengths of a stored path that the rebuilt outline matches
// within 0.5; for a path built by outline, the clamped values it was drawn with.
std::optional<Params> params(const std::optional<std::vector<BezierCmd2>>& commands);
// Only for "bezier" objects of kind "bentarrow".
std::optional<Params> params(const Annotation& annotation);

// "thickness", "radius", "headLength", "headWidth" on the drawn outline.
std::vector<ParametricShapeEdit::HandleSpec> handles(double x, double y, double w, double h, double thickness,
                                                     double radius, double headWidth, double headLength);

// The thickness drawn (only h, thickness and headWidth matter).
double effectiveThickness(double w, double h, double thickness, double radius, double headWidth, double headLength);

double lengthFromPointer(double p, double origin);
double headLengthFromPointer(double px, double x, double w);
double headWidthFromPointer(double py, double y);

}  // namespace BentArrowGeometry
