// Swap chains of the render device: frames reach the window layer's surface,
// resizing (a minimised window keeps its buffers), a surface that refuses a
// frame (logged, the previous frame stays), and a failed draw that shows
// nothing.
// ctest-labels: render

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/QVNative.h"
#include "native/tests/SoftDeviceTestSupport.h"

using namespace softtest;

namespace {

// A window layer's surface that keeps the frame it shows.
struct FakeSurface {
    Image shown;
    int frames = 0;
    int offered = 0;
    bool refuse = false;

    QVSurface surface() {
        return QVSurface{this, [](void* ctx, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                             auto* self = static_cast<FakeSurface*>(ctx);
                             ++self->offered;
                             if (self->refuse) return 1;
                             self->shown = Image{w, h, std::vector<uint8_t>(rgba, rgba + size_t(w) * size_t(h) * 4)};
                             ++self->frames;
                             return 0;
                         }};
    }
};

const float kBackground[4] = {233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1};
const Pixel kBackgroundPixel{233, 237, 241, 255};

class SoftSwapchain : public testing::Test {
protected:
    Device device = makeDevice();
    FakeSurface fake;
    QVSurface surface = fake.surface();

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
    QVSurface blind{nullptr, nullptr};
    EXPECT_EQ(qvD3D11CreateSwapchain(device.get(), &blind, 10, 10), nullptr);
}

TEST_F(SoftSwapchain, AnEmptyListShowsTheClearColourEverywhere) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 7, 5));
    ASSERT_EQ(present(sc.get(), {}), 0);
    ASSERT_EQ(fake.frames, 1);
    EXPECT_EQ(fake.shown.width, 7);
    EXPECT_EQ(fake.shown.height, 5);
    EXPECT_EQ(fake.shown.count(kBackgroundPixel), 35);
    EXPECT_EQ(qvD3D11DeviceSampleCount(device.get()), 4);
}

TEST_F(SoftSwapchain, ResizeKeepsOldBuffersForZeroAndTakesNewSizes) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 20, 10));
    ASSERT_EQ(present(sc.get(), {}), 0);
    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), 0, 0), 1);
    ASSERT_EQ(present(sc.get(), {}), 0);
    EXPECT_EQ(fake.shown.width, 20);
    EXPECT_EQ(fake.shown.height, 10);

    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), 800, 600), 0);
    EXPECT_EQ(qvD3D11SwapchainWidth(sc.get()), 800);
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 800, 600, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 800, 600);
    t.frameBuf = b.get();
    t.frameCount = 6;
    ASSERT_EQ(present(sc.get(), {t}), 0);
    EXPECT_EQ(fake.shown.width, 800);
    EXPECT_EQ(fake.shown.height, 600);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 800 * 600);
    EXPECT_EQ(qvD3D11ResizeSwapchain(device.get(), sc.get(), QV_MAX_TEXTURE_DIM + 1, 10), 1);
    EXPECT_EQ(qvD3D11SwapchainWidth(sc.get()), 800);
}

TEST_F(SoftSwapchain, ARefusedFrameIsLoggedAndThePreviousFrameStays) {
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 4, 4));
    ASSERT_EQ(present(sc.get(), {}), 0);
    const Image before = fake.shown;

    fake.refuse = true;
    const float red[4] = {1, 0, 0, 1};
    testing::internal::CaptureStderr();
    const int32_t result = present(sc.get(), {}, red);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_NE(log.find("QVD3D11: present FAILED"), std::string::npos) << log;
    EXPECT_EQ(fake.shown.bytes, before.bytes);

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
    EXPECT_EQ(fake.offered, 0);
    t.frameCount = 6;
    EXPECT_EQ(present(sc.get(), {t}), 0);
    EXPECT_EQ(fake.shown.count({255, 0, 0, 255}), 16);
}

TEST_F(SoftSwapchain, SingleSampleDevicesCopyInsteadOfResolving) {
    qvD3D11LimitSampleCountForTesting(device.get(), 1);
    Swapchain sc(qvD3D11CreateSwapchain(device.get(), &surface, 3, 1));
    std::vector<Geom> quad;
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

}  // namespace
