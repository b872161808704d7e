#pragma once
// The yellow adjust handles of a selected parametric shape: where they sit
// before the object's rotation (ParametricShapeHandles.h turns them and
// tests the pointer against them). Each handle moves one parameter of the
// shape, which is read back from the outline every time; an outline that no
// longer reads back (after node editing, say) has none.

#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace ParametricShapeEdit {

// One handle: its position in layout units and what it adjusts ("shaft",
// "head", "thickness", "headLength", "headWidth", "radius", "headPosition",
// "middle").
struct HandleSpec {
    double x = 0;
    double y = 0;
    std::string id;
    bool operator==(const HandleSpec&) const = default;
};

// The unrotated handles of the first kind (block, double, elbow, bent, U-turn
// arrow, rounded rectangle, bracket, brace) whose parameters read back from
// the object; empty when none does.
std::vector<HandleSpec> handleSpecs(const Annotation& annotation);

bool hasHandles(const Annotation& annotation);

}  // namespace ParametricShapeEdit
