// The layout window's view between paints: switching layouts (with and
// without a workspace file), zoom about a point and its limits, the ellipse
// re-tessellation rule, the zoom slider, the scrollbar tile, presses and
// thumb drags on the scrollbars, and the tab hit test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

// One centimetre at 96 pixels to the inch: 96 / 2.54. The scroll ranges checked below start at
// -kM, so the view can go that far before the page, and end the same distance past it.
constexpr float kM = 37.795277f;

Annotation ellipse(int i) {
    Annotation a;
    a.id = "e" + std::to_string(i);
    a.type = "ellipse";
    a.x = 10;
    a.y = 10;
    a.w = 30;
    a.h = 20;
    return a;
}

Layout named(const std::string& name) {
    Layout l;
    l.name = name;
    return l;
}

// The window's procedure is DefWindowProcW, so no layout code reacts to its messages: the tests
// call the layout functions directly and read the globals. left and top, the corner of the content
// area, come from the real chrome.
class LayoutZoomScrollTest : public shell_test::WithA4Sheet {
protected:
    platform::HeadlessDriver driver;
    HWND window = nullptr;
    float left = 0;
    float top = 0;

    void SetUp() override {
        shell_test::WithA4Sheet::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ZoomScrollTestLayout";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"ZoomScrollTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 1020, 880, nullptr,
                                 nullptr, nullptr, nullptr);
        gLayoutHwnd = window;
        gSwapW = 1020;
        gSwapH = 880;
        // The real chrome, since every zoom rebuilds it: the content area
        // starts where its toolbar and tabs end.
        buildLayoutChromeTile();
        left = gLayoutChrome->contentLeft;
        top = gLayoutChrome->contentTop;
        ASSERT_GT(top, 0);
        ASSERT_GT(left, 0) << "a left margin, so that zooms show where the anchor is measured from";
        // Clears whatever update region the window has by now, so that invalidated() reports what
        // a test itself causes.
        ValidateRect(window, nullptr);
    }
    void TearDown() override {
        ReleaseCapture();
        shell_test::WithA4Sheet::TearDown();
    }

    // Asking for the update region does not clear it, so a test calls ValidateRect before the step
    // it wants to judge.
    bool invalidated() const {
        RECT r{};
        return GetUpdateRect(window, &r, FALSE) != 0;
    }
    float viewW() const { return 1020 - left; }
    float viewH() const { return 880 - top; }
    // Zoom and scroll as the paint leaves them.
    void paintAt(float zoom, float scrollX, float scrollY) {
        // With gLayoutZoomSet true the viewport step keeps the given zoom; with false it fits the
        // page anew, as the switching tests show. The step also limits the scroll, so the values
        // afterwards may differ from those passed in, and it brings the offsets and the scrollbar
        // geometry up to date.
        gLayoutZoomSet = true;
        gLayoutFit = zoom;
        gLayoutScrollX = scrollX;
        gLayoutScrollY = scrollY;
        ASSERT_TRUE(layoutViewportStepWin());
    }
    // Where the paint puts a design point on the client.
    std::pair<float, float> clientOf(float dx, float dy) const {
        return {gLayoutOffX + gLayoutFit * dx, gLayoutOffY + gLayoutFit * dy};
    }
};

// ----- Zoom about a point -----

TEST_F(LayoutZoomScrollTest, ZoomRequestsAreLimited) {
    struct Case {
        float requested;
        float want;
    };
    // Zero, a negative value and NaN all end at the lower limit. NaN needs care, since ordering
    // comparisons with it are false, and it must not reach the scroll position either.
    const Case cases[] = {{0.01f, 0.05f}, {100, 29.2f}, {2, 2},
                          {0, 0.05f},     {-3, 0.05f},  {std::numeric_limits<float>::quiet_NaN(), 0.05f}};
    for (const Case& c : cases) {
        paintAt(1, 0, 0);
        setLayoutZoomAtPointWin(c.requested, 500, 400);
        EXPECT_FLOAT_EQ(gLayoutFit.get(), c.want) << c.requested;
        EXPECT_TRUE(std::isfinite(gLayoutScrollX.get()) && std::isfinite(gLayoutScrollY.get())) << c.requested;
    }
}

