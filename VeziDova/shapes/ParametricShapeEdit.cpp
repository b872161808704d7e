/*
 * Finds a shape's handles by asking the geometry readers in turn for parameters and passing the
 * first successful reading to that kind's handle function. Nothing is cached, so the handles
 * follow the outline as it is at the moment of the call. Positions come from the frame measured by
 * the reader, not from frame fields of the object.
 */
#include "VeziDova/shapes/ParametricShapeEdit.h"

#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace ParametricShapeEdit {

std::vector<HandleSpec> handleSpecs(const Annotation& a) {
    if (const auto p = BlockArrowGeometry::params(a)) {
        // The block arrow's function gives bare points, so the ids are attached here; the order,
        // shaft first and head second, must match handlePoints.
        const auto pts = BlockArrowGeometry::handlePoints(p->x, p->y, p->w, p->h, p->thicknessFraction,
                                                          p->headLengthFraction);
        return {{pts[0].x, pts[0].y, "shaft"}, {pts[1].x, pts[1].y, "head"}};
    }
    // The reader checks the object's type and kind before measuring, so another kind falls through
    // to the next test.
    if (const auto p = DoubleArrowGeometry::params(a))
        return DoubleArrowGeometry::handles(p->x, p->y, p->w, p->h, p->thicknessFraction, p->headLengthFraction);
    if (const auto p = ElbowArrowGeometry::params(a))
        return ElbowArrowGeometry::handles(p->x, p->y, p->w, p->h, p->thickness, p->headWidth, p->headLength);
    if (const auto p = BentArrowGeometry::params(a))
        return BentArrowGeometry::handles(p->x, p->y, p->w, p->h, p->thickness, p->radius, p->headWidth,
                                          p->headLength);
    if (const auto p = UTurnArrowGeometry::params(a))
        return UTurnArrowGeometry::handles(p->x, p->y, p->w, p->h, p->thickness, p->radius, p->headWidth,
                                           p->headLength, p->headPosition);
    if (const auto p = BracketGeometry::roundRectParams(a))
        return BracketGeometry::roundRectHandles(p->x, p->y, p->w, p->h, p->radius);
    if (const auto p = BracketGeometry::bracketParams(a))
        return BracketGeometry::bracketHandles(p->x, p->y, p->w, p->h, p->radius);
    if (const auto p = BracketGeometry::braceParams(a))
        return BracketGeometry::braceHandles(p->x, p->y, p->w, p->h, p->curve, p->middle);
    return {};
}

// Does the full reading and builds the list just to test it; a caller that needs the handles as
// well should call handleSpecs once.
bool hasHandles(const Annotation& annotation) { return !handleSpecs(annotation).empty(); }

}  // namespace ParametricShapeEdit
