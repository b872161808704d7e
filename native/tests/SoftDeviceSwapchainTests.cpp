// Swap chains of the render device: frames reach the window layer's surface,
// resizing (a minimised window keeps its buffers), a surface that refuses a
// frame (logged, the previous frame stays), a failed draw that shows
// nothing, and presents that draw one rectangle again over the last frame,
// with the footprints of tiles that bound such a rectangle.
// ctest-labels: render

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "native/QVNative.h"
#include "native/tests/SoftDeviceTestSupport.h"

using namespace softtest;

namespace {

// A window layer's surface that keeps the frame it shows.
struct FakeSurface {
    // Holds the last accepted frame only; a refused one leaves it untouched.
    Image shown;
    int frames = 0;
    // Counts each call, refused ones included, where frames counts accepted ones. A test can so
    // tell "never offered" from "offered and refused".
    int offered = 0;
    bool refuse = false;

    // The returned record carries this object's address as its context, so the object has to stay
    // in place for as long as a swap chain may present to it.
    QVSurface surface() {
        return QVSurface{this, [](void* ctx, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                             auto* self = static_cast<FakeSurface*>(ctx);
                             ++self->offered;
                             // Refuses before anything is copied: shown and frames keep their
                             // values, and the non-zero result is what the device sees as failure.
                             if (self->refuse) return 1;
                             // Takes its own copy of the pixels, read as h tightly packed rows of
                             // w * 4 bytes. The casts to size_t keep the product out of 32-bit
                             // arithmetic.
                             self->shown = Image{w, h, std::vector<uint8_t>(rgba, rgba + size_t(w) * size_t(h) * 4)};
                             ++self->frames;
                             return 0;
                         }};
    }
};

// Each channel is a whole number of 255ths, so the cleared pixel comes back as exactly the bytes
// of kBackgroundPixel. Change the two together.
const float kBackground[4] = {233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1};
const Pixel kBackgroundPixel{233, 237, 241, 255};

// Gives each test its own device and surface. Swap chains are locals of the test bodies, so they
// are destroyed before these members.
class SoftSwapchain : public testing::Test {
protected:
    Device device = makeDevice();
    FakeSurface fake;
    // Initialised from fake, which therefore has to be declared above it.
    QVSurface surface = fake.surface();

    // Presents the whole frame and returns the device's result, 0 for success. The clear colour
    // defaults to the background; a null pointer is passed on as it is, which one test uses to get
    // a refusal.
    int32_t present(QVSwapchain* sc, const std::vector<QVPlotTile>& tiles, const float* clear = kBackground) {
        return qvD3D11PresentTiles(device.get(), sc, tiles.data(), int32_t(tiles.size()), nullptr, 0, 0, nullptr,
                                   clear);
    }
};

TEST_F(SoftSwapchain, CreationRefusals) {
    EXPECT_EQ(qvD3D11CreateSwapchain(nullptr, &surface, 10, 10), nullptr);
    EXPECT_EQ(qvD3D11CreateSwapchain(device.get(), nullptr, 10, 10), nullptr);
    EXPECT_EQ(qvD3D11CreateSwapchain(device.get(), &surface, 0, 10), nullptr);
    EXPECT_EQ(qvD3D11CreateSwapchain(device.get(), &surface, 10, QV_MAX_TEXTURE_DIM + 1), nullptr);
    // A surface with no function to call is refused when the chain is created, not at the first
    // present.
    QVSurface blind{nullptr, nullptr};
    EXPECT_EQ(qvD3D11CreateSwapchain(device.get(), &blind, 10, 10), nullptr);
}

TEST_F(SoftSwapchain, AnEmptyListShowsTheClearColourEverywhere) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 7, 5));
    ASSERT_EQ(present(sc.get(), {}), 0);
    ASSERT_EQ(fake.frames, 1);
    EXPECT_EQ(fake.shown.width, 7);
    EXPECT_EQ(fake.shown.height, 5);
    // 7 x 5 = 35, so no pixel is left out, even though no tile was drawn.
    EXPECT_EQ(fake.shown.count(kBackgroundPixel), 35);
    // No limit was set on this device, so the first draw settled on 4 samples.
    EXPECT_EQ(qvD3D11DeviceSampleCount(device.get()), 4);
}

