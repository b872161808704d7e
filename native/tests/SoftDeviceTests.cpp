// The render device's resources: device creation, buffer and texture
// refusals, buffers that keep the caller's bytes, glyph atlases and their rectangle uploads (bounds included),
// sample-count choice, and creation from several threads at once.
// ctest-labels: render

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "native/QVNative.h"
#include "native/tests/SoftDeviceTestSupport.h"

using namespace softtest;

namespace {

TEST(SoftDevice, CreationNamesTheSoftwareDriverOnStandardError) {
    testing::internal::CaptureStderr();
    Device d(qvD3D11CreateDevice());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(d);
    // Compares the whole captured text, so any further output during creation fails the test as
    // well.
    EXPECT_EQ(log, "QVD3D11: driver type = WARP (featureLevel=0xb000)\n");
    // Stays 0 until a first draw makes the device choose.
    EXPECT_EQ(qvD3D11DeviceSampleCount(d.get()), 0);
}

TEST(SoftDevice, NullObjectsAreHarmless) {
    qvD3D11DestroyDevice(nullptr);
    qvD3D11ReleaseBuffer(nullptr);
    qvD3D11ReleaseTexture(nullptr);
    qvD3D11ReleaseRenderTarget(nullptr);
    qvD3D11DestroySwapchain(nullptr);
    // The rectangle itself is a valid 1 x 1 one, so the call has to return because of the null
    // pointers.
    qvD3D11UpdateGlyphAtlasRegion(nullptr, nullptr, 0, 0, 1, 1, nullptr, 1);
    SUCCEED();
}

TEST(SoftDevice, StructuredBufferRefusals) {
    Device d = makeDevice();
    // As long as the largest length in the table, so no row claims more bytes than exist.
    const std::vector<uint8_t> bytes(64, 7);
    struct Case {
        // False passes a null pointer in place of the device, and likewise for data below.
        bool device;
        bool data;
        int32_t length;
        int32_t stride;
        bool made;
    };
    const Case cases[] = {
        {true, true, 16, 16, true},  {true, true, 64, 32, true},  {true, true, 15, 16, false},  // whole records only
        {true, true, 0, 16, false},  {true, true, 16, 0, false},   {true, true, -16, 16, false},
        {true, true, 16, -1, false}, {true, false, 16, 16, false}, {false, true, 16, 16, false},
    };
    // Captures nothing, so it converts to the plain function pointer the device takes; the counter
    // travels through the context pointer.
    auto count = [](void* context) { ++*static_cast<int*>(context); };
    for (const Case& c : cases) {
        QVDevice* device = c.device ? d.get() : nullptr;
        const uint8_t* data = c.data ? bytes.data() : nullptr;
        Buffer b(qvD3D11CreateStructuredBuffer(device, data, c.length, c.stride));
        EXPECT_EQ(b != nullptr, c.made) << c.length << " / " << c.stride;
        // Handing the bytes over is refused alike, and gives them back at
        // once; a buffer made gives them back, once, when it goes.
        int released = 0;
        // released is declared before this buffer, so it still exists whenever the callback runs.
        Buffer adopted(qvD3D11AdoptStructuredBuffer(device, data, c.length, c.stride, count, &released));
        EXPECT_EQ(adopted != nullptr, c.made) << c.length << " / " << c.stride;
        EXPECT_EQ(released, c.made ? 0 : 1) << c.length << " / " << c.stride;
        // For a refused row the pointer is null and the reset does nothing, so the count stays at
        // the 1 reached during the call. For a buffer made, this is where the callback runs.
        adopted.reset();
        // Exactly 1 on both paths: 0 would mean the caller never gets its bytes back, 2 that they
        // were given back twice.
        EXPECT_EQ(released, 1) << c.length << " / " << c.stride;
    }
}

// Adopted bytes (refusals with StructuredBufferRefusals): the draws read the
// caller's bytes where they lie, which stay the caller's until the buffer
// goes.
TEST(SoftDevice, AdoptedBuffersDrawFromTheCallersBytes) {
    Device d = makeDevice();
    const std::vector<uint8_t> bytes(64, 7);
    auto count = [](void* context) { ++*static_cast<int*>(context); };
    // Bytes that need no release.
    Buffer plain(qvD3D11AdoptStructuredBuffer(d.get(), bytes.data(), 64, 16, nullptr, nullptr));
    EXPECT_NE(plain, nullptr);

    // One dot, drawn from the caller's record: what the record says when the
    // draw runs is what appears (no copy was taken).
    std::vector<Point> dot{{2, 2, {}, 1, 0, 0, 1}};
    int released = 0;
    Buffer adopted(qvD3D11AdoptStructuredBuffer(d.get(), dot.data(), int32_t(sizeof(Point)), int32_t(sizeof(Point)),
                                                count, &released));
    ASSERT_TRUE(adopted);
    // The dot sits at the centre, 2, 2, with size 4, so it reaches from 0 to 4 in both directions
    // and fills the 4 x 4 = 16 pixels.
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.pointBuf = adopted.get();
    t.pointCount = 1;
    t.pointSizeCSS = 4;
    const float black[4] = {0, 0, 0, 1};
    EXPECT_EQ(renderTiles(d.get(), {t}, 4, 4, black).count({255, 0, 0, 255}), 16);
    // Written in place, because the buffer refers to this storage. Growing the vector here could
    // move its record away from under the buffer.
    dot[0].r = 0;
    dot[0].b = 1;
    EXPECT_EQ(renderTiles(d.get(), {t}, 4, 4, black).count({0, 0, 255, 255}), 16);
    // Two finished draws must not give the bytes back; only the buffer's end does.
    EXPECT_EQ(released, 0);
    adopted.reset();
    EXPECT_EQ(released, 1);
}

TEST(SoftDevice, TextureRefusalsAndReadBack) {
    Device d = makeDevice();
    std::vector<uint8_t> rgba(2 * 3 * 4);
    // Bytes 1 to 24, each different, so swapped channels, rows or pixels would show in the
    // comparison.
    std::iota(rgba.begin(), rgba.end(), uint8_t(1));
    Texture t(qvD3D11CreateRGBATexture(d.get(), rgba.data(), 2, 3));
    ASSERT_TRUE(t);
    std::vector<uint8_t> back(rgba.size());
    EXPECT_EQ(qvD3D11ReadTexture(d.get(), t.get(), back.data(), int64_t(back.size())), 0);
    EXPECT_EQ(back, rgba);
    // One byte less than the texture's 24 is refused with 1.
    EXPECT_EQ(qvD3D11ReadTexture(d.get(), t.get(), back.data(), int64_t(back.size()) - 1), 1);

    // The source holds just 24 bytes, so the oversized pairs have to be turned down on their
    // dimensions before any pixel is read.
    const std::pair<int32_t, int32_t> refused[] = {{0, 1}, {1, 0}, {-2, 3}, {QV_MAX_TEXTURE_DIM + 1, 1},
                                                   {1, std::numeric_limits<int32_t>::max()}};
    for (auto [w, h] : refused) {
        EXPECT_EQ(qvD3D11CreateRGBATexture(d.get(), rgba.data(), w, h), nullptr) << w << "x" << h;
    }
    EXPECT_EQ(qvD3D11CreateRGBATexture(d.get(), nullptr, 1, 1), nullptr);
    EXPECT_EQ(qvD3D11CreateRGBATexture(nullptr, rgba.data(), 1, 1), nullptr);
}

TEST(SoftDevice, GlyphAtlasStartsEmpty) {
    Device d = makeDevice();
    EXPECT_EQ(qvD3D11CreateGlyphAtlasTexture(d.get(), 0), nullptr);
    EXPECT_EQ(qvD3D11CreateGlyphAtlasTexture(d.get(), -5), nullptr);
    EXPECT_EQ(qvD3D11CreateGlyphAtlasTexture(d.get(), QV_MAX_TEXTURE_DIM + 1), nullptr);
    Texture atlas(qvD3D11CreateGlyphAtlasTexture(d.get(), 2048));
    ASSERT_TRUE(atlas);
    // Filled with 1, so the zeros found below must have been written by the read. An atlas has one
    // byte per texel.
    std::vector<uint8_t> texels(2048 * 2048, 1);
    ASSERT_EQ(qvD3D11ReadTexture(d.get(), atlas.get(), texels.data(), int64_t(texels.size())), 0);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t v) { return v == 0; }));
}

