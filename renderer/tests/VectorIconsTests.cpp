// Shape-preset and drawing-tool icons: vertex counts and order, colours, the
// preset dispatcher, scale linearity, the box every icon stays in, and one
// pass of the whole set through the software rasteriser.

#include "renderer/VectorIcons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "renderer/D3D11RenderBackend.h"
#include "renderer/UIPrimitives.h"
#include "renderer/tests/IconTestSupport.h"

namespace {

using namespace IconTestSupport;

// A caller ink that no theme colour shares, so strokes are told from fills.
constexpr Float4 kInk{0.2f, 0.4f, 0.6f, 1.0f};

struct IconCase {
    const char* name;
    Paint paint;
    std::vector<ColourRun> runs;  // in drawing order; their sum is the vertex count at s = 1
};

std::vector<ColourRun> arrowRuns(size_t outlinePoints) {
    return {{LT::iconFill, 3 * (outlinePoints - 2)}, {kInk, 6 * outlinePoints}};
}

Paint withInk(void (*painter)(Verts&, float, float, float, Float4)) {
    return [painter](Verts& v, float x, float y, float s) { painter(v, x, y, s, kInk); };
}

const std::vector<IconCase>& iconCases() {
    static const std::vector<IconCase> cases{
        {"block arrow", withInk(drawBlockArrowIcon), arrowRuns(7)},
        {"bent arrow", withInk(drawBentArrowIcon), arrowRuns(21)},
        {"U-turn arrow", withInk(drawUTurnArrowIcon), arrowRuns(35)},
        {"double arrow", withInk(drawDoubleArrowIcon), arrowRuns(10)},
        {"elbow arrow", withInk(drawElbowArrowIcon), arrowRuns(9)},
        // 2 rectangles + 4 discs of 12; 4 edges + 4 arcs of 6 chords.
        {"rounded rectangle", withInk(drawRoundRectIcon), {{LT::iconFill, 12 + 4 * 36}, {kInk, 24 + 4 * 36}}},
        {"bracket", withInk(drawBracketIcon), {{kInk, 3 * 6 + 12 * 6}}},
        {"brace", withInk(drawBraceIcon), {{kInk, 36}}},
        {"ellipse tool", withInk(drawEllipseToolIcon), {{LT::iconFill, 60}, {kInk, 120}}},
        {"polygon tool", withInk(drawPolygonToolIcon), {{LT::iconFill, 9}, {kInk, 30}, {LT::handle, 5 * 36}}},
        {"Bézier tool", withInk(drawBezierToolIcon), {{kInk, 72}, {LT::handle, 108}}},
        {"bring to front",
         [](Verts& v, float x, float y, float s) { drawBringToFrontIcon(v, x, y, s); },
         {{LT::white, 6}, {LT::ink, 24}, {LT::highlight, 6}, {LT::ink, 24}}},
    };
    return cases;
}

Verts paint(const IconCase& c, float x, float y, float s) { return IconTestSupport::paint(c.paint, x, y, s); }

TEST(VectorIcons, VertexCountsAndColourRuns) {
    for (const IconCase& c : iconCases()) expectColourRuns(c.name, c.paint, c.runs);
}

TEST(VectorIcons, EveryVertexStaysInTheIconBox) {
    for (const IconCase& c : iconCases()) expectInBox(c.name, c.paint, 19);
}

TEST(VectorIcons, DoublingTheScaleDoublesEveryOffset) {
    for (const IconCase& c : iconCases()) expectScaleLinear(c.name, c.paint);
}

// The stroke of the block arrow's first edge, (1, 5.5) → (10, 5.5): its quad
// is 1.5 units wide, so 1.5 px at s = 1 and 3 px at s = 2.
TEST(VectorIcons, StrokeWidthsScale) {
    for (float s : {1.0f, 2.0f}) {
        Verts v;
        drawBlockArrowIcon(v, 0, 0, s, kInk);
        const size_t firstStroke = 3 * 5;
        const Float2 a = v[firstStroke].position;      // P0 + n
        const Float2 d = v[firstStroke + 5].position;  // P0 − n
        EXPECT_FLOAT_EQ(a.x, 1 * s);
        EXPECT_FLOAT_EQ(d.x, 1 * s);
        EXPECT_NEAR(std::abs(a.y - d.y), 1.5f * s, 1e-5f);
        EXPECT_NEAR((a.y + d.y) / 2, 5.5f * s, 1e-5f);
    }
}

double triangleArea(Float2 a, Float2 b, Float2 c) {
    return std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x)) / 2;
}