TEST_F(SoftSwapchain, ResizeKeepsOldBuffersForZeroAndTakesNewSizes) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 20, 10));
    ASSERT_EQ(present(sc.get(), {}), 0);
    // A size of zero returns 1 and leaves the 20 x 10 buffers in use, which the next present shows
    // by still delivering that size.
    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), 0, 0), 1);
    ASSERT_EQ(present(sc.get(), {}), 0);
    EXPECT_EQ(fake.shown.width, 20);
    EXPECT_EQ(fake.shown.height, 10);

    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), 800, 600), 0);
    EXPECT_EQ(qvD3D11SwapchainWidth(sc.get()), 800);
    std::vector<Geom> quad;
    // Covers the new size to its last row and column, so the count below would fall short if any
    // buffer had kept the old size.
    addQuad(quad, 0, 0, 800, 600, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 800, 600);
    t.frameBuf = b.get();
    t.frameCount = 6;
    ASSERT_EQ(present(sc.get(), {t}), 0);
    EXPECT_EQ(fake.shown.width, 800);
    EXPECT_EQ(fake.shown.height, 600);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 800 * 600);
    // A size over the limit is refused in the same way as zero: result 1, with the 800 x 600
    // buffers kept.
    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), QV_MAX_TEXTURE_DIM + 1, 10), 1);
    EXPECT_EQ(qvD3D11SwapchainWidth(sc.get()), 800);
}

TEST_F(SoftSwapchain, ARefusedFrameIsLoggedAndThePreviousFrameStays) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 4, 4));
    ASSERT_EQ(present(sc.get(), {}), 0);
    // A deep copy, since fake.shown is replaced whenever a frame is accepted.
    const Image before = fake.shown;

    fake.refuse = true;
    // Differs from the background, so a refused frame that still got through would change the
    // bytes compared below.
    const float red[4] = {1, 0, 0, 1};
    testing::internal::CaptureStderr();
    // The result is kept and checked only after the capture has ended, so that a failing
    // expectation does not print into the captured text.
    const int32_t result = present(sc.get(), {}, red);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_NE(log.find("QVD3D11: present FAILED"), std::string::npos) << log;
    EXPECT_EQ(fake.shown.bytes, before.bytes);

    // The same chain has to work again after a refusal: all 4 x 4 = 16 pixels turn red.
    fake.refuse = false;
    ASSERT_EQ(present(sc.get(), {}, red), 0);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 16);
}

TEST_F(SoftSwapchain, AFailedDrawShowsNothing) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 4, 4));
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 4, 4, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.frameBuf = b.get();
    t.frameCount = 60;  // past the buffer's end
    EXPECT_EQ(present(sc.get(), {t}), 1);
    // Checks offered rather than frames: the surface must not even be called, and frames would
    // also be 0 after a refusal.
    EXPECT_EQ(fake.offered, 0);
    // The buffer holds 6 records, so the same tile now draws, on the same chain that has just
    // failed.
    t.frameCount = 6;
    EXPECT_EQ(present(sc.get(), {t}), 0);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 16);
}

