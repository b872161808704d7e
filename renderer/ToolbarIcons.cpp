/*
 * Builds toolbar icons as coloured geometry appended to the caller's vertex list. Apart from
 * drawLineDashIcon, which fits a line sample into a box given in pixels, the icon functions set up
 * an IconGrid from a corner and a scale, state their shapes in design units and let the small
 * helpers map them to pixels for the UI primitives. Nothing is cleared or sorted, so the order of
 * calls is the order of painting: fills go before their outlines, and a shape that must cover
 * another is appended after it.
 */
#include "renderer/ToolbarIcons.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/LineDashStyle.h"
#include "renderer/UIPrimitives.h"

namespace P = ToolbarPalette;

namespace {

// Maps design units to pixels for one icon.
struct IconGrid {
    // The icon's origin in pixels and the pixels per design unit. With x = 100 and s = 2, the
    // design position u = 8.5 lands on pixel 117.
    float x;
    float y;
    float s;
    Float2 at(float u, float v) const { return {x + u * s, y + v * s}; }
    Float2 at(Float2 p) const { return at(p.x, p.y); }
    // For widths and radii, which scale but do not move with the origin; positions go through
    // at().
    float len(float units) const { return units * s; }
};

using Verts = std::vector<GeomVertexGPU>;

// The width is in design units like the end points, so a line keeps its proportion to the icon at
// every scale.
void stroke(Verts& verts, const IconGrid& g, Float2 a, Float2 b, float widthUnits, Float4 c) {
    const Float2 pa = g.at(a);
    const Float2 pb = g.at(b);
    appendLineQuad(verts, pa.x, pa.y, pb.x, pb.y, g.len(widthUnits), c);
}

void fillRect(Verts& verts, const IconGrid& g, float u, float v, float w, float h, Float4 c) {
    const Float2 p = g.at(u, v);
    appendUIRect(verts, p.x, p.y, g.len(w), g.len(h), c);
}

void outlineRect(Verts& verts, const IconGrid& g, float u, float v, float w, float h, float lineUnits, Float4 c) {
    const Float2 p = g.at(u, v);
    appendRectOutline(verts, p.x, p.y, g.len(w), g.len(h), g.len(lineUnits), c);
}

// Keeps the points in the order given, since that order defines the edges of the polygon or
// polyline made from them.
std::vector<Float2> mapPoints(const IconGrid& g, std::initializer_list<Float2> design) {
    std::vector<Float2> out;
    out.reserve(design.size());
    for (Float2 p : design) out.push_back(g.at(p));
    return out;
}

void fillPolygon(Verts& verts, const IconGrid& g, std::initializer_list<Float2> design, Float4 c) {
    appendConvexPolygon(verts, mapPoints(g, design), c);
}

void disc(Verts& verts, const IconGrid& g, Float2 centre, float radiusUnits, Float4 c, int count) {
    const Float2 p = g.at(centre);
    appendFilledCircle(verts, p.x, p.y, g.len(radiusUnits), c, count);
}

// A filled triangle with its three edges stroked over it.
void outlinedTriangle(Verts& verts, const IconGrid& g, Float2 a, Float2 b, Float2 c) {
    // Mapped once and used for both fill and outline, so the strokes run exactly along the edges
    // of the fill.
    const std::vector<Float2> pts = mapPoints(g, {a, b, c});
    appendConvexPolygon(verts, pts, P::yellow);
    appendClosedPolylineStroke(verts, pts, g.len(1), P::ink);
}

// Works in pixels. A dash is 2 units long and the gap after it 1.5, and the pattern starts with a
// dash at `a`. With a unit of 1 and an edge of 14, the dashes are 0 to 2, 3.5 to 5.5, 7 to 9 and
// 10.5 to 12.5; the next would start at 14 and is dropped.
void dashedEdge(Verts& verts, Float2 a, Float2 b, float dashUnit, float lineWidth, Float4 color) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The direction below divides by the length, so it must not be zero. The negated comparison
    // turns away NaN as well.
    if (!(length > 0) || !std::isfinite(length)) return;
    const float period = 3.5f * dashUnit;
    // Decided in double so that a sub-pixel unit on a long edge neither loops
    // for ages nor overflows the count.
    if (static_cast<double>(length) / static_cast<double>(period) > kMaxDashesPerEdge) {
        // The edge becomes one solid line, so it still shows when its dashes would be too many.
        appendLineQuad(verts, a.x, a.y, b.x, b.y, lineWidth, color);
        return;
    }
    const float ux = dx / length;
    const float uy = dy / length;
    for (int i = 0;; ++i) {
        // Multiplied out from the index instead of summed, so rounding does not pile up along the
        // edge.
        const float t = static_cast<float>(i) * period;
        // Written as a negation so that a NaN, as 0 times an overflowed period gives, also ends
        // the loop.
        if (!(t < length)) break;
        // The last dash is cut at the corner: on an edge of 8 with a unit of 1 it runs from 7 to
        // 8, not to 9.
        const float end = std::min(t + 2 * dashUnit, length);
        appendLineQuad(verts, a.x + ux * t, a.y + uy * t, a.x + ux * end, a.y + uy * end, lineWidth, color);
    }
}

}  // namespace

