// The rubber band and the rubber line over the layout page, the end of a
// marquee selection, and the guide and page-grip hit tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "renderer/AnnotationPrimitives.h"
#include "renderer/UIPrimitives.h"

namespace {

using layoutdoc_test::page;
using layoutdoc_test::rect;

// The builders under test take no arguments and read shared globals, so the helpers here write the
// band, the document and the pointer into those globals first. Nothing is drawn until a test calls
// a builder itself.
class MarqueeTilesTest : public shell_test::WithA4Sheet {
protected:
    // The first pair is the corner where the drag began, the second the pointer. They are stored
    // as given, so a caller may pass a band drawn up or to the left.
    static void band(float x0, float y0, float x1, float y1) {
        gMarqueeActive = true;
        gMarqueeStartSX = x0;
        gMarqueeStartSY = y0;
        gMarqueeCurSX = x1;
        gMarqueeCurSY = y1;
    }
    // A polygon draft through the points, the pointer at (x, y).
    static std::shared_ptr<LayoutDoc> draft(const std::vector<Float2>& points, float x, float y) {
        // The first point opens the draft and the loop adds the rest from index 1, so points must
        // hold at least one entry. The document returned is the one gLayoutDoc holds.
        auto doc = LayoutDoc::make({page({})}, 0);
        doc->beginDraft("polygon", points[0].x, points[0].y, "#000000", 1);
        for (size_t i = 1; i < points.size(); ++i) doc->addDraftPoint(points[i].x, points[i].y);
        gLayoutDoc = doc;
        gDraftCursorValid = true;
        gDraftCursorSX = x;
        gDraftCursorSY = y;
        return doc;
    }
    // Expected counts come from the same dash routine the preview is built with, so a test with a
    // slanted line need not work out its dashes by hand.
    static int64_t dashVertices(std::vector<Float2> line) {
        std::vector<GeomVertexGPU> v;
        appendDashedPolylineWin(line, draftPreviewColor, v);
        return static_cast<int64_t>(v.size());
    }
    // Only the number of vertices is compared, so it does not matter that this ring lies at the
    // origin and not at the draft's first point.
    static int64_t ringVertices() {
        std::vector<GeomVertexGPU> v;
        appendCircleRing(v, 0, 0, 5, 5, 1.2f, draftPreviewColor, 20);
        return static_cast<int64_t>(v.size());
    }
};

// The [min, max] extent along x (or y) of each quad of six vertices.
std::vector<std::pair<float, float>> dashSpans(const std::vector<GeomVertexGPU>& v, bool alongY) {
    std::vector<std::pair<float, float>> spans;
    // An incomplete group at the end is skipped, so the inner loop cannot read past the vector.
    for (size_t i = 0; i + 6 <= v.size(); i += 6) {
        // Starting from the infinities lets the first vertex set both ends, and the result does
        // not depend on the order of the six vertices.
        float lo = INFINITY, hi = -INFINITY;
        for (size_t k = i; k < i + 6; ++k) {
            const float c = alongY ? v[k].position.y : v[k].position.x;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        spans.emplace_back(lo, hi);
    }
    return spans;
}

void expectSpans(const std::vector<std::pair<float, float>>& got, const std::vector<std::pair<float, float>>& want,
                 const char* what) {
    // A size mismatch leaves this helper before want is indexed out of range. It does not stop the
    // calling test, which goes on with its next line.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-4) << what << " dash " << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-4) << what << " dash " << i;
    }
}

TEST_F(MarqueeTilesTest, TheMarqueeIsAOnePixelOutlineOverTheContentArea) {
    // The rectangle at x = -200 pushes the content bounds past the left edge of the sheet, so the
    // tile gets a negative origin and the pixel lookup below has to allow for it.
    gLayoutDoc = LayoutDoc::make({page({rect("far", -200, 50)})}, 0);
    gLayoutFit = 0.5f;
    // Drawn from the lower right to the upper left: the edges lie at x = 40 and 100 and at y = 20
    // and 80.
    band(100, 80, 40, 20);
    buildMarqueeTileWin();
    ASSERT_TRUE(gMarqueeTile->has_value());
    const SheetTile& tile = **gMarqueeTile;
    const CGRect bounds = layoutContentBoundsWin();
    EXPECT_EQ(tile.sheet, (SheetRect{static_cast<float>(bounds.minX()), static_cast<float>(bounds.minY()),
                                     static_cast<float>(bounds.width()), static_cast<float>(bounds.height())}));
    EXPECT_LT(tile.sheet.x, -199) << "the content reaches left of the sheet";
    // Each edge is one quad of two triangles, six vertices, so four edges make 24.
    EXPECT_EQ(tile.data.frameGeomVertexCount, 24) << "four edges";
    EXPECT_EQ(tile.data.tileSize, (PlotGPUData::Size{tile.sheet.w, tile.sheet.h}));

    // Drawn at the band's own size, the frame lies on the band's edges; at
    // zoom 0.5 its one screen pixel is 2 design pixels wide.
    const auto pixels = gBackend->renderTileImage(tile.data, nullptr, static_cast<int64_t>(tile.sheet.w),
                                                  static_cast<int64_t>(tile.sheet.h), {0, 0, 0, 0});
    ASSERT_TRUE(pixels);
    // Takes layout coordinates and subtracts the tile's origin: with an origin of -200, x = 40
    // falls in column 240. A pixel has four bytes and the fourth is alpha. This holds only because
    // the image is rendered at one pixel per design unit.
    const auto alphaAt = [&](float x, float y) {
        const auto px = static_cast<size_t>(x - tile.sheet.x), py = static_cast<size_t>(y - tile.sheet.y);
        return (*pixels)[(py * static_cast<size_t>(tile.sheet.w) + px) * 4 + 3];
    };
    EXPECT_GT(alphaAt(70.5f, 20), 0) << "top edge";
    EXPECT_GT(alphaAt(40, 50.5f), 0) << "left edge";
    EXPECT_EQ(alphaAt(70.5f, 23), 0) << "below the top edge";
    EXPECT_EQ(alphaAt(70.5f, 50.5f), 0) << "inside";

    band(10, 10, 10, 10);
    buildMarqueeTileWin();
    EXPECT_FALSE(gMarqueeTile->has_value()) << "a band without extent has no outline";
    // This band has an extent again, so the absent backend is the one reason left for having no
    // tile.
    band(10, 10, 50, 50);
    gBackend = nullptr;
    buildMarqueeTileWin();
    EXPECT_FALSE(gMarqueeTile->has_value()) << "no render backend";
}

TEST_F(MarqueeTilesTest, FinishingTheBandSelectsOnlyWhenItIsMoreThanAClick) {
    struct Case {
        const char* what;
        float x1, y1;
        bool additive;
        std::vector<std::string> selected;
    };
    // "a" starts selected; "b" lies inside each band that is larger than a click.
    const Case cases[] = {
        {"3 x 100 selects (its height exceeds 3)", 303, 400, false, {}},
        {"100 x 3 selects", 400, 303, false, {}},
        {"3 x 3 is a click", 303, 303, false, {"a"}},
        {"a band round b selects it", 400, 400, false, {"b"}},
        {"additive keeps the selection", 400, 400, true, {"a", "b"}},
    };
    // The two thin bands end at 303 in one direction, short of b at 320, and do not reach a
    // either. Their empty result therefore shows that a selection ran and replaced a, while the 3
    // x 3 click leaves a selected.
    for (const Case& c : cases) {
        gLayoutDoc = LayoutDoc::make({page({rect("a", 10, 10), rect("b", 320, 320, 20, 20)})}, 0);
        gLayoutDoc.get()->setSelection({"a"}, false);
        band(300, 300, c.x1, c.y1);
        // The tile is built before the band is finished, so the check at the end of the round sees
        // it being removed and not merely absent.
        buildMarqueeTileWin();
        ASSERT_TRUE(gMarqueeTile->has_value()) << c.what;
        finishMarqueeWin(c.additive);
        EXPECT_EQ(gLayoutDoc.get()->selectedIds(), c.selected) << c.what;
        EXPECT_FALSE(gMarqueeActive) << c.what;
        EXPECT_FALSE(gMarqueeTile->has_value()) << c.what;
    }
    // A band drawn from right to left takes the same rectangle.
    gLayoutDoc = LayoutDoc::make({page({rect("b", 320, 320, 20, 20)})}, 0);
    band(400, 400, 300, 300);
    finishMarqueeWin(false);
    EXPECT_EQ(gLayoutDoc.get()->selectedIds(), std::vector<std::string>{"b"});
    // Without a layout document the band still ends.
    gLayoutDoc = nullptr;
    // The band is well over the size of a click, so finishing it would select if there were a
    // document to select in.
    band(0, 0, 100, 100);
    finishMarqueeWin(false);
    EXPECT_FALSE(gMarqueeActive);
}

TEST_F(MarqueeTilesTest, DashesRunFourOnThreeOffAcrossTheVertices) {
    std::vector<GeomVertexGPU> v;
    // The dash covers 0 to 4, the gap 4 to 7, and the next dash would run from 7 to 11 but is cut
    // off at the end of the line.
    appendDashedPolylineWin({{0, 0}, {10, 0}}, draftPreviewColor, v);
    expectSpans(dashSpans(v, false), {{0, 4}, {7, 10}}, "a line of length 10");
    // The line lies on y = 0, so a width of 1 puts the vertices half a unit to either side.
    for (const GeomVertexGPU& g : v) EXPECT_NEAR(std::abs(g.position.y), 0.5f, 1e-6) << "width 1";

    // The second segment goes on where the first stopped: one more unit of
    // dash, a gap of 3, then a whole dash.
    v.clear();
    appendDashedPolylineWin({{0, 0}, {10, 0}, {10, 10}}, draftPreviewColor, v);
    // Two dashes on each segment, six vertices each. The check also has to come before the slice
    // below, which skips the 12 vertices of the first segment.
    ASSERT_EQ(v.size(), 24u);
    const std::vector<GeomVertexGPU> second(v.begin() + 12, v.end());
    expectSpans(dashSpans(second, true), {{0, 1}, {4, 8}}, "the segment after the corner");

    // A degenerate segment draws nothing and keeps the phase.
    std::vector<GeomVertexGPU> plain, degenerate;
    // The vertex at 2 falls inside the first dash, which comes out as two quads, 0 to 2 and 2 to
    // 4. The gap then ends at 7 and the last dash is cut at 9.
    appendDashedPolylineWin({{0, 0}, {2, 0}, {9, 0}}, draftPreviewColor, plain);
    appendDashedPolylineWin({{0, 0}, {2, 0}, {2, 0}, {9, 0}}, draftPreviewColor, degenerate);
    ASSERT_EQ(degenerate.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(degenerate[i].position, plain[i].position) << i;
    expectSpans(dashSpans(plain, false), {{0, 2}, {2, 4}, {7, 9}}, "a dash split at a vertex");

    v.clear();
    // One point, no points and a segment whose length is not a number each add nothing. The calls
    // append to the same vector, so one check at the end covers the three.
    appendDashedPolylineWin({{5, 5}}, draftPreviewColor, v);
    appendDashedPolylineWin({}, draftPreviewColor, v);
    appendDashedPolylineWin({{0, 0}, {NAN, 0}}, draftPreviewColor, v);
    EXPECT_TRUE(v.empty());
}

TEST_F(MarqueeTilesTest, TheRubberLineRunsFromTheLastPointToThePointer) {
    // The rubber line is 10 units long, from (100, 100) to (110, 100), which gives two dashes or
    // 12 vertices.
    draft({{100, 100}}, 110, 100);
    buildDraftPreviewWin();
    ASSERT_TRUE(gDraftPreviewTile->has_value());
    EXPECT_EQ((*gDraftPreviewTile)->data.frameGeomVertexCount, 12) << "dashes over [0, 4] and [7, 10]";
    const CGRect bounds = layoutContentBoundsWin();
    EXPECT_EQ((*gDraftPreviewTile)->sheet.x, static_cast<float>(bounds.minX()));

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each change takes away one thing the preview needs. Moving the pointer to x = 100 puts it
    // exactly on the last point, which leaves a line of no length.
    const Case cases[] = {
        {"pointer not known", [] { gDraftCursorValid = false; }},
        {"no draft", [] { gLayoutDoc.get()->cancelDraft(); }},
        {"no layout document", [] { gLayoutDoc = nullptr; }},
        {"no render backend", [] { gBackend = nullptr; }},
        {"pointer on the last point", [] { gDraftCursorSX = 100; }},
    };
    const auto backend = gBackend;
    for (const Case& c : cases) {
        // The changes write to globals and would carry over, so each round sets the draft, the
        // pointer and the backend again. A tile is built before the change, which shows that the
        // second build clears an old preview.
        draft({{100, 100}}, 110, 100);
        gBackend = backend;
        buildDraftPreviewWin();
        ASSERT_TRUE(gDraftPreviewTile->has_value()) << c.what;
        c.change();
        buildDraftPreviewWin();
        EXPECT_FALSE(gDraftPreviewTile->has_value()) << c.what;
    }
    gBackend = backend;
}

TEST_F(MarqueeTilesTest, TheClosingRingShowsNearTheFirstPointOnceThreePointsArePlaced) {
    // The first and the last point differ, so the ring round (100, 100) can be told from the
    // rubber line, which starts at (300, 300).
    const std::vector<Float2> triangle = {{100, 100}, {300, 100}, {300, 300}};
    struct Case {
        const char* what;
        std::vector<Float2> points;
        float x, y;
        bool ring;
    };
    // At zoom 0.5 the 12 screen pixels are 24 design pixels.
    const Case cases[] = {
        {"23 from the first point", triangle, 123, 100, true},
        {"just inside 24", triangle, 100, 123.9f, true},
        {"25 from the first point", triangle, 125, 100, false},
        {"two points only", {{100, 100}, {300, 100}}, 105, 100, false},
    };
    gLayoutFit = 0.5f;
    for (const Case& c : cases) {
        draft(c.points, c.x, c.y);
        buildDraftPreviewWin();
        ASSERT_TRUE(gDraftPreviewTile->has_value()) << c.what;
        // The rubber line is drawn with or without the ring, so the ring shows up as extra
        // vertices on top of the dashes.
        const int64_t line = dashVertices({c.points.back(), {c.x, c.y}});
        EXPECT_EQ((*gDraftPreviewTile)->data.frameGeomVertexCount, line + (c.ring ? ringVertices() : 0)) << c.what;
    }
    gLayoutFit = 2;
    // The pointer is 11 design pixels from the first point: within 12 but beyond 12 / 2 = 6, so a
    // reach that ignored the zoom would draw a ring here.
    draft(triangle, 111, 100);
    buildDraftPreviewWin();
    ASSERT_TRUE(gDraftPreviewTile->has_value());
    EXPECT_EQ((*gDraftPreviewTile)->data.frameGeomVertexCount, dashVertices({triangle.back(), {111, 100}}))
        << "at zoom 2 the reach is 6 design pixels";
}

TEST_F(MarqueeTilesTest, ABezierDraftDrawsItsPreviewPathDashed) {
    auto doc = LayoutDoc::make({page({})}, 0);
    doc->beginDraft("bezier", 100, 100, "#000000", 1);
    doc->addDraftPoint(200, 100);
    gLayoutDoc = doc;
    gDraftCursorValid = true;
    gDraftCursorSX = 200;
    gDraftCursorSY = 200;
    // The tool mode decides between the curve and the straight leg, not the kind of the draft: the
    // same bezier draft is built again below under another tool.
    gLayoutToolMode = "bezier";
    buildDraftPreviewWin();
    ASSERT_TRUE(gDraftPreviewTile->has_value());
    // The path is asked for with the pointer position set above, so both sides describe the same
    // curve.
    const auto path = doc->draftPreviewCommands(200, 200);
    ASSERT_TRUE(path);
    const int64_t alongPath = dashVertices(bezierPathToPolyline(*path));
    EXPECT_EQ((*gDraftPreviewTile)->data.frameGeomVertexCount, alongPath);
    // The last leg is 100 units long and a dash starts every 7 units, from 0 to 98, so it takes 15
    // dashes or 90 vertices. The path through the first point needs more.
    EXPECT_GT(alongPath, dashVertices({{200, 100}, {200, 200}})) << "the whole path, not just the last leg";

    // Under another tool the rubber line is the straight last leg.
    gLayoutToolMode = "select";
    buildDraftPreviewWin();
    ASSERT_TRUE(gDraftPreviewTile->has_value());
    EXPECT_EQ((*gDraftPreviewTile)->data.frameGeomVertexCount, dashVertices({{200, 100}, {200, 200}}));
}

TEST_F(MarqueeTilesTest, GuideHits) {
    struct Case {
        const char* what;
        std::optional<LayoutGuides> guides;
        double x, y;
        std::optional<std::string> hit;
    };
    // The vertical guide stands at x = 200 and the horizontal one at y = 300. The cases set the
    // reach at 3.5 inclusive: 203.5 and 296.5 still hit, 203.6 and 303.6 do not.
    const LayoutGuides both{true, 200.0, 300.0, false, false};
    const Case cases[] = {
        {"3.5 from both: the horizontal one wins", both, 203.5, 296.5, "h"},
        {"near the vertical guide only", both, 197, 100, "v"},
        {"near the horizontal guide only", both, 50, 303, "h"},
        {"just beyond both", both, 203.6, 303.6, std::nullopt},
        {"guides off", LayoutGuides{false, 200.0, 300.0, {}, {}}, 200, 300, std::nullopt},
        {"switch unset", LayoutGuides{{}, 200.0, 300.0, {}, {}}, 200, 300, std::nullopt},
        {"no guides", std::nullopt, 200, 300, std::nullopt},
        {"on, without positions", LayoutGuides{true, {}, {}, {}, {}}, 0, 0, std::nullopt},
    };
    // Hits need the switch to be set and true. The last case asks at (0, 0), so a guide without a
    // position must not be taken for one at 0.
    for (const Case& c : cases) {
        Layout l = page({});
        l.guides = c.guides;
        gLayoutDoc = LayoutDoc::make({l}, 0);
        EXPECT_EQ(guideHitWin(c.x, c.y), c.hit) << c.what;
    }
    gLayoutDoc = nullptr;
    EXPECT_EQ(guideHitWin(200, 300), std::nullopt) << "no layout document";
}

TEST_F(MarqueeTilesTest, SheetGripHitsNeedASheet) {
    // The point lies on the right and the bottom edge at once, and the corner wins over both.
    EXPECT_EQ(sheetHandleHitWin(794, 1123), "se");
    EXPECT_EQ(sheetHandleHitWin(794, 500), "e");
    EXPECT_EQ(sheetHandleHitWin(400, 1123), "s");
    EXPECT_EQ(sheetHandleHitWin(400, 500), std::nullopt);
    // With a height of 0, the point (794, 0) would be the corner of the collapsed sheet, yet there
    // is no grip. A height that is not a number gives none either, even beside the right edge.
    gSheetH = 0;
    EXPECT_EQ(sheetHandleHitWin(794, 0), std::nullopt);
    gSheetH = NAN;
    EXPECT_EQ(sheetHandleHitWin(794, 500), std::nullopt);
}

TEST(ResizeHandleFractionsTest, EightHandlesInTheFrameTableOrder) {
    // The handles run clockwise from the top left corner. Position in the table is compared as
    // well as content, so reordering the entries fails the test.
    const auto& h = resizeHandleFractions();
    const std::vector<std::tuple<std::string, float, float>> want = {
        {"nw", 0, 0}, {"n", 0.5f, 0}, {"ne", 1, 0}, {"e", 1, 0.5f},
        {"se", 1, 1}, {"s", 0.5f, 1}, {"sw", 0, 1}, {"w", 0, 0.5f}};
    ASSERT_EQ(h.size(), want.size());
    for (size_t i = 0; i < h.size(); ++i)
        EXPECT_EQ(std::make_tuple(std::string(h[i].name), h[i].fx, h[i].fy), want[i]) << i;
}

}  // namespace
