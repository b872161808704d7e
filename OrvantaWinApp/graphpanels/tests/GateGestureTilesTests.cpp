// The gate drawing preview and the selected gate's edit handles over a graph
// panel's plot, the dashed stroke they are drawn with, and the rules that
// decide when a drawing gesture makes a gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvantaWinApp/graphpanels/GateGestureTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "VeziDova/plot/GateHitTest.h"

namespace {

using panel_test::gate;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Pixel bounds of one drawn quad. y grows downwards, so y0 is the upper edge.
struct Box {
    float x0, x1, y0, y1;
};

// The bounding box of each quad of six vertices.
std::vector<Box> quadBoxes(const std::vector<GeomVertexGPU>& v) {
    std::vector<Box> out;
    // Relies on the vertices being nothing but quads in sequence; an incomplete group at the end
    // is dropped. Discs and single triangles have to be filtered out first.
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        // Starts inside out, so the first vertex sets all four bounds.
        Box b{INFINITY, -INFINITY, INFINITY, -INFINITY};
        for (size_t k = i; k < i + 6; ++k) {
            b.x0 = std::min(b.x0, v[k].position.x);
            b.x1 = std::max(b.x1, v[k].position.x);
            b.y0 = std::min(b.y0, v[k].position.y);
            b.y1 = std::max(b.y1, v[k].position.y);
        }
        out.push_back(b);
    }
    return out;
}

size_t countColor(const std::vector<GeomVertexGPU>& v, Float4 color) {
    // Compares in packed form, because vertices keep only that. Building a vertex with the colour
    // packs it exactly as the drawing code does.
    const uint32_t packed = GeomVertexGPU(Float2(), color).packedColor;
    return static_cast<size_t>(std::count_if(v.begin(), v.end(), [&](const GeomVertexGPU& g) {
        return g.packedColor == packed;
    }));
}

void expectWholeFiniteTriangles(const std::vector<GeomVertexGPU>& v, const std::string& what) {
    // The renderer takes three vertices for each triangle, so a remainder would mean a shape cut
    // short.
    EXPECT_EQ(v.size() % 3, 0u) << what;
    for (const GeomVertexGPU& g : v) {
        ASSERT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y)) << what;
    }
}

// Two kinds of input meet here. Previews read the gesture globals filled in by drag() or set
// directly, and handles read the selected gate from the workspace. Both take the panel as a plain
// state value, so the tests can alter a local copy without opening a panel. The panel id in the
// state and in the globals must agree, which is why both are 7.
class GateGestureTilesTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        addScatterSample("a.fcs");
    }
    static GraphPanelState panel(const std::string& tool = "rect") {
        GraphPanelState p;
        p.id = 7;
        p.fileId = "a.fcs";
        p.xChan = 0;
        p.yChan = 1;
        // With this size the plot tile is 430 by 347; the other 83 pixels of height lie outside
        // it.
        p.w = 430;
        p.h = 430;
        p.gateTool = tool;
        return p;
    }
    // Leaving cur empty stands for a press that has not moved yet.
    static void drag(Float2 anchor, std::optional<Float2> cur) {
        gGateGestPanelId = 7;
        gGateGestAnchor = anchor;
        gGateGestCur = cur;
    }
    static GateObj ellipseGate(const std::string& id) {
        GateObj g = gate(id, std::nullopt, 0, 1, "ellipse");
        GateGeom geom;
        geom.cx = 0.5;
        geom.cy = 0.5;
        geom.rx = 0.2;
        geom.ry = 0.1;
        geom.angle = 0;
        geom.space = "disp";
        g.geom = geom;
        return g;
    }
    // Takes handle positions from the hit test and not from the drawing, so the drawn marks are
    // checked against the places where a press would find them.
    static std::vector<GateHitTest::Handle> handlesOf(const GraphPanelState& p, const GateObj& g) {
        const auto geometry = graphPanelPlotRectWin(p);
        if (!geometry) return {};
        return GateHitTest::handles(g, geometry->plotArea, geometry->xAxis,
                                    geometry->yAxis ? &*geometry->yAxis : nullptr);
    }
};

// ----- Gesture rules -----