TEST_F(LayoutZoomScrollTest, TheDesignPointUnderTheAnchorStaysUnderIt) {
    struct Case {
        float fromZoom, toZoom;
        float designX, designY;  // the point that starts under the anchor
    };
    const Case cases[] = {{1, 2, 100, 50}, {2, 0.5f, 300, 700}, {1.4f, 29.2f, 400, 560}, {0.3f, 0.05f, 10, 1000}};
    for (const Case& c : cases) {
        paintAt(c.fromZoom, 60, 40);
        const auto [ax, ay] = clientOf(c.designX, c.designY);
        ValidateRect(window, nullptr);
        gLayoutZoomSet = false;
        setLayoutZoomAtPointWin(c.toZoom, ax, ay);
        EXPECT_TRUE(gLayoutZoomSet.get());
        EXPECT_TRUE(invalidated());
        // Unclamped by the paint, the point lands where it was.
        gLayoutZoomSet = true;
        // Read before any paint, as its limits would alter them. In the second case zoom 2 and
        // scroll 60 put design x 300 at 2 * (300 - 60) = 480 px from left. At zoom 0.5 the scroll
        // must then be 300 - 480 / 0.5 = -660, far below the -kM at which a paint would hold it.
        const float scrollX = gLayoutScrollX, scrollY = gLayoutScrollY;
        EXPECT_NEAR(left - c.toZoom * scrollX + c.toZoom * c.designX, ax, 1e-2) << c.toZoom;
        EXPECT_NEAR(top - c.toZoom * scrollY + c.toZoom * c.designY, ay, 1e-2) << c.toZoom;
    }
}

TEST_F(LayoutZoomScrollTest, ZoomingAtTheContentTopEdgeKeepsThatRowOfThePage) {
    // Design point (100, 50) at the content area's top edge.
    paintAt(1, 0, 50);
    const auto [ax, ay] = clientOf(100, 50);
    // The anchor is 0 px below the content top, so the vertical scroll must stay at 50 whatever
    // the zoom. An anchor measured from the client's top edge would count the toolbar in and move
    // the row.
    ASSERT_FLOAT_EQ(ay, top);
    setLayoutZoomAtPointWin(2, ax, ay);
    ASSERT_TRUE(layoutViewportStepWin());
    EXPECT_FLOAT_EQ(gLayoutFit.get(), 2);
    EXPECT_NEAR(clientOf(100, 50).second, ay, 1e-3);
    EXPECT_NEAR(clientOf(100, 50).first, ax, 1e-3);
}

TEST_F(LayoutZoomScrollTest, TwoZoomsBeforeTheNextPaintKeepThePointToo) {
    paintAt(1, 100, 200);
    const auto [ax, ay] = clientOf(400, 500);
    setLayoutZoomAtPointWin(1.5f, ax, ay);
    // No viewport step runs between the two calls, so this one has to work from the zoom and
    // scroll the first one left, not from what was last painted.
    setLayoutZoomAtPointWin(3, ax, ay);
    ASSERT_TRUE(layoutViewportStepWin());
    EXPECT_NEAR(clientOf(400, 500).first, ax, 1e-2);
    EXPECT_NEAR(clientOf(400, 500).second, ay, 1e-2);
}

TEST_F(LayoutZoomScrollTest, NothingChangesWithoutAZoomOrAPage) {
    struct Case {
        float fit, sheetW, sheetH;
    };
    const Case cases[] = {{0, 794, 1123}, {-1, 794, 1123}, {1, 0, 1123}, {1, 794, -5}};
    for (const Case& c : cases) {
        gLayoutFit = c.fit;
        gSheetW = c.sheetW;
        gSheetH = c.sheetH;
        // A marker scroll of 7, a cleared flag and an empty update region: whichever of them the
        // refused call touched would show in the checks below.
        gLayoutScrollX = 7;
        gLayoutZoomSet = false;
        ValidateRect(window, nullptr);
        setLayoutZoomAtPointWin(2, 300, 300);
        EXPECT_FLOAT_EQ(gLayoutFit.get(), c.fit);
        EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 7);
        EXPECT_FALSE(gLayoutZoomSet.get());
        EXPECT_FALSE(invalidated());
    }
}

