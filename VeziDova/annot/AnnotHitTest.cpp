// Hit shapes from render records and the per-shape hit tests.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Overload.h"

namespace {

using AnnotTessellate::ShapeKind;
using HitShape = AnnotHitModel::HitShape;
using Kind = HitShape::Kind;

// One step is 3.75°, so the chords stray from a circle of radius 1000 by about 0.54 at most.
constexpr int kEllipseOutline = 96;
constexpr int kCubicSamples = 16;

// Strokes up to 6 wide share the minimum of 14, which gives thin lines a tolerance of 7 at zoom 1;
// a stroke of 20 gives 28.
double hitBaseOf(float strokeW) { return std::max(strokeW + 8.0f, 14.0f); }

// The pivot the tessellation turns a ring about: the centre of the box of its
// points (control points included for paths).
CGPoint pivot(ShapeKind kind, const std::vector<Float2>& points, const std::vector<AnnotTessellate::BezierCmd>& cmds) {
    AnnotTessellate::RingInput in;
    in.kind = kind;
    in.points = points;
    in.commands = cmds;
    // Asking the tessellation for its centre keeps the clickable outline turning about the same
    // point as the ring it builds.
    const Float2 c = AnnotTessellate::ringCenter(in);
    return {c.x, c.y};
}

std::vector<CGPoint> widened(const std::vector<Float2>& pts) {
    std::vector<CGPoint> out;
    out.reserve(pts.size());
    for (const Float2& p : pts) out.emplace_back(p.x, p.y);
    return out;
}

// The geometric part shared by shape and gradient bodies. Lines and arrows
// are handled by the caller.
HitShape outlineShape(const std::string& id, ShapeKind kind, float x, float y, float w, float h,
                      const std::vector<Float2>& points, const std::vector<AnnotTessellate::BezierCmd>& commands,
                      bool closed, float rotationDeg, bool filled, float strokeW) {
    // Starts from a default shape and fills in just the fields that the kind reads; the hit base
    // comes from the stroke for all of them.
    HitShape s;
    s.id = id;
    s.rotationDeg = rotationDeg;
    s.filled = filled;
    s.hitBase = hitBaseOf(strokeW);
    switch (kind) {
        case ShapeKind::rect:
        case ShapeKind::ellipse:
            // `closed` stays false for these two; hitTest treats their outlines as closed whatever
            // the flag says.
            s.kind = kind == ShapeKind::rect ? Kind::rect : Kind::ellipse;
            s.x = x;
            s.y = y;
            s.w = w;
            s.h = h;
            // Worked out in single precision and then widened, so it can differ in the last digits
            // from a centre computed in doubles.
            s.rotationCenter = CGPoint(x + w * 0.5f, y + h * 0.5f);
            break;
        case ShapeKind::polygon:
            s.kind = Kind::polygon;
            s.points = widened(points);
            s.closed = closed;
            s.rotationCenter = pivot(kind, points, {});
            break;
        case ShapeKind::bezier:
            s.kind = Kind::bezier;
            s.commands = commands;
            s.closed = closed;
            s.rotationCenter = pivot(kind, {}, commands);
            break;
        case ShapeKind::line:
        case ShapeKind::arrow:
            break;
    }
    return s;
}

// p turned about c by `degrees` (double precision).
CGPoint turned(double px, double py, CGPoint c, double radians) {
    // The angle is in radians, and a positive one turns the x axis towards the y axis. hitTest
    // converts from degrees and passes the opposite sign.
    const double dx = px - c.x;
    const double dy = py - c.y;
    return {c.x + dx * std::cos(radians) - dy * std::sin(radians), c.y + dx * std::sin(radians) + dy * std::cos(radians)};
}

}  // namespace

