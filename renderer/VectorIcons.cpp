/*
 * Paints shape-preset and drawing-tool icons as triangles in the caller's vertex list. The
 * outlines are fixed tables or literals in design units, which an IconGrid scales and shifts to
 * pixels before the shared primitives fill and stroke them. Fills are appended before outlines and
 * handles, because later triangles cover earlier ones. drawShapePresetIcon picks a painter by
 * identifier; the painters can also be called directly and keep no state.
 */
#include "renderer/VectorIcons.h"

#include <array>
#include <cmath>
#include <span>

#include "VeziDova/annot/AnnotTessellate.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"

namespace {

// Maps design units to pixels for one icon.
struct IconGrid {
    float x;
    float y;
    float s;
    // With x = 100 and s = 2, u = 5.5 lands at 111. Lengths go through len, which leaves out the
    // origin.
    Float2 at(float u, float v) const { return {x + s * u, y + s * v}; }
    Float2 at(Float2 p) const { return at(p.x, p.y); }
    float len(float units) const { return s * units; }
};

// The tables list each corner once, without repeating the first, since filling and stroking close
// the outline themselves.
constexpr Float2 kBlockArrow[] = {{1, 5.5f}, {10, 5.5f}, {10, 2}, {17, 9}, {10, 16}, {10, 12.5f}, {1, 12.5f}};

constexpr Float2 kBentArrow[] = {
    {1.6f, 16.2f}, {1.6f, 11.7f}, {1.86f, 9.79f}, {2.58f, 8.07f}, {3.71f, 6.61f}, {5.17f, 5.48f}, {6.89f, 4.76f},
    {8.8f, 4.5f},  {10.4f, 4.5f}, {10.4f, 1.8f},  {16.4f, 6.6f},  {10.4f, 11.4f}, {10.4f, 8.7f}, {8.8f, 8.7f},
    {8, 8.81f},    {7.29f, 9.11f}, {6.68f, 9.58f}, {6.21f, 10.19f}, {5.91f, 10.9f}, {5.8f, 11.7f}, {5.8f, 16.2f},
};

// The outer turn has radius 5 and the inner one 1.8, both around (6, 6) on the left and (8.4, 6)
// on the right, which gives a shaft of 3.2 units. The head points down to (11.8, 16).
constexpr Float2 kUTurnArrow[] = {
    {1, 16},         {1, 6},          {1.18f, 4.67f},  {1.68f, 3.48f}, {2.46f, 2.46f}, {3.48f, 1.68f},
    {4.67f, 1.18f},  {6, 1},          {8.4f, 1},       {9.73f, 1.18f}, {10.92f, 1.68f}, {11.94f, 2.46f},
    {12.72f, 3.48f}, {13.22f, 4.67f}, {13.4f, 6},      {13.4f, 11.8f}, {15, 11.8f},     {11.8f, 16},
    {8.6f, 11.8f},   {10.2f, 11.8f},  {10.2f, 6},      {10.14f, 5.52f}, {9.95f, 5.09f}, {9.67f, 4.73f},
    {9.31f, 4.45f},  {8.88f, 4.26f},  {8.4f, 4.2f},    {6, 4.2f},      {5.52f, 4.26f}, {5.09f, 4.45f},
    {4.73f, 4.73f},  {4.45f, 5.09f},  {4.26f, 5.52f},  {4.2f, 6},      {4.2f, 16},
};

// Symmetric about (9, 9): opposite coordinates add up to 18, so an edit on one side needs its
// mirror image on the other.
constexpr Float2 kDoubleArrow[] = {
    {5.57f, 6.65f},  {12.43f, 6.65f}, {12.43f, 3.4f}, {16.8f, 9},  {12.43f, 14.6f},
    {12.43f, 11.35f}, {5.57f, 11.35f}, {5.57f, 14.6f}, {1.2f, 9}, {5.57f, 3.4f},
};

// The bent arrow with square corners; the head and the shaft's end points are the same as in
// kBentArrow.
constexpr Float2 kElbowArrow[] = {
    {1.6f, 16.2f}, {1.6f, 4.5f}, {10.4f, 4.5f}, {10.4f, 1.8f}, {16.4f, 6.6f},
    {10.4f, 11.4f}, {10.4f, 8.7f}, {5.8f, 8.7f}, {5.8f, 16.2f},
};

std::vector<Float2> mapPoints(const IconGrid& g, std::span<const Float2> design) {
    std::vector<Float2> out;
    out.reserve(design.size());
    for (Float2 p : design) out.push_back(g.at(p));
    return out;
}

// Fill in the theme's icon colour, then the closed outline in the ink.
void filledArrow(std::vector<GeomVertexGPU>& verts, const IconGrid& g, std::span<const Float2> outline,
                 float strokeUnits, Float4 ink) {
    const std::vector<Float2> pts = mapPoints(g, outline);
    // Arrow outlines have reflex corners where the shaft meets the head, so a simple fan would
    // spill outside them.
    appendEarClippedPolygon(verts, pts, LT::iconFill);
    // Stroked after the fill because half the width lies inside the outline: 1.5 units at s = 2
    // make 3 pixels, 1.5 on either side.
    appendClosedPolylineStroke(verts, pts, g.len(strokeUnits), ink);
}

// The curve as `chords` straight strokes at t = i / chords (design units in,
// pixels out).
void cubicChords(std::vector<GeomVertexGPU>& verts, const IconGrid& g, Float2 p0, Float2 p1, Float2 p2, Float2 p3,
                 int chords, float widthUnits, Float4 ink) {
    // Carrying the previous point over makes neighbouring chords share an exact end point. A chord
    // count below 1 draws nothing.
    Float2 prev = g.at(p0);
    for (int i = 1; i <= chords; ++i) {
        const Float2 next =
            g.at(AnnotTessellate::cubicAt(p0, p1, p2, p3, static_cast<float>(i) / static_cast<float>(chords)));
        appendLineQuad(verts, prev.x, prev.y, next.x, next.y, g.len(widthUnits), ink);
        prev = next;
    }
}

void line(std::vector<GeomVertexGPU>& verts, const IconGrid& g, Float2 a, Float2 b, float widthUnits, Float4 c) {
    const Float2 pa = g.at(a);
    const Float2 pb = g.at(b);
    appendLineQuad(verts, pa.x, pa.y, pb.x, pb.y, g.len(widthUnits), c);
}

void disc(std::vector<GeomVertexGPU>& verts, const IconGrid& g, Float2 centre, float radiusUnits, Float4 c,
          int count) {
    const Float2 p = g.at(centre);
    appendFilledCircle(verts, p.x, p.y, g.len(radiusUnits), c, count);
}

}  // namespace

