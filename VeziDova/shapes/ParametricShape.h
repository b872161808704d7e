#pragma once
// The eight parametric shapes of the layout editor. None is a type of its own:
// each is a "polygon" (block, double, elbow arrow) or "bezier" object whose
// "shapeKind" names the kind and whose outline encodes the parameters. Here
// are their names for the shape toolbar and the refit that keeps a resized
// shape's heads, radii and curls instead of stretching them.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace ParametricShape {

inline constexpr std::string_view blockArrowKind = "blockarrow";
inline constexpr std::string_view doubleArrowKind = "doublearrow";
inline constexpr std::string_view bentArrowKind = "bentarrow";
inline constexpr std::string_view elbowArrowKind = "elbowarrow";
inline constexpr std::string_view uTurnArrowKind = "uturnarrow";

// Toolbar order: the five arrows, then "roundrect", "bracket", "brace".
const std::vector<std::string>& allKinds();
// The kinds stored as closed "polygon" objects; the others are "bezier" ones.
const std::set<std::string, std::less<>>& polygonKinds();

// The localized toolbar name and tooltip; any other kind string gets the
// block arrow's.
std::string displayName(std::string_view kind);
std::string toolTip(std::string_view kind);

// Rebuilds the outline of a parametric shape resized from oldW × oldH to
// newW × newH with its top-left corner at (x, y): fractions stay, absolute
// lengths scale with the side they belong to, and the kind's own outline
// function clamps them. Only `points` (polygon kinds) or `commands` and
// `nodes` change. False, with the object untouched, when it is no parametric
// shape whose parameters read back from its outline.
bool refit(Annotation& annotation, double x, double y, double oldW, double oldH, double newW, double newH);

}  // namespace ParametricShape