// Goes through the same render record that the store path uses, so both end in shapeFromRecord and
// follow one set of rules.
std::optional<AnnotHitModel::HitShape> AnnotHitModel::hitShape(const Annotation& annotation) {
    if (!annotation.id) return std::nullopt;
    const std::optional<AnnotStore::Record> record = LayoutRender::storeRecord(annotation);
    if (!record) return std::nullopt;
    std::optional<std::pair<double, double>> textSize;
    // Only text needs a layout run here: its record carries a position and rotation, while the
    // width and height come from the laid-out result.
    if (std::holds_alternative<AnnotStore::TextBody>(record->body)) {
        const TextLayout::Result laidOut = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(annotation));
        textSize = std::pair(laidOut.w, laidOut.bh);
    }
    return shapeFromRecord(*annotation.id, *record, textSize);
}

// Picks the geometry by the type of the record's body. Text becomes a ready-turned quad, images
// and rasters become filled rectangles, and shapes and gradients keep their own outline. An empty
// result means that the object cannot be hit.
std::optional<AnnotHitModel::HitShape> AnnotHitModel::shapeFromRecord(
    const std::string& id, const AnnotStore::Record& record, std::optional<std::pair<double, double>> textSize) {
    return std::visit(
        base::Overload{
            [&](const AnnotStore::Shape& s) -> std::optional<HitShape> {
                // An arrow counts as its bare segment; its head adds nothing to the clickable area
                // beyond the tolerance.
                if (s.kind == ShapeKind::line || s.kind == ShapeKind::arrow) {
                    HitShape l;
                    l.id = id;
                    l.kind = Kind::line;
                    l.ax = s.x;
                    l.ay = s.y;
                    l.bx = s.x2;
                    l.by = s.y2;
                    l.hitBase = hitBaseOf(s.strokeW);
                    return l;
                }
                // Without a visible fill only the outline can be hit, so a click in the middle of
                // a hollow shape passes through to what lies below.
                return outlineShape(id, s.kind, s.x, s.y, s.w, s.h, s.points, s.commands, s.closed, s.rotationDeg,
                                    s.fill.a > 0, s.strokeW);
            },
            [&](const AnnotStore::TextBody& t) -> std::optional<HitShape> {
                // Without a size there are no corners to compute, so the text gets no hit shape.
                if (!textSize) return std::nullopt;
                const double theta = static_cast<double>(t.rotationDeg) * std::numbers::pi / 180;
                const double c = std::cos(theta), s = std::sin(theta);
                const double x = t.x, y = t.y, w = textSize->first, h = textSize->second;
                HitShape q;
                q.id = id;
                q.kind = Kind::quad;
                // Turns the box about its top left corner (x, y), not its centre. At (10, 20) with
                // size 100 by 30 and 90° the corners are (10, 20), (10, 120), (-20, 120) and (-20,
                // 20). rotationDeg stays 0, as the turn is already in the points.
                q.points = {{x, y}, {x + w * c, y + w * s}, {x + w * c - h * s, y + w * s + h * c}, {x - h * s, y + h * c}};
                q.filled = true;
                q.hitBase = kMinHitBase;
                return q;
            },
            [&](const AnnotStore::ImageBody& im) -> std::optional<HitShape> {
                // Filled, so that the whole picture can be clicked and not just its border.
                HitShape r = outlineShape(id, ShapeKind::rect, im.x, im.y, im.w, im.h, {}, {}, false, im.rotationDeg,
                                          true, 0);
                r.hitBase = kMinHitBase;
                return r;
            },
            [&](const AnnotStore::RasterBody& b) -> std::optional<HitShape> {
                HitShape r = outlineShape(id, ShapeKind::rect, b.x, b.y, b.w, b.h, {}, {}, false, 0, true, 0);
                // With a rotation of 0 the centre is never read in the bounds or the hit test.
                // Clearing it still matters to operator==, which compares every field.
                r.rotationCenter = {};
                r.hitBase = kMinHitBase;
                return r;
            },
            [&](const AnnotStore::GradientBody& g) -> std::optional<HitShape> {
                // A gradient on a line or arrow yields no hit shape, unlike a plain shape of the
                // same kind.
                if (g.kind == ShapeKind::line || g.kind == ShapeKind::arrow) return std::nullopt;
                // Always filled: the inside counts whatever the gradient's colours are.
                return outlineShape(id, g.kind, g.x, g.y, g.w, g.h, g.points, g.commands, g.closed, g.rotationDeg,
                                    true, g.strokeW);
            },
        },
        record.body);
}