void appendDashedRectStroke(Verts& verts, float x, float y, float width, float height, float dashUnit,
                            float lineWidth, Float4 color) {
    // A negative unit would slip under the dash limit in dashedEdge and step away from the edge's
    // end without reaching it, so it has to be stopped here, along with zero, NaN and infinity.
    if (!(dashUnit > 0) || !std::isfinite(dashUnit)) return;
    const Float2 tl{x, y}, tr{x + width, y}, br{x + width, y + height}, bl{x, y + height};
    // The edges go round the rectangle, each starting where the one before ended. The pattern is
    // not carried over a corner: every edge begins with a fresh dash.
    dashedEdge(verts, tl, tr, dashUnit, lineWidth, color);
    dashedEdge(verts, tr, br, dashUnit, lineWidth, color);
    dashedEdge(verts, br, bl, dashUnit, lineWidth, color);
    dashedEdge(verts, bl, tl, dashUnit, lineWidth, color);
}

void appendPolylineStroke(Verts& verts, std::span<const Float2> points, float lineWidth, Float4 color) {
    // Starting at 1 keeps the look back at i - 1 in range and lets an empty or one-point list add
    // nothing. Segments are separate quads without joins; icons that want round corners lay discs
    // over the points.
    for (size_t i = 1; i < points.size(); ++i) {
        appendLineQuad(verts, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, lineWidth, color);
    }
}

void appendClosedPolylineStroke(Verts& verts, std::span<const Float2> points, float lineWidth, Float4 color) {
    // Must come before back() and front(), which are undefined on an empty list. Two points give
    // the same line twice, there and back.
    if (points.size() < 2) return;
    appendPolylineStroke(verts, points, lineWidth, color);
    appendLineQuad(verts, points.back().x, points.back().y, points.front().x, points.front().y, lineWidth, color);
}

// --- Arrange and group --------------------------------------------------------

void drawSendToBackIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    fillRect(verts, g, 1.67f, 2.67f, 10.14f, 8.73f, P::yellow);
    outlineRect(verts, g, 1.67f, 2.67f, 10.14f, 8.73f, 1, P::ink);
    // The white square comes last because it has to cover the yellow one's lower right corner,
    // which reaches (11.81, 11.4), while the white starts at (6.35, 6.54).
    fillRect(verts, g, 6.35f, 6.54f, 9.14f, 8.73f, P::white);
    outlineRect(verts, g, 6.35f, 6.54f, 9.14f, 8.73f, 1, P::ink);
}

void drawFlipVerticalIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    outlinedTriangle(verts, g, {8.5f, 2}, {4, 7}, {13, 7});
    // The first triangle mirrored about v = 8.5, where the dashed line runs: 2 becomes 15 and 7
    // becomes 10.
    outlinedTriangle(verts, g, {8.5f, 15}, {4, 10}, {13, 10});
    for (float u : {1.5f, 5.0f, 8.5f, 12.0f}) {
        stroke(verts, g, {u, 8.5f}, {std::min(u + 2, 15.5f), 8.5f}, 1, P::dashGrey);
    }
}

// The same design as drawFlipVerticalIcon with u and v exchanged, so a change to one normally
// belongs in both.
void drawFlipHorizontalIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    outlinedTriangle(verts, g, {2, 8.5f}, {7, 4}, {7, 13});
    outlinedTriangle(verts, g, {15, 8.5f}, {10, 4}, {10, 13});
    for (float v : {1.5f, 5.0f, 8.5f, 12.0f}) {
        stroke(verts, g, {8.5f, v}, {8.5f, std::min(v + 2, 15.5f)}, 1, P::dashGrey);
    }
}

void drawGroupIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    // appendDashedRectStroke takes pixels, unlike the helpers above, so the corner and all lengths
    // are mapped here first.
    const Float2 o = g.at(1, 1);
    appendDashedRectStroke(verts, o.x, o.y, g.len(14), g.len(14), g.len(1), g.len(1), P::black);
    // Squares of 5 units starting at 2 and 9 end at 7 and 14, which keeps them inside the frame
    // from 1 to 15.
    for (Float2 p : {Float2{2, 2}, Float2{9, 2}, Float2{5, 9}}) {
        fillRect(verts, g, p.x, p.y, 5, 5, P::yellow);
        outlineRect(verts, g, p.x, p.y, 5, 5, 1.3f, P::ink);
    }
}

void drawUngroupIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    const Float2 o = g.at(1, 1);
    // The same frame as the group icon, told apart by its paler colour.
    appendDashedRectStroke(verts, o.x, o.y, g.len(14), g.len(14), g.len(1), g.len(1), P::paleGrey);
    for (Float2 p : {Float2{2, 2}, Float2{9, 9}}) {
        fillRect(verts, g, p.x, p.y, 5, 5, P::yellow);
        outlineRect(verts, g, p.x, p.y, 5, 5, 1.3f, P::midGrey);
    }
}

// --- Align and distribute -----------------------------------------------------

namespace {

// Left, top, width and height in design units.
struct Bar {
    float u, v, w, h;
};

// One align icon as data, so that the variants differ only in numbers: three bars and the two ends
// of the guide line.
struct AlignDesign {
    Bar bars[3];
    Float2 guideFrom;
    Float2 guideTo;
};

void drawAlign(Verts& verts, const IconGrid& g, const AlignDesign& d) {
    for (const Bar& b : d.bars) fillRect(verts, g, b.u, b.v, b.w, b.h, P::ink);
    // The guide goes on after the bars because in the centred designs it runs across them and must
    // stay visible.
    stroke(verts, g, d.guideFrom, d.guideTo, 2, P::blue);
}

}  // namespace

void drawAlignHorizontalIcon(Verts& verts, float x, float y, float s, std::string_view side) {
    // The bars share the coordinate the icon is about. Here all start at u = 5; in kRight all end
    // at 13 (5 + 8, 2 + 11, 8 + 5); in kCentre all have their middle at 9, where the guide runs.
    static constexpr AlignDesign kLeft{{{5, 2, 8, 2}, {5, 6, 11, 2}, {5, 10, 5, 2}}, {3, 1}, {3, 13}};
    static constexpr AlignDesign kRight{{{5, 2, 8, 2}, {2, 6, 11, 2}, {8, 10, 5, 2}}, {15, 1}, {15, 13}};
    static constexpr AlignDesign kCentre{{{5, 2, 8, 2}, {2, 6, 14, 2}, {5, 10, 8, 2}}, {9, 1}, {9, 13}};
    // Any word other than "left" or "right" selects the centred design, an empty or misspelt one
    // included.
    const AlignDesign& d = side == "left" ? kLeft : side == "right" ? kRight : kCentre;
    drawAlign(verts, {x, y, s}, d);
}

void drawAlignVerticalIcon(Verts& verts, float x, float y, float s, std::string_view side) {
    static constexpr AlignDesign kTop{{{2, 4, 2, 6}, {8, 4, 2, 9}, {14, 4, 2, 7}}, {1, 2}, {17, 2}};
    // The bars end together at v = 10 (4 + 6, 3 + 7, 2 + 8), two units above the guide at 12. In
    // kTop they start together at 4, two units below the guide at 2.
    static constexpr AlignDesign kBottom{{{2, 4, 2, 6}, {8, 3, 2, 7}, {14, 2, 2, 8}}, {1, 12}, {17, 12}};
    static constexpr AlignDesign kCentre{{{2, 3, 2, 8}, {8, 1, 2, 12}, {14, 4, 2, 5}}, {1, 7}, {17, 7}};
    const AlignDesign& d = side == "top" ? kTop : side == "bottom" ? kBottom : kCentre;
    drawAlign(verts, {x, y, s}, d);
}

void drawDistributeVerticalIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    // A step of 4.5 with a height of 2.5 leaves equal gaps of 2 units. The blue line at u = 8 runs
    // through the middle of the boxes, which span 3 to 13.
    for (float v : {1.5f, 6.0f, 10.5f}) outlineRect(verts, g, 3, v, 10, 2.5f, 1, P::ink);
    stroke(verts, g, {8, 0}, {8, 14}, 3, P::blue);
}

void drawDistributeHorizontalIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    // A step of 5.5 with a width of 2 leaves equal gaps of 3.5 units, and the line at v = 7 halves
    // the boxes' height from 2 to 12.
    for (float u : {1.5f, 7.0f, 12.5f}) outlineRect(verts, g, u, 2, 2, 10, 1, P::ink);
    stroke(verts, g, {0, 7}, {16, 7}, 3, P::blue);
}

// --- Tools and colours --------------------------------------------------------

void drawRepairIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    // Half a cross would look like a different icon, so both bars or none.
    if (!(g.len(5) > 0) || !(g.len(14) > 0)) return;
    // Both bars have their middle at 8.5 on each axis (6 + 2.5 and 1.5 + 7), which makes the cross
    // symmetrical.
    fillRect(verts, g, 6, 1.5f, 5, 14, P::green);
    fillRect(verts, g, 1.5f, 6, 14, 5, P::green);
}

void drawObjectFinderIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    const Float2 c = g.at(7, 7);
    const float r = g.len(4.5f);
    appendFilledCircle(verts, c.x, c.y, r, P::lensCyan, 20);
    appendCircleRing(verts, c.x, c.y, r, r, g.len(1.5f), P::ink, 20);
    // The handle lies on the diagonal through the lens centre. It starts 3.6 units away on each
    // axis, about 5.1 in all, just beyond the radius of 4.5, so the glass stays clear.
    stroke(verts, g, {10.6f, 10.6f}, {14.6f, 14.6f}, 1.7f, P::ink);
}

void drawStrokeColorIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    fillPolygon(verts, g, {{6.37f, 11.1f}, {4.43f, 14.42f}, {8.03f, 13.39f}}, P::blue);
    const std::vector<Float2> body =
        mapPoints(g, {{6.1f, 11.11f}, {15.44f, 2.97f}, {15.68f, 4.64f}, {17.83f, 4.88f}, {7.78f, 13.5f}});
    appendConvexPolygon(verts, body, P::orange);
    appendClosedPolylineStroke(verts, body, g.len(1.2f), P::blue);
    // The disc follows the body's outline in order to hide it at this end: the three body corners
    // there lie within 1.7 units of the disc's centre. The ring then draws the rounded edge anew.
    disc(verts, g, {16.35f, 4.13f}, 1.7f, P::orange, 12);
    const Float2 cap = g.at(16.35f, 4.13f);
    appendCircleRing(verts, cap.x, cap.y, g.len(1.7f), g.len(1.7f), g.len(1), P::blue, 20);
    // Left open on purpose of the shape: the last point is not joined back to the first, as the
    // closed variant would do.
    appendPolylineStroke(verts, mapPoints(g, {{5.74f, 14.84f}, {2.07f, 14.84f}, {2.0f, 3.4f}, {14.34f, 3.06f}}),
                         g.len(1), P::ink);
}

void drawFillColorIcon(Verts& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    appendPolylineStroke(verts, mapPoints(g, {{7.62f, 3.88f}, {7.42f, 2.0f}, {9.72f, 2.0f}, {9.72f, 6.56f}}),
                         g.len(1), P::ink);
    const std::vector<Float2> run =
        mapPoints(g, {{10.4f, 5.9f}, {11.2f, 5.1f}, {12.27f, 5.1f}, {14.42f, 6.26f}, {14.78f, 8.31f}, {14.87f, 9.83f},
                      {14.24f, 11.26f}, {13.7f, 12.6f}, {13.44f, 11.17f}, {13.61f, 9.12f}, {12.9f, 7.24f}});
    appendConvexPolygon(verts, run, P::orange);
    // Stroked in the fill's own colour, so the line thickens the shape and does not show as an
    // outline.
    appendClosedPolylineStroke(verts, run, g.len(1.4f), P::orange);
    // Has to come last: it covers both ends of the ink line, (7.62, 3.88) and (9.72, 6.56), and
    // the start of the orange shape, so they appear to come out from behind it.
    fillPolygon(verts, g, {{1, 8.27f}, {8.22f, 15.49f}, {14.71f, 8.27f}, {8.27f, 2.78f}}, P::blue);
}

void drawPointerIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    // `a` and `b` lie equally far from 9 (5.832 units), so the diagonal is centred on (9, 9).
    constexpr float a = 3.168f;
    constexpr float b = 14.832f;
    stroke(verts, g, {a, 9}, {a, a}, 3, color);
    stroke(verts, g, {a, a}, {9, a}, 3, color);
    stroke(verts, g, {a, a}, {b, b}, 3, color);
    // A radius of 1.5 is half the stroke width of 3, so the discs round off the line ends and the
    // shared corner without sticking out.
    for (Float2 p : {Float2{a, 9}, Float2{a, a}, Float2{9, a}, Float2{b, b}}) disc(verts, g, p, 1.5f, color, 12);
}

void drawUndoIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
    auto arcPoint = [](int k) {
        // The angle runs from -60 degrees at k = 0 to 240 at k = 16, a turn of 300 degrees that
        // leaves the gap at the top. With v pointing down, growing angles go clockwise.
        const double t = (-60.0 + k * 18.75) * kDegToRad;
        return Float2{static_cast<float>(9 + 5.5 * std::cos(t)), static_cast<float>(9.5 + 5.5 * std::sin(t))};
    };
    for (int k = 1; k <= 16; ++k) stroke(verts, g, arcPoint(k - 1), arcPoint(k), 1.8f, color);
    // The arrowhead's first corner is the arc's starting point: 9 + 5.5 * 0.5 = 11.75 and 9.5 -
    // 5.5 * 0.866 = 4.737. Changing the arc's centre, radius or start angle means moving this
    // triangle too.
    fillPolygon(verts, g, {{11.75f, 4.737f}, {7.332f, 5.189f}, {9.932f, 0.685f}}, color);
}

void drawLineDashIcon(Verts& verts, float x, float y, float w, float h, float s, Float4 color,
                      std::optional<std::string_view> dashStyle) {
    float f = 1;
    // The sample is 28 x 12 units and keeps margins of 4 and 2 units in total; it is shrunk to fit
    // but not enlarged. For w = 30, h = 20 and s = 1 the factors are 26/28 and 18/12, and the
    // smaller, about 0.93, keeps the proportions.
    if (w - 4 * s < 28 * s || h - 2 * s < 12 * s) f = std::min((w - 4 * s) / (28 * s), (h - 2 * s) / (12 * s));
    const float k = s * f;
    // A box smaller than the margins gives a factor of 0 or less (or NaN for
    // a zero scale); a mirrored or empty sample is not worth drawing.
    if (!(k > 0) || !std::isfinite(k) || !std::isfinite(x) || !std::isfinite(y)) return;

    // Centres the scaled sample in the box, so what is left over is split evenly between opposite
    // sides.
    const float ox = x + (w - 28 * k) / 2;
    const float oy = y + (h - 12 * k) / 2;
    const float x1 = ox + 3 * k;
    const float x2 = ox + 26 * k;
    const float ly = oy + 6 * k;
    const float width = 2 * k;

    // The pattern is made from the line width after shrinking, so the dashes shrink with the line.
    // No pattern means a solid line.
    const auto pattern = LineDashStyle::dashPattern(dashStyle, width);
    if (!pattern) {
        appendLineQuad(verts, x1, ly, x2, ly, width, color);
        return;
    }
    for (const LineDashStyle::Piece& p : LineDashStyle::dashLineSegments(x1, ly, x2, ly, *pattern)) {
        appendLineQuad(verts, static_cast<float>(p.start.x), static_cast<float>(p.start.y),
                       static_cast<float>(p.end.x), static_cast<float>(p.end.y), width, color);
    }
}

void drawTextAlignIcon(Verts& verts, float x, float y, float s, Float4 color, std::string_view alignment) {
    const IconGrid g{x, y, s};
    struct TextLine {
        float v, length;
    };
    constexpr TextLine kLines[] = {{3, 18}, {7, 10}, {11, 16}};
    for (const TextLine& l : kLines) {
        // Centred on u = 11 unless the alignment is exactly "left" or "right". A line of 10 units
        // runs 6 to 16 centred, 2 to 12 left and 10 to 20 right; the longest, 18, fills 2 to 20 in
        // each case.
        float start = 11 - l.length / 2;
        if (alignment == "left") start = 2;
        if (alignment == "right") start = 20 - l.length;
        stroke(verts, g, {start, l.v}, {start + l.length, l.v}, 1.6f, color);
    }
}