TEST_F(LayoutZoomScrollTest, EllipsesAreTessellatedAgainOnlyForRealStepsOnPagesOfAtMost4000) {
    struct Case {
        int ellipses;
        float zoom;
        float wantTessellationZoom;
        int64_t wantRebuilds;
    };
    const Case cases[] = {
        {3, 2, 2, 1},             // more than 1 %: outlines follow the zoom
        {3, 1.005f, 1, 0},        // within 1 %: nothing
        {0, 2, 2, 0},             // no ellipse: the zoom is noted, nothing rebuilt
        {4000, 2, 2, 1},          // at the cap
        {4001, 2, 2, 0},          // beyond it
    };
    for (const Case& c : cases) {
        std::vector<Annotation> objects;
        for (int i = 0; i < c.ellipses; ++i) objects.push_back(ellipse(i));
        // The rectangle keeps the page from being empty in the case without ellipses. At the cap
        // it makes 4001 objects, and the rebuild is still expected, so the limit counts ellipses
        // and not all objects.
        objects.push_back(layoutdoc_test::rect("r"));
        shell_test::openPage(std::move(objects), {});
        paintAt(1, 0, 0);
        gLastEllipseTessellationZoom = 1;
        const int64_t before = gRebuildAnnotGeomCalls;
        setLayoutZoomAtPointWin(c.zoom, 400, 400);
        EXPECT_FLOAT_EQ(gLastEllipseTessellationZoom.get(), c.wantTessellationZoom) << c.ellipses << " " << c.zoom;
        EXPECT_EQ(gRebuildAnnotGeomCalls - before, c.wantRebuilds) << c.ellipses << " " << c.zoom;
    }
    // Without a layout document the tessellation zoom is not touched.
    gLayoutDoc = nullptr;
    gLastEllipseTessellationZoom = 1;
    setLayoutZoomAtPointWin(3, 400, 400);
    EXPECT_FLOAT_EQ(gLastEllipseTessellationZoom.get(), 1);
}

// Strokes thinner than half a pixel are drawn half a pixel wide at the zoom
// they were built for, so a zoom step rebuilds a page that holds one; a page
// of strokes wider than that at both zooms is left as it was (0.5 pt is
// 0.67 px at 100 %, 0.33 px at 50 %).
TEST_F(LayoutZoomScrollTest, ThinStrokesAreBuiltAgainForTheZoom) {
    // A point is 4/3 px at 100 %. 0.3 pt is 0.4 px there and 0.8 px at 200 %, thin at one of the
    // two zooms, so it is rebuilt. 0.1 pt is thin at both, and is rebuilt because half a screen
    // pixel is a different design width at each zoom. 2 pt is 2.67 px and still 1.33 px at 50 %,
    // so it stays.
    const struct {
        double size;
        float zoom;
        int64_t wantRebuilds;
    } cases[] = {{0.1, 2, 1}, {0.1, 0.5f, 1}, {2, 2, 0}, {2, 0.5f, 0}, {0.3, 2, 1}, {0.5, 2, 0}, {0.5, 0.5f, 1}};
    for (const auto& c : cases) {
        Annotation stroke = layoutdoc_test::rect("r");
        stroke.color = "#000000";
        stroke.size = c.size;
        shell_test::openPage({stroke}, {});
        paintAt(1, 0, 0);
        gLastEllipseTessellationZoom = 1;
        const int64_t before = gRebuildAnnotGeomCalls;
        setLayoutZoomAtPointWin(c.zoom, 400, 400);
        EXPECT_EQ(gRebuildAnnotGeomCalls - before, c.wantRebuilds) << c.size << " at " << c.zoom;
    }
}

// ----- Zoom slider -----

TEST_F(LayoutZoomScrollTest, TheSliderRunsFromFiveToFiveHundredPercent) {
    struct Case {
        float x;
        float want;
    };
    // The zoom is linear along the track, which starts at x 100 and is 200 wide: x 150 is a
    // quarter of the way, 0.05 + 0.25 * 4.95 = 1.2875. Positions outside the track count as its
    // nearer end.
    const Case cases[] = {{100, 0.05f}, {300, 5.0f}, {200, 2.525f}, {40, 0.05f}, {900, 5.0f}, {150, 1.2875f}};
    for (const Case& c : cases) {
        paintAt(1, 0, 0);
        setLayoutZoomFromSliderWin(c.x, 100, 200);
        EXPECT_FLOAT_EQ(gLayoutFit.get(), c.want) << c.x;
    }
}

TEST_F(LayoutZoomScrollTest, TheSliderZoomsAboutTheMiddleOfTheContentAreaAndNeedsAWidth) {
    paintAt(1, 50, 80);
    // The anchor's x is the middle of the whole client width, 510, with the left margin counted
    // in, while its y is the middle of the area below top. The design point under it is found by
    // solving clientOf for a zoom of 1.
    const float ax = 1020 * 0.5f, ay = top + viewH() * 0.5f;
    const float designX = (ax - gLayoutOffX) / 1, designY = (ay - gLayoutOffY) / 1;
    setLayoutZoomFromSliderWin(200, 100, 200);
    ASSERT_TRUE(layoutViewportStepWin());
    EXPECT_NEAR(clientOf(designX, designY).first, ax, 1e-2);
    EXPECT_NEAR(clientOf(designX, designY).second, ay, 1e-2);

    // A track without a positive width gives no fraction to compute, so the call must leave the
    // zoom alone.
    for (float width : {0.0f, -10.0f}) {
        paintAt(1, 0, 0);
        setLayoutZoomFromSliderWin(200, 100, width);
        EXPECT_FLOAT_EQ(gLayoutFit.get(), 1) << width;
    }
}