TEST(SoftDevice, AtlasRegionUploadsStayInsideTheAtlas) {
    Device d = makeDevice();
    constexpr int32_t dim = 8;
    // 64 bytes are enough for the largest upload accepted, 8 rows of 8.
    const std::vector<uint8_t> src(64, 0xAB);
    struct Case {
        int32_t x, y, w, h, pitch;
        int changed;  // texels set to 0xAB
    };
    // The rows that change texels count w * h of them. Any rectangle that crosses an edge changes
    // none: it is dropped whole, not clipped to the part inside.
    const Case cases[] = {
        {0, 0, 8, 8, 8, 64},
        {6, 6, 2, 2, 2, 4},
        {2, 3, 3, 1, 3, 3},
        {1, 1, 0, 4, 4, 0},                                      // empty width
        {1, 1, 4, 0, 4, 0},                                      // empty height
        {7, 0, 2, 1, 2, 0},                                      // one column past the right edge
        {0, 7, 1, 2, 1, 0},                                      // one row past the bottom
        {-1, 0, 2, 2, 2, 0},                                     // left of the atlas
        {0, -1, 2, 2, 2, 0},                                     // above the atlas
        {2, 2, 3, 2, 2, 0},                                      // row pitch shorter than a row
        {std::numeric_limits<int32_t>::max(), 0, 8, 1, 8, 0},    // x + w wraps in 32 bits
        {0, std::numeric_limits<int32_t>::max() - 1, 1, 8, 1, 0},
    };
    for (const Case& c : cases) {
        // A new, empty atlas for each case, so the count below belongs to this upload alone.
        Texture atlas(qvD3D11CreateGlyphAtlasTexture(d.get(), dim));
        ASSERT_TRUE(atlas);
        // Returns no result, so reading the texels back is the only way to tell an upload from a
        // refusal.
        qvD3D11UpdateGlyphAtlasRegion(d.get(), atlas.get(), c.x, c.y, c.w, c.h, src.data(), c.pitch);
        std::vector<uint8_t> texels(dim * dim);
        ASSERT_EQ(qvD3D11ReadTexture(d.get(), atlas.get(), texels.data(), int64_t(texels.size())), 0);
        EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xAB), c.changed)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(SoftDevice, RegionUploadHonoursRowPitchAndPlace) {
    Device d = makeDevice();
    Texture atlas(qvD3D11CreateGlyphAtlasTexture(d.get(), 4));
    // A 2 x 2 rectangle taken from rows 5 bytes apart.
    const uint8_t src[] = {1, 2, 99, 99, 99, 3, 4, 99, 99, 99};
    qvD3D11UpdateGlyphAtlasRegion(d.get(), atlas.get(), 1, 2, 2, 2, src, 5);
    std::vector<uint8_t> texels(16);
    ASSERT_EQ(qvD3D11ReadTexture(d.get(), atlas.get(), texels.data(), 16), 0);
    // The place is x = 1, y = 2 in a 4 x 4 atlas, so 1 and 2 land at 2 * 4 + 1 = 9 and 10, and 3
    // and 4 one row later at 13 and 14.
    const std::vector<uint8_t> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0};
    EXPECT_EQ(texels, want);
    // RGBA textures are immutable: uploads to them change nothing.
    const std::vector<uint8_t> rgba(16, 5);
    Texture t(qvD3D11CreateRGBATexture(d.get(), rgba.data(), 2, 2));
    // The rectangle and pitch would fit an atlas, so the refusal rests on the kind of texture. An
    // upload that went through would put a 1 among the 5s.
    qvD3D11UpdateGlyphAtlasRegion(d.get(), t.get(), 0, 0, 1, 1, src, 1);
    std::vector<uint8_t> back(16);
    ASSERT_EQ(qvD3D11ReadTexture(d.get(), t.get(), back.data(), 16), 0);
    EXPECT_EQ(back, rgba);
}

