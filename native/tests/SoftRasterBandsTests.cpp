// How the render device splits a frame among its threads: a frame whose work
// piles up in one small spot comes out byte for byte the same whatever the
// number of workers, the latest primitive still wins in a pixel crowded by
// thousands, thousands of tiles over the whole target draw as their
// triangles do in one tile, and targets and swap chains kept between frames
// show nothing of the frame before.
// ctest-labels: render

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/Dispatch.h"
#include "native/QVNative.h"
#include "native/tests/SoftDeviceTestSupport.h"

using namespace softtest;

namespace {

const float kClear[4] = {0, 0, 0, 0};
constexpr int32_t kW = 300;
constexpr int32_t kH = 200;

// The frame and the buffers it draws from.
struct BusyFrame {
    Buffer dots;
    Buffer blended;
    Buffer cover;
    std::vector<QVPlotTile> tiles;
};

// Nearly all the work of the frame sits around (64, 16), across the corner
// of four cells: 40 000 dots and 3 000 half-transparent triangles. Around it
// are triangles larger than the frame, one reaching far outside it, and a
// second tile that draws the same triangles scaled down under a scissor.
BusyFrame makeBusyFrame(QVDevice* device) {
    std::mt19937 rng(7);
    std::normal_distribution<float> spot(0, 3);
    std::uniform_real_distribution<float> unit(0, 1), near(-6, 6);
    std::vector<Point> dots;
    for (int i = 0; i < 40'000; ++i) {
        dots.push_back({64 + spot(rng), 16 + spot(rng), {}, unit(rng), unit(rng), unit(rng), unit(rng)});
    }
    std::vector<Geom> blended;
    for (int i = 0; i < 3'000; ++i) {
        const uint32_t c = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng() % 200 + 20));
        const float x = 64 + spot(rng), y = 16 + spot(rng);
        for (int k = 0; k < 3; ++k) blended.push_back({x + near(rng), y + near(rng), k == 1 ? c ^ 0x0000FFu : c});
    }
    std::vector<Geom> cover;
    addQuad(cover, -10, -10, kW + 10, kH + 10, rgba(40, 80, 120, 90));
    cover.push_back({-5e8f, 30, rgba(200, 10, 10, 120)});
    cover.push_back({150, 5e8f, rgba(10, 200, 10, 120)});
    cover.push_back({290, -40, rgba(10, 10, 200, 120)});

    BusyFrame f;
    f.dots = makeBuffer(device, dots);
    f.blended = makeBuffer(device, blended);
    f.cover = makeBuffer(device, cover);
    QVPlotTile a = tileAt(0, 0, kW, kH);
    a.pointBuf = f.dots.get();
    a.pointCount = int32_t(dots.size());
    a.pointSizeCSS = 1.5f;
    a.polyBuf = f.blended.get();
    a.polyCount = int32_t(blended.size());
    a.frameBuf = f.cover.get();
    a.frameCount = int32_t(cover.size());
    QVPlotTile b = tileAt(50, 5, 150, 100);
    b.tileW = kW;
    b.tileH = kH;
    b.polyBuf = f.blended.get();
    b.polyCount = int32_t(blended.size());
    b.scissorX = 60;
    b.scissorY = 10;
    b.scissorW = 9;
    b.scissorH = 70;
    f.tiles = {a, b};
    return f;
}

class SoftRasterBands : public testing::Test {
protected:
    void TearDown() override { base::setWorkerCountForTesting(0); }
    Device device = makeDevice();
};

TEST_F(SoftRasterBands, ConcentratedWorkGivesTheSameBytesOnAnyWorkerCount) {
    BusyFrame f = makeBusyFrame(device.get());
    base::setWorkerCountForTesting(1);
    const Image reference = renderTiles(device.get(), f.tiles, kW, kH, kClear);
    EXPECT_EQ(qvD3D11DeviceSampleCount(device.get()), 4);
    for (size_t workers : {2, 3, 8, 1}) {
        SCOPED_TRACE(workers);
        base::setWorkerCountForTesting(workers);
        int32_t result = 1;
        const Image img = renderTiles(device.get(), f.tiles, kW, kH, kClear, &result);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(img.bytes == reference.bytes);
    }
    // The frame is busy where it should be: the spot is covered, the far
    // corner shows only the covering layers.
    EXPECT_NE(reference.at(64, 16), reference.at(290, 190));
    EXPECT_EQ(reference.at(0, 199), reference.at(5, 195));
}