TEST_F(SoftSwapchain, SingleSampleDevicesCopyInsteadOfResolving) {
    // Has to come before the first draw, because the device chooses its sample count once.
    qvD3D11LimitSampleCountForTesting(device.get(), 1);
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 3, 1));
    std::vector<Geom> quad;
    // The right edge at 1.6 lies past the centre of pixel 1 (1.5) and before that of pixel 2
    // (2.5). With one sample, pixel 1 is fully red and pixel 2 stays background, with no blend
    // between them.
    addQuad(quad, 0, 0, 1.6f, 1, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 3, 1);
    t.frameBuf = b.get();
    t.frameCount = 6;
    ASSERT_EQ(present(sc.get(), {t}, nullptr), 1);  // no clear colour
    ASSERT_EQ(present(sc.get(), {t}), 0);
    EXPECT_EQ(qvD3D11DeviceSampleCount(device.get()), 1);
    // One sample at the pixel centre: the half-covered pixel is all or nothing.
    EXPECT_EQ(fake.shown.at(1, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(fake.shown.at(2, 0), kBackgroundPixel);
}

// A present in rectangles draws their cells again and leaves the rest as the
// last frame showed it; with no whole frame to keep it draws everything.
TEST_F(SoftSwapchain, ARectPresentRedrawsOnlyItsCells) {
    // 256 x 64 pixels make 4 x 4 cells of 64 x 16, so both quads end on cell borders.
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 256, 64));
    std::vector<Geom> left, right;
    addQuad(left, 0, 0, 64, 64, rgba(255, 0, 0, 255));
    addQuad(right, 192, 0, 256, 64, rgba(0, 0, 255, 255));
    Buffer l = makeBuffer(device.get(), left), r = makeBuffer(device.get(), right);
    QVPlotTile both = tileAt(0, 0, 256, 64);
    both.frameBuf = l.get();
    both.frameCount = 6;
    // Same placement as both, but drawing the blue quad alone. Red pixels after such a present can
    // only come from an earlier frame.
    QVPlotTile onlyRight = both;
    onlyRight.frameBuf = r.get();
    // Presents with a single rectangle, given as x, y, width and height rather than as two
    // corners.
    const auto inRect = [&](const std::vector<QVPlotTile>& tiles, int32_t x, int32_t y, int32_t w, int32_t h) {
        const int32_t rect[4] = {x, y, w, h};
        return qvD3D11PresentTilesInRects(device.get(), sc.get(), tiles.data(), int32_t(tiles.size()), nullptr, 0, 0,
                                          nullptr, kBackground, rect, 1);
    };
    // Nothing drawn yet: the whole frame, whatever the rectangle.
    ASSERT_EQ(inRect({both}, 200, 0, 10, 10), 0);
    // The red quad ends at x = 64, far from the rectangle at 200, so its 64 x 64 pixels show that
    // the rectangle was not used to limit this first frame.
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 64 * 64);
    // The right half only, widened to whole cells (64 x 16 pixels): the red
    // quad stays although this list lacks it.
    ASSERT_EQ(inRect({onlyRight}, 130, 10, 100, 40), 0);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 64 * 64);
    // The rectangle spans x 130 to 230 and y 10 to 50, which widens to x 128 to 256 and y 0 to 64.
    // Without the widening only 38 x 40 blue pixels would appear.
    EXPECT_EQ(fake.shown.count({0, 0, 255, 255}), 64 * 64);
    // An empty rectangle shows the same frame again.
    ASSERT_EQ(inRect({}, 0, 0, 0, 0), 0);
    // The empty rectangle with an empty list still hands the surface a frame, the third, and
    // erases nothing.
    EXPECT_EQ(fake.frames, 3);
    EXPECT_EQ(fake.shown.count({0, 0, 255, 255}), 64 * 64);
    // After a resize the first present is whole again.
    ASSERT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), 256, 64), 0);
    // The resize above asked for the size already in use and still dropped the kept frame. The red
    // quad, missing from this list, is therefore gone, and blue fills its whole quad although the
    // rectangle is 10 x 10.
    ASSERT_EQ(inRect({onlyRight}, 200, 0, 10, 10), 0);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 0);
    EXPECT_EQ(fake.shown.count({0, 0, 255, 255}), 64 * 64);
}