TEST(GateGestureRules, DragsMakeGatesOnlyBeyondFourPixels) {
    struct Case {
        const char* tool;
        Float2 anchor, cur;
        bool forms;
    };
    // The limit is strict: 5 pixels count and 4 do not. Rectangles and ellipses need it both ways,
    // so 5 by 4 fails, while a range looks at its width alone, so 5 by 0 passes and 4 by 80 fails.
    // Dragging backwards gives the same answers.
    const std::vector<Case> cases = {
        {"rect", {10, 10}, {15, 15}, true},     {"rect", {10, 10}, {15, 14}, false},
        {"rect", {15, 15}, {10, 10}, true},     {"rect", {10, 10}, {14, 30}, false},
        {"ellipse", {10, 10}, {15, 15}, true},  {"ellipse", {10, 10}, {15, 14}, false},
        {"range", {10, 10}, {15, 10}, true},    {"range", {10, 10}, {15, 300}, true},
        {"range", {15, 90}, {10, 10}, true},    {"range", {10, 10}, {14, 90}, false},
        {"freehand", {10, 10}, {90, 90}, false}, {"poly", {10, 10}, {90, 90}, false},
        {"none", {10, 10}, {90, 90}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gateDragFormsGateWin(c.tool, c.anchor, c.cur), c.forms)
            << c.tool << " (" << c.anchor.x << "," << c.anchor.y << ")-(" << c.cur.x << "," << c.cur.y << ")";
    // Comparisons with NaN are false, so the test must ask whether the extent is large enough and
    // not whether it is too small.
    EXPECT_FALSE(gateDragFormsGateWin("rect", {10, 10}, {kNaN, kNaN})) << "no extent is known";
}

TEST(GateGestureRules, FreehandNeedsFourSamplesAndPolygonsCloseNearTheFirstVertex) {
    EXPECT_FALSE(freehandFormsGateWin({{0, 0}, {5, 5}, {9, 1}})) << "three samples are discarded";
    EXPECT_TRUE(freehandFormsGateWin({{0, 0}, {5, 5}, {9, 1}, {3, 8}}));

    // The corner of interest is the first vertex, (50, 50). The reach is 12 pixels on each axis,
    // the limit included.
    const std::vector<Float2> two = {{50, 50}, {100, 50}};
    const std::vector<Float2> three = {{50, 50}, {100, 50}, {100, 100}};
    EXPECT_FALSE(polygonClosesAtWin(two, {50, 50})) << "two vertices never close";
    EXPECT_TRUE(polygonClosesAtWin(three, {62, 53}));
    // This point is 12 away on both axes, about 17 in a straight line, and still closes: the
    // target is a square and not a circle.
    EXPECT_TRUE(polygonClosesAtWin(three, {38, 38}));
    EXPECT_FALSE(polygonClosesAtWin(three, {63, 50}));
    // Half a pixel too far down is enough to miss.
    EXPECT_FALSE(polygonClosesAtWin(three, {50, 62.5f}));
    // An empty list must be turned away before the first vertex is read.
    EXPECT_FALSE(polygonClosesAtWin({}, {0, 0}));
}

// ----- Dashed stroke -----

TEST(GateDashedStroke, ThePatternRunsOnAroundTheCornersOfARectangle) {
    std::vector<GeomVertexGPU> v;
    appendGateDashedStrokeWin(v, {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, {4, 7, 0.007}, 1.5f,
                              gateGestDashColor);
    // Restarted on each side, the right side would begin with four pixels on.
    const std::vector<Box> want = {
        {10, 14, 9.25f, 10.75f},  {17, 20, 9.25f, 10.75f},   // top, 0..10
        {19.25f, 20.75f, 10, 11}, {19.25f, 20.75f, 14, 18},  // right, 10..20
        {15, 19, 19.25f, 20.75f}, {10, 12, 19.25f, 20.75f},  // bottom, 20..30
        {9.25f, 10.75f, 18, 20},  {9.25f, 10.75f, 11, 15},   // left, 30..40
    };
    const std::vector<Box> got = quadBoxes(v);
    // The 40 pixel outline holds six dashes, starting at 0, 7, 14, 21, 28 and 35. The second, 7 to
    // 11, and the fifth, 28 to 32, cross a corner and become two quads each, which makes eight.
    ASSERT_EQ(v.size(), want.size() * 6);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x0, want[i].x0, 1e-4) << "dash " << i;
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-4) << "dash " << i;
        // The width of 1.5 lies half on each side of the line, so the top side at y = 10 covers
        // 9.25 to 10.75.
        EXPECT_NEAR(got[i].y0, want[i].y0, 1e-4) << "dash " << i;
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-4) << "dash " << i;
    }
}