// Dots replace what is under them, so in a pixel that thousands of dots
// cover, spread over the threads or not, the last dot of the buffer shows.
TEST_F(SoftRasterBands, TheLastOfThousandsOfDotsInOnePixelWins) {
    std::vector<Point> dots;
    for (int i = 0; i < 20'000; ++i) {
        const float v = float(i % 251) / 250.0f;
        dots.push_back({63.5f + float(i % 3), 15.5f + float(i % 2), {}, v, 1 - v, 0.5f, 1});
    }
    dots.push_back({64.0f, 16.0f, {}, 1, 0, 0, 1});  // covers pixels 63...64 x 15...16
    Buffer b = makeBuffer(device.get(), dots);
    QVPlotTile t = tileAt(0, 0, 128, 32);
    t.pointBuf = b.get();
    t.pointCount = int32_t(dots.size());
    t.pointSizeCSS = 2;
    for (size_t workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        base::setWorkerCountForTesting(workers);
        const Image img = renderTiles(device.get(), {t}, 128, 32, kClear);
        // Pixels on both sides of the cell corner at (64, 16).
        for (auto [x, y] : {std::pair{63, 15}, {64, 15}, {63, 16}, {64, 16}}) {
            EXPECT_EQ(img.at(x, y), (Pixel{255, 0, 0, 255})) << x << "," << y;
        }
    }
}

// So many tiles over the whole target that the device draws whole rows of
// it, each scanning every layer, give the bytes of the same triangles drawn
// as one layer of one tile, in the same order.
TEST_F(SoftRasterBands, ThousandsOfFullTargetTilesDrawAsOneLayer) {
    constexpr int32_t w = 1024, h = 256, tiles = 6000;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-10, w + 10), y(-10, h + 10), near(-12, 12);
    std::vector<Geom> all;
    std::vector<Buffer> buffers;
    std::vector<QVPlotTile> many;
    for (int i = 0; i < tiles; ++i) {
        QVPlotTile t = tileAt(0, 0, w, h);
        std::vector<Geom> layer[3];
        for (auto& l : layer) {
            const uint32_t c = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 60);
            const float cx = x(rng), cy = y(rng);
            for (int k = 0; k < 3; ++k) l.push_back({cx + near(rng), cy + near(rng), c});
            all.insert(all.end(), l.begin(), l.end());
            buffers.push_back(makeBuffer(device.get(), l));
        }
        t.polyBuf = buffers[buffers.size() - 3].get();
        t.gateBuf = buffers[buffers.size() - 2].get();
        t.frameBuf = buffers[buffers.size() - 1].get();
        t.polyCount = t.gateCount = t.frameCount = 3;
        many.push_back(t);
    }
    Buffer allBuf = makeBuffer(device.get(), all);
    QVPlotTile one = tileAt(0, 0, w, h);
    one.polyBuf = allBuf.get();
    one.polyCount = int32_t(all.size());

    base::setWorkerCountForTesting(8);
    const Image single = renderTiles(device.get(), {one}, w, h, kClear);
    const Image split = renderTiles(device.get(), many, w, h, kClear);
    base::setWorkerCountForTesting(1);
    const Image alone = renderTiles(device.get(), many, w, h, kClear);
    EXPECT_TRUE(split.bytes == single.bytes);
    EXPECT_TRUE(alone.bytes == single.bytes);
    EXPECT_LT(single.count({0, 0, 0, 0}), w * h / 2);
}

// The device keeps its offscreen target and a swap chain its multisampled
// one between frames; nothing of an earlier frame may show in a later one.
TEST_F(SoftRasterBands, KeptTargetsStartEveryFrameClean) {
    BusyFrame f = makeBusyFrame(device.get());
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 20, 20, rgba(255, 255, 255, 128));
    Buffer qb = makeBuffer(device.get(), quad);
    QVPlotTile small = tileAt(0, 0, kW, kH);
    small.polyBuf = qb.get();
    small.polyCount = int32_t(quad.size());

    const Image quadFirst = renderTiles(device.get(), {small}, kW, kH, kClear);
    const Image busy = renderTiles(device.get(), f.tiles, kW, kH, kClear);
    const Image quadAgain = renderTiles(device.get(), {small}, kW, kH, kClear);
    EXPECT_TRUE(quadAgain.bytes == quadFirst.bytes);
    EXPECT_EQ(quadAgain.count({0, 0, 0, 0}), kW * kH - 400);

    struct Shown {
        std::vector<uint8_t> bytes;
    } shown;
    QVSurface surface{&shown, [](void* context, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                          static_cast<Shown*>(context)->bytes.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
                          return 0;
                      }};
    Swapchain swapchain(qvD3D11CreateSwapchain(device.get(), &surface, kW, kH));
    ASSERT_TRUE(swapchain);
    auto present = [&](const std::vector<QVPlotTile>& tiles) {
        EXPECT_EQ(qvD3D11PresentTiles(device.get(), swapchain.get(), tiles.data(), int32_t(tiles.size()), nullptr,
                                      0, 0, nullptr, kClear),
                  0);
        return shown.bytes;
    };
    EXPECT_TRUE(present(f.tiles) == busy.bytes);
    EXPECT_TRUE(present({small}) == quadFirst.bytes);
    base::setWorkerCountForTesting(3);
    EXPECT_TRUE(present(f.tiles) == busy.bytes);
}

}  // namespace
