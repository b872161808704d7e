// The content area of the active page as the layout window sees it: the sheet
// with negative or NaN sides, content off the sheet, the one-entry cache in
// the document state and when it is recomputed, and moving vertex lists into
// tile coordinates.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

using layoutdoc_test::item;
using layoutdoc_test::page;
using layoutdoc_test::rect;

class LayoutContentBoundsWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        gSheetW = 794;
        gSheetH = 1123;
    }
    void TearDown() override { resetDocumentsForTesting(); }

    std::shared_ptr<LayoutDoc> makeDoc(std::vector<Annotation> annots, std::vector<PlotItem> items = {}) {
        auto doc = LayoutDoc::make({page(std::move(annots), std::move(items))}, 0);
        gLayoutDoc = doc;
        return doc;
    }
};

TEST_F(LayoutContentBoundsWinTest, WithoutADocumentTheSheetWithNoNegativeSide) {
    struct Case {
        float w, h;
        CGRect expected;
    };
    const Case cases[] = {{794, 1123, {0, 0, 794, 1123}},
                          {-5, 1123, {0, 0, 0, 1123}},
                          {794, -1, {0, 0, 794, 0}},
                          {NAN, 20, {0, 0, 0, 20}}};
    for (const Case& c : cases) {
        gSheetW = c.w;
        gSheetH = c.h;
        EXPECT_EQ(layoutContentBoundsWin(), c.expected) << c.w << " x " << c.h;
    }
    // Nothing is cached without a document.
    EXPECT_EQ(gLayoutContentBoundsAnnotRev.get(), -1);
    EXPECT_EQ(gLayoutContentBoundsCache.get(), CGRect());
}

TEST_F(LayoutContentBoundsWinTest, ContentOffTheSheetWidensTheAreaAndTheSheetStaysInside) {
    // An object 200 pixels left of the sheet and one below it.
    makeDoc({rect("a1", -200, 10, 50, 50), rect("a2", 300, 1200, 50, 50)});
    const CGRect bounds = layoutContentBoundsWin();
    EXPECT_LT(bounds.minX(), -200);
    EXPECT_GT(bounds.maxY(), 1250);
    EXPECT_LE(bounds.minY(), 0);
    EXPECT_GE(bounds.maxX(), 794);
    const CGPoint origin = layoutContentOriginWin();
    EXPECT_EQ(origin.x, bounds.minX());
    EXPECT_EQ(origin.y, bounds.minY());
}

TEST_F(LayoutContentBoundsWinTest, ANegativeSheetWidthCountsAsZeroWithADocumentToo) {
    // A plot item's area reaches an inch past its box.
    makeDoc({}, {item("p1", 100, 100, 100, 80)});
    gSheetW = -5;
    EXPECT_EQ(layoutContentBoundsWin(), CGRect(0, 0, 296, 1123));
    EXPECT_EQ(gLayoutContentBoundsPaperSize.get(), CGSize(0, 1123));
}

TEST_F(LayoutContentBoundsWinTest, AReplacedDocumentIsNeverAnsweredFromTheLastOnesCache) {
    auto first = makeDoc({rect("a1", -200, 10, 20, 20)});
    EXPECT_LT(layoutContentBoundsWin().minX(), -199);
    // The new document starts its revision counters where the first one started.
    auto second = makeDoc({rect("b1", 10, 10, 20, 20)});
    ASSERT_EQ(second->annotationRevision(), first->annotationRevision());
    ASSERT_EQ(second->itemRevision(), first->itemRevision());
    EXPECT_EQ(layoutContentBoundsWin(), CGRect(0, 0, 794, 1123));
    // Nor once the first document is gone and another takes its place.
    first.reset();
    gLayoutDoc = nullptr;
    makeDoc({rect("c1", 10, -50, 20, 20)});
    EXPECT_LT(layoutContentBoundsWin().minY(), -49);
}

