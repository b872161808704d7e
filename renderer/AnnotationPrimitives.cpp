/*
 * Turns outlines given as point lists into coloured triangles appended to the caller's vertex
 * list, and supplies the flattened paths and turning centres such outlines need. A solid fill
 * packs one colour for the whole ring, while a gradient fill turns the ring back upright, measures
 * its box, maps each vertex to a position on the gradient and looks that up in a colour table, yet
 * emits the turned positions. Strokes are cut into straight pieces, either dashes or whole edges,
 * and each piece becomes a quad of its own. Nothing is kept between calls, and vertices already in
 * the list are left as they are.
 */
#include "renderer/AnnotationPrimitives.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/shapes/ShapeCenters.h"
#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextLayout.h"
#include "geometry2d/Extent.h"

namespace {

// A shorter piece has no dependable direction, and its length is the divisor when the normal is
// computed.
constexpr float kMinSegment = 1e-4f;
constexpr int kCubicSteps = 12;
// Compared with a sum of absolute x and y differences, not with a Euclidean length.
constexpr double kFlatControlPolygon = 0.001;
// 90 degrees as the renderer has always turned a gradient without an angle.
constexpr float kDefaultGradientAngle = 1.5707963f;

// The fallback stands in only for a missing value; a stored 0 stays 0.
float narrow(const std::optional<double>& v, double fallback) { return TextFloat::narrow(v.value_or(fallback)); }

// The points keep the order and count of the ring they came from, so one index serves both lists.
// The gradient fills rely on this to pair a turned position with its upright colour.
struct UnrotatedBox {
    std::vector<Float2> points;
    float minX = 0;
    float minY = 0;
    float width = 0;
    float height = 0;
};

// The points as they lie before the object's turn, with their box: the frame
// a gradient is laid out in.
UnrotatedBox unrotated(std::span<const Float2> ring, float rotationDeg, Float2 center) {
    UnrotatedBox out;
    out.points.assign(ring.begin(), ring.end());
    if (rotationDeg != 0)  // a turn that is not a number is not 0 either
        out.points = AnnotTessellate::rotatePoints(std::move(out.points), -rotationDeg, center.x, center.y);
    Extent<float> box;
    for (const Float2& p : out.points) box.add(p.x, p.y);
    // An empty ring leaves the box at its zero defaults.
    if (box.any) {
        out.minX = box.minX;
        out.minY = box.minY;
        out.width = box.maxX - box.minX;
        out.height = box.maxY - box.minY;
    }
    return out;
}

// The gradient is sampled at vertices only, so a colour stop that falls between two vertices does
// not show up by itself.
uint32_t gradientColorAt(const Gradient& gradient, std::span<const uint8_t> table, const UnrotatedBox& box,
                         Float2 point) {
    const float t = gradientParameter(gradient, point, box.minX, box.minY, box.width, box.height);
    return GeomVertexGPU::packColor(gradientLUTColor(table, t));
}

// Built once per fill and then shared by all its vertices. Missing stops are passed on as an empty
// list.
std::vector<uint8_t> tableOf(const Gradient& gradient) {
    return LayoutRender::gradientRamp(gradient.stops.value_or(std::vector<GradientStop>{}));
}

// The ring must not be empty, since its size is the divisor; both fans return early on short rings
// before calling this. It is the mean of the vertices, not the centre of the area, so closely
// spaced points pull it towards them.
Float2 average(std::span<const Float2> ring) {
    float sx = 0, sy = 0;
    for (const Float2& p : ring) {
        sx += p.x;
        sy += p.y;
    }
    const float n = static_cast<float>(ring.size());
    return {sx / n, sy / n};
}

}  // namespace

