/*
 * Picks a measuring rule by the object's type string and returns the resulting box. Lines, images
 * and text reduce to a few points that go through one rotate-and-collect step, while outlined
 * shapes are handed to the vector geometry. The kinds differ in their pivot: midpoint, box centre
 * or text anchor. Missing coordinates count as 0, and no state is kept between calls.
 */
#include "VeziDova/annot/AnnotBBoxGeneral.h"

#include <string>

#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "geometry2d/Extent.h"

namespace AnnotBBoxGeneral {

namespace {

// Set and not 0; a NaN rotation counts as set.
double turnOf(const Annotation& a) { return a.rotation && *a.rotation != 0 ? *a.rotation : 0.0; }
bool turns(const Annotation& a) { return a.rotation && *a.rotation != 0; }

}  // namespace

Bounds turnedBounds(std::span<const CGPoint> points, CGPoint center, double degrees) {
    Extent<double> e;
    for (const CGPoint& p : points) {
        const CGPoint q = LayoutHandleGeom::rotatePoint(p, center, degrees);
        e.add(q.x, q.y);
    }
    return {e.minX, e.minY, e.maxX, e.maxY};
}

Bounds lineBounds(const Annotation& a) {
    const CGPoint p1(a.x.value_or(0), a.y.value_or(0));
    const CGPoint p2(a.x2.value_or(0), a.y2.value_or(0));
    const CGPoint ends[] = {p1, p2};
    // The angle of 0 still goes through the point collection, so reversed ends come out ordered:
    // (10, 0) to (0, 5) gives {0, 0, 10, 5}.
    if (!turns(a)) return turnedBounds(ends, {}, 0);
    return turnedBounds(ends, {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2}, turnOf(a));
}

Bounds boxBounds(const Annotation& a) {
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    // Unrotated, the box stands as stored: an inverted box stays inverted.
    if (!turns(a)) return {x, y, x + w, y + h};
    // Turned corners are collected by minimum and maximum, so a negative size no longer shows in
    // the result. A box at (0, 0) of 20 × 10 turned by 90 degrees about (10, 5) gives {5, -5, 15,
    // 15}.
    const CGPoint corners[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return turnedBounds(corners, {(x + (x + w)) / 2, (y + (y + h)) / 2}, turnOf(a));
}

std::optional<Bounds> textBounds(const Annotation& a) {
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    const double x = a.x.value_or(0), y = a.y.value_or(0);
    const double top = y + r.topInset;
    // In exact arithmetic this is y + r.bh; the grouping decides the rounding, so shortening it
    // can change the last bits. With y = 100, an inset of 3 and bh = 20 it is 17 + 103 = 120.
    const double bottom = (r.bh - r.topInset) + (r.topInset + y);
    if (!turns(a)) return Bounds{x, top, x + r.w, bottom};
    // A text turns about its anchor, not about its box.
    const CGPoint corners[] = {{x, y + r.topInset}, {x + r.w, y + r.topInset}, {x + r.w, y + r.bh}, {x, y + r.bh}};
    return turnedBounds(corners, {x, y}, turnOf(a));
}

std::optional<Bounds> designBounds(const Annotation& a) {
    if (!a.type) return std::nullopt;
    const std::string& type = *a.type;
    if (type == "rect" || type == "ellipse" || type == "polygon" || type == "bezier") return VectorBoolean::shapeBounds(a);
    if (type == "line" || type == "arrow") return lineBounds(a);
    if (type == "image" || type == "pdf") return boxBounds(a);
    if (type == "text") return textBounds(a);
    return std::nullopt;
}

}  // namespace AnnotBBoxGeneral
