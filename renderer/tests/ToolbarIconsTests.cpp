// Toolbar and graph-panel icons: vertex counts and colour order, the box each
// design stays in, scale linearity, the dashed and polyline stroke helpers,
// the line-dash sample's fitting, and one pass through the rasteriser.

#include "renderer/ToolbarIcons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "renderer/D3D11RenderBackend.h"
#include "renderer/tests/IconTestSupport.h"

namespace {

namespace P = ToolbarPalette;
using namespace IconTestSupport;

// Painters that take a colour argument are given this one, so their rows expect kCaller where
// other rows name a palette colour.
constexpr Float4 kCaller{0.2f, 0.4f, 0.6f, 1.0f};

// One table row, shared by the colour-run, box, scale, zero-scale and rasteriser tests. Rows are
// brace-initialised in field order, so a new field belongs at the end with a default, as extent
// has.
struct IconCase {
    std::string name;
    Paint paint;
    std::vector<ColourRun> runs;  // drawing order at s = 1
    // Strokes drop out at scale 0 while fans still emit their vertices. The undo icon, for
    // example, has 16 stroke quads and a 3-vertex arrowhead, 99 vertices at scale 1, and keeps 3.
    size_t countAtZeroScale;      // only fans of discs and polygons remain
    float extent = 19;            // the design stays within [-1, extent] units
};

// Adapts a painter with a trailing colour to the four-argument Paint form. The function pointer is
// captured by value, so the result stays usable after this call returns.
Paint caller(void (*painter)(Verts&, float, float, float, Float4)) {
    return [painter](Verts& v, float x, float y, float s) { painter(v, x, y, s, kCaller); };
}

// Spells out shapes that are drawn several times over. In the group row, three repeats of yellow 6
// and ink 24 follow black 96, giving seven runs and 96 + 3 * 30 = 186 vertices.
std::vector<ColourRun> repeat(const std::vector<ColourRun>& runs, int times) {
    std::vector<ColourRun> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// The first list is taken by value and extended, so the caller's copy is untouched.
std::vector<ColourRun> concat(std::vector<ColourRun> a, const std::vector<ColourRun>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Built once, on the first call, and handed out by reference afterwards. Neighbouring shapes of
// one colour count as a single run, which is why some rows hold sums such as 27 + 66. An icon
// added here is picked up by the table-driven tests without further changes.
const std::vector<IconCase>& iconCases() {
    static const std::vector<IconCase> cases = [] {
        std::vector<IconCase> c{
            {"send to back", drawSendToBackIcon, {{P::yellow, 6}, {P::ink, 24}, {P::white, 6}, {P::ink, 24}}, 0},
            {"flip vertical", drawFlipVerticalIcon,
             {{P::yellow, 3}, {P::ink, 18}, {P::yellow, 3}, {P::ink, 18}, {P::dashGrey, 24}}, 6},
            {"flip horizontal", drawFlipHorizontalIcon,
             {{P::yellow, 3}, {P::ink, 18}, {P::yellow, 3}, {P::ink, 18}, {P::dashGrey, 24}}, 6},
            {"group", drawGroupIcon, concat({{P::black, 96}}, repeat({{P::yellow, 6}, {P::ink, 24}}, 3)), 0},
            {"ungroup", drawUngroupIcon, concat({{P::paleGrey, 96}}, repeat({{P::yellow, 6}, {P::midGrey, 24}}, 2)),
             0},
            {"distribute vertical", drawDistributeVerticalIcon, {{P::ink, 72}, {P::blue, 6}}, 0},
            {"distribute horizontal", drawDistributeHorizontalIcon, {{P::ink, 72}, {P::blue, 6}}, 0},
            {"repair", drawRepairIcon, {{P::green, 12}}, 0},
            {"object finder", drawObjectFinderIcon, {{P::lensCyan, 60}, {P::ink, 126}}, 60},
            {"stroke colour", drawStrokeColorIcon,
             {{P::blue, 3}, {P::orange, 9}, {P::blue, 30}, {P::orange, 36}, {P::blue, 120}, {P::ink, 18}}, 48},
            {"fill colour", drawFillColorIcon, {{P::ink, 18}, {P::orange, 27 + 66}, {P::blue, 6}}, 33},
            {"pointer", caller(drawPointerIcon), {{kCaller, 18 + 4 * 36}}, 4 * 36},
            {"undo", caller(drawUndoIcon), {{kCaller, 16 * 6 + 3}}, 3},
            {"aspect lock", caller(drawAspectLockIcon), {{kCaller, 24}}, 0},
            {"add to layout", caller(drawAddToLayoutIcon), {{kCaller, 11 * 6 + 13 * 36}}, 13 * 36},
            {"quad gate", caller(drawQuadGateIcon), {{kCaller, 12}}, 0},
            {"freehand gate", caller(drawFreehandGateIcon), {{kCaller, 9 * 6 + 9}}, 9},
        };
        // The lambda keeps only the pointer, which is fine because string literals live for the
        // whole program. The empty entry matches no named side and exercises the fallback design.
        for (const char* side : {"left", "right", "hcenter", ""}) {
            c.push_back({std::string("align horizontal ") + side,
                         [side](Verts& v, float x, float y, float s) { drawAlignHorizontalIcon(v, x, y, s, side); },
                         {{P::ink, 18}, {P::blue, 6}},
                         0});
        }
        for (const char* side : {"top", "bottom", "vcenter"}) {
            c.push_back({std::string("align vertical ") + side,
                         [side](Verts& v, float x, float y, float s) { drawAlignVerticalIcon(v, x, y, s, side); },
                         {{P::ink, 18}, {P::blue, 6}},
                         0});
        }
        // These rows override the default extent: the lines reach 20 units, beyond the usual 19.
        for (const char* a : {"left", "right", "center"}) {
            c.push_back({std::string("text align ") + a,
                         [a](Verts& v, float x, float y, float s) { drawTextAlignIcon(v, x, y, s, kCaller, a); },
                         {{kCaller, 18}},
                         0,
                         21});
        }
        for (const char* a : {"top", "middle", "bottom"}) {
            c.push_back({std::string("text valign ") + a,
                         [a](Verts& v, float x, float y, float s) { drawTextVAlignIcon(v, x, y, s, kCaller, a); },
                         {{kCaller, 18}},
                         0,
                         21});
        }
        return c;
    }();
    return cases;
}

// The qualified name is needed: inside this namespace the overload being defined hides the helper
// of the same name.
Verts paint(const IconCase& c, float x, float y, float s) { return IconTestSupport::paint(c.paint, x, y, s); }

TEST(ToolbarIcons, VertexCountsAndColourRuns) {
    for (const IconCase& c : iconCases()) expectColourRuns(c.name, c.paint, c.runs);
}

TEST(ToolbarIcons, EveryVertexStaysInTheDesignBox) {
    for (const IconCase& c : iconCases()) expectInBox(c.name, c.paint, c.extent);
}

TEST(ToolbarIcons, DoublingTheScaleDoublesEveryOffset) {
    for (const IconCase& c : iconCases()) expectScaleLinear(c.name, c.paint);
}

TEST(ToolbarIcons, ZeroScaleKeepsOnlyFans) {
    for (const IconCase& c : iconCases()) EXPECT_EQ(paint(c, 5, 5, 0).size(), c.countAtZeroScale) << c.name;
    // A negative or NaN scale must not draw half a cross either.
    Verts v;
    // Both icons consist of strokes alone, with a zero-scale count of 0, so one vertex list can
    // collect both calls and must still be empty. NaN needs its own call because it fails every
    // ordered comparison, so a test such as s <= 0 would not catch it.
    drawRepairIcon(v, 0, 0, -1);
    drawQuadGateIcon(v, 0, 0, std::numeric_limits<float>::quiet_NaN(), kCaller);
    EXPECT_TRUE(v.empty());
}

// Dashes of the group frame start 0, 3.5, 7 and 10.5 units along each edge
// and are 2 units long.
TEST(ToolbarIcons, GroupFrameDashes) {
    // At scale 2 the frame's corner at 1 unit lands on 2 px. Each dash is one quad of six
    // vertices, so dash i starts at index 6 * i; the last one on the top edge, i = 3, runs from 2
    // * 11.5 = 23 to 2 * 13.5 = 27.
    Verts v;
    drawGroupIcon(v, 0, 0, 2);
    for (int i = 0; i < 4; ++i) {
        const Float2 start = v[size_t(6 * i)].position;    // P0 + n on the top edge
        const Float2 end = v[size_t(6 * i + 1)].position;  // P1 + n
        EXPECT_FLOAT_EQ(start.x, 2 * (1 + 3.5f * float(i)));
        EXPECT_FLOAT_EQ(end.x, 2 * (1 + 3.5f * float(i) + 2));
        EXPECT_FLOAT_EQ(start.y, 2 * 1 + 1);  // half the 2-px line below the edge
    }
    // The fifth dash runs down the right edge from its top.
    EXPECT_FLOAT_EQ(v[24].position.y, 2);
    // The dash is 2 units long, 4 px here, so it ends at 2 + 4. On a vertical edge the half-width
    // offset is horizontal and leaves y alone.
    EXPECT_FLOAT_EQ(v[25].position.y, 6);
}

// Dashes repeat every 3.5 units and an edge gets one for each start that lies before its end. An
// edge of 14 has starts at 0, 3.5, 7 and 10.5, while edges of 10 and 8 have three each, so 10 x 8
// gives 2 * (3 + 3) = 12 quads. With unit 1e-6 an edge of 100 would need over 28 million dashes,
// hence the solid fallback of one quad per edge.
TEST(ToolbarIcons, DashedRectStrokeTable) {
    struct Case {
        const char* what;
        float w, h, unit;
        size_t vertices;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"14 square, unit 1: four per edge", 14, 14, 1, 16 * 6},
        {"10 x 8, unit 1: last dashes cut at the end", 10, 8, 1, 12 * 6},
        {"zero height: only the side edges drop out", 14, 0, 1, 8 * 6},
        {"zero size", 0, 0, 1, 0},
        {"zero unit", 14, 14, 0, 0},
        {"negative unit", 14, 14, -1, 0},
        {"NaN unit", 14, 14, nan, 0},
        {"unit far below the edge: each edge solid", 100, 100, 1e-6f, 4 * 6},
        {"negative width walks the other way", -14, 14, 1, 16 * 6},
    };
    for (const Case& c : cases) {
        Verts v;
        appendDashedRectStroke(v, 3, 4, c.w, c.h, c.unit, 1, P::black);
        EXPECT_EQ(v.size(), c.vertices) << c.what;
    }
    // 10 x 8: the third dash on the right edge is cut at the corner (7 → 8).
    Verts v;
    appendDashedRectStroke(v, 0, 0, 10, 8, 1, 1, P::black);
    // The top edge supplies quads 0 to 2 and the right edge quads 3 to 5, so this is the far end
    // of the sixth quad. Uncut, the dash would reach 9.
    EXPECT_FLOAT_EQ(v[6 * 5 + 1].position.y, 8);
}

// An open line of n points has n - 1 segments and a closed one has n, at six vertices each. Two
// points closed therefore give 12, there and back, and fewer than two points draw nothing.
TEST(ToolbarIcons, PolylineStrokes) {
    const std::vector<Float2> none, one{{1, 1}}, two{{0, 0}, {4, 0}}, tri{{0, 0}, {4, 0}, {0, 3}};
    struct Case {
        const std::vector<Float2>* points;
        size_t open, closed;
    };
    const Case cases[] = {{&none, 0, 0}, {&one, 0, 0}, {&two, 6, 12}, {&tri, 12, 18}};
    for (const Case& c : cases) {
        Verts open, closed;
        appendPolylineStroke(open, *c.points, 1, P::ink);
        appendClosedPolylineStroke(closed, *c.points, 1, P::ink);
        EXPECT_EQ(open.size(), c.open) << c.points->size();
        EXPECT_EQ(closed.size(), c.closed) << c.points->size();
    }
    // The closing stroke runs from the last point back to the first.
    Verts closed;
    appendClosedPolylineStroke(closed, tri, 2, P::ink);
    // Vertices 12 and 17 are P0 + n and P0 − n of the third quad. Averaging them cancels the
    // half-width offset and leaves the segment's start, (0, 3).
    EXPECT_FLOAT_EQ((closed[12].position.x + closed[17].position.x) / 2, 0);
    EXPECT_FLOAT_EQ((closed[12].position.y + closed[17].position.y) / 2, 3);
}

// The sample line of the line-dash icon: a quad's first vertex is P0 + n and
// its last P0 − n, so their midpoint is the piece's start and their distance
// the line width.
struct Quad {
    // x1 and width hold for horizontal strokes only: there n is vertical, so P1 + n has the x of
    // P1 and the two start vertices differ in y alone.
    float x0, y0, x1, width;
};

// Expects a list made purely of stroke quads, since a fan in between would shift the groups of
// six. Writing the bound as i + 5 < size avoids unsigned underflow on an empty list and ignores an
// incomplete last group.
std::vector<Quad> quads(const Verts& v) {
    std::vector<Quad> out;
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
        const Float2 a = v[i].position, b = v[i + 1].position, d = v[i + 5].position;
        out.push_back({(a.x + d.x) / 2, (a.y + d.y) / 2, b.x, std::abs(a.y - d.y)});
    }
    return out;
}

TEST(ToolbarIcons, LineDashSampleFitsTheBox) {
    struct Case {
        const char* what;
        float w, h, s;
        std::optional<std::string> style;
        std::vector<Quad> want;
    };
    // Margins take 4 units off the width and 2 off the height, and the 28 x 12 design is centred
    // in the box. The sample line runs from 3 to 26 design units: in a 100-wide box the design
    // starts at (100 - 28) / 2 = 36, so the line spans 39 to 62. For 60 x 10 the design is 18.67
    // wide and starts at 20.67, giving 22.67 to 38. The last dash is cut at the line's end, as in
    // 25.8 to 28 instead of 31.8.
    const Case cases[] = {
        // 28 x 12 units plus margins fit: no enlargement, centred.
        {"32 x 14 solid", 32, 14, 1, std::nullopt, {{5, 7, 28, 2}}},
        {"100 x 100 solid", 100, 100, 1, "", {{39, 50, 62, 2}}},
        {"unknown style solid", 32, 14, 1, "zigzag", {{5, 7, 28, 2}}},
        // The height limits: f = min(56/28, 8/12) = 2/3, width 4/3.
        {"60 x 10 shrinks", 60, 10, 1, "solid", {{22.0f + 2.0f / 3, 5, 38, 4.0f / 3}}},
        // Width 2: [6, 4.4] → 5–11, 15.4–21.4, 25.8–28.
        {"short dash", 32, 14, 1, "shortDash", {{5, 7, 11, 2}, {15.4f, 7, 21.4f, 2}, {25.8f, 7, 28, 2}}},
        // Width 2: [2.8, 4.4] → dashes every 7.2 from 5.
        {"dot", 32, 14, 1, "dot", {{5, 7, 7.8f, 2}, {12.2f, 7, 15, 2}, {19.4f, 7, 22.2f, 2}, {26.6f, 7, 28, 2}}},
        // At s = 2 in a 64 x 28 box everything doubles.
        {"s = 2", 64, 28, 2, "longDash", {{10, 14, 38, 4}, {50, 14, 56, 4}}},
        {"box below the margins", 3, 3, 1, std::nullopt, {}},
        {"zero scale", 32, 14, 0, std::nullopt, {}},
        {"NaN box", std::numeric_limits<float>::quiet_NaN(), 14, 1, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Verts v;
        std::optional<std::string_view> style;
        // The view borrows the row's string, which outlives the draw call. A missing style is
        // passed on as nullopt instead of being turned into an empty string.
        if (c.style) style = *c.style;
        drawLineDashIcon(v, 0, 0, c.w, c.h, c.s, kCaller, style);
        const std::vector<Quad> got = quads(v);
        // This has to be an ASSERT: the loop below indexes both lists by the same i and would read
        // past the shorter one. A mismatch ends the test, so later rows are not checked.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x0, c.want[i].x0, 1e-4) << c.what << " piece " << i;
            EXPECT_NEAR(got[i].y0, c.want[i].y0, 1e-4) << c.what << " piece " << i;
            EXPECT_NEAR(got[i].x1, c.want[i].x1, 1e-4) << c.what << " piece " << i;
            EXPECT_NEAR(got[i].width, c.want[i].width, 1e-4) << c.what << " piece " << i;
        }
        for (const GeomVertexGPU& g : v) EXPECT_EQ(g.packedColor, GeomVertexGPU::packColor(kCaller));
    }
}

TEST(ToolbarIcons, AlignmentVariants) {
    // Vertical text alignment: "top" and "bottom" move only the edge line.
    Verts top, bottom, middle;
    drawTextVAlignIcon(top, 0, 0, 1, kCaller, "top");
    drawTextVAlignIcon(bottom, 0, 0, 1, kCaller, "bottom");
    drawTextVAlignIcon(middle, 0, 0, 1, kCaller, "middle");
    // Each variant is three quads, 18 vertices, with the edge line first. Skipping six vertices
    // compares just the two text lines; the next check takes the first six to show that the edge
    // line did move.
    EXPECT_EQ(std::vector<GeomVertexGPU>(top.begin() + 6, top.end()),
              std::vector<GeomVertexGPU>(bottom.begin() + 6, bottom.end()));
    EXPECT_NE(std::vector<GeomVertexGPU>(top.begin(), top.begin() + 6),
              std::vector<GeomVertexGPU>(bottom.begin(), bottom.begin() + 6));
    EXPECT_FLOAT_EQ(quads(top)[1].y0, 5.5f);
    EXPECT_FLOAT_EQ(quads(middle)[1].y0, 4);
    EXPECT_FLOAT_EQ(quads(middle)[2].y0, 10);

    // Text alignment: left starts at 2, right ends at 20, centre is round 11.
    struct Case {
        const char* alignment;
        float firstStart, secondStart;
    };
    // The first line fills 2 to 20 and so starts at 2 in each variant. The second is 10 units
    // long: flush right it starts at 20 - 10 = 10, centred on 11 it starts at 11 - 5 = 6.
    const Case cases[] = {{"left", 2, 2}, {"right", 2, 10}, {"center", 2, 6}, {"", 2, 6}};
    for (const Case& c : cases) {
        Verts v;
        drawTextAlignIcon(v, 0, 0, 1, kCaller, c.alignment);
        const auto q = quads(v);
        EXPECT_FLOAT_EQ(q[0].x0, c.firstStart) << c.alignment;
        EXPECT_FLOAT_EQ(q[1].x0, c.secondStart) << c.alignment;
    }

    // Unknown sides draw the centred designs.
    Verts h1, h2, v1, v2;
    // "middle" is a valid value for vertical text alignment but not a side here, so it must fall
    // back just as the unknown "LEFT" does below.
    drawAlignHorizontalIcon(h1, 0, 0, 1, "middle");
    drawAlignHorizontalIcon(h2, 0, 0, 1, "hcenter");
    drawAlignVerticalIcon(v1, 0, 0, 1, "LEFT");
    drawAlignVerticalIcon(v2, 0, 0, 1, "vcenter");
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(v1, v2);
}

// The undo arrowhead's tip is the arc's first point.
TEST(ToolbarIcons, UndoArrowheadMeetsTheArc) {
    Verts v;
    drawUndoIcon(v, 0, 0, 1, kCaller);
    const Float2 a = v[0].position, d = v[5].position;  // P0 ± n of the first arc stroke
    EXPECT_NEAR((a.x + d.x) / 2, 11.75f, 1e-3f);
    EXPECT_NEAR((a.y + d.y) / 2, 4.737f, 1e-3f);
    // The arc's 16 strokes take up vertices 0 to 95, so index 96 is the arrowhead's first vertex.
    // Changing the number of arc segments moves this index.
    EXPECT_EQ(v[96].position, Float2(11.75f, 4.737f));
}

TEST(ToolbarIcons, WholeSetRasterises) {
    std::vector<NamedPaint> icons;
    for (const IconCase& c : iconCases()) icons.push_back({c.name, c.paint});
    // The line-dash painter takes a box instead of a bare origin, so it has no row in the table
    // and is added here. Starting one unit up and left with a side of 22 units, the box covers -1
    // to 21 in design units.
    icons.push_back({"line dash", [](Verts& v, float x, float y, float sc) {
                         drawLineDashIcon(v, x - sc, y - sc, 22 * sc, 22 * sc, sc, kCaller, "dashDot");
                     }});
    expectWholeSetRasterises(icons, 48, 56, 6, 20);
}

}  // namespace