// ----- Scrollbar tile -----

struct Rgba {
    int r, g, b;
};

// The image is stored row by row with four bytes to a pixel and no padding: (80, 192) in a 200 px
// wide image starts at byte (192 * 200 + 80) * 4 = 153920. Alpha is left out.
Rgba pixelAt(const std::vector<uint8_t>& rgba, int64_t width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// One step of tolerance per channel allows for rounding when the colours become bytes.
void expectColour(Rgba got, Rgba want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 1) << where;
    EXPECT_NEAR(got.g, want.g, 1) << where;
    EXPECT_NEAR(got.b, want.b, 1) << where;
}

TEST_F(LayoutZoomScrollTest, TheTileDrawsTracksThenInsetThumbsOverTheClient) {
    LayoutScrollbarGeom g;
    g.hTrack = LayoutChromeRect{20, 186, 166, 14};
    g.hThumb = LayoutChromeRect{60, 186, 40, 14};
    g.vTrack = LayoutChromeRect{186, 20, 14, 166};
    g.vThumb = LayoutChromeRect{186, 100, 14, 30};
    const std::optional<PlacedTile> tile = buildLayoutScrollbarTileWin(g, 200.7f, 210.2f);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->data.kind, PlotGPUData::Kind::none);
    EXPECT_EQ(tile->data.plotArea, (PlotGPUData::Area{0, 0, 200.7f, 210.2f}));
    EXPECT_EQ(tile->data.tileSize, (PlotGPUData::Size{200.7f, 210.2f}));
    // Two tracks and two thumbs, each a rectangle of two triangles: 4 * 6 = 24 vertices. The data
    // keeps the fractional client size, while the placed tile's whole-number size is cut to 200 by
    // 210.
    EXPECT_EQ(tile->data.frameGeomVertexCount, 24);
    EXPECT_EQ((std::vector<int64_t>{tile->x, tile->y, tile->w, tile->h}), (std::vector<int64_t>{0, 0, 200, 210}));
    EXPECT_FALSE(tile->labels);

    // Drawn at the client's own size, so that no stretch blurs the edges.
    const std::optional<PlacedTile> exact = buildLayoutScrollbarTileWin(g, 200, 210);
    ASSERT_TRUE(exact);
    const std::vector<PlacedTile> tiles = {*exact};
    const std::optional<std::vector<uint8_t>> rgba =
        gBackend->renderTilesToRGBA(tiles, nullptr, 200, 210, Float4(0, 0, 0, 1));
    ASSERT_TRUE(rgba);
    const Rgba track{242, 242, 245}, thumb{184, 189, 199}, clear{0, 0, 0};
    expectColour(pixelAt(*rgba, 200, 30, 192), track, "horizontal track");
    expectColour(pixelAt(*rgba, 200, 80, 192), thumb, "horizontal thumb");
    // The thumb's rectangle starts at x 60, yet the pixel at 61 still shows the track, so the
    // drawn thumb is smaller than the one that takes presses. The same holds at its top and for
    // the vertical thumb.
    expectColour(pixelAt(*rgba, 200, 61, 192), track, "inside the horizontal thumb's inset");
    expectColour(pixelAt(*rgba, 200, 80, 187), track, "above the inset thumb");
    expectColour(pixelAt(*rgba, 200, 192, 40), track, "vertical track");
    expectColour(pixelAt(*rgba, 200, 192, 115), thumb, "vertical thumb");
    expectColour(pixelAt(*rgba, 200, 192, 101), track, "inside the vertical thumb's inset");
    expectColour(pixelAt(*rgba, 200, 100, 100), clear, "the page area");
}

