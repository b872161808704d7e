// ctest-labels: plot
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "base/Utf.h"
#include "VeziDova/plot/RecordingRenderBackend.h"

namespace {

// Red sits in the lowest byte and alpha in the highest: 0.5 * 255 = 127.5 rounds to 0x80 and lands
// in the last two hex digits of 0xFFFF0080. Out-of-range values are clamped before scaling, and a
// NaN channel comes out as 0xFF rather than 0, as the blue byte of the second case shows.
TEST(GPURecords, PackColorTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Float4 in;
        uint32_t packed;
    } cases[] = {
        {{0.5f, 0, 1, 1}, 0xFFFF0080u},
        {{-0.2f, 1.2f, nan, 0}, 0x00FFFF00u},
        {{1, 1, 1, 1}, 0xFFFFFFFFu},
        {{0, 0, 0, 0}, 0u},
        {{127.5f / 255.0f, 0, 0, 0}, 128u},  // halves round away from zero
        {{-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0, 0}, 0x0000FF00u},
    };
    for (const auto& c : cases) EXPECT_EQ(GeomVertexGPU::packColor(c.in), c.packed);
}

TEST(GPURecords, UnpackThenPackKeepsEveryByte) {
    for (uint32_t b = 0; b < 256; ++b) {
        // The four bytes follow different formulas, so swapped channels would usually show: b = 1
        // gives 0x5B01FE01. Over the loop each channel takes all 256 values.
        uint32_t packed = b | (255 - b) << 8 | b << 16 | (b ^ 0x5a) << 24;
        GeomVertexGPU v({0, 0}, packed);
        EXPECT_EQ(GeomVertexGPU::packColor(v.color()), packed) << b;
    }
    GeomVertexGPU white({1, 2}, Float4{1, 1, 1, 1});
    EXPECT_EQ(white.color(), (Float4{1, 1, 1, 1}));
    white.setColor(white.color());
    EXPECT_EQ(white.packedColor, 0xFFFFFFFFu);
}

TEST(GPURecords, BuffersCarryWholeStorageAndStride) {
    RecordingRenderBackend backend;
    std::vector<GeomVertexGPU> tri = {{{0, 0}, Float4{1, 0, 0, 1}}, {{1, 0}, Float4{0, 1, 0, 1}},
                                      {{0, 1}, Float4{0, 0, 1, 1}}};
    auto buf = backend.makeBuffer(tri);
    ASSERT_TRUE(buf);
    // Three records of 16 bytes; the length counts bytes, not vertices.
    EXPECT_EQ(buf->byteLength, 48);
    EXPECT_EQ(RecordingRenderBackend::contents(*buf)->stride, 16);
    EXPECT_EQ(*RecordingRenderBackend::records<GeomVertexGPU>(buf), tri);

    std::vector<PointVertexGPU> dot = {{{3, 4}, {0.25f, 0.5f, 0.75f, 1}}};
    auto pbuf = backend.makeBuffer(dot);
    ASSERT_TRUE(pbuf);
    EXPECT_EQ(pbuf->byteLength, 32);
    const auto* contents = RecordingRenderBackend::contents(*pbuf);
    EXPECT_EQ(contents->stride, 32);
    float colour[4];
    // The colour starts at offset 16 of the 32-byte record. Copying the bytes out avoids reading
    // floats through a pointer into byte storage.
    std::memcpy(colour, contents->bytes.data() + 16, 16);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[3], 1.0f);
    // A typed read-back with the wrong record type is refused.
    EXPECT_FALSE(RecordingRenderBackend::records<GeomVertexGPU>(pbuf));
}

TEST(GPURecords, EmptyArrayNeverReachesBackend) {
    RecordingRenderBackend backend;
    std::vector<GlyphVertexGPU> none;
    EXPECT_FALSE(backend.makeBuffer(none));
    // Empty input is turned away before the call is counted, unlike a refusal by the backend
    // itself, which does count.
    EXPECT_EQ(backend.bufferCalls(), 0);
    int byte = 0;
    EXPECT_FALSE(backend.makeBuffer(&byte, 0, 16));
    EXPECT_FALSE(backend.makeBuffer(&byte, 4, 0));
}

TEST(GPURecords, TextureByteCountMustMatchExactly) {
    RecordingRenderBackend backend;
    std::vector<uint8_t> px(16, 7);
    // A 2 x 2 image at four bytes per pixel needs 16 bytes, so 15 is one short.
    EXPECT_FALSE(backend.makeTexture(std::span(px).first(15), 2, 2));
    EXPECT_FALSE(backend.makeTexture(std::span(px).first(16), 0, 4));
    // The sides must be checked one by one: -2 * -2 * 4 is 16, which would match the size of px.
    EXPECT_FALSE(backend.makeTexture(px, -2, -2));
    // Sides whose byte count overflows 64 bits are refused, not wrapped.
    EXPECT_FALSE(backend.makeTexture(px, int64_t(1) << 62, int64_t(1) << 2));
    auto tex = backend.makeTexture(px, 2, 2);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->pixelWidth, 2);
    EXPECT_EQ(tex->pixelHeight, 2);
    EXPECT_EQ(RecordingRenderBackend::contents(*tex)->rgba, px);
}

TEST(GPURecords, RefusingBackendGivesNothing) {
    RecordingRenderBackend backend;
    backend.setRefuseAll(true);
    std::vector<GeomVertexGPU> one(1);
    EXPECT_FALSE(backend.makeBuffer(one));
    // The refused request is still counted, but no buffer is recorded for it.
    EXPECT_EQ(backend.bufferCalls(), 1);
    EXPECT_TRUE(backend.buffers().empty());
}

TEST(GPURecords, ConcurrentCreationKeepsEveryBuffer) {
    RecordingRenderBackend backend;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            std::vector<GeomVertexGPU> v(3);
            // ASSERT_TRUE returns from the lambda alone, so a failure ends that thread's loop and
            // the others carry on.
            for (int i = 0; i < 100; ++i) ASSERT_TRUE(backend.makeBuffer(v));
        });
    for (auto& t : threads) t.join();
    // 8 threads times 100 buffers. The list is read after the joins, when no thread can still be
    // adding to it.
    EXPECT_EQ(backend.buffers().size(), 800u);
}

TEST(GPURecords, TickAtlasGlyphs) {
    // The size counts UTF-8 bytes: 44 bytes become 25 UTF-16 units, because some glyphs take more
    // than one byte. Adding or removing a glyph means updating both numbers.
    EXPECT_EQ(TickGlyphAtlasSpec::glyphs.size(), 44u);
    auto utf16 = base::utf8ToUtf16(TickGlyphAtlasSpec::glyphs);
    EXPECT_EQ(utf16.size(), 25u);
}

}  // namespace