// With a = (0, 0), b = (10, 0) and width 4, half is 2 and n is (0, 2), which gives the corners (0,
// 2), (10, 2), (10, -2) and (0, -2).
void appendFlushSegmentQuad(Float2 a, Float2 b, float width, uint32_t packedColor,
                            std::vector<GeomVertexGPU>& vertices) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so that a length that is not a number is turned away too,
    // before the division below.
    if (!(length > kMinSegment)) return;
    const float half = width / 2;
    const Float2 n(-dy / length * half, dx / length * half);
    AnnotGeometryBuilder::appendQuad(Float2(a.x + n.x, a.y + n.y), Float2(b.x + n.x, b.y + n.y),
                                     Float2(b.x - n.x, b.y - n.y), Float2(a.x - n.x, a.y - n.y), packedColor,
                                     packedColor, vertices);
}

// The triangles match the outline only when every edge can be seen from the average point, as in a
// convex ring. For other rings the ear-clipped fill is the one that follows the outline.
void appendFanFill(std::span<const Float2> ring, Float4 color, std::vector<GeomVertexGPU>& vertices) {
    const size_t n = ring.size();
    if (n < 3) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    const Float2 c = average(ring);
    vertices.reserve(vertices.size() + 3 * n);
    // The modulo joins the last point to the first, so the ring need not repeat its first point.
    for (size_t i = 0; i < n; ++i)
        AnnotGeometryBuilder::appendTriangle(c, ring[i], ring[(i + 1) % n], packed, vertices);
}

void appendGradientFanFill(std::span<const Float2> ring, const Gradient& gradient, float rotationDeg, Float2 center,
                           std::vector<GeomVertexGPU>& vertices) {
    const size_t n = ring.size();
    if (n <= 2) return;
    const UnrotatedBox box = unrotated(ring, rotationDeg, center);
    const Float2 c = average(ring);
    // The hub is turned back the same way as the ring, but its colour is still measured against
    // the ring's box; the box of this one-point call is ignored.
    const Float2 cUnrotated = unrotated(std::span<const Float2>(&c, 1), rotationDeg, center).points.front();
    const std::vector<uint8_t> table = tableOf(gradient);
    const uint32_t centerColor = gradientColorAt(gradient, table, box, cUnrotated);
    // Each ring point belongs to two neighbouring triangles, so its colour is worked out once and
    // reused.
    std::vector<uint32_t> colors(n);
    for (size_t k = 0; k < n; ++k) colors[k] = gradientColorAt(gradient, table, box, box.points[k]);
    vertices.reserve(vertices.size() + 3 * n);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        vertices.emplace_back(c, centerColor);
        vertices.emplace_back(ring[i], colors[i]);
        vertices.emplace_back(ring[j], colors[j]);
    }
}

void appendTriangulatedFill(std::span<const Float2> ring, Float4 color, std::vector<GeomVertexGPU>& vertices) {
    if (ring.size() <= 2) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    const auto n = static_cast<int64_t>(ring.size());
    for (const AnnotGeometryBuilder::Triangle& t : AnnotGeometryBuilder::triangulateFill(ring)) {
        // A triangle with an index outside the ring is dropped whole, which keeps the list in
        // groups of three and the lookup below within bounds.
        if (std::any_of(t.begin(), t.end(), [n](int64_t i) { return i < 0 || i >= n; })) continue;
        for (int64_t i : t) vertices.emplace_back(ring[static_cast<size_t>(i)], packed);
    }
}

void appendGradientTriangulatedFill(std::span<const Float2> ring, const Gradient& gradient, float rotationDeg,
                                    Float2 center, std::vector<GeomVertexGPU>& vertices) {
    if (ring.size() <= 2) return;
    const UnrotatedBox box = unrotated(ring, rotationDeg, center);
    const std::vector<uint8_t> table = tableOf(gradient);
    const auto n = static_cast<int64_t>(ring.size());
    for (const AnnotGeometryBuilder::Triangle& t : AnnotGeometryBuilder::triangulateFill(ring)) {
        if (std::any_of(t.begin(), t.end(), [n](int64_t i) { return i < 0 || i >= n; })) continue;
        for (int64_t i : t) {
            // The same index picks the turned position from the ring and the upright point that
            // decides the colour.
            const auto k = static_cast<size_t>(i);
            vertices.emplace_back(ring[k], gradientColorAt(gradient, table, box, box.points[k]));
        }
    }
}