// Footprints hold every pixel a tile draws and stay near its primitives,
// however large its viewport.
TEST_F(SoftSwapchain, FootprintsHoldWhatATileDraws) {
    std::vector<Geom> sliver, far;
    // Fractional edges show the rounding: x 10.3 to 30.2 gives pixels 10 up to 31, y 20.6 to 24.1
    // gives 20 up to 25, with the far ends exclusive.
    addQuad(sliver, 10.3f, 20.6f, 30.2f, 24.1f, rgba(255, 0, 0, 128));
    addQuad(far, 150, 70, 190, 99, rgba(0, 255, 0, 255));
    std::vector<Point> dots{{40.5f, 50.5f, {0, 0}, 0, 0, 1, 1}, {41.5f, 52, {0, 0}, 0, 0, 1, 1}};
    Buffer s = makeBuffer(device.get(), sliver), f = makeBuffer(device.get(), far), d = makeBuffer(device.get(), dots);
    struct Case {
        const char* name;
        QVPlotTile tile;
        // Stored as corners with x1 and y1 exclusive, while the device returns x, y, width and
        // height; the checks below convert between them.
        int32_t x0, y0, x1, y1;  // the box expected; x1 0 for none
    };
    std::vector<Case> cases;
    QVPlotTile t = tileAt(0, 0, 200, 100);
    t.frameBuf = s.get();
    t.frameCount = 6;
    cases.push_back({"a sliver in a large tile", t, 10, 20, 31, 25});
    // A 400 x 200 viewport over a 200 x 100 tile doubles the coordinates, then x moves by 5. So
    // 10.3 becomes 25.6 and 30.2 becomes 65.4, giving 25 to 66, and y 41.2 to 48.2 gives 41 to 49.
    QVPlotTile doubled = t;
    doubled.vpX = 5;
    doubled.vpW = 400;
    doubled.vpH = 200;
    cases.push_back({"the same stretched twice and moved", doubled, 25, 41, 66, 49});
    // The scissor ends at x = 15, which replaces the sliver's own right end of 31; its other sides
    // lie inside the scissor.
    QVPlotTile cut = t;
    cut.scissorX = 0;
    cut.scissorY = 0;
    cut.scissorW = 15;
    cut.scissorH = 100;
    cases.push_back({"cut by its scissor", cut, 10, 20, 15, 25});
    // One box has to hold both layers: the sliver sets the near corner 10, 20 and the far quad the
    // other. Edges at exactly 190 and 99 count the next pixel as well, hence 191 and 100.
    QVPlotTile two = t;
    two.polyBuf = f.get();
    two.polyCount = 6;
    cases.push_back({"two layers", two, 10, 20, 191, 100});
    QVPlotTile points = tileAt(0, 0, 200, 100);
    points.pointBuf = d.get();
    points.pointCount = 2;
    // Dots reach 1.5 to each side of their centre: x from 40.5 - 1.5 = 39 to 41.5 + 1.5 = 43, y
    // from 49 to 53.5. The exclusive ends are 44 and 54.
    points.pointSizeCSS = 3;
    cases.push_back({"dots", points, 39, 49, 44, 54});
    cases.push_back({"nothing to draw", tileAt(0, 0, 200, 100), 0, 0, 0, 0});
    const float transparent[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with -1 so that a call which succeeds without writing the box fails the checks.
        int32_t box[4] = {-1, -1, -1, -1};
        ASSERT_EQ(qvD3D11TileFootprints(&c.tile, 1, nullptr, 0, 0, nullptr, 200, 100, box), 0);
        // With nothing to draw only the size must be zero; the position is left open.
        if (c.x1 == 0) {
            EXPECT_EQ(box[2], 0);
            EXPECT_EQ(box[3], 0);
            continue;
        }
        // The box must contain the expected one and may be at most 2 pixels larger in each
        // direction: for the sliver, at most 23 wide where 21 are expected.
        EXPECT_LE(box[0], c.x0);
        EXPECT_LE(box[1], c.y0);
        EXPECT_GE(box[0] + box[2], c.x1);
        EXPECT_GE(box[1] + box[3], c.y1);
        EXPECT_LE(box[2], c.x1 - c.x0 + 2);
        EXPECT_LE(box[3], c.y1 - c.y0 + 2);
        // Drawn over a fully transparent clear, so a pixel with any alpha, even a partly covered
        // edge, was drawn by the tile and has to lie in the box.
        const Image drawn = renderTiles(device.get(), {c.tile}, 200, 100, transparent);
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                if (drawn.at(x, y)[3] == 0) continue;
                EXPECT_TRUE(x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3])
                    << "drawn at " << x << "," << y;
            }
    }
    QVPlotTile broken = t;
    broken.frameCount = 60;  // past the buffer's end
    int32_t box[4];
    EXPECT_EQ(qvD3D11TileFootprints(&broken, 1, nullptr, 0, 0, nullptr, 200, 100, box), 1);
}

