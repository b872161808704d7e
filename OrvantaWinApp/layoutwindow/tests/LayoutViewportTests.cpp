/*
 * Checks how the layout view settles its zoom and scroll, where its scrollbars lie, and which
 * chrome element a point hits. The viewport step reads the sheet size, client size and content
 * origin from globals, settles the zoom before the scroll limits that depend on it, and writes
 * both back with the page offset and the scrollbar rectangles. Tests therefore set the globals,
 * run the step and read them again. The scrollbar function takes zoom and view as arguments but
 * still reads sheet size and scroll from the globals. The hit lookups work on their arguments
 * alone and need no fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

// One centimetre in page units at 96 units per inch: 96 / 2.54 = 37.795.
constexpr float kM = 37.795277f;

class LayoutViewportTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetDocumentsForTesting();
        // An A4 page at 96 units per inch, rounded: 210 mm is 794 units and 297 mm is 1123.
        gSheetW = 794;
        gSheetH = 1123;
        gLayoutChrome->contentLeft = 20;
        gLayoutChrome->contentTop = 80;
        gSwapW = 1020;  // a content area 1000 pixels wide
        gSwapH = 880;   // and 800 high
    }
    void TearDown() override { resetDocumentsForTesting(); }
};

TEST_F(LayoutViewportTest, SwitchingLayoutsFitsThePageWidthWithOneCentimetreMargins) {
    // A cleared flag asks the step for a new fit. The zoom and scroll set below are leftovers that
    // must be replaced, not clamped.
    gLayoutZoomSet = false;
    gLayoutFit = 3;
    gLayoutScrollX = 500;
    gLayoutScrollY = 500;
    const std::optional<LayoutViewportFrame> frame = layoutViewportStepWin();
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->zoom, (1000 - 75.590553) / 794, 1e-5);
    EXPECT_NEAR(frame->zoom, 1.1642, 1e-4);
    EXPECT_FLOAT_EQ(gLayoutFit.get(), frame->zoom);
    EXPECT_TRUE(gLayoutZoomSet.get());
    // Scroll is measured in page units, so a negative value shows space before the page. Here that
    // is one centimetre at the left and the top.
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), -kM);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), -kM);
    // The page's top-left corner sits 1 cm of zoomed page (about 44 pixels)
    // inside the content area.
    EXPECT_NEAR(gLayoutOffX.get() - 20, 44, 0.1);
    EXPECT_NEAR(gLayoutOffY.get() - 80, 44, 0.1);
    EXPECT_EQ(*frame, (LayoutViewportFrame{20, 80, 1000, 800, frame->zoom}));
    // The zoomed page is the content width less two centimetres of client pixels.
    EXPECT_NEAR(frame->zoom * 794, 1000 - 75.590553, 1e-3);
}

TEST_F(LayoutViewportTest, AKeptZoomIsClampedToItsLimits) {
    struct Case {
        float requested;
        float want;
    };
    const Case cases[] = {{0.01f, 0.05f}, {50, 29.2f}, {0, 0.05f}, {-2, 0.05f}, {1.5f, 1.5f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.05f}};
    for (const Case& c : cases) {
        // The flag has to be set, or the step would fit the page width and ignore the requested
        // zoom. Zero, negative and NaN requests all end at the lower limit.
        gLayoutZoomSet = true;
        gLayoutFit = c.requested;
        ASSERT_TRUE(layoutViewportStepWin());
        EXPECT_FLOAT_EQ(gLayoutFit.get(), c.want) << c.requested;
    }
}

TEST_F(LayoutViewportTest, ScrollStopsOneCentimetreBeyondEitherEndOfThePage) {
    const float zoom = 2;
    struct Case {
        float requestedX, requestedY;
        float wantX, wantY;
    };
    // The view shows 1000 / 2 = 500 page units, so the last scroll is 794 - 500 + 37.795 =
    // 331.795. Vertically it is 1123 - 400 + 37.795 = 760.795.
    const float upperX = 794 - 1000 / zoom + kM;
    const float upperY = 1123 - 800 / zoom + kM;
    const Case cases[] = {{1e6f, 1e6f, upperX, upperY},
                          {-1e6f, -500, -kM, -kM},
                          {100, 200, 100, 200},
                          {std::numeric_limits<float>::quiet_NaN(), 0, -kM, 0}};
    for (const Case& c : cases) {
        gLayoutFit = zoom;
        gLayoutScrollX = c.requestedX;
        gLayoutScrollY = c.requestedY;
        ASSERT_TRUE(layoutViewportStepWin());
        EXPECT_FLOAT_EQ(gLayoutScrollX.get(), c.wantX) << c.requestedX;
        EXPECT_FLOAT_EQ(gLayoutScrollY.get(), c.wantY) << c.requestedY;
        // The offset follows from the clamped scroll, not the requested one. At the far stop it is
        // 20 - 2 * 331.795 = -643.59.
        EXPECT_FLOAT_EQ(gLayoutOffX.get(), 20 - zoom * c.wantX);
        EXPECT_FLOAT_EQ(gLayoutOffY.get(), 80 - zoom * c.wantY);
    }
    // At the far stop the page's far edge lies 1 cm inside the view's far edge.
    gLayoutScrollX = 1e6f;
    ASSERT_TRUE(layoutViewportStepWin());
    // Both sides come to 944.41: -643.59 + 1588 for the page's edge, and 1020 - 75.59 for the
    // view's edge less the margin.
    EXPECT_NEAR(gLayoutOffX.get() + zoom * 794, 1020 - zoom * kM, 0.01);
}

TEST_F(LayoutViewportTest, APageSmallerThanTheViewMovesByAtMostOneCentimetre) {
    // The page is 397 by 561.5 pixels in a view of 1000 by 800. The usual far limit would be 794 -
    // 2000 + 37.795, below the near one, so the far limit becomes one centimetre instead.
    gLayoutFit = 0.5f;
    gLayoutScrollX = 300;
    gLayoutScrollY = -300;
    ASSERT_TRUE(layoutViewportStepWin());
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), kM);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), -kM);
    EXPECT_EQ(gLayoutScrollbarGeom.get(), LayoutScrollbarGeom{});
}

TEST_F(LayoutViewportTest, TheViewKeepsOnePixelOfHeightUnderATallChrome) {
    // The chrome now ends below the client height of 880, which would leave a view height of
    // -1120; the step holds it at 1.
    gLayoutChrome->contentTop = 2000;
    const std::optional<LayoutViewportFrame> frame = layoutViewportStepWin();
    ASSERT_TRUE(frame);
    EXPECT_FLOAT_EQ(frame->viewH, 1);
    EXPECT_TRUE(std::isfinite(gLayoutScrollY.get()));
}

TEST_F(LayoutViewportTest, WithoutAPageOrAClientAreaNothingChanges) {
    struct Case {
        float sheetW, sheetH;
        int64_t swapW, swapH;
    };
    // Each case spoils one of the four sizes and keeps the other three valid, so each check is met
    // on its own.
    const Case cases[] = {{0, 1123, 1020, 880}, {794, -1, 1020, 880}, {794, 1123, 0, 880}, {794, 1123, 1020, 0}};
    for (const Case& c : cases) {
        resetDocumentsForTesting();
        gSheetW = c.sheetW;
        gSheetH = c.sheetH;
        gSwapW = c.swapW;
        gSwapH = c.swapH;
        // Every value here is one that a working step would change: the fit is pending, 60 is
        // above the zoom limit and the scroll is far outside the page.
        gLayoutZoomSet = false;
        gLayoutFit = 60;
        gLayoutScrollX = 1e6f;
        gLayoutOffX = 5;
        EXPECT_FALSE(layoutViewportStepWin());
        EXPECT_FALSE(gLayoutZoomSet.get());
        EXPECT_FLOAT_EQ(gLayoutFit.get(), 60);
        EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 1e6f);
        EXPECT_FLOAT_EQ(gLayoutOffX.get(), 5);
    }
}

TEST_F(LayoutViewportTest, EachPaintStoresTheScrollbarsOfItsClampedView) {
    gLayoutFit = 2;
    gLayoutScrollX = 1e6f;
    gLayoutScrollY = 0;
    ASSERT_TRUE(layoutViewportStepWin());
    // The direct call reads the scroll that the step has just clamped, so equality shows that the
    // bars were stored after clamping. Its last two arguments are the content's top, then its
    // left.
    EXPECT_EQ(gLayoutScrollbarGeom.get(), layoutScrollbarGeometryWin(2, 1000, 800, 80, 20));
    ASSERT_TRUE(gLayoutScrollbarGeom->hThumb);
    // Clamped to the far stop, the thumb touches the end of its track.
    const LayoutChromeRect track = *gLayoutScrollbarGeom->hTrack, thumb = *gLayoutScrollbarGeom->hThumb;
    EXPECT_NEAR(thumb.x + thumb.w, track.x + track.w, 1e-3);
}

// ----- Scrollbar rectangles -----

class LayoutScrollbarGeometryTest : public LayoutViewportTest {};

TEST_F(LayoutScrollbarGeometryTest, APageThatFitsWithinHalfAPixelHasNoBars) {
    gSheetW = 500;
    gSheetH = 400;
    // At zoom 2 the page is exactly 1000 by 800 pixels, so neither view needs a bar.
    EXPECT_EQ(layoutScrollbarGeometryWin(2, 1000.4f, 800.4f, 80, 20), LayoutScrollbarGeom{});
    EXPECT_EQ(layoutScrollbarGeometryWin(2, 1000, 800, 80, 20), LayoutScrollbarGeom{});
}

TEST_F(LayoutScrollbarGeometryTest, OneBarSpansTheWholeViewAlongItsEdge) {
    gSheetW = 500.5f;  // 1 pixel wider than the view at zoom 2
    gSheetH = 400;
    gLayoutScrollX = -kM;
    const LayoutScrollbarGeom g = layoutScrollbarGeometryWin(2, 1000, 800, 80, 20);
    ASSERT_TRUE(g.hTrack && g.hThumb);
    // The height is exactly filled, so there is no vertical bar, and the horizontal track needs to
    // leave no corner free.
    EXPECT_FALSE(g.vTrack || g.vThumb);
    EXPECT_EQ(*g.hTrack, (LayoutChromeRect{20, 80 + 800 - 14, 1000, 14}));
    // Almost all of the page is visible: the thumb fills the track.
    EXPECT_NEAR(g.hThumb->w, 1000 * (1000 / 1001.0), 1e-2);
    EXPECT_FLOAT_EQ(g.hThumb->x, 20);
    EXPECT_FLOAT_EQ(g.hThumb->y, g.hTrack->y);
    EXPECT_FLOAT_EQ(g.hThumb->h, 14);
}

TEST_F(LayoutScrollbarGeometryTest, TwoBarsEachGiveWayToTheOther) {
    gLayoutScrollX = -kM;
    gLayoutScrollY = -kM;
    const LayoutScrollbarGeom g = layoutScrollbarGeometryWin(2, 1000, 800, 80, 20);
    ASSERT_TRUE(g.hTrack && g.vTrack && g.hThumb && g.vThumb);
    // The page is 1588 by 2246 pixels, too large both ways. Each track gives up 14 pixels at its
    // end, so that the bars do not overlap in the corner.
    EXPECT_EQ(*g.hTrack, (LayoutChromeRect{20, 80 + 800 - 14, 1000 - 14, 14}));
    EXPECT_EQ(*g.vTrack, (LayoutChromeRect{20 + 1000 - 14, 80, 14, 800 - 14}));
    // Thumbs carry the visible fraction of the page and start at the track's start at -1 cm.
    EXPECT_NEAR(g.hThumb->w, 1000.0 / (2 * 794) * 986, 1e-2);
    EXPECT_NEAR(g.vThumb->h, 800.0 / (2 * 1123) * 786, 1e-2);
    EXPECT_EQ(*g.vThumb, (LayoutChromeRect{1006, 80, 14, g.vThumb->h}));
    EXPECT_FLOAT_EQ(g.hThumb->x, 20);
}

TEST_F(LayoutScrollbarGeometryTest, ATrackOfFourteenPixelsOrLessIsHiddenButStillShortensTheOther) {
    // The vertical track would be 28 − 14 = 14 pixels: hidden; the
    // horizontal one keeps its shortened length.
    const LayoutScrollbarGeom g = layoutScrollbarGeometryWin(2, 1000, 28, 80, 20);
    EXPECT_FALSE(g.vTrack || g.vThumb);
    ASSERT_TRUE(g.hTrack);
    EXPECT_FLOAT_EQ(g.hTrack->w, 986);
    // The page is also too tall here, so the vertical bar takes 14 of the 14 pixels and no
    // horizontal track is left.
    EXPECT_FALSE(layoutScrollbarGeometryWin(2, 14, 800, 80, 20).hTrack);
}

TEST_F(LayoutScrollbarGeometryTest, ThumbsNeverShrinkBelowTwentyFourAndRunTheWholeTrack) {
    // At zoom 29.2 the page is 146000 pixels wide. A proportional thumb would be 1000 / 146000 *
    // 986, under 7 pixels, so the minimum of 24 applies.
    gSheetW = 5000;
    const float maxX = 5000 - 1000 / 29.2f + kM;
    struct Case {
        float scrollX;
        float wantFraction;
    };
    // The scroll is set without running the viewport step, so the function has to limit the thumb
    // itself: values beyond either stop give the same place as the stop.
    const Case cases[] = {{-kM, 0}, {-1e6f, 0}, {maxX, 1}, {1e6f, 1}};
    for (const Case& c : cases) {
        gLayoutScrollX = c.scrollX;
        const LayoutScrollbarGeom g = layoutScrollbarGeometryWin(29.2f, 1000, 800, 80, 20);
        ASSERT_TRUE(g.hThumb && g.hTrack);
        EXPECT_FLOAT_EQ(g.hThumb->w, 24);
        // The thumb travels the track less its own width, 986 - 24 = 962 pixels, so x runs from 20
        // to 982.
        EXPECT_NEAR(g.hThumb->x, 20 + (g.hTrack->w - 24) * c.wantFraction, 1e-2) << c.scrollX;
    }
}

TEST_F(LayoutScrollbarGeometryTest, NothingWithoutSizes) {
    const LayoutScrollbarGeom none;
    // One size is spoiled per call: the zoom, the view's width, its height, and last the sheet.
    // Each must give no bars, not a division by zero.
    EXPECT_EQ(layoutScrollbarGeometryWin(0, 1000, 800, 80, 20), none);
    EXPECT_EQ(layoutScrollbarGeometryWin(2, 0, 800, 80, 20), none);
    EXPECT_EQ(layoutScrollbarGeometryWin(2, 1000, -1, 80, 20), none);
    gSheetH = 0;
    EXPECT_EQ(layoutScrollbarGeometryWin(2, 1000, 800, 80, 20), none);
}

// ----- Hit lookups -----

UIHit hit(std::string id, float x, float y, float w, float h) { return UIHit{std::move(id), x, y, w, h, std::nullopt}; }

TEST(LayoutChromeHitAt, EdgesAndOrder) {
    // a and b overlap between x = 25 and 30, which makes the order of the list visible in the
    // results.
    const std::vector<UIHit> hits = {hit("lt:a", 10, 10, 20, 10), hit("lt:b", 25, 10, 20, 10),
                                     hit("lt:empty", 0, 0, 0, 100)};
    struct Case {
        float x, y;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {10, 10, "lt:a"},        // left and top edges belong to the hit
        {29.9f, 19.9f, "lt:a"},  // inside the corner
        {27, 15, "lt:a"},        // overlap: the earlier hit wins
        {30, 15, "lt:b"},        // right edge of a is outside a
        {12, 20, std::nullopt},  // bottom edge is outside
        {45, 15, std::nullopt},  // right edge of b
        {0, 50, std::nullopt},   // a hit without width holds no point
    };
    for (const Case& c : cases) {
        const std::optional<UIHit> got = layoutChromeHitAtWin(hits, c.x, c.y);
        EXPECT_EQ(got ? std::optional<std::string>(got->id) : std::nullopt, c.want) << c.x << "," << c.y;
    }
    EXPECT_FALSE(layoutChromeHitAtWin({}, 1, 1));
}

TEST(FindSliderHit, MatchesWholeIdsOnly) {
    // The first two entries are near misses placed before the match: one has a longer name, the
    // other lacks the "slider:" prefix. Of the two exact matches the earlier is returned.
    const std::vector<UIHit> hits = {hit("slider:opacityX", 0, 0, 5, 5), hit("opacity", 0, 0, 5, 5),
                                     hit("slider:opacity", 1, 2, 3, 4), hit("slider:opacity", 9, 9, 9, 9)};
    const std::optional<UIHit> got = findSliderHitWin(hits, "opacity");
    ASSERT_TRUE(got);
    EXPECT_FLOAT_EQ(got->x, 1);
    EXPECT_FLOAT_EQ(got->h, 4);
    // A shortened name must not match by its beginning.
    EXPECT_FALSE(findSliderHitWin(hits, "opac"));
    EXPECT_FALSE(findSliderHitWin(hits, "halo"));
}

}  // namespace