TEST_F(LayoutZoomScrollTest, OneBarAloneAndAThumbThinnerThanItsInsets) {
    LayoutScrollbarGeom g;
    g.vTrack = LayoutChromeRect{186, 20, 14, 166};
    // With a width of 3 nothing remains between the two insets, so the thumb adds no triangles and
    // the track's 6 vertices are all there is. The buffer must be sized for exactly those.
    g.vThumb = LayoutChromeRect{186, 100, 3, 30};  // the inset leaves no width
    const std::optional<PlacedTile> tile = buildLayoutScrollbarTileWin(g, 200, 200);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->data.frameGeomVertexCount, 6);
    ASSERT_TRUE(tile->data.frameGeomBuffer);
    EXPECT_EQ(tile->data.frameGeomBuffer->byteLength, 6 * static_cast<int64_t>(sizeof(GeomVertexGPU)));
}

TEST_F(LayoutZoomScrollTest, NoTileWithoutBackendClientOrTrack) {
    LayoutScrollbarGeom both;
    both.hTrack = LayoutChromeRect{0, 186, 100, 14};
    both.hThumb = LayoutChromeRect{0, 186, 30, 14};
    EXPECT_FALSE(buildLayoutScrollbarTileWin(LayoutScrollbarGeom{}, 200, 200));
    LayoutScrollbarGeom thumbsOnly;
    thumbsOnly.hThumb = both.hThumb;
    EXPECT_FALSE(buildLayoutScrollbarTileWin(thumbsOnly, 200, 200));
    EXPECT_FALSE(buildLayoutScrollbarTileWin(both, 0, 200));
    EXPECT_FALSE(buildLayoutScrollbarTileWin(both, 200, -1));
    EXPECT_FALSE(buildLayoutScrollbarTileWin(both, std::numeric_limits<float>::infinity(), 200));
    EXPECT_FALSE(buildLayoutScrollbarTileWin(both, std::numeric_limits<float>::quiet_NaN(), 200));
    // The same geometry with a valid size does give a tile, which shows that the refusals above
    // came from the size. The backend is taken away after this, as the tile needs it.
    EXPECT_TRUE(buildLayoutScrollbarTileWin(both, 200, 200));
    gBackend = nullptr;
    EXPECT_FALSE(buildLayoutScrollbarTileWin(both, 200, 200));
}

// ----- Presses and drags on the scrollbars -----

class LayoutScrollbarMouseTest : public LayoutZoomScrollTest {
protected:
    void SetUp() override {
        LayoutZoomScrollTest::SetUp();
        // The thumbs exist once the viewport step has run at a zoom where the page overflows both
        // ways. The check guards the accessors below, which dereference the optionals without
        // looking.
        paintAt(2, 100, 100);  // an A4 page at 200 %: both bars
        ASSERT_TRUE(gLayoutScrollbarGeom->hThumb && gLayoutScrollbarGeom->vThumb);
    }
    LayoutChromeRect hTrack() const { return *gLayoutScrollbarGeom->hTrack; }
    LayoutChromeRect hThumb() const { return *gLayoutScrollbarGeom->hThumb; }
    LayoutChromeRect vTrack() const { return *gLayoutScrollbarGeom->vTrack; }
    LayoutChromeRect vThumb() const { return *gLayoutScrollbarGeom->vThumb; }
    // The highest scroll shows the page's far edge plus the margin: page size less the visible
    // design size plus kM. At zoom 2 that is 794 - (1020 - left) / 2 + 37.8 across.
    float maxX(float zoom = 2) const { return 794 - viewW() / zoom + kM; }
    float maxY(float zoom = 2) const { return 1123 - viewH() / zoom + kM; }
};

TEST_F(LayoutScrollbarMouseTest, APressOnAThumbStartsItsDragWithTheCapture) {
    const LayoutChromeRect h = hThumb();
    ASSERT_TRUE(layoutScrollbarMouseDownWin(window, h.x, h.y));  // the thumb's own corner
    EXPECT_TRUE(gLayoutScrollHDragging.get());
    EXPECT_FALSE(gLayoutScrollVDragging.get());
    EXPECT_FLOAT_EQ(gLayoutScrollDragStartMouse.get(), h.x);
    EXPECT_FLOAT_EQ(gLayoutScrollDragStartValue.get(), 100);
    EXPECT_TRUE(gMouseCaptured.get());
    EXPECT_EQ(GetCapture(), window);

    // No release is handled here, so the capture and the drag state are put back by hand before
    // the vertical press.
    ReleaseCapture();
    gMouseCaptured = false;
    gLayoutScrollHDragging = false;
    gLayoutScrollY = 123;  // the start value is the position at the press
    const LayoutChromeRect v = vThumb();
    ASSERT_TRUE(layoutScrollbarMouseDownWin(window, v.x + 5, v.y + v.h - 0.5f));
    EXPECT_TRUE(gLayoutScrollVDragging.get());
    EXPECT_FALSE(gLayoutScrollHDragging.get());
    EXPECT_FLOAT_EQ(gLayoutScrollDragStartMouse.get(), v.y + v.h - 0.5f);
    EXPECT_FLOAT_EQ(gLayoutScrollDragStartValue.get(), 123);
    EXPECT_EQ(GetCapture(), window);
}