void drawTextVAlignIcon(Verts& verts, float x, float y, float s, Float4 color, std::string_view alignment) {
    const IconGrid g{x, y, s};
    // Words other than "top" and "bottom" put the thick line at the middle height, 7.
    const float edge = alignment == "top" ? 2.0f : alignment == "bottom" ? 12.0f : 7.0f;
    stroke(verts, g, {2, edge}, {20, edge}, 2.2f, color);
    const bool middle = alignment == "middle";
    // For "middle" the two text lines move out from 5.5 and 8.5 to 4 and 10, three units either
    // side of the thick line at 7, so that it does not crowd them.
    for (float t : {middle ? 4.0f : 5.5f, middle ? 10.0f : 8.5f}) stroke(verts, g, {5, t}, {17, t}, 1.4f, color);
}

void drawAspectLockIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    stroke(verts, g, {4, 2}, {9, 2}, 1.4f, color);
    stroke(verts, g, {2, 4}, {2, 9}, 1.4f, color);
    // The second bracket is the first turned half way round about (9, 9): (4, 2) becomes (14, 16)
    // and (2, 4) becomes (16, 14). The arms stop short of the corner, so no join is needed.
    stroke(verts, g, {14, 16}, {9, 16}, 1.4f, color);
    stroke(verts, g, {16, 14}, {16, 9}, 1.4f, color);
}

// --- Graph panel ----------------------------------------------------------------

void drawAddToLayoutIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    constexpr float w = 3.888f;
    constexpr Float2 kHead[] = {{3.816f, 7.704f}, {9, 2.52f}, {14.184f, 7.704f}};
    // The stem starts at the arrow's tip, drops to (9, 10.944) and then follows a quarter circle
    // of radius 4.536 about (4.464, 10.944) in eight short chords.
    constexpr Float2 kStem[] = {{9, 2.52f},        {9, 10.944f},      {8.914f, 11.83f},  {8.654f, 12.679f},
                                {8.235f, 13.464f}, {7.672f, 14.152f}, {6.984f, 14.715f}, {6.199f, 15.134f},
                                {5.35f, 15.394f},  {4.464f, 15.48f}};
    stroke(verts, g, kHead[0], kHead[1], w, color);
    stroke(verts, g, kHead[1], kHead[2], w, color);
    for (size_t i = 1; i < std::size(kStem); ++i) stroke(verts, g, kStem[i - 1], kStem[i], w, color);
    // Discs at every point stand in for round joins and caps.
    for (Float2 p : kHead) disc(verts, g, p, w / 2, color, 12);
    for (Float2 p : kStem) disc(verts, g, p, w / 2, color, 12);
}

void drawQuadGateIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    // As in drawRepairIcon, a scale that is zero, negative or NaN draws neither bar.
    if (!(g.len(2.2f) > 0) || !(g.len(12) > 0)) return;
    fillRect(verts, g, 7, 2, 2.2f, 12, color);
    fillRect(verts, g, 2, 7, 12, 2.2f, color);
}

void drawFreehandGateIcon(Verts& verts, float x, float y, float s, Float4 color) {
    const IconGrid g{x, y, s};
    // The outline must be the closed variant, as its last point does not repeat the first.
    appendClosedPolylineStroke(verts,
                               mapPoints(g, {{2.603f, 1.455f}, {5.093f, 1.65f}, {13.297f, 9.855f}, {16.538f, 16.545f},
                                             {9.863f, 13.29f}, {1.658f, 5.085f}, {1.463f, 2.61f}}),
                               g.len(1.3f), color);
    stroke(verts, g, {3.937f, 2.79f}, {12.157f, 11.01f}, 1.3f, color);
    stroke(verts, g, {2.797f, 3.945f}, {11.002f, 12.15f}, 1.3f, color);
    // This triangle and the next share the edge from (3.173, 2.025) to (2.033, 3.18) and together
    // fill one four-cornered patch.
    fillPolygon(verts, g, {{3.173f, 2.025f}, {2.318f, 2.31f}, {2.033f, 3.18f}}, color);
    fillPolygon(verts, g, {{3.173f, 2.025f}, {2.033f, 3.18f}, {2.888f, 2.895f}}, color);
    // Its middle corner is the outline's own point (16.538, 16.545), so the two have to be moved
    // together.
    fillPolygon(verts, g, {{15.398f, 14.625f}, {16.538f, 16.545f}, {14.633f, 15.39f}}, color);
}
