/*
 * Works out, from an object's stored fields, where it lies on the page: the box it covers, its
 * unrotated frame with the turning centre, and the ends of a line as drawn. annotationBounds and
 * unrotatedFrame both branch on the type string and share localBounds for paths and textBox for
 * texts, so a change to either helper moves both answers. Absent numbers count as 0, and values
 * are narrowed to float before the geometry is done. Nothing is kept between calls, so a text is
 * laid out anew whenever its size is asked for.
 */
#include "VeziDova/annot/LayoutRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "geometry2d/Extent.h"

namespace {

float f(std::optional<double> v) { return TextFloat::narrow(v.value_or(0.0)); }

}  // namespace

namespace LayoutRender {

std::optional<Bounds> localBounds(const Annotation& a) {
    const std::string type = a.type.value_or("");
    if (type == "rect" || type == "ellipse") {
        const float x = f(a.x), y = f(a.y);
        // The corners keep the sign of w and h: x = 50 with w = -20 gives minX 50 and maxX 30.
        // Callers that need an ordered box go through sizedBox instead.
        return Bounds{x, y, x + f(a.w), y + f(a.h)};
    }
    Extent<float> e;
    if (type == "polygon") {
        // A first point with fewer than two numbers rejects the whole polygon, while later short
        // points are just skipped.
        if (!a.points || a.points->empty() || a.points->front().size() < 2) return std::nullopt;
        for (const auto& p : *a.points) {
            if (p.size() >= 2) e.add(TextFloat::narrow(p[0]), TextFloat::narrow(p[1]));
        }
    } else if (type == "bezier") {
        if (!a.commands || a.commands->empty()) return std::nullopt;
        for (const BezierCmd2& c : *a.commands) {
            e.add(f(c.x), f(c.y));
            std::string cmd = c.cmd.value_or("");
            for (char& ch : cmd) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // A Bézier curve stays inside the hull of its end and control points, so adding the
            // control points encloses it without solving for its extremes. The box may be larger
            // than the curve.
            if (cmd == "C") {
                e.add(f(c.x1), f(c.y1));
                e.add(f(c.x2), f(c.y2));
            }
        }
    } else {
        return std::nullopt;
    }
    if (!e.any) return std::nullopt;
    return Bounds{e.minX, e.minY, e.maxX, e.maxY};
}

namespace {

// The laid-out box of a text object: width, height and the space above the
// first line.
struct TextBox {
    float w = 0, h = 0, topInset = 0;
};

TextBox textBox(const Annotation& a) {
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
    return {TextFloat::narrow(r.w), TextFloat::narrow(r.bh), TextFloat::narrow(r.topInset)};
}

Bounds boxOf(std::initializer_list<Float2> corners) {
    Extent<float> e;
    for (const Float2& c : corners) e.add(c.x, c.y);
    return {e.minX, e.minY, e.maxX, e.maxY};
}

// The box an object of position (x, y) and size w × h covers. A file may give
// a negative width or height; the object then extends to the left of x or
// above y, and its bounds must still be ordered, or a stroke allowance would
// shrink them and the object could not be found on the page.
Bounds sizedBox(float x, float y, float w, float h) {
    // For example x = 50 and w = -20 give minX 30 and maxX 50.
    return {std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
}

// Half the stroke of a rectangle or ellipse outline, in pixels.
float halfStroke(const Annotation& a) {
    // A negative size counts as 0, so the allowance can't shrink a box. A size of 3 pt is 4 pixels
    // wide and adds 2 on each side.
    const float w = a.size ? std::max(TextFloat::narrow(*a.size * TextLayout::pxPerPt), 0.0f) : 0.0f;
    return w / 2;
}

}  // namespace

std::pair<Float2, Float2> lineEnds(const Annotation& a) {
    Float2 p1{f(a.x), f(a.y)}, p2{f(a.x2), f(a.y2)};
    const float rot = f(a.rotation);
    if (rot != 0) {
        const AnnotTessellate::Turn t = AnnotTessellate::turnFor(rot);
        // The midpoint must be taken before either end is overwritten. Ends (0, 0) and (10, 0)
        // turned by 90 degrees about (5, 0) become the vertical line between (5, -5) and (5, 5).
        const Float2 mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        p1 = AnnotTessellate::turnPoint(p1, t, mid);
        p2 = AnnotTessellate::turnPoint(p2, t, mid);
    }
    return {p1, p2};
}

Bounds rotatedBounds(const Bounds& box, float degrees) {
    if (degrees == 0) return box;
    const AnnotTessellate::Turn t = AnnotTessellate::turnFor(degrees);
    const Float2 c{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
    auto turn = [&](float x, float y) { return AnnotTessellate::turnPoint({x, y}, t, c); };
    // All four corners are needed, since any of them can become the extreme one. A 40 × 20 box
    // centred at (20, 10) and turned by 90 degrees covers x 10 to 30 and y -10 to 30.
    return boxOf({turn(box.minX, box.minY), turn(box.maxX, box.minY), turn(box.maxX, box.maxY),
                  turn(box.minX, box.maxY)});
}

std::optional<Bounds> annotationBounds(const Annotation& a) {
    if (!a.type) return std::nullopt;
    const std::string& type = *a.type;
    const float x = f(a.x), y = f(a.y), w = f(a.w), h = f(a.h), rot = f(a.rotation);
    if (type == "line" || type == "arrow") {
        const auto [p1, p2] = lineEnds(a);
        return boxOf({p1, p2});
    }
    if (type == "rect") {
        const Bounds b = rotatedBounds(sizedBox(x, y, w, h), rot);
        const float s = halfStroke(a);
        return Bounds{b.minX - s, b.minY - s, b.maxX + s, b.maxY + s};
    }
    if (type == "ellipse") {
        const float cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
        const AnnotTessellate::Turn t = AnnotTessellate::turnFor(rot);
        // The exact half extent of a turned ellipse, tighter than the box of its turned corners:
        // radii 30 and 10 at 90 degrees give 10 across and 30 down. Squaring makes the sign of a
        // negative width or height irrelevant.
        const float ex = std::sqrt((rx * t.cos) * (rx * t.cos) + (ry * t.sin) * (ry * t.sin)) + halfStroke(a);
        const float ey = std::sqrt((rx * t.sin) * (rx * t.sin) + (ry * t.cos) * (ry * t.cos)) + halfStroke(a);
        return Bounds{cx - ex, cy - ey, cx + ex, cy + ey};
    }
    if (type == "polygon" || type == "bezier") {
        const auto local = localBounds(a);
        if (!local) return std::nullopt;
        return rotatedBounds(*local, rot);
    }
    if (type == "text") {
        const TextBox box = textBox(a);
        if (rot == 0) return Bounds{x, y, x + box.w, y + box.h};
        // A text turns about its position, and the turned box leaves the top
        // inset out.
        const AnnotTessellate::Turn t = AnnotTessellate::turnFor(rot);
        const Float2 pivot{x, y};
        auto turn = [&](float px, float py) { return AnnotTessellate::turnPoint({px, py}, t, pivot); };
        const float top = y + box.topInset, bottom = y + box.h;
        return boxOf({turn(x, top), turn(x + box.w, top), turn(x + box.w, bottom), turn(x, bottom)});
    }
    if (type == "image" || type == "pdf") return rotatedBounds(sizedBox(x, y, w, h), rot);
    return std::nullopt;
}

std::optional<AnchorBox> unrotatedFrame(const Annotation& a) {
    const std::string type = a.type.value_or("");
    if (type == "rect" || type == "ellipse" || type == "image" || type == "pdf") {
        const float x = f(a.x), y = f(a.y), w = f(a.w), h = f(a.h);
        // The centre holds for negative sizes too: x = 50 and w = -20 give 40, the middle of 30
        // and 50.
        return AnchorBox{x, y, x + w, y + h, x + w / 2, y + h / 2};
    }
    if (type == "polygon" || type == "bezier") {
        const auto b = localBounds(a);
        if (!b) return std::nullopt;
        return AnchorBox{b->minX, b->minY, b->maxX, b->maxY, (b->minX + b->maxX) / 2, (b->minY + b->maxY) / 2};
    }
    if (type == "text") {
        const float x = f(a.x), y = f(a.y);
        const TextBox box = textBox(a);
        return AnchorBox{x, y + box.topInset, x + box.w, y + box.h, x, y};
    }
    // Lines and arrows end up here as well; lineEnds returns their ends with the rotation already
    // applied.
    return std::nullopt;
}

}  // namespace LayoutRender