TEST_F(LayoutScrollbarMouseTest, APressOnATrackPagesOneViewTowardsItAndStopsAtTheEnds) {
    // At 400 % a page of view is a fraction of the scroll range.
    const float zoom = 4;
    // One page is the visible size in design pixels, so the client size is divided by the zoom. A
    // press beyond the thumb adds it and one before the thumb takes it off: from 100 backwards,
    // about 250 less would fall below the range, so the result is -kM.
    const float pageX = viewW() / zoom, pageY = viewH() / zoom;
    struct Case {
        bool horizontal;
        bool beforeThumb;
        float start;
        float want;
    };
    const Case cases[] = {
        {true, false, 100, 100 + pageX},
        {true, true, 400, 400 - pageX},
        {true, true, 100, -kM},
        {true, false, maxX(zoom) - 10, maxX(zoom)},
        {false, false, 100, 100 + pageY},
        {false, true, 600, 600 - pageY},
        {false, true, 20, -kM},
        {false, false, maxY(zoom) - 10, maxY(zoom)},
    };
    for (const Case& c : cases) {
        paintAt(zoom, c.start, c.start);
        ValidateRect(window, nullptr);
        const LayoutChromeRect track = c.horizontal ? hTrack() : vTrack();
        const LayoutChromeRect thumb = c.horizontal ? hThumb() : vThumb();
        float x, y;
        if (c.horizontal) {
            x = c.beforeThumb ? track.x : track.x + track.w - 0.5f;
            y = track.y + 7;
            ASSERT_TRUE(c.beforeThumb ? thumb.x > x : thumb.x + thumb.w <= x) << "a track point off the thumb";
        } else {
            x = track.x + 7;
            y = c.beforeThumb ? track.y : track.y + track.h - 0.5f;
            ASSERT_TRUE(c.beforeThumb ? thumb.y > y : thumb.y + thumb.h <= y) << "a track point off the thumb";
        }
        // Read back after the paint instead of using c.start, because one start value serves both
        // axes and may be outside the other's range: maxY(4) - 10 is over 900, more than the
        // horizontal bar allows, and was limited.
        const float other = c.horizontal ? gLayoutScrollY.get() : gLayoutScrollX.get();
        ASSERT_TRUE(layoutScrollbarMouseDownWin(window, x, y));
        const float got = c.horizontal ? gLayoutScrollX.get() : gLayoutScrollY.get();
        EXPECT_NEAR(got, c.want, 1e-3) << c.horizontal << " " << c.start;
        EXPECT_FLOAT_EQ(c.horizontal ? gLayoutScrollY.get() : gLayoutScrollX.get(), other);
        EXPECT_TRUE(invalidated());
        // Paging is finished with the press itself, so it must leave no drag and no capture that a
        // later release would have to end.
        EXPECT_FALSE(gLayoutScrollHDragging.get() || gLayoutScrollVDragging.get());
        EXPECT_FALSE(gMouseCaptured.get());
    }
}

TEST_F(LayoutScrollbarMouseTest, APressOffTheBarsIsNotTaken) {
    const LayoutChromeRect h = hTrack(), v = vTrack();
    // The bars own their left and top edges but not their right and bottom ones, so x + w and y +
    // h are already misses.
    const std::pair<float, float> misses[] = {
        {500, 300},                       // the page
        {h.x + 30, h.y - 0.01f},          // just above the horizontal bar
        {h.x + h.w, h.y + 5},             // the corner square between the bars
        {v.x - 0.01f, v.y + 30},          // just left of the vertical bar
        {v.x + 5, v.y + v.h},             // just below its end
    };
    for (const auto& [x, y] : misses) {
        EXPECT_FALSE(layoutScrollbarMouseDownWin(window, x, y)) << x << "," << y;
        EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 100);
        EXPECT_FLOAT_EQ(gLayoutScrollY.get(), 100);
        EXPECT_FALSE(gMouseCaptured.get());
    }
    // A track without its thumb takes no press.
    gLayoutScrollbarGeom->hThumb = std::nullopt;
    EXPECT_FALSE(layoutScrollbarMouseDownWin(window, h.x + 2, h.y + 2));
}