void drawShapePresetIcon(std::vector<GeomVertexGPU>& verts, std::string_view presetId, float x, float y, float s,
                         Float4 ink) {
    using Painter = void (*)(std::vector<GeomVertexGPU>&, float, float, float, Float4);
    // A new preset needs a row here; otherwise its identifier falls through to the block arrow.
    struct Entry {
        std::string_view id;
        Painter painter;
    };
    static constexpr Entry kPresets[] = {
        {"doublearrow", drawDoubleArrowIcon}, {"elbowarrow", drawElbowArrowIcon},
        {"bentarrow", drawBentArrowIcon},     {"uturnarrow", drawUTurnArrowIcon},
        {"roundrect", drawRoundRectIcon},     {"bracket", drawBracketIcon},
        {"brace", drawBraceIcon},
    };
    for (const Entry& e : kPresets) {
        // The match is exact and case-sensitive.
        if (e.id == presetId) {
            e.painter(verts, x, y, s, ink);
            return;
        }
    }
    drawBlockArrowIcon(verts, x, y, s, ink);
}

void drawBlockArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    filledArrow(verts, {x, y, s}, kBlockArrow, 1.5f, ink);
}

void drawBentArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    filledArrow(verts, {x, y, s}, kBentArrow, 1.2f, ink);
}

void drawUTurnArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    filledArrow(verts, {x, y, s}, kUTurnArrow, 1.2f, ink);
}

void drawDoubleArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    filledArrow(verts, {x, y, s}, kDoubleArrow, 1.2f, ink);
}

void drawElbowArrowIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    filledArrow(verts, {x, y, s}, kElbowArrow, 1.2f, ink);
}

void drawRoundRectIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    const IconGrid g{x, y, s};
    // The fill is a cross of two rectangles with a disc in each corner; the
    // discs overlap the cross, which a flat fill does not show.
    const Float2 a = g.at(5, 4.5f);
    // The shape covers 2 to 16 by 4.5 to 13.5 with corner radius 3. This upright bar leaves out
    // the corner columns, and the flat one below fills them between the corners.
    appendUIRect(verts, a.x, a.y, g.len(8), g.len(9), LT::iconFill);
    const Float2 b = g.at(2, 7.5f);
    appendUIRect(verts, b.x, b.y, g.len(14), g.len(3), LT::iconFill);
    constexpr Float2 kCorners[] = {{5, 7.5f}, {13, 7.5f}, {5, 10.5f}, {13, 10.5f}};
    for (Float2 c : kCorners) disc(verts, g, c, 3, LT::iconFill, 12);

    // The straight edges stop where the corner arcs begin, 3 units short of the full rectangle's
    // corners.
    line(verts, g, {5, 4.5f}, {13, 4.5f}, 1.5f, ink);
    line(verts, g, {5, 13.5f}, {13, 13.5f}, 1.5f, ink);
    line(verts, g, {2, 7.5f}, {2, 10.5f}, 1.5f, ink);
    line(verts, g, {16, 7.5f}, {16, 10.5f}, 1.5f, ink);

    struct Arc {
        Float2 centre;
        float startDeg;
    };
    // With y down, angles grow clockwise on screen. The first arc runs from 180 to 270 degrees,
    // from (2, 7.5) on the left edge to (5, 4.5) on the top edge.
    constexpr Arc kArcs[] = {{{5, 7.5f}, 180}, {{13, 7.5f}, -90}, {{13, 10.5f}, 0}, {{5, 10.5f}, 90}};
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
    for (const Arc& arc : kArcs) {
        auto rim = [&](int j) {
            const double a = (arc.startDeg + j / 6.0 * 90.0) * kDegToRad;
            return Float2{arc.centre.x + 3 * static_cast<float>(std::cos(a)),
                          arc.centre.y + 3 * static_cast<float>(std::sin(a))};
        };
        // Six chords of 15 degrees for each quarter turn.
        for (int j = 1; j <= 6; ++j) line(verts, g, rim(j - 1), rim(j), 1.5f, ink);
    }
}

void drawBracketIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    const IconGrid g{x, y, s};
    constexpr float w = 1.8f;
    // The five pieces form one path from the lower right end to the upper right end. Each begins
    // where the previous one stops, so moving an end point means moving its partner too, or a gap
    // opens.
    line(verts, g, {12, 16}, {6.5f, 16}, w, ink);
    cubicChords(verts, g, {6.5f, 16}, {5.6f, 16}, {5, 15.4f}, {5, 14.5f}, 6, w, ink);
    line(verts, g, {5, 14.5f}, {5, 3.5f}, w, ink);
    cubicChords(verts, g, {5, 3.5f}, {5, 2.6f}, {5.6f, 2}, {6.5f, 2}, 6, w, ink);
    line(verts, g, {6.5f, 2}, {12, 2}, w, ink);
}

void drawBraceIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    // Mirrored about v = 9, with the point of the brace at (5, 9); the curves are approximated by
    // six straight strokes.
    constexpr Float2 kBrace[] = {{13, 16}, {9.5f, 14.5f}, {9.5f, 10.5f}, {5, 9}, {9.5f, 7.5f}, {9.5f, 3.5f}, {13, 2}};
    appendPolylineStroke(verts, mapPoints({x, y, s}, kBrace), s * 1.8f, ink);
}

void drawEllipseToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    const IconGrid g{x, y, s};
    const Float2 c = g.at(9, 9);
    const float r = g.len(6.3f);
    appendFilledCircle(verts, c.x, c.y, r, LT::iconFill, 20);
    // The ring uses the same radius and segment count as the fill, so its chords run exactly along
    // the edges of the fan.
    appendCircleRing(verts, c.x, c.y, r, r, g.len(1.6f), ink, 20);
}

void drawPolygonToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    const IconGrid g{x, y, s};
    // The corner at (8, 9) is reflex, so the shape is not convex. The fan still covers it because
    // it starts at (8, 1), from where the whole outline is visible; starting the list at (16, 7)
    // would paint outside it.
    constexpr Float2 kPentagon[] = {{8, 1}, {16, 7}, {8, 9}, {4, 15}, {1, 6}};
    const std::vector<Float2> pts = mapPoints(g, kPentagon);
    appendConvexPolygon(verts, pts, LT::iconFill);
    appendClosedPolylineStroke(verts, pts, g.len(1.5f), ink);
    // The handles reach 2 units beyond their corners, so the one at (1, 6) extends to u = -1, left
    // of the icon's origin.
    for (Float2 p : kPentagon) disc(verts, g, p, 2, LT::handle, 12);
}

void drawBezierToolIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s, Float4 ink) {
    const IconGrid g{x, y, s};
    cubicChords(verts, g, {2, 12}, {4.5f, 2.5f}, {13.5f, 2.5f}, {16, 12}, 12, 1.5f, ink);
    // The outer handles sit on the curve's ends. The middle one marks its top: at t = 0.5 the
    // curve passes (9, 4.875), just beside (9, 5).
    for (Float2 p : {Float2{2, 12}, Float2{9, 5}, Float2{16, 12}}) disc(verts, g, p, 2, LT::handle, 12);
}

void drawBringToFrontIcon(std::vector<GeomVertexGPU>& verts, float x, float y, float s) {
    const IconGrid g{x, y, s};
    // The back sheet has to come first. The front one then hides the shared area, from 6.35 to
    // 11.81 across and 6.54 to 11.4 down, including the back outline there.
    const Float2 back = g.at(6.35f, 6.54f);
    appendUIRect(verts, back.x, back.y, g.len(9.14f), g.len(8.73f), LT::white);
    appendRectOutline(verts, back.x, back.y, g.len(9.14f), g.len(8.73f), g.len(1), LT::ink);
    const Float2 front = g.at(1.67f, 2.67f);
    appendUIRect(verts, front.x, front.y, g.len(10.14f), g.len(8.73f), LT::highlight);
    appendRectOutline(verts, front.x, front.y, g.len(10.14f), g.len(8.73f), g.len(1), LT::ink);
}