TEST_F(LayoutContentBoundsWinTest, TheCacheAnswersUntilARevisionOrTheSheetChanges) {
    auto doc = makeDoc({rect("a1", 10, 10, 20, 20)});
    const CGRect first = layoutContentBoundsWin();
    EXPECT_EQ(first, CGRect(0, 0, 794, 1123));
    EXPECT_EQ(gLayoutContentBoundsCache.get(), first);
    EXPECT_EQ(gLayoutContentBoundsAnnotRev.get(), doc->annotationRevision());
    EXPECT_EQ(gLayoutContentBoundsItemRev.get(), doc->itemRevision());
    EXPECT_EQ(gLayoutContentBoundsPaperSize.get(), CGSize(794, 1123));

    // A planted rectangle shows which path answered.
    const CGRect planted(1, 2, 3, 4);
    gLayoutContentBoundsCache = planted;
    EXPECT_EQ(layoutContentBoundsWin(), planted);
    EXPECT_EQ(layoutContentOriginWin().x, 1);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"an object added", [&] { doc->insertAnnotations({rect("a2", -300, 5, 10, 10)}, false, false, true); }},
        {"a plot item added", [&] { doc->appendPlotItem(item("p1", 400, 1100, 100, 80)); }},
        {"the sheet turned", [&] {
             gSheetW = 1123;
             gSheetH = 794;
         }},
    };
    for (const Change& c : changes) {
        gLayoutContentBoundsCache = planted;
        c.apply();
        const CGRect fresh = layoutContentBoundsWin();
        EXPECT_NE(fresh, planted) << c.what;
        EXPECT_EQ(gLayoutContentBoundsCache.get(), fresh) << c.what;
        EXPECT_EQ(gLayoutContentBoundsAnnotRev.get(), doc->annotationRevision()) << c.what;
        EXPECT_EQ(gLayoutContentBoundsItemRev.get(), doc->itemRevision()) << c.what;
        EXPECT_EQ(gLayoutContentBoundsPaperSize.get(), CGSize(gSheetW.get(), gSheetH.get())) << c.what;
        EXPECT_EQ(layoutContentBoundsWin(), fresh) << c.what;
    }
    // All three changes together: the object left of the sheet, the item below it.
    const CGRect last = layoutContentBoundsWin();
    EXPECT_LT(last.minX(), -300);
    EXPECT_GT(last.maxY(), 1180);
    EXPECT_GE(last.maxX(), 1123);
}

TEST(ShiftGeomWin, AZeroOffsetLeavesTheListAlone) {
    std::vector<GeomVertexGPU> geom = {{{1.5f, -2}, Float4(1, 0, 0, 1)}, {{-0.0f, 7}, Float4(0, 1, 0, 0.5f)}};
    geom[0].pad = 0xdeadbeef;
    const std::vector<GeomVertexGPU> before = geom;
    const GeomVertexGPU* storage = geom.data();
    shiftGeomWin(0, 0, geom);
    ASSERT_EQ(geom.data(), storage);
    ASSERT_EQ(geom.size(), before.size());
    for (size_t i = 0; i < geom.size(); ++i) {
        EXPECT_EQ(std::signbit(geom[i].position.x), std::signbit(before[i].position.x));
        EXPECT_EQ(geom[i], before[i]);
        EXPECT_EQ(geom[i].pad, before[i].pad);
    }
}

TEST(ShiftGeomWin, MovesEveryPositionByTheNegatedOffsetAndKeepsTheRest) {
    std::vector<GeomVertexGPU> geom = {{{1.5f, -2}, Float4(1, 0, 0, 1)}, {{10, 20}, Float4(0, 1, 0, 0.5f)}};
    std::vector<GeomVertexGPU> before = geom;
    shiftGeomWin(5, -3, geom);
    ASSERT_EQ(geom.size(), 2u);
    for (size_t i = 0; i < geom.size(); ++i) {
        EXPECT_EQ(geom[i].position, Float2(before[i].position.x - 5, before[i].position.y + 3));
        EXPECT_EQ(geom[i].packedColor, before[i].packedColor);
    }

    std::vector<GlyphVertexGPU> glyphs = {{{0, 0}, {0.25f, 0.5f}}, {{-4, 8}, {1, 1}}};
    shiftGeomWin(5, -3, glyphs);
    EXPECT_EQ(glyphs[0], GlyphVertexGPU({-5, 3}, {0.25f, 0.5f}));
    EXPECT_EQ(glyphs[1], GlyphVertexGPU({-9, 11}, {1, 1}));

    // Only one axis moves when the other offset is zero.
    std::vector<GeomVertexGPU> one = {{{1, 1}, Float4(1, 1, 1, 1)}};
    shiftGeomWin(0, 2, one);
    EXPECT_EQ(one[0].position, Float2(1, -1));

    // A band's three lists move together, colours and texture coordinates kept.
    std::vector<AnnotGlyphVertex> bandGlyphs = {{{2, 2}, {0.5f, 0.5f}, Float4(0, 0, 0, 1)}};
    std::vector<GeomVertexGPU> boxes = {{{3, 3}, Float4(1, 1, 1, 1)}};
    std::vector<GeomVertexGPU> shapes = {{{4, 4}, Float4(1, 0, 0, 1)}};
    shiftTileGeomWin(-10, 1, bandGlyphs, boxes, shapes);
    EXPECT_EQ(bandGlyphs[0], AnnotGlyphVertex({12, 1}, {0.5f, 0.5f}, Float4(0, 0, 0, 1)));
    EXPECT_EQ(boxes[0].position, Float2(13, 2));
    EXPECT_EQ(shapes[0].position, Float2(14, 3));
}

}  // namespace