TEST_F(LayoutScrollbarMouseTest, TheThumbsWholeTravelCoversTheWholeScrollRange) {
    paintAt(2, -kM, -kM);
    // The thumb can travel the track's length less its own, and that distance has to stand for the
    // whole scroll range. From -kM, the full travel gives maxX() and half of it the middle of the
    // range.
    const float travelX = hTrack().w - hThumb().w;
    const float travelY = vTrack().h - vThumb().h;
    const LayoutChromeRect h = hThumb();
    ASSERT_TRUE(layoutScrollbarMouseDownWin(window, h.x + 5, h.y + 5));
    struct Case {
        float dx;
        float want;
    };
    const Case cases[] = {{travelX, maxX()}, {travelX / 2, (-kM + maxX()) / 2}, {0, -kM},
                          {-50, -kM},        {travelX * 3, maxX()}};
    // The scroll is worked out from the values stored at the press, not from the previous move:
    // going back to 0 after half the travel gives exactly -kM again. Moves past either end are
    // held at the limits.
    for (const Case& c : cases) {
        ValidateRect(window, nullptr);
        layoutScrollbarDragWin(h.x + 5 + c.dx, 9999);  // the other axis is not touched
        EXPECT_NEAR(gLayoutScrollX.get(), c.want, 1e-2) << c.dx;
        EXPECT_FLOAT_EQ(gLayoutScrollY.get(), -kM);
        EXPECT_TRUE(invalidated());
    }

    // No release runs here, so the horizontal drag is ended by hand; otherwise both drags would be
    // on at once.
    gLayoutScrollHDragging = false;
    const LayoutChromeRect v = vThumb();
    ASSERT_TRUE(layoutScrollbarMouseDownWin(window, v.x + 5, v.y + 5));
    const float xBefore = gLayoutScrollX;
    layoutScrollbarDragWin(-500, v.y + 5 + travelY);
    EXPECT_NEAR(gLayoutScrollY.get(), maxY(), 1e-2);
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), xBefore);
    layoutScrollbarDragWin(-500, v.y + 5 + travelY / 4);
    EXPECT_NEAR(gLayoutScrollY.get(), -kM + (maxY() + kM) / 4, 1e-2);
}

TEST_F(LayoutScrollbarMouseTest, MovesWithoutADragOrWithoutBarsChangeNothing) {
    ValidateRect(window, nullptr);
    layoutScrollbarDragWin(900, 900);
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 100);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), 100);
    EXPECT_FALSE(invalidated());

    // Both drags are marked as running but the geometry is empty, as when the page has come to
    // fit. Without a track there is no travel to convert, so the scroll must stay.
    gLayoutScrollHDragging = true;
    gLayoutScrollVDragging = true;
    gLayoutScrollbarGeom = LayoutScrollbarGeom{};
    layoutScrollbarDragWin(900, 900);
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), 100);
    EXPECT_FLOAT_EQ(gLayoutScrollY.get(), 100);
}

// ----- Tab hit test -----

