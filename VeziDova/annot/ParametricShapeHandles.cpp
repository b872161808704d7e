/*
 * Places a shape's adjust handles where its rotated outline is drawn and finds the one under a
 * point. Hit testing goes through the same placement, so a handle is hit where it is shown.
 */
#include "VeziDova/annot/ParametricShapeHandles.h"

#include <cmath>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"
#include "VeziDova/text/TextFloat.h"

namespace ParametricShapeEdit {

std::vector<PlacedHandle> handles(const Annotation& annotation) {
    const std::vector<HandleSpec> specs = handleSpecs(annotation);
    std::vector<PlacedHandle> out;
    out.reserve(specs.size());
    const float degrees = TextFloat::narrow(annotation.rotation.value_or(0.0));
    // The zero test uses the narrowed angle, the same value the turn is built from. Without an
    // anchor the handles keep their unturned positions.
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

// The hit area is a square with its edges included: at tolerance 5 an offset of (4, 4) hits,
// though it is about 5.7 away. Where squares overlap, the earlier spec wins.
std::optional<std::string> handleHit(const Annotation& annotation, double x, double y, double tolerance) {
    for (const PlacedHandle& h : handles(annotation))
        if (std::fabs(h.position.x - x) <= tolerance && std::fabs(h.position.y - y) <= tolerance) return h.id;
    return std::nullopt;
}

}  // namespace ParametricShapeEdit
