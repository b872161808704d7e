/*
 * Checks the bundle of GPU objects behind one plot: defaults that draw nothing, the byte estimate,
 * shared ownership across copies and the parsing of the kind. Textures and buffers are made from
 * plain vectors through a recording backend, whose contents can be read back as typed vertices.
 * Each test builds its own data, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/RecordingRenderBackend.h"

namespace {

TEST(PlotGPUData, DefaultDrawsNothing) {
    PlotGPUData d;
    EXPECT_EQ(d.kind, PlotGPUData::Kind::none);
    EXPECT_EQ(d.plotArea, (PlotGPUData::Area{0, 0, 1, 1}));
    EXPECT_EQ(d.tileSize, (PlotGPUData::Size{1, 1}));
    EXPECT_EQ(d.pointSizeCSS, 1.0f);
    EXPECT_EQ(d.estimatedByteCount(), 0);
}

TEST(PlotGPUData, ByteCountAddsTextureAndBuffers) {
    RecordingRenderBackend backend;
    std::vector<uint8_t> texels(128 * 128 * 4);
    PlotGPUData d;
    d.densityTexture = backend.makeTexture(texels, 128, 128);
    EXPECT_EQ(d.estimatedByteCount(), 65536);
    std::vector<GeomVertexGPU> quad(6);
    std::vector<PointVertexGPU> dots(3);
    d.frameGeomBuffer = backend.makeBuffer(quad);
    d.pointBuffer = backend.makeBuffer(dots);
    // Six outline vertices of 16 bytes and three points of 32 bytes add 96 each, so a changed
    // vertex layout shows up here.
    EXPECT_EQ(d.estimatedByteCount(), 65536 + 96 + 96);
    // Absurd handles saturate instead of wrapping negative.
    d.densityTexture->pixelWidth = int64_t(1) << 40;
    // 2^40 by 2^40 is 2^80 pixels, far beyond int64_t even before the bytes per pixel are counted.
    d.densityTexture->pixelHeight = int64_t(1) << 40;
    EXPECT_EQ(d.estimatedByteCount(), std::numeric_limits<int64_t>::max());
}

TEST(PlotGPUData, CopiesKeepGPUObjectsAlive) {
    RecordingRenderBackend backend;
    std::vector<GeomVertexGPU> quad(6);
    auto first = std::make_unique<PlotGPUData>();
    first->gateGeomBuffer = backend.makeBuffer(quad);
    first->gateGeomVertexCount = 6;
    // A weak pointer does not own the handle, so the watch itself cannot keep it alive after the
    // reset.
    std::weak_ptr<const GPUResource> watch = first->gateGeomBuffer->handle;
    PlotGPUData copy = *first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(RecordingRenderBackend::records<GeomVertexGPU>(copy.gateGeomBuffer)->size(), 6u);
}

TEST(PlotGPUData, KindFromPayloadStrings) {
    struct {
        const char* in;
        PlotGPUData::Kind out;
    } cases[] = {{"density", PlotGPUData::Kind::density}, {"dot", PlotGPUData::Kind::dot},
                 {"hist", PlotGPUData::Kind::hist},       {"gate", PlotGPUData::Kind::gate},
                 {"Density", PlotGPUData::Kind::none},    {"", PlotGPUData::Kind::none}};
    for (auto c : cases) EXPECT_EQ(PlotGPUData::kindFromPayload(c.in), c.out) << c.in;
}

}  // namespace