// The fill of each arrow covers exactly its outline: the triangles' areas add
// up to the outline's area, so the ear clipper neither stopped early nor
// overlapped.
TEST(VectorIcons, ArrowFillsCoverTheirOutlines) {
    struct Case {
        const char* name;
        void (*painter)(Verts&, float, float, float, Float4);
        size_t points;
        double area;  // shoelace area of the design outline, square units
    };
    // Areas: block arrow 9·7 + 7·14/2; double arrow 6.86·4.7 + 2·(4.37·11.2/2);
    // the others are computed from their tables below.
    const Case cases[] = {
        {"block arrow", drawBlockArrowIcon, 7, 63 + 49},
        {"double arrow", drawDoubleArrowIcon, 10, 6.86 * 4.7 + 4.37 * 11.2},
        {"elbow arrow", drawElbowArrowIcon, 9, 0},
        {"bent arrow", drawBentArrowIcon, 21, 0},
        {"U-turn arrow", drawUTurnArrowIcon, 35, 0},
    };
    for (const Case& c : cases) {
        Verts v;
        c.painter(v, 0, 0, 1, kInk);
        const size_t fill = 3 * (c.points - 2);
        double covered = 0;
        for (size_t i = 0; i < fill; i += 3) {
            covered += triangleArea(v[i].position, v[i + 1].position, v[i + 2].position);
        }
        // The stroke quads start at the outline's first point, in outline order.
        std::vector<Float2> outline;
        for (size_t i = 0; i < c.points; ++i) {
            const Float2 a = v[fill + 6 * i].position;      // P0 + n
            const Float2 d = v[fill + 6 * i + 5].position;  // P0 − n
            outline.push_back({(a.x + d.x) / 2, (a.y + d.y) / 2});
        }
        double shoelace = 0;
        for (size_t i = 0; i < outline.size(); ++i) {
            const Float2 p = outline[i], q = outline[(i + 1) % outline.size()];
            shoelace += double(p.x) * q.y - double(q.x) * p.y;
        }
        shoelace = std::abs(shoelace) / 2;
        if (c.area > 0) {
            EXPECT_NEAR(shoelace, c.area, 1e-3) << c.name;
        }
        EXPECT_NEAR(covered, shoelace, 1e-3 * shoelace) << c.name;
    }
}

TEST(VectorIcons, PresetDispatcher) {
    struct Case {
        std::string id;
        void (*painter)(Verts&, float, float, float, Float4);
    };
    const Case cases[] = {
        {"blockarrow", drawBlockArrowIcon}, {"", drawBlockArrowIcon},
        {"star", drawBlockArrowIcon},       {"BentArrow", drawBlockArrowIcon},  // identifiers compare exactly
        {"bentarrow ", drawBlockArrowIcon}, {"doublearrow", drawDoubleArrowIcon},
        {"elbowarrow", drawElbowArrowIcon}, {"bentarrow", drawBentArrowIcon},
        {"uturnarrow", drawUTurnArrowIcon}, {"roundrect", drawRoundRectIcon},
        {"bracket", drawBracketIcon},       {"brace", drawBraceIcon},
    };
    for (const Case& c : cases) {
        Verts got, want;
        drawShapePresetIcon(got, c.id, 3, 4, 1.5f, kInk);
        c.painter(want, 3, 4, 1.5f, kInk);
        EXPECT_EQ(got, want) << "'" << c.id << "'";
    }
}

// Designs where the exact placement matters to the eye.
TEST(VectorIcons, DesignLandmarks) {
    // The Bézier curve runs from (2, 12) to (16, 12): first and last chords.
    Verts bez;
    drawBezierToolIcon(bez, 0, 0, 1, kInk);
    const Float2 start = bez[0].position, startBelow = bez[5].position;
    EXPECT_NEAR((start.x + startBelow.x) / 2, 2, 1e-4);
    EXPECT_NEAR((start.y + startBelow.y) / 2, 12, 1e-4);
    const Float2 end = bez[71 - 4].position, endBelow = bez[71 - 3].position;  // P1 + n, P1 − n of the last chord
    EXPECT_NEAR((end.x + endBelow.x) / 2, 16, 1e-4);
    EXPECT_NEAR((end.y + endBelow.y) / 2, 12, 1e-4);
    // The handle dots are centred on the curve's ends and its middle control.
    EXPECT_EQ(bez[72].position, Float2(2, 12));
    EXPECT_EQ(bez[72 + 36].position, Float2(9, 5));
    EXPECT_EQ(bez[72 + 72].position, Float2(16, 12));

    // Bring to front: the highlighted sheet overlaps the white one.
    Verts front;
    drawBringToFrontIcon(front, 0, 0, 1);
    const Float2 backTL = front[0].position, backBR = front[2].position;
    const Float2 frontTL = front[30].position, frontBR = front[32].position;
    EXPECT_EQ(backTL, Float2(6.35f, 6.54f));
    EXPECT_EQ(frontTL, Float2(1.67f, 2.67f));
    EXPECT_LT(backTL.x, frontBR.x);
    EXPECT_LT(backTL.y, frontBR.y);
    EXPECT_GT(backBR.x, frontBR.x);
}

// A scale of 0 skips every stroke and rectangle; fans of discs and polygons
// still append their (degenerate) triangles.
TEST(VectorIcons, ZeroScale) {
    struct Case {
        const char* name;
        size_t count;
    };
    const Case cases[] = {
        {"block arrow", 0},      {"rounded rectangle", 4 * 36}, {"bracket", 0},
        {"ellipse tool", 60},    {"polygon tool", 9 + 5 * 36},  {"Bézier tool", 108},
        {"bring to front", 0},
    };
    for (const Case& c : cases) {
        for (const IconCase& ic : iconCases()) {
            if (std::string(ic.name) == c.name) {
                EXPECT_EQ(paint(ic, 5, 5, 0).size(), c.count) << c.name;
            }
        }
    }
}

// The whole set once through the software rasteriser, each icon in its own
// cell with an empty gutter around it: every icon inks its cell and nothing
// spills into the gutters.
TEST(VectorIcons, WholeSetRasterises) {
    std::vector<NamedPaint> icons;
    for (const IconCase& c : iconCases()) icons.push_back({c.name, c.paint});
    expectWholeSetRasterises(icons, 44, 52, 4, 100);
}

}  // namespace