float gradientParameter(const Gradient& gradient, Float2 point, float minX, float minY, float width, float height) {
    // A missing type counts as linear, and any type other than "linear" takes the radial branch
    // below.
    if (gradient.type.value_or("linear") == "linear") {
        const float angle =
            gradient.angle ? TextFloat::narrow(*gradient.angle) * AnnotTessellate::kPi / 180.0f : kDefaultGradientAngle;
        const float ux = std::cos(angle);
        const float uy = std::sin(angle);
        const Float2 corners[4] = {
            {minX, minY}, {minX + width, minY}, {minX + width, minY + height}, {minX, minY + height}};
        // All four corners are projected onto the direction, so the range is right for any angle,
        // negative ones included. For a box from (0, 0) of 100 by 50 at angle 0, lo is 0 and hi is
        // 100, and a point at x = 25 gives 0.25.
        float lo = ux * corners[0].x + uy * corners[0].y;
        float hi = lo;
        for (const Float2& c : corners) {
            const float s = ux * c.x + uy * c.y;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        // The floor keeps a box with no extent along the direction from dividing by zero.
        return (ux * point.x + uy * point.y - lo) / std::max(hi - lo, 1e-4f);
    }
    const float cx = minX + narrow(gradient.cx, 0.5) * width;
    const float cy = minY + narrow(gradient.cy, 0.5) * height;
    // With the defaults, a 100 by 50 box has its centre at (50, 25) and a radius of 0.75 * 100 *
    // 0.5 = 37.5. A corner lies about 55.9 away and gives about 1.49, which the table lookup
    // clamps to the last entry.
    const float radius = narrow(gradient.radius, 0.75) * std::max(width, height) * 0.5f;
    const float dx = point.x - cx;
    const float dy = point.y - cy;
    return std::sqrt(dx * dx + dy * dy) / std::max(radius, 1e-4f);
}

Float4 gradientLUTColor(std::span<const uint8_t> table, float t) {
    if (table.size() < LayoutRender::kRampBytes) return {};
    // Not-a-number has to be caught before the conversion to an integer, which is undefined for
    // it. As an example, t = 0.5 gives 127.5, which rounds to entry 128.
    const float a = (t >= 1 || std::isnan(t)) ? 255.0f : std::round(std::max(t, 0.0f) * 255.0f);
    const auto index = static_cast<size_t>(std::clamp(a, 0.0f, 255.0f));
    const uint8_t* e = table.data() + 4 * index;
    return {e[0] / 255.0f, e[1] / 255.0f, e[2] / 255.0f, e[3] / 255.0f};
}

void appendPolylineStroke(std::span<const Float2> points, bool closed, float width, Float4 color,
                          std::vector<GeomVertexGPU>& vertices, std::optional<std::string_view> dashStyle) {
    appendPolylineStroke(points, closed, width, width, color, vertices, dashStyle);
}

// The first width sets the dash lengths and the second the thickness of the quads, so a stroke can
// be drawn thicker without stretching its pattern. Both are plain floats side by side, so swapping
// them at a call still compiles.
void appendPolylineStroke(std::span<const Float2> points, bool closed, float patternWidth, float width, Float4 color,
                          std::vector<GeomVertexGPU>& vertices, std::optional<std::string_view> dashStyle) {
    const size_t n = points.size();
    // The negated comparisons also reject widths that are not a number.
    if (n < 2 || !(width > 0) || !(patternWidth > 0)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(dashStyle, patternWidth);
    if (pattern) {
        std::vector<CGPoint> wide;
        wide.reserve(n);
        for (const Float2& p : points) wide.emplace_back(p.x, p.y);
        for (const LineDashStyle::Piece& piece : LineDashStyle::dashSegments(wide, closed, *pattern))
            appendFlushSegmentQuad(Float2(TextFloat::narrow(piece.start.x), TextFloat::narrow(piece.start.y)),
                                   Float2(TextFloat::narrow(piece.end.x), TextFloat::narrow(piece.end.y)), width,
                                   packed, vertices);
        // The dashes replace the solid edges. The closing edge is covered as well, because
        // `closed` was handed to the dash cutter.
        return;
    }
    for (size_t i = 0; i + 1 < n; ++i) appendFlushSegmentQuad(points[i], points[i + 1], width, packed, vertices);
    if (closed) appendFlushSegmentQuad(points[n - 1], points[0], width, packed, vertices);
}

void appendGlossHalo(std::vector<GeomVertexGPU>& vertices, const Annotation& annotation,
                     std::span<const Float2> points, bool closed, double lineWidthPt) {
    if (!annotation.gloss || points.size() < 2) return;
    // A gloss whose colour is stored empty is one without colour; the shared
    // reading of the gloss would make it white.
    if (annotation.gloss->color && annotation.gloss->color->empty()) return;
    const std::optional<AnnotStoreRecord::GlossInput> gloss = LayoutRender::glossInput(annotation);
    if (!gloss) return;
    // The stroke width arrives in points while the outline is in pixels, so it is converted before
    // the band is built around it.
    const float lineWidth = TextFloat::narrow(lineWidthPt * TextLayout::pxPerPt);
    const std::vector<GeomVertexGPU> band =
        AnnotGeometryBuilder::strokeTriangles(points, closed, lineWidth, gloss->widthPx, gloss->feather, gloss->color);
    vertices.insert(vertices.end(), band.begin(), band.end());
}

std::vector<Float2> bezierPathToPolyline(std::span<const BezierCmd2> commands) {
    std::vector<Float2> out;
    Float2 current(0, 0);
    for (const BezierCmd2& c : commands) {
        // A command without a name is read as "M". Names are matched by exact case, so a lowercase
        // "c" adds no point here.
        const std::string_view op = c.cmd ? std::string_view(*c.cmd) : std::string_view("M");
        const Float2 end(narrow(c.x, 0), narrow(c.y, 0));
        // A move is treated just like a line, so separate subpaths end up joined in one polyline.
        if (op == "M" || op == "L") {
            out.push_back(end);
            current = end;
            continue;
        }
        // A skipped command also leaves the current point alone, so a following curve starts from
        // the last point that was added.
        if (op != "C") continue;
        const Float2 p1(narrow(c.x1, 0), narrow(c.y1, 0));
        const Float2 p2(narrow(c.x2, 0), narrow(c.y2, 0));
        // Sums all three legs of the control polygon, so a loop whose end meets its start still
        // counts as long when its control points lie away from it.
        const float spread = std::fabs(end.x - p2.x) + std::fabs(end.y - p2.y) + std::fabs(p2.x - p1.x) +
                             std::fabs(p2.y - p1.y) + std::fabs(p1.x - current.x) + std::fabs(p1.y - current.y);
        if (spread <= kFlatControlPolygon) {
            out.push_back(end);
        } else {
            // Starts at 1 because the start of the curve was already added by the command before
            // it; step 12 lands on t = 1, the end point. A path that opens with "C" curves from
            // (0, 0) without that point being in the list.
            for (int j = 1; j <= kCubicSteps; ++j)
                out.push_back(AnnotTessellate::cubicAt(current, p1, p2, end,
                                                       static_cast<float>(j) / static_cast<float>(kCubicSteps)));
        }
        current = end;
    }
    return out;
}

// The box is taken in double and narrowed only at the end. Unlike the average the fans use, its
// middle does not shift when points crowd along one side.
std::optional<Float2> pointsBoundsCenter(const std::optional<std::vector<std::vector<double>>>& points) {
    if (!points) return std::nullopt;
    Extent<double> box;
    for (const std::vector<double>& p : *points)
        if (p.size() >= 2) box.add(p[0], p[1]);
    if (!box.any) return std::nullopt;
    return Float2(TextFloat::narrow(box.midX()), TextFloat::narrow(box.midY()));
}

std::optional<Float2> bezierCommandsBoundsCenter(const std::vector<BezierCmd2>& commands) {
    const std::optional<CGPoint> c = bezierCommandsCenter(commands);
    if (!c) return std::nullopt;
    return Float2(TextFloat::narrow(c->x), TextFloat::narrow(c->y));
}