// Orders the edges, so a box with a negative size works too: an origin of 10 with width -4 gives 6
// to 10.
AnnotHitModel::Reach AnnotHitModel::Reach::of(const HitShape& shape, const CGRect& box) {
    return {std::min(box.origin.x, box.origin.x + box.size.width), std::min(box.origin.y, box.origin.y + box.size.height),
            std::max(box.origin.x, box.origin.x + box.size.width), std::max(box.origin.y, box.origin.y + box.size.height),
            shape.hitBase * 0.5};
}

bool AnnotHitModel::Reach::near(double px, double py, double zoom) const {
    const double z = zoom > 0 ? zoom : 1;
    // The tolerance is a fixed distance on screen, so in design units it shrinks as the zoom
    // grows: half of 14 is 7 at zoom 1, 3.5 at zoom 2 and 14 at zoom 0.5.
    const double t = halfBase / z;
    // Asks whether the point is outside and negates that, so a box value that is not a number
    // rules nothing out and leaves the decision to the full test.
    return !(px < x0 - t || px > x1 + t || py < y0 - t || py > y1 + t);
}

// Shares Reach with hitAt, so the index's early filter and the first step of hitTest cannot
// disagree.
bool AnnotHitModel::nearBox(const HitShape& shape, const CGRect& box, double px, double py, double zoom) {
    return Reach::of(shape, box).near(px, py, zoom);
}

// Runs from cheap to costly: the box first, then the kinds that need no turning, then the point
// turned back into the shape's own frame and tested against its outline and inside.
bool AnnotHitModel::hitTest(const HitShape& shape, const CGRect& box, double px, double py, double zoom) {
    if (!nearBox(shape, box, px, py, zoom)) return false;
    const double z = zoom > 0 ? zoom : 1;
    const double t = shape.hitBase * 0.5 / z;

    if (shape.kind == Kind::line) return segmentDistance(px, py, shape.ax, shape.ay, shape.bx, shape.by) <= t;
    // A quad counts only inside its corners; the tolerance that let the point pass the box check
    // adds nothing here.
    if (shape.kind == Kind::quad) return pointInPolygon(px, py, shape.points);

    CGPoint p(px, py);
    // Turning the one point backwards replaces turning every outline point forwards. For a shape
    // turned by 90° about (0, 0), a click at (0, 10) is tested as (10, 0).
    if (shape.rotationDeg != 0) p = turned(px, py, shape.rotationCenter, shape.rotationDeg * -std::numbers::pi / 180);
    if (shape.kind == Kind::polygon) {
        // The outline is tried before the inside, so a click just outside the edge still hits,
        // filled or not.
        if (shape.points.size() > 1 && polylineDistance(p.x, p.y, shape.points, shape.closed) <= t) return true;
        return shape.filled && pointInPolygon(p.x, p.y, shape.points);
    }
    const std::vector<CGPoint> outline = outlinePoints(shape);
    // A single point has no segment to measure against, so such a path cannot be hit.
    if (outline.size() <= 1) return false;
    if (shape.filled && pointInPolygon(p.x, p.y, outline)) return true;
    const bool closed = shape.kind == Kind::bezier ? shape.closed : true;
    return polylineDistance(p.x, p.y, outline, closed) <= t;
}

// Gives the outline without its rotation, which is why hitTest turns the point first. Lines,
// polygons and quads get an empty list; hitTest has answered for them before it comes here.
std::vector<CGPoint> AnnotHitModel::outlinePoints(const HitShape& s) {
    switch (s.kind) {
        case Kind::rect:
            return {{s.x, s.y}, {s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h}};
        case Kind::ellipse: {
            std::vector<CGPoint> pts;
            pts.reserve(kEllipseOutline);
            for (int i = 0; i < kEllipseOutline; ++i) {
                // Starts at the right end of the ellipse and stops one step short of a full turn,
                // so no point repeats; the closing segment in polylineDistance joins the last to
                // the first.
                const double a = static_cast<double>(i) / kEllipseOutline * 2 * std::numbers::pi;
                pts.emplace_back(s.x + s.w * 0.5 + std::cos(a) * (s.w * 0.5), s.y + 0.5 * s.h + std::sin(a) * (0.5 * s.h));
            }
            return pts;
        }
        case Kind::bezier:
            return flattenCommands(s.commands);
        default:
            return {};
    }
}

