// Shape bodies and their glows as triangles: unrotated rectangles and
// ellipses stay primitives, everything else becomes rings of points; dashed
// strokes are cut into line pieces and arrows get their heads here.

#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LineDashStyle.h"

namespace {

using AnnotGeometryBuilder::AnnotShape;
using AnnotTessellate::ShapeKind;

constexpr int64_t kRingSegs = 96;

// An absent style gives nullopt, which the callers draw as a solid stroke.
std::optional<std::vector<double>> dash(const AnnotStore::Shape& s, float width) {
    if (!s.lineDash) return std::nullopt;
    return LineDashStyle::dashPattern(std::string_view(*s.lineDash), width);
}

bool closesItself(ShapeKind k) { return k == ShapeKind::rect || k == ShapeKind::ellipse; }

// One straight stroke: a whole line, a single dash, or the shaft that arrowCase adds a head to.
AnnotShape piece(Float2 a, Float2 b, const AnnotStore::Shape& s) {
    AnnotShape p;
    p.kind = AnnotGeometryBuilder::kShapeLine;
    p.ax = a.x;
    p.ay = a.y;
    p.bx = b.x;
    p.by = b.y;
    p.stroke = s.stroke;
    p.strokeW = s.strokeW;
    p.segs = kRingSegs;
    return p;
}

std::vector<float> flat(const std::vector<Float2>& pts) {
    std::vector<float> out;
    out.reserve(2 * pts.size());
    for (const Float2& p : pts) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

// Each ring becomes a polygon that carries the fill. A solid stroke goes on the same polygon; a
// dashed one follows as separate line pieces, which therefore lie over the fill. The rings arrive
// already rotated.
void ringCase(const AnnotStore::Shape& s, float zoom, bool hasStroke, std::vector<AnnotShape>& out) {
    const bool closedRing = closesItself(s.kind) || s.closed;
    // A stroke that would not show is not cut into dashes.
    const std::optional<std::vector<double>> pattern = hasStroke ? dash(s, s.strokeW) : std::nullopt;
    // Each ring's dash walk stops after a fixed number of steps; a path of
    // many subpaths shares that allowance, and once it is spent the rest of
    // its rings are stroked solid, as a dash walk's own remainder is.
    size_t dashes = 0;
    for (const std::vector<Float2>& ring : AnnotTessellate::rings(AnnotStoreRecord::ringInput(s, zoom))) {
        // A single point, such as a move with nothing after it, has no segment to draw.
        if (ring.size() < 2) continue;
        AnnotShape poly;
        poly.kind = AnnotGeometryBuilder::kShapePolygon;
        poly.pts = flat(ring);
        poly.closed = closedRing;
        poly.fill = s.fill;
        poly.segs = kRingSegs;
        // The allowance is checked before a ring, not within it. If two rings each use half of it,
        // both are dashed in full and a third is solid.
        if (!pattern || dashes >= LineDashStyle::kMaxDashSteps) {
            poly.stroke = s.stroke;
            poly.strokeW = s.strokeW;
            out.push_back(std::move(poly));
            continue;
        }
        // This polygon has had no stroke set, so the outline comes from the pieces alone.
        out.push_back(std::move(poly));
        std::vector<CGPoint> wide;
        wide.reserve(ring.size());
        for (const Float2& p : ring) wide.emplace_back(p.x, p.y);
        const std::vector<LineDashStyle::Piece> pieces = LineDashStyle::dashSegments(wide, closedRing, *pattern);
        dashes += pieces.size();
        out.reserve(out.size() + pieces.size());
        for (const LineDashStyle::Piece& d : pieces) {
            out.push_back(piece({static_cast<float>(d.start.x), static_cast<float>(d.start.y)},
                                {static_cast<float>(d.end.x), static_cast<float>(d.end.y)}, s));
        }
    }
}

// Placed by the two end points alone; rotationDeg and fill are not read.
void lineCase(const AnnotStore::Shape& s, std::vector<AnnotShape>& out) {
    const Float2 a{s.x, s.y};
    const Float2 b{s.x2, s.y2};
    const std::optional<std::vector<double>> pattern = dash(s, s.strokeW);
    if (!pattern) {
        out.push_back(piece(a, b, s));
        return;
    }
    const std::vector<LineDashStyle::Piece> pieces = LineDashStyle::dashLineSegments(a.x, a.y, b.x, b.y, *pattern);
    out.reserve(out.size() + pieces.size());
    for (const LineDashStyle::Piece& d : pieces) {
        out.push_back(piece({static_cast<float>(d.start.x), static_cast<float>(d.start.y)},
                            {static_cast<float>(d.end.x), static_cast<float>(d.end.y)}, s));
    }
}

void arrowCase(const AnnotStore::Shape& s, std::vector<AnnotShape>& out) {
    const Float2 p0{s.x, s.y};
    const Float2 p1{s.x2, s.y2};
    if (!s.arrowHeadStart && !s.arrowHeadEnd) {
        out.push_back(piece(p0, p1, s));
        return;
    }
    const AnnotTessellate::Arrow arrow = AnnotTessellate::arrowGeometry(
        p0, p1, s.arrowHeadStart, s.arrowHeadEnd, s.arrowStyle, s.arrowScale, s.strokeW);
    for (size_t i = 0; i < arrow.heads.size(); ++i) {
        // Each AnnotShape holds one head, so two heads need two shapes, and only the first has a
        // shaft; the second starts and ends at shaftEnd. An arrow from x = 0 to 100 with both
        // classic heads, stroke 2 and scale 1 gives a shaft from 9.2 to 90.8 and then one of zero
        // length.
        AnnotShape a = piece(i == 0 ? arrow.shaftStart : arrow.shaftEnd, arrow.shaftEnd, s);
        a.kind = AnnotGeometryBuilder::kShapeArrow;
        a.head = flat(arrow.heads[i]);
        out.push_back(std::move(a));
    }
}

}  // namespace

std::vector<GeomVertexGPU> AnnotStore::shapeGeometry(const Shape& s) const {
    std::vector<AnnotShape> shapes;
    const bool hasStroke = s.stroke.a > 0 && s.strokeW > 0;
    switch (s.kind) {
        case ShapeKind::rect:
        case ShapeKind::ellipse: {
            // The primitive is given neither an angle nor a dash pattern, so a rotated or dashed
            // box goes through the rings. With an invisible stroke the dash style does not matter,
            // and an unrotated box stays a primitive.
            if ((hasStroke && dash(s, s.strokeW)) || s.rotationDeg != 0) {
                ringCase(s, tessellationZoom_, hasStroke, shapes);
                break;
            }
            AnnotShape p;
            p.kind = s.kind == ShapeKind::rect ? AnnotGeometryBuilder::kShapeRect : AnnotGeometryBuilder::kShapeEllipse;
            p.x = s.x;
            p.y = s.y;
            p.w = s.w;
            p.h = s.h;
            p.fill = s.fill;
            p.stroke = s.stroke;
            p.strokeW = s.strokeW;
            // The radii are half the sizes, made positive first. A 40 by 20 ellipse at zoom 1 gets
            // 19 segments.
            if (s.kind == ShapeKind::ellipse)
                p.segs = AnnotTessellate::ellipseSegmentCount(std::fabs(s.w) * 0.5f, std::fabs(s.h) * 0.5f,
                                                              tessellationZoom_);
            shapes.push_back(std::move(p));
            break;
        }
        case ShapeKind::line:
            lineCase(s, shapes);
            break;
        case ShapeKind::arrow:
            arrowCase(s, shapes);
            break;
        case ShapeKind::polygon:
        case ShapeKind::bezier:
            ringCase(s, tessellationZoom_, hasStroke, shapes);
            break;
    }
    return AnnotGeometryBuilder::build(shapes);
}

std::vector<GeomVertexGPU> AnnotStore::glossGeometry(const Shape& s, const std::optional<GlossInput>& gloss) const {
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!gloss || !(gloss->widthPx > 0)) return {};
    std::vector<Float2> outline;
    bool closed = false;
    // ring() returns nothing for these kinds. The glow of an arrow follows the full line between
    // its end points, not the shortened shaft or the heads.
    if (s.kind == ShapeKind::line || s.kind == ShapeKind::arrow) {
        outline = {{s.x, s.y}, {s.x2, s.y2}};
    } else {
        outline = AnnotTessellate::ring(AnnotStoreRecord::ringInput(s, tessellationZoom_));
        // One point makes no segment to stroke, for instance a polygon with a single point.
        if (outline.size() < 2) return {};
        closed = s.closed || closesItself(s.kind);
    }
    return AnnotGeometryBuilder::strokeTriangles(outline, closed, s.strokeW, gloss->widthPx, gloss->feather,
                                                 gloss->color);
}