TEST(SoftDevice, SampleCountIsChosenOnceFromWhatTheDeviceOffers) {
    struct Case {
        int32_t limit;
        int32_t chosen;
    };
    // The largest offered count within the limit is taken, so 3 gives 2, and a limit of 0 still
    // gives 1.
    for (const Case c : {Case{4, 4}, Case{3, 2}, Case{2, 2}, Case{1, 1}, Case{0, 1}}) {
        // Each case needs its own device, since the choice lasts as long as the device does.
        Device d = makeDevice();
        qvD3D11LimitSampleCountForTesting(d.get(), c.limit);
        const float clear[4] = {0, 0, 0, 1};
        QVPlotTile tile = tileAt(0, 0, 2, 2);
        // The tile has no buffers, yet rendering it is enough to fix the sample count.
        renderTiles(d.get(), {tile}, 2, 2, clear);
        EXPECT_EQ(qvD3D11DeviceSampleCount(d.get()), c.chosen) << c.limit;
        // Later limits do not re-open the choice.
        qvD3D11LimitSampleCountForTesting(d.get(), 4);
        renderTiles(d.get(), {tile}, 2, 2, clear);
        EXPECT_EQ(qvD3D11DeviceSampleCount(d.get()), c.chosen);
    }
}

TEST(SoftDevice, RenderTargetRefusals) {
    Device d = makeDevice();
    // Refused for its 3 samples alone, as the 4 x 4 size is small.
    EXPECT_EQ(qvD3D11CreateRenderTarget(d.get(), 4, 4, 3), nullptr);
    EXPECT_EQ(qvD3D11CreateRenderTarget(d.get(), 0, 4, 1), nullptr);
    EXPECT_EQ(qvD3D11CreateRenderTarget(d.get(), QV_MAX_TEXTURE_DIM + 1, 1, 1), nullptr);
    // 16384 x 16384 x 4 samples x 4 bytes is past the target cap.
    EXPECT_EQ(qvD3D11CreateRenderTarget(d.get(), QV_MAX_TEXTURE_DIM, QV_MAX_TEXTURE_DIM, 4), nullptr);
    const float clear[4] = {0, 0, 0, 0};
    // Room for a single pixel, so the huge render below has to be refused before it writes any
    // output.
    uint8_t out[4];
    EXPECT_EQ(qvD3D11RenderTilesToRGBA(d.get(), nullptr, 0, nullptr, 0, 0, nullptr, QV_MAX_TEXTURE_DIM,
                                       QV_MAX_TEXTURE_DIM, clear, out),
              1);
    EXPECT_EQ(qvD3D11RenderTilesToRGBA(d.get(), nullptr, 0, nullptr, 0, 0, nullptr, 0, 1, clear, out), 1);
}