// A frame drawn again in the footprints of its changed tiles, old and new,
// equals the same frame drawn whole.
TEST_F(SoftSwapchain, RedrawingTheChangedFootprintsEqualsAWholeFrame) {
    // 150 and 70 are not multiples of the 64 x 16 cell, so the last column and row of cells are
    // cut off by the frame's edge.
    constexpr int32_t kW = 150, kH = 70;  // not whole cells
    std::vector<Geom> page, a, b, c, glass;
    addQuad(page, 5, 5, 145, 65, rgba(255, 255, 255, 255));
    addQuad(a, 20.25f, 10.5f, 41.75f, 30.5f, rgba(200, 0, 200, 255));
    // Overlaps the quad before it, so moving from one to the other uncovers some pixels, covers
    // new ones and repaints the rest.
    addQuad(b, 24.75f, 12.25f, 46.25f, 32.25f, rgba(200, 0, 200, 255));
    addQuad(c, 120, 40, 149.5f, 69.5f, rgba(0, 100, 0, 255));
    // Translucent and as tall as the frame, crossing both positions of the moved quad. Blending it
    // twice, or leaving it out of a redrawn cell, would change the bytes.
    addQuad(glass, 30, 0, 60, 70, rgba(0, 0, 255, 100));
    Buffer pageB = makeBuffer(device.get(), page), aB = makeBuffer(device.get(), a), bB = makeBuffer(device.get(), b),
           cB = makeBuffer(device.get(), c), glassB = makeBuffer(device.get(), glass);
    const auto tile = [&](QVBuffer* buf) {
        QVPlotTile t = tileAt(0, 0, kW, kH);
        t.frameBuf = buf;
        t.frameCount = 6;
        return t;
    };
    struct Case {
        const char* name;
        std::vector<QVPlotTile> before, after;
    };
    QVPlotTile shifted = tile(aB.get());
    // Same records, other viewport: the quad moves from x 20.25 to 27.25, so a change of the tile
    // alone has to count as a change.
    shifted.vpX = 7;
    QVPlotTile scissored = tile(cB.get());
    scissored.scissorX = 0;
    scissored.scissorY = 0;
    // Cuts the green quad at x = 130. What it covered from there to 149.5 has to turn back into
    // page and background.
    scissored.scissorW = 130;
    scissored.scissorH = kH;
    const std::vector<Case> cases = {
        {"an object moved under a translucent one",
         {tile(pageB.get()), tile(aB.get()), tile(glassB.get())},
         {tile(pageB.get()), tile(bB.get()), tile(glassB.get())}},
        {"a tile placed elsewhere", {tile(pageB.get()), tile(aB.get())}, {tile(pageB.get()), shifted}},
        {"a scissor narrowed at the edge", {tile(pageB.get()), tile(cB.get())}, {tile(pageB.get()), scissored}},
        {"nothing changed", {tile(pageB.get()), tile(cB.get())}, {tile(pageB.get()), tile(cB.get())}},
        {"changes at opposite corners",
         {tile(pageB.get()), tile(aB.get()), tile(cB.get())},
         {tile(pageB.get()), tile(bB.get()), scissored}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The full frame goes to a surface of its own, so that both results can be compared byte
        // for byte.
        FakeSurface whole;
        QVSurface wholeSurface = whole.surface();
        // A new chain for each case, so no frame of the previous case can be kept; the present of
        // k.before then gives it a whole frame to build on.
        Swapchain part(qvD3D11CreateSwapchain(device.get(), &surface, kW, kH));
        Swapchain full(qvD3D11CreateSwapchain(device.get(), &wholeSurface, kW, kH));
        ASSERT_EQ(present(part.get(), k.before), 0);
        std::vector<int32_t> rects;
        for (size_t i = 0; i < k.after.size(); ++i) {
            // Tiles are paired by position, so before and after need the same length. The
            // comparison covers the whole record, buffer pointers included, but not what the
            // buffers hold.
            if (std::memcmp(&k.before[i], &k.after[i], sizeof(QVPlotTile)) == 0) continue;
            // The old footprint restores what the tile no longer covers, the new one paints what
            // it covers now. Either alone would leave stale or missing pixels.
            for (const QVPlotTile* t : {&k.before[i], &k.after[i]}) {
                int32_t box[4];
                ASSERT_EQ(qvD3D11TileFootprints(t, 1, nullptr, 0, 0, nullptr, kW, kH, box), 0);
                rects.insert(rects.end(), box, box + 4);
            }
        }
        // Passes the full list of tiles, not just the changed ones, because unchanged tiles also
        // show inside the rectangles. With nothing changed the rectangle count is 0 and the kept
        // frame must stand.
        ASSERT_EQ(qvD3D11PresentTilesInRects(device.get(), part.get(), k.after.data(), int32_t(k.after.size()),
                                             nullptr, 0, 0, nullptr, kBackground, rects.data(),
                                             int32_t(rects.size() / 4)),
                  0);
        ASSERT_EQ(qvD3D11PresentTiles(device.get(), full.get(), k.after.data(), int32_t(k.after.size()), nullptr, 0, 0,
                                      nullptr, kBackground),
                  0);
        // Exact equality with no tolerance: antialiased edges must not differ either.
        EXPECT_EQ(fake.shown.bytes, whole.shown.bytes);
    }
}

TEST_F(SoftSwapchain, BuffersCompareByTheirRecords) {
    std::vector<Geom> one, same, other;
    addQuad(one, 0, 0, 4, 4, rgba(255, 0, 0, 255));
    addQuad(same, 0, 0, 4, 4, rgba(255, 0, 0, 255));
    // Only y1 differs, which first shows in record 2; records 0 and 1 lie on the top edge. Hence a
    // count of 2 compares equal and 6 does not.
    addQuad(other, 0, 0, 4, 5, rgba(255, 0, 0, 255));
    // 3 records of 32 bytes make 96 bytes, as many as 6 of 16, so the buffers differ in stride and
    // not in size.
    std::vector<Point> dots(3, Point{1, 1, {0, 0}, 1, 0, 0, 1});
    Buffer a = makeBuffer(device.get(), one), b = makeBuffer(device.get(), same), c = makeBuffer(device.get(), other),
           d = makeBuffer(device.get(), dots);
    struct Case {
        const char* name;
        const QVBuffer* x;
        const QVBuffer* y;
        int32_t count;
        int32_t same;
    };
    // Two absent buffers are equal whatever the count, but a differing stride, a negative count or
    // one past the end gives 0 and never reads as equal.
    const Case cases[] = {
        {"both absent", nullptr, nullptr, 6, 1},
        {"one buffer", a.get(), a.get(), 6, 1},
        {"alike records", a.get(), b.get(), 6, 1},
        {"a different vertex", a.get(), c.get(), 6, 0},
        {"the records before the difference", a.get(), c.get(), 2, 1},
        {"more records than they hold", a.get(), b.get(), 7, 0},
        {"another stride", a.get(), d.get(), 0, 0},
        {"one absent", a.get(), nullptr, 6, 0},
        {"a negative count", a.get(), b.get(), -1, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(qvD3D11SameBufferRecords(k.x, k.y, k.count), k.same) << k.name;
}

}  // namespace
