#include "VeziDova/shapes/ParametricShapeEdit.h"

#include <cmath>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"
#include "VeziDova/text/TextFloat.h"

namespace ParametricShapeEdit {

std::vector<HandleSpec> handleSpecs(const Annotation& a) {
    if (const auto p = BlockArrowGeometry::params(a)) {
        const auto pts = BlockArrowGeometry::handlePoints(p->x, p->y, p->w, p->h, p->thicknessFraction,
                                                          p->headLengthFraction);
        return {{pts[0].x, pts[0].y, "shaft"}, {pts[1].x, pts[1].y, "head"}};
    }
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

bool hasHandles(const Annotation& annotation) { return !handleSpecs(annotation).empty(); }

std::vector<PlacedHandle> handles(const Annotation& annotation) {
    const std::vector<HandleSpec> specs = handleSpecs(annotation);
    std::vector<PlacedHandle> out;
    out.reserve(specs.size());
    const float degrees = TextFloat::narrow(annotation.rotation.value_or(0.0));
    const auto anchor = degrees != 0 ? LayoutRender::anchorPoint(annotation) : std::nullopt;
    if (!anchor) {
        for (const HandleSpec& s : specs) out.push_back({{s.x, s.y}, s.id});
        return out;
    }
    // The outline is turned for drawing with the same single-precision turn,
    // so the handles stay on it to the bit.
    const AnnotTessellate::Turn turn = AnnotTessellate::turnFor(degrees);
    const Float2 centre{anchor->centerX, anchor->centerY};
    for (const HandleSpec& s : specs) {
        const Float2 p = AnnotTessellate::turnPoint({TextFloat::narrow(s.x), TextFloat::narrow(s.y)}, turn, centre);
        out.push_back({{p.x, p.y}, s.id});
    }
    return out;
}

std::optional<std::string> handleHit(const Annotation& annotation, double x, double y, double tolerance) {
    for (const PlacedHandle& h : handles(annotation))
        if (std::fabs(h.position.x - x) <= tolerance && std::fabs(h.position.y - y) <= tolerance) return h.id;
    return std::nullopt;
}

}  // namespace ParametricShapeEdit