// Workers create and drop buffers and textures and upload atlas regions while
// another thread draws from the same device.
TEST(SoftDevice, ResourcesAreMadeFromSeveralThreadsWhileDrawing) {
    Device d = makeDevice();
    Texture atlas(qvD3D11CreateGlyphAtlasTexture(d.get(), 64));
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // w is captured by value because the loop goes on changing it; the device and atlas are
        // shared by reference and outlive the threads, which are joined below.
        workers.emplace_back([&, w] {
            std::vector<Geom> quad;
            addQuad(quad, 0, 0, 4, 4, rgba(255, 0, 0, 255));
            const std::vector<uint8_t> rgbaBytes(16, uint8_t(w));
            const uint8_t cell[4] = {255, 255, 255, 255};
            for (int i = 0; i < 200; ++i) {
                Buffer b = makeBuffer(d.get(), quad);
                Texture t(qvD3D11CreateRGBATexture(d.get(), rgbaBytes.data(), 2, 2));
                EXPECT_TRUE(b && t);
                // x runs from 0 to 62 and y is 0, 2, 4 or 6, so each 2 x 2 cell fits the 64 x 64
                // atlas and each worker keeps to its own pair of rows.
                qvD3D11UpdateGlyphAtlasRegion(d.get(), atlas.get(), (i % 32) * 2, w * 2, 2, 2, cell, 2);
            }
        });
    }
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 8, 8, rgba(0, 255, 0, 255));
    Buffer frame = makeBuffer(d.get(), quad);
    QVPlotTile tile = tileAt(0, 0, 8, 8);
    tile.frameBuf = frame.get();
    tile.frameCount = 6;
    const float clear[4] = {0, 0, 0, 1};
    for (int i = 0; i < 50; ++i) {
        Image img = renderTiles(d.get(), {tile}, 8, 8, clear);
        // EXPECT rather than ASSERT: an early return from here would destroy threads not yet
        // joined, which ends the whole process. Each of the 8 x 8 = 64 pixels must be green,
        // whatever the workers are doing.
        EXPECT_EQ(img.count({0, 255, 0, 255}), 64);
    }
    // The workers use the device and the atlas, so they must finish before those go at the end of
    // the test.
    for (auto& t : workers) t.join();
}

}  // namespace