TEST_F(LayoutZoomScrollTest, TabsAnswerWithTheirIndexAndOnlyThey) {
    auto hit = [](std::string id, float x) { return UIHit{std::move(id), x, 40, 50, 20, std::nullopt}; };
    // Several hits overlap on purpose. At x 200 "ltab:" lies before "ltab:3", and at x 250
    // "ltab:-" before "ltab:12", so the search must go on past an id without a number and not stop
    // at the first hit. "ltab:2x" must not be read as 2.
    gLayoutChrome->hits = {hit("lt:zoom", 0),  hit("ltab:0", 0),    hit("ltab:1", 50),    hit("ltab:new", 100),
                           hit("ltab:", 150),  hit("ltab:2x", 150), hit("ltab:", 200),    hit("ltab:3", 200),
                           hit("ltab:-", 250), hit("ltab:12", 250), hit("ltab:new", 300)};
    struct Case {
        float x, y;
        std::optional<int64_t> want;
    };
    const Case cases[] = {
        {0, 40, 0},                 // left and top edges belong to the tab; lt:zoom is passed over
        {49.9f, 59.9f, 0},          // inside the far corner
        {50, 50, 1},                // the right edge of tab 0 is the start of tab 1
        {120, 50, std::nullopt},    // the new-tab button
        {160, 50, std::nullopt},    // ids that are no number
        {210, 50, 3},               // an empty index is passed over for the tab below it
        {260, 50, 12},
        {310, 50, std::nullopt},
        {20, 60, std::nullopt},     // the bottom edge is outside
        {20, 39.9f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutTabIndexAtPointWin(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(LayoutZoomScrollTest, TheToolbarsOwnTabsAreFound) {
    shell_test::openPage({}, {});
    (*gLayoutDoc)->addLayout(std::string("B"));
    (*gLayoutDoc)->addLayout(std::string("C"));
    refreshLayoutTabTitles();
    buildLayoutChromeTile();
    int tabs = 0;
    for (const UIHit& h : gLayoutChrome->hits) {
        if (!h.id.starts_with("ltab:")) continue;
        ++tabs;
        const std::optional<int64_t> got = layoutTabIndexAtPointWin(h.x + h.w / 2, h.y + h.h / 2);
        if (h.id == "ltab:new")
            EXPECT_FALSE(got);
        else
            EXPECT_EQ(got, std::stoll(h.id.substr(5))) << h.id;
    }
    // The count shows that the loop really met tabs; with none in the chrome its checks would pass
    // without having run.
    EXPECT_EQ(tabs, 4) << "three tabs and the new-tab button";
    EXPECT_TRUE(layoutTabIndexAtPointWin(0, 0) == std::nullopt);
}

// ----- Switching the active layout -----

TEST_F(LayoutZoomScrollTest, SwitchingMakesTheLayoutActiveAndRefitsOnRequest) {
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{named("A"), named("B"), named("C")}, 0);
    paintAt(3, 200, 200);
    // Asking for a refit clears gLayoutZoomSet, and the fit itself is worked out by the next
    // viewport step. Until then the old zoom of 3 may still be in place, so the new one is checked
    // after the step.
    switchActiveLayoutWin(2, true);
    EXPECT_EQ((*gLayoutDoc)->activeLayout(), 2);
    EXPECT_EQ(gCurLayout.get(), 2);
    EXPECT_FALSE(gLayoutZoomSet.get());
    EXPECT_TRUE(gPaperTile->has_value());
    EXPECT_TRUE(invalidated());
    ASSERT_TRUE(layoutViewportStepWin());
    // The fitted zoom makes the page as wide as the content area less one centimetre on each side:
    // 75.59 is twice 37.795.
    EXPECT_NEAR(gLayoutFit.get(), (viewW() - 75.590553f) / 794, 1e-5);

    paintAt(3, 200, 200);
    ValidateRect(window, nullptr);
    // Without the refit the flag stays set, and the step keeps the zoom of 3 for the other layout.
    switchActiveLayoutWin(1, false);
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_TRUE(gLayoutZoomSet.get());
    ASSERT_TRUE(layoutViewportStepWin());
    EXPECT_FLOAT_EQ(gLayoutFit.get(), 3);
    EXPECT_TRUE(invalidated());

    // An index past the pages leaves the active one.
    switchActiveLayoutWin(7, false);
    EXPECT_EQ(gCurLayout.get(), 1);
}

TEST_F(LayoutZoomScrollTest, WithoutALayoutDocumentTheFirstLayoutIsCurrent) {
    // Starts from a value other than both 0 and the requested 2, so that the reset to 0 is
    // visible.
    gCurLayout = 4;
    switchActiveLayoutWin(2, false);
    EXPECT_EQ(gCurLayout.get(), 0);
    EXPECT_TRUE(invalidated());
}

TEST_F(LayoutZoomScrollTest, ADocumentFromAWorkspaceFileSwitchesThroughItsLoader) {
    // The store is shared by the whole process, so it is emptied before the loader runs and again
    // at the end, to keep this file's data out of other tests.
    NativeFcsStore::shared()->resetForTesting();
    testsupport::ScratchDir dir{"zoomscroll"};
    ASSERT_TRUE(dir.ok());
    const std::string path =
        dir.write("ws.orv", R"({"layouts": [{"name": "A"}, {"name": "B"}, {"name": "C"}]})").string();
    // Just the path and folder are set, with no document opened here. The switch itself has to
    // load the file, fill gLayoutDoc and make index 1, the layout "B", the active one.
    gRiduPath = path;
    gFcsFolder = dir.path().string();
    // Keeps what is printed during the switch out of the test output; the text is not checked.
    testing::internal::CaptureStdout();
    switchActiveLayoutWin(1, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(gLayoutDoc.get());
    EXPECT_EQ((*gLayoutDoc)->activeLayout(), 1);
    EXPECT_EQ(gRiduPath.get(), path);
    EXPECT_FALSE(gLayoutZoomSet.get());
    NativeFcsStore::shared()->resetForTesting();
}

}  // namespace