TEST(GateDashedStroke, ShortAndBrokenSegmentsAreSkippedAndHugePathsStop) {
    std::vector<GeomVertexGPU> v;
    // The tiny and the non-finite segments leave the pattern where it was:
    // the second real segment starts 3 pixels into it, still on.
    appendGateDashedStrokeWin(v,
                              {{0, 0}, {3, 0}, {3, 0.00005f}, {kNaN, 5}, {3, 0.00005f}, {kInf, 0}, {3, 0}, {3, 10}},
                              {4, 7, 0.007}, 1, gateGestDashColor);
    expectWholeFiniteTriangles(v, "broken path");
    const std::vector<Box> got = quadBoxes(v);
    // Only the first two dashes are read below, so a lower bound on the count is enough.
    ASSERT_GE(got.size(), 2u);
    // The first segment is 3 long and ends inside its 4 pixel dash, so the dash reaches its very
    // end.
    EXPECT_NEAR(got[0].x1, 3, 1e-4);
    EXPECT_NEAR(got[1].y0, 0, 1e-4);
    EXPECT_NEAR(got[1].y1, 1, 1e-3) << "the dash begun on the first segment ends a pixel into the last";

    v.clear();
    // Finite lengths, but far too long to walk dash by dash at this size. The step limit keeps the
    // loop short and the vertex list bounded.
    appendGateDashedStrokeWin(v, {{0, 0}, {3e30f, 0}, {3e30f, 3e30f}}, {4, 7, 0.007}, 1, gateGestDashColor);
    expectWholeFiniteTriangles(v, "huge path");
    EXPECT_LE(v.size(), kMaxGateDashSteps * 6);

    v.clear();
    // The second number is the repeat length. At zero the walk along the line would make no
    // progress, so nothing is drawn.
    appendGateDashedStrokeWin(v, {{0, 0}, {10, 0}}, {4, 0, 0.007}, 1, gateGestDashColor);
    EXPECT_TRUE(v.empty()) << "a pattern without a period draws nothing";
}

// ----- Gesture preview -----

TEST_F(GateGestureTilesTest, RectanglePreviewIsTheDashedOutlineSpannedByAnchorAndPointer) {
    // Dragged from lower right to upper left. The outline must still start at the upper left
    // corner and run clockwise, or the dashes would sit elsewhere than in the expected stroke.
    drag({20, 20}, Float2(10, 10));
    const std::vector<GeomVertexGPU> v = gateGesturePreviewGeometryWin(panel("rect"));
    std::vector<GeomVertexGPU> want;
    appendGateDashedStrokeWin(want, {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}, {4, 7, 0.007}, 1.5f,
                              gateGestDashColor);
    ASSERT_EQ(v.size(), want.size());
    // Exact equality holds because both sides go through the same stroke function with the same
    // corners.
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].position, want[i].position) << i;
    EXPECT_EQ(countColor(v, gateGestDashColor), v.size());

    drag({20, 20}, std::nullopt);
    EXPECT_TRUE(gateGesturePreviewGeometryWin(panel("rect")).empty()) << "no pointer position yet";
}

