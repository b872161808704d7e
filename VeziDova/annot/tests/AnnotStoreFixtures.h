/*
 * Builds ready-made annotation records so that tests can state just the values they care about.
 * One function fills in a plain shape, another wraps it in a record under an id, and the
 * rectangle, ellipse and mixed-batch builders go through both. Text and image records fill their
 * own body kinds directly. Everything is returned by value and depends on the arguments alone, so
 * equal calls give equal records and a test may change its copy freely.
 */
#pragma once
// Records for store, hit-model and benchmark fixtures: small constructors for
// each body kind and a deterministic mix of shape records.

#include <string>
#include <vector>

#include "VeziDova/annot/AnnotStore.h"

namespace annotfixtures {

using AnnotTessellate::ShapeKind;

inline const Float4 kInk{0, 0, 0, 1};
inline const Float4 kPaper{1, 1, 1, 1};
inline const Float4 kNone{0, 0, 0, 0};

inline AnnotStore::Shape shape(ShapeKind kind, float x, float y, float w, float h) {
    AnnotStore::Shape s;
    s.kind = kind;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    // The far corner is set for each kind, so a line or arrow runs from (x, y) to (x + w, y + h)
    // and a height of 0 makes it horizontal.
    s.x2 = x + w;
    s.y2 = y + h;
    s.stroke = kInk;
    s.strokeW = 2;
    s.arrowHeadEnd = kind == ShapeKind::arrow;
    if (kind == ShapeKind::polygon) {
        // A triangle with its tip at the middle of the far side. Tests that need other points
        // replace the list.
        s.points = {{x, y}, {x + w, y}, {x + w * 0.5f, y + h}};
        s.closed = true;
    }
    if (kind == ShapeKind::bezier) {
        // The end point comes first, then the two control points. They lie outside the box, at y -
        // h and y + 2h, so the curve bends both ways. Tests with their own path must replace or
        // clear these commands.
        s.commands = {{'M', x, y, 0, 0, 0, 0, false},
                      {'C', x + w, y + h, x + w * 0.3f, y - h, x + w * 0.7f, y + 2 * h, true}};
    }
    return s;
}

inline AnnotStore::Record shapeRecord(std::string id, AnnotStore::Shape s) {
    AnnotStore::Record r;
    r.id = std::move(id);
    r.body = std::move(s);
    return r;
}

inline AnnotStore::Record rectRecord(std::string id, float x = 0, float y = 0, float w = 20, float h = 10) {
    return shapeRecord(std::move(id), shape(ShapeKind::rect, x, y, w, h));
}

inline AnnotStore::Record ellipseRecord(std::string id, float w = 200, float h = 100) {
    return shapeRecord(std::move(id), shape(ShapeKind::ellipse, 0, 0, w, h));
}

inline AnnotStore::Record textRecord(std::string id, std::string text, float x = 0, float y = 0) {
    AnnotStore::TextBody t;
    t.model->text = std::move(text);
    t.x = x;
    t.y = y;
    AnnotStore::Record r;
    r.id = std::move(id);
    r.body = std::move(t);
    return r;
}

inline AnnotStore::Record imageRecord(std::string id, float x, float y, float w, float h) {
    AnnotStore::ImageBody b;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    AnnotStore::Record r;
    r.id = std::move(id);
    r.body = b;
    return r;
}

// Rectangles, ellipses, polygons, Bézier paths, lines and arrows in turn,
// every third with a glow, spread over a page.
inline std::vector<AnnotStore::Record> mixedShapes(size_t n, const std::string& prefix = "s") {
    static const ShapeKind kinds[] = {ShapeKind::rect,    ShapeKind::ellipse, ShapeKind::polygon,
                                      ShapeKind::bezier, ShapeKind::line,    ShapeKind::arrow};
    std::vector<AnnotStore::Record> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Fifty shapes to a row: i = 53 lands at x = 3 * 15 = 45 and y = 1 * 12 = 12.
        const float x = static_cast<float>(i % 50) * 15;
        const float y = static_cast<float>(i / 50) * 12;
        AnnotStore::Shape s = shape(kinds[i % 6], x, y, 10 + static_cast<float>(i % 7), 8);
        // The six kinds alternate with the same parity, so fill is tied to kind: ellipses, paths
        // and arrows are filled, while rectangles, polygons and lines are not.
        s.fill = i % 2 ? kPaper : kNone;
        s.rotationDeg = i % 5 == 0 ? 15.0f : 0.0f;
        if (i % 4 == 0) s.lineDash = "shortDash";
        AnnotStore::Record r = shapeRecord(prefix + std::to_string(i), std::move(s));
        // Multiples of 3 fall on kinds 0 and 3 only, so the glows go to rectangles and Bézier
        // paths.
        if (i % 3 == 0) r.gloss = AnnotStore::GlossInput{{1, 1, 0, 1}, 3, 0.5f};
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace annotfixtures