// Turns path commands into a run of points, with `cur` holding the end of the last command as the
// start of the next curve. Operations other than M, L and C add nothing and leave `cur` alone.
std::vector<CGPoint> AnnotHitModel::flattenCommands(std::span<const AnnotTessellate::BezierCmd> commands) {
    std::vector<CGPoint> out;
    CGPoint cur;
    for (const AnnotTessellate::BezierCmd& c : commands) {
        const CGPoint end(c.x, c.y);
        if (c.op == 'M' || c.op == 'L') {
            out.push_back(end);
            cur = end;
        } else if (c.op == 'C') {
            // A curve with nothing before it has no starting point, so only its end is taken.
            if (out.empty()) {
                out.push_back(end);
            } else {
                const CGPoint p1(c.x1, c.y1), p2(c.x2, c.y2);
                // Begins at 1 because the curve's start is already in the list; j = 16 lands on
                // its end.
                for (int j = 1; j <= kCubicSamples; ++j) {
                    const double t = static_cast<double>(j) / kCubicSamples;
                    const double u = 1 - t;
                    // The cubic Bernstein weights, which add up to 1: halfway along they are 1/8,
                    // 3/8, 3/8 and 1/8.
                    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                    out.emplace_back(b0 * cur.x + b1 * p1.x + b2 * p2.x + b3 * end.x,
                                     b0 * cur.y + b1 * p1.y + b2 * p2.y + b3 * end.y);
                }
            }
            cur = end;
        }
    }
    return out;
}

bool AnnotHitModel::pointInPolygon(double px, double py, std::span<const CGPoint> points) {
    // The even-odd walk of the gating code: where an edge crosses the
    // point's height its ends differ in y, so its divisor is never 0.
    return MetalGating::pointInPolygon(px, py, points);
}

double AnnotHitModel::segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double l = dx * dx + dy * dy;
    // Below a squared length of 1e-9 the segment counts as a point, which also keeps the division
    // below away from zero.
    if (l < 1e-9) return std::hypot(px - ax, py - ay);
    // Clamping holds the nearest point on the segment. For (13, 4) against (0, 0) to (10, 0) the
    // raw value 1.3 becomes 1, and the distance to the end (10, 0) is 5.
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

double AnnotHitModel::polylineDistance(double px, double py, std::span<const CGPoint> points, bool closed) {
    const size_t n = points.size();
    // The largest double stands for "no line", so a comparison with any ordinary tolerance comes
    // out false.
    if (n < 2) return std::numeric_limits<double>::max();
    double best = std::numeric_limits<double>::max();
    for (size_t i = 0; i + 1 < n; ++i)
        best = std::min(best, segmentDistance(px, py, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y));
    // The closing segment is added here, so callers pass a ring without repeating its first point.
    if (closed) best = std::min(best, segmentDistance(px, py, points[n - 1].x, points[n - 1].y, points[0].x, points[0].y));
    return best;
}

// Measures against the four sides in turn and stops at the first within the tolerance. A point
// deep inside the rectangle does not count.
bool AnnotHitModel::pointNearRectOutline(double px, double py, double x0, double y0, double x1, double y1,
                                         double tolerance) {
    return segmentDistance(px, py, x0, y0, x1, y0) <= tolerance || segmentDistance(px, py, x1, y0, x1, y1) <= tolerance ||
           segmentDistance(px, py, x1, y1, x0, y1) <= tolerance || segmentDistance(px, py, x0, y1, x0, y0) <= tolerance;
}