TEST_F(GateGestureTilesTest, EllipseAndRangePreviewsStayInTheirBounds) {
    drag({100, 60}, Float2(200, 120));
    const std::vector<GeomVertexGPU> e = gateGesturePreviewGeometryWin(panel("ellipse"));
    ASSERT_FALSE(e.empty());
    // One box over all vertices is enough here, since only the outer reach of the ellipse matters.
    Box b{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (const GeomVertexGPU& g : e) {
        b.x0 = std::min(b.x0, g.position.x), b.x1 = std::max(b.x1, g.position.x);
        b.y0 = std::min(b.y0, g.position.y), b.y1 = std::max(b.y1, g.position.y);
    }
    // The tolerance of 1 takes in half the stroke width, 0.75, and a gap in the dashes that may
    // fall on the outermost point.
    EXPECT_NEAR(b.x0, 100, 1) << "the inscribed ellipse, within a dash's half width";
    EXPECT_NEAR(b.x1, 200, 1);
    EXPECT_NEAR(b.y0, 60, 1);
    EXPECT_NEAR(b.y1, 120, 1);

    // The band covers the whole plot tile height whatever the vertical drag.
    drag({200, 100}, Float2(120, 110));
    const std::vector<Box> r = quadBoxes(gateGesturePreviewGeometryWin(panel("range")));
    // The loop below proves nothing without dashes, so they are required first.
    ASSERT_FALSE(r.empty());
    float lo = INFINITY, hi = -INFINITY, left = INFINITY, right = -INFINITY;
    for (const Box& q : r) {
        lo = std::min(lo, q.y0), hi = std::max(hi, q.y1);
        left = std::min(left, q.x0), right = std::max(right, q.x1);
    }
    EXPECT_NEAR(lo, -0.75f, 1e-3);
    // The plot tile is 430 - 83 = 347 high, and the stroke reaches half its width beyond it at
    // either end. The drag itself was only 10 pixels tall.
    EXPECT_NEAR(hi, 430 - 83 + 0.75f, 1e-3);
    // Drawn from 200 back to 120, so the smaller value has become the left edge.
    EXPECT_NEAR(left, 120 - 0.75f, 1e-3);
    EXPECT_NEAR(right, 200 + 0.75f, 1e-3);
}

TEST_F(GateGestureTilesTest, FreehandNeedsTwoPointsAndOtherToolsDrawNothing) {
    gGateGestPanelId = 7;
    gGateGestPts = std::vector<Float2>{{10, 10}};
    // A single point has no length to draw a dash along.
    EXPECT_TRUE(gateGesturePreviewGeometryWin(panel("freehand")).empty());
    gGateGestPts->push_back({30, 10});
    const std::vector<Box> dashes = quadBoxes(gateGesturePreviewGeometryWin(panel("freehand")));
    // The dashes start at x = 10, 17 and 24. A stroke closing back to the first point would add
    // more.
    ASSERT_EQ(dashes.size(), 3u) << "4 on 3 off over 20 pixels, open";
    EXPECT_NEAR(dashes[2].x0, 24, 1e-4);

    drag({10, 10}, Float2(90, 90));
    // The gesture state is complete and belongs to this panel, so the tool alone must keep the
    // preview empty.
    for (const char* tool : {"none", "quad", "bisector", ""})
        EXPECT_TRUE(gateGesturePreviewGeometryWin(panel(tool)).empty()) << tool;
}

TEST_F(GateGestureTilesTest, PolygonShowsItsClosingTargetOnlyFromThreeVertices) {
    gGateGestPanelId = 7;
    // A vertex disc is a fan of 12 triangles with 3 vertices each, 36 in all.
    const uint32_t discVerts = 12 * 3;

    // One vertex, no pointer: the vertex disc alone.
    gGateGestPts = std::vector<Float2>{{50, 50}};
    gGateGestCur = std::nullopt;
    EXPECT_EQ(gateGesturePreviewGeometryWin(panel("poly")).size(), discVerts);

    // Two vertices with the pointer on the first: no target.
    gGateGestPts = std::vector<Float2>{{50, 50}, {100, 50}};
    gGateGestCur = Float2(50, 50);
    std::vector<GeomVertexGPU> v = gateGesturePreviewGeometryWin(panel("poly"));
    // The pointer lies on the first vertex, yet no target may show, because a click there would
    // not close a shape of two vertices.
    EXPECT_EQ(countColor(v, gateGestCloseTargetColor), 0u);
    EXPECT_EQ(countColor(v, gateGestCloseTargetFillColor), 0u);
    EXPECT_EQ(countColor(v, Float4(1, 1, 1, 1)), discVerts) << "the white dot of the pointer";

    // Away from it, the dashed hint runs from the pointer back to the first vertex.
    gGateGestCur = Float2(50, 80);
    v = gateGesturePreviewGeometryWin(panel("poly"));
    // The hint is told apart by its colour, since quadBoxes cannot read a list that also holds
    // discs.
    std::vector<GeomVertexGPU> hint;
    for (const GeomVertexGPU& g : v)
        if (g.packedColor == GeomVertexGPU::packColor(gateGestPolyHintColor)) hint.push_back(g);
    const std::vector<Box> dashes = quadBoxes(hint);
    // Measured from the pointer at y = 80 upwards, the dashes cover 80 to 74, 70 to 64 and 60 to
    // 54.
    ASSERT_EQ(dashes.size(), 3u) << "6 on 4 off over 30 pixels";
    EXPECT_NEAR(dashes[0].y1, 80, 1e-4);
    EXPECT_NEAR(dashes[0].y0, 74, 1e-4);
    EXPECT_NEAR(dashes[2].y0, 54, 1e-4) << "off for the last 4 pixels";
    // Across the vertical line the quad is as wide as the stroke.
    EXPECT_NEAR(dashes[2].x1 - dashes[2].x0, 1.4f, 1e-4);
    gGateGestCur = Float2(50, 50);

    // Three vertices, the pointer 12 across and 3 down from the first.
    gGateGestPts = std::vector<Float2>{{50, 50}, {100, 50}, {100, 100}};
    // Exactly at the reach of 12 pixels, where the target must appear just as the click must close
    // the shape.
    gGateGestCur = Float2(62, 53);
    v = gateGesturePreviewGeometryWin(panel("poly"));
    // The ring has 20 segments of one quad each, 120 vertices, and the disc 20 triangles, 60
    // vertices.
    EXPECT_EQ(countColor(v, gateGestCloseTargetColor), 20u * 6) << "the ring";
    EXPECT_EQ(countColor(v, gateGestCloseTargetFillColor), 20u * 3) << "the disc";
    // The target is the last thing drawn, centred on the first vertex.
    const GeomVertexGPU& centre = v[v.size() - 3];
    EXPECT_EQ(centre.position, Float2(50, 50));
    // Target and closing rule have to agree at the limit. If they drifted apart, a click on a
    // visible target could add a vertex instead of closing.
    EXPECT_TRUE(polygonClosesAtWin(*gGateGestPts, Float2(62, 53))) << "and a click there closes it";

    gGateGestCur = Float2(63, 53);
    v = gateGesturePreviewGeometryWin(panel("poly"));
    EXPECT_EQ(countColor(v, gateGestCloseTargetColor), 0u) << "13 pixels away";
    expectWholeFiniteTriangles(v, "polygon");
}

TEST_F(GateGestureTilesTest, PreviewTileLiesOverThePlotTile) {
    drag({10, 10}, Float2(60, 40));
    const GraphPanelState p = panel("rect");
    const std::optional<PlotGPUData> tile = gateGesturePreviewTileWin(p);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->kind, PlotGPUData::Kind::none);
    // The tile starts at the origin and has the plot tile's size, so gesture coordinates can be
    // used unchanged as tile pixels.
    EXPECT_EQ(tile->plotArea, (PlotGPUData::Area{0, 0, 430, 347}));
    EXPECT_EQ(tile->tileSize, (PlotGPUData::Size{430, 347}));
    ASSERT_TRUE(tile->frameGeomBuffer);
    EXPECT_EQ(tile->frameGeomVertexCount, static_cast<int64_t>(gateGesturePreviewGeometryWin(p).size()));
    // The outline travels as frame geometry alone, with neither points nor gate geometry.
    EXPECT_FALSE(tile->pointBuffer);
    EXPECT_FALSE(tile->gateGeomBuffer);

    // The dashes are really there: on at the top edge 2 pixels in, off 5 in.
    const auto pixels = gBackend->renderTileImage(*tile, nullptr, 430, 347, {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    // Rows are 430 pixels wide with 4 bytes to a pixel, and the fourth byte is the alpha value.
    const auto alphaAt = [&](int x, int y) { return (*pixels)[(static_cast<size_t>(y) * 430 + x) * 4 + 3]; };
    // The top side starts at x = 10, so its first dash covers 10 to 14 and the gap 14 to 17. Pixel
    // 12 is drawn and pixel 15 stays clear.
    EXPECT_GT(alphaAt(12, 10), 0);
    EXPECT_EQ(alphaAt(15, 10), 0);
    EXPECT_EQ(alphaAt(30, 25), 0) << "inside";

    drag({10, 10}, std::nullopt);
    EXPECT_FALSE(gateGesturePreviewTileWin(p)) << "nothing to draw, no tile";
    // Restores a drawable gesture, so that the missing backend is the only reason left for having
    // no tile.
    drag({10, 10}, Float2(60, 40));
    gBackend = nullptr;
    EXPECT_FALSE(gateGesturePreviewTileWin(p)) << "no render backend";
}

// ----- Edit handles -----

TEST_F(GateGestureTilesTest, RotationHandleIsRingAndArrowTheOthersSquares) {
    addGate("a.fcs", ellipseGate("e1"));
    GraphPanelState p = panel();
    p.selectedGateId = "e1";
    const std::vector<GateHitTest::Handle> handles = handlesOf(p, (*gFlowWs)->files["a.fcs"].gates["e1"]);
    // Five squares and the rotation handle.
    ASSERT_EQ(handles.size(), 6u);

    const std::vector<GeomVertexGPU> v = gateEditHandlesGeometryWin(p);
    expectWholeFiniteTriangles(v, "ellipse handles");
    // One quad for the face and four for the outline, 30 vertices.
    const size_t square = 6 + 4 * 6;
    // Disc 60, ring 120, arc 144 and arrow head 3, together 327. With five squares of 30 the whole
    // comes to 477.
    const size_t rot = 20 * 3 + 20 * 6 + 24 * 6 + 3;
    EXPECT_EQ(v.size(), 5 * square + rot);
    EXPECT_EQ(countColor(v, gateHandleOutlineColor), 5 * 4 * 6u) << "five squares outlined";
    EXPECT_EQ(countColor(v, gateRotRingColor), 20 * 6u);
    EXPECT_EQ(countColor(v, gateRotArrowColor), 24 * 6 + 3u);

    // The rotation handle comes last: its arc keeps to radius 3.51 and
    // leaves the side towards the gate open, where its arrow head sits.
    const GateHitTest::Handle& r = handles.back();
    ASSERT_EQ(r.name, "rot");
    const uint32_t black = GeomVertexGPU::packColor(gateRotArrowColor);
    // Starts where the rotation handle's vertices begin and stops before the last three, which
    // belong to the arrow head and do not lie on the arc.
    for (size_t i = v.size() - rot; i + 3 < v.size(); ++i) {
        // Disc and ring share this stretch of vertices but have other colours.
        if (v[i].packedColor != black) continue;
        const double dx = v[i].position.x - r.x, dy = v[i].position.y - r.y;
        // Arc vertices lie on both edges of the stroke, so the tolerance has to take in half its
        // width.
        EXPECT_NEAR(std::hypot(dx, dy), 3.51, 0.3) << i;
        EXPECT_FALSE(dx > 2.9 && std::abs(dy) < 1.5) << "the open side " << i;
    }
    // The arrow head is the last triangle. Its first and third vertices are fixed relative to the
    // handle's centre, so the head moves along with it.
    EXPECT_NEAR(v[v.size() - 3].position.x, r.x + 4.0952, 1e-3);
    EXPECT_NEAR(v[v.size() - 3].position.y, r.y - 0.8687, 1e-3);
    EXPECT_NEAR(v[v.size() - 1].position.x, r.x + 0.6894, 1e-3);

    const std::optional<PlotGPUData> tile = gateEditHandlesTileWin(p);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->frameGeomVertexCount, static_cast<int64_t>(v.size()));
    const auto pixels = gBackend->renderTileImage(*tile, nullptr, 430, 347, {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    const auto rgbaAt = [&](double x, double y) {
        // Cuts the position down to whole pixels, which is enough because the marks are several
        // pixels wide.
        const size_t i = (static_cast<size_t>(y) * 430 + static_cast<size_t>(x)) * 4;
        return std::array<uint8_t, 4>{(*pixels)[i], (*pixels)[i + 1], (*pixels)[i + 2], (*pixels)[i + 3]};
    };
    for (const GateHitTest::Handle& h : handles) {
        if (h.name == "rot") {
            // With a transparent background, a high red value can only come from a light fill.
            EXPECT_GT(rgbaAt(h.x, h.y)[0], 200) << "the white disc";
            EXPECT_EQ(rgbaAt(h.x + 10, h.y)[3], 0) << "beyond the ring";
        } else {
            const auto inside = rgbaAt(h.x, h.y);
            EXPECT_GT(inside[0], 200) << h.name << " white face";
            const auto edge = rgbaAt(h.x - 4, h.y);
            // Four pixels left of the centre falls on the outline, where blue outweighs red; on
            // the white face the two would be equal.
            EXPECT_GT(edge[2], edge[0]) << h.name << " blue outline";
            // Seven pixels out is clear again, which bounds the square's size from above.
            EXPECT_EQ(rgbaAt(h.x - 7, h.y)[3], 0) << h.name;
        }
    }
}

TEST_F(GateGestureTilesTest, RectangleGateShowsItsEightSquares) {
    addGate("a.fcs", gate("r1", std::nullopt, 0, 1, "rect"));
    GraphPanelState p = panel();
    p.selectedGateId = "r1";
    const std::vector<GeomVertexGPU> v = gateEditHandlesGeometryWin(p);
    // Eight squares of 30 vertices, 240 in all. A rectangle has no rotation handle, so no ring may
    // be present.
    EXPECT_EQ(v.size(), 8 * (6 + 4 * 6u));
    EXPECT_EQ(countColor(v, gateRotRingColor), 0u);
}

TEST_F(GateGestureTilesTest, HandlesOnlyForASelectedGateThatBelongsOnThePanel) {
    addGate("a.fcs", gate("r1", std::nullopt, 0, 1, "rect"));
    // Its parent is r1, while the panel shows no sub-population, so this gate is not drawn there.
    GateObj child = gate("child", std::string("r1"), 0, 1, "rect");
    addGate("a.fcs", child);
    GateObj other = gate("other", std::nullopt, 2, 3, "rect");
    addGate("a.fcs", other);
    GateObj grouped = gate("grouped", std::nullopt, 0, 1, "rect");
    // Group ids count from 1 and the active group from 0, so this gate belongs to active group 1.
    grouped.groupId = 2;
    addGate("a.fcs", grouped);
    // Without a y channel it fits a histogram of channel 0 but not a plot of two channels.
    addGate("a.fcs", gate("rng", std::nullopt, 0, std::nullopt, "range"));

    // The defaults describe a two-channel plot of a.fcs with no active group and no handles
    // expected, so each case names only what differs.
    struct Case {
        const char* what;
        std::optional<std::string> selected;
        std::string fileId = "a.fcs";
        std::string type = "pseudo";
        int64_t activeGroup = -1;
        bool shown = false;
    };
    const std::vector<Case> cases = {
        {"no selection", std::nullopt},
        {"vanished gate", "gone"},
        {"gate of a sub-population", "child"},
        {"gate of other channels", "other"},
        {"group gate without an active group", "grouped"},
        {"group gate of another group", "grouped", "a.fcs", "pseudo", 0},
        {"group gate of the active group", "grouped", "a.fcs", "pseudo", 1, true},
        {"range gate on a two-channel plot", "rng"},
        {"range gate on a histogram", "rng", "a.fcs", "hist", -1, true},
        {"rectangle on a histogram", "r1", "a.fcs", "hist"},
        {"sample not in the workspace", "r1", "b.fcs"},
        {"the gate itself", "r1", "a.fcs", "pseudo", -1, true},
    };
    for (const Case& c : cases) {
        GraphPanelState p = panel();
        p.selectedGateId = c.selected;
        p.fileId = c.fileId;
        p.graphType = c.type;
        // Set for each case, as the value from the case before would otherwise remain.
        gActiveGroup = c.activeGroup;
        EXPECT_EQ(!gateEditHandlesGeometryWin(p).empty(), c.shown) << c.what;
        // Tile and geometry must agree in each case: a tile exists exactly when there is something
        // to draw.
        EXPECT_EQ(gateEditHandlesTileWin(p).has_value(), c.shown) << c.what;
    }

    GraphPanelState p = panel();
    p.selectedGateId = "r1";
    // The gate is still selected and present, so here the unknown channel is what stops the
    // drawing.
    p.xChan = 99;
    EXPECT_FALSE(gateEditHandlesTileWin(p)) << "no plot geometry";
    gFlowWs = std::nullopt;
    EXPECT_FALSE(gateEditHandlesTileWin(panel())) << "no flow workspace";
}

TEST_F(GateGestureTilesTest, HostileGateGeometryGivesFiniteTrianglesOrNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each gate is selected on a matching panel, so its geometry gets as far as the handle code.
    // Whether handles appear is left open; what counts is that whatever appears can be drawn.
    struct Case {
        const char* what;
        std::string type;
        GateGeom geom;
    };
    std::vector<Case> cases;
    const auto rect = [](double x0, double x1, double y0, double y1) {
        GateGeom g;
        g.x0 = x0, g.x1 = x1, g.y0 = y0, g.y1 = y1;
        return g;
    };
    const auto poly = [](std::vector<std::vector<double>> pts) {
        GateGeom g;
        g.poly = std::move(pts);
        return g;
    };
    cases.push_back({"NaN rectangle", "rect", rect(nan, 500, 10, nan)});
    cases.push_back({"infinite rectangle", "rect", rect(-inf, inf, 10, 500)});
    cases.push_back({"huge rectangle", "rect", rect(-1e300, 1e300, 1e-300, 1e308)});
    cases.push_back({"empty polygon", "poly", poly({})});
    // The second vertex has a single coordinate, so reading its y without a check would run past
    // the end.
    cases.push_back({"short vertex", "poly", poly({{10, 10}, {20}, {30, 30}})});
    cases.push_back({"NaN polygon", "poly", poly({{nan, 10}, {20, nan}, {30, 30}})});
    cases.push_back({"huge polygon", "poly", poly({{1e300, 10}, {-1e300, 1e300}, {30, 30}})});
    GateGeom ell;
    // Mixes a NaN centre, a huge radius and an infinite angle, whose sine and cosine are NaN.
    ell.cx = 0.5, ell.cy = nan, ell.rx = 1e300, ell.ry = 0.1, ell.angle = inf, ell.space = "disp";
    cases.push_back({"broken ellipse", "ellipse", ell});
    GateGeom big;
    // All values are finite here, but the handle positions lie far beyond what a pixel coordinate
    // can use.
    big.cx = 0.5, big.cy = 0.5, big.rx = 1e200, big.ry = 1e200, big.angle = 0.3, big.space = "disp";
    cases.push_back({"vast ellipse", "ellipse", big});

    for (const Case& c : cases) {
        // A fresh workspace for each case leaves "h" as the only gate.
        gFlowWs = FlowWorkspace();
        GateObj g = gate("h", std::nullopt, 0, 1, c.type);
        g.geom = c.geom;
        addGate("a.fcs", g);
        GraphPanelState p = panel();
        p.selectedGateId = "h";
        const std::vector<GeomVertexGPU> v = gateEditHandlesGeometryWin(p);
        expectWholeFiniteTriangles(v, c.what);
        for (const GeomVertexGPU& vert : v) {
            // The limit applies to a handle's centre. The extra 10 pixels leave room for the
            // square or ring drawn around it.
            EXPECT_LE(std::abs(vert.position.x), kMaxGateHandleCoordPx + 10) << c.what;
            EXPECT_LE(std::abs(vert.position.y), kMaxGateHandleCoordPx + 10) << c.what;
        }
        // An empty list must give no tile at all, and not a tile without vertices.
        EXPECT_EQ(gateEditHandlesTileWin(p).has_value(), !v.empty()) << c.what;
    }
}

TEST_F(GateGestureTilesTest, HandlesNeedARenderBackend) {
    addGate("a.fcs", gate("r1", std::nullopt, 0, 1, "rect"));
    GraphPanelState p = panel();
    p.selectedGateId = "r1";
    // Shows first that the tile exists with a backend, so that its absence below can only come
    // from the missing one.
    ASSERT_TRUE(gateEditHandlesTileWin(p));
    gBackend = nullptr;
    EXPECT_FALSE(gateEditHandlesTileWin(p));
}

}  // namespace
