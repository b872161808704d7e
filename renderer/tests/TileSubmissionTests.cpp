// Tile lists submitted to the render device: the tile records made from plot
// data, and the pixels that come back from presenting and offscreen renders
// (density cells, scissors, dot sizes, frame text colour, straight alpha,
// tight read-back rows, clipping, refused sizes, worker-count independence).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "base/Dispatch.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/TileSubmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kPastInt32 = int64_t(std::numeric_limits<int32_t>::max()) + 1;

const Float4 kOpaqueBlack{0, 0, 0, 1};
const Float4 kOpaqueWhite{1, 1, 1, 1};
const Float4 kTransparent{0, 0, 0, 0};

struct Image {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> bytes;

    Pixel at(int64_t x, int64_t y) const {
        const uint8_t* p = bytes.data() + (y * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int count(Pixel c) const {
        int n = 0;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) n += at(x, y) == c;
        return n;
    }
};

// Two triangles covering [x0, x1) x [y0, y1) in tile pixels.
void addQuad(std::vector<GeomVertexGPU>& out, float x0, float y0, float x1, float y1, Float4 c) {
    for (Float2 p : {Float2{x0, y0}, Float2{x1, y0}, Float2{x0, y1}, Float2{x1, y0}, Float2{x1, y1}, Float2{x0, y1}})
        out.emplace_back(p, c);
}

// A tile of w x h tile pixels whose plot area is the whole tile.
PlotGPUData tileData(float w, float h) {
    PlotGPUData d;
    d.plotArea = {0, 0, w, h};
    d.tileSize = {w, h};
    return d;
}

class TileSubmissionTest : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();  // keep the driver line out of the log
        backend = D3D11RenderBackend::init();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(backend);
    }

    // A tile filled with one flat colour in its frame layer.
    PlotGPUData flatTile(float w, float h, Float4 c) {
        PlotGPUData d = tileData(w, h);
        std::vector<GeomVertexGPU> quad;
        addQuad(quad, 0, 0, w, h, c);
        d.frameGeomBuffer = backend->makeBuffer(quad);
        d.frameGeomVertexCount = int64_t(quad.size());
        return d;
    }

    Image render(const std::vector<PlacedTile>& tiles, int64_t w, int64_t h, Float4 clear,
                 const std::vector<std::optional<TileScissor>>& scissors = {}, const WinGlyphAtlas* atlas = nullptr) {
        auto bytes = backend->renderTilesToRGBA(tiles, atlas, w, h, clear, scissors);
        EXPECT_TRUE(bytes);
        return {w, h, bytes ? *bytes : std::vector<uint8_t>(size_t(w * h * 4))};
    }

    std::shared_ptr<D3D11RenderBackend> backend;
};

// MARK: - tile records

TEST_F(TileSubmissionTest, RecordCarriesEveryFieldOfTheTile) {
    const std::vector<GeomVertexGPU> geom(6);
    const std::vector<PointVertexGPU> dots(3);
    const std::vector<GlyphVertexGPU> glyphs(6);
    const std::vector<AnnotGlyphVertex> labelGlyphs(12);
    const std::vector<uint8_t> rgba(4 * 4 * 4, 7);

    PlotGPUData d;
    d.plotArea = {3, 4, 50, 60};
    d.tileSize = {70, 80};
    d.densityTexture = backend->makeTexture(rgba, 4, 4);
    d.pointBuffer = backend->makeBuffer(dots);
    d.pointCount = 3;
    d.pointSizeCSS = 2.5f;
    d.polyGeomBuffer = backend->makeBuffer(geom);
    d.polyGeomVertexCount = 6;
    d.gateGeomBuffer = backend->makeBuffer(geom);
    d.gateGeomVertexCount = 5;  // carried as given; the device decides what to draw
    d.frameGeomBuffer = backend->makeBuffer(geom);
    d.frameGeomVertexCount = 4;
    d.frameGlyphBuffer = backend->makeBuffer(glyphs);
    d.frameGlyphVertexCount = 6;

    WinTileLabels labels;
    labels.glyphBuf = backend->makeBuffer(labelGlyphs);
    labels.glyphCount = 12;
    labels.boxBuf = backend->makeBuffer(geom);
    labels.boxCount = 6;
    labels.atlas = WinAnnotGlyphAtlas::init(backend, 64);
    ASSERT_TRUE(labels.atlas);

    auto t = makeQVPlotTile(d, -5, 6, 140, 160, labels, TileScissor{1, 2, 3, 4});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->densityTex, D3D11RenderBackend::unwrap(d.densityTexture));
    EXPECT_NE(t->densityTex, nullptr);
    EXPECT_EQ(t->pointBuf, D3D11RenderBackend::unwrap(d.pointBuffer));
    EXPECT_EQ(t->pointCount, 3);
    EXPECT_EQ(t->pointSizeCSS, 2.5f);
    EXPECT_EQ(t->polyBuf, D3D11RenderBackend::unwrap(d.polyGeomBuffer));
    EXPECT_EQ(t->polyCount, 6);
    EXPECT_EQ(t->gateBuf, D3D11RenderBackend::unwrap(d.gateGeomBuffer));
    EXPECT_EQ(t->gateCount, 5);
    EXPECT_EQ(t->frameBuf, D3D11RenderBackend::unwrap(d.frameGeomBuffer));
    EXPECT_EQ(t->frameCount, 4);
    EXPECT_EQ(t->glyphBuf, D3D11RenderBackend::unwrap(d.frameGlyphBuffer));
    EXPECT_EQ(t->glyphCount, 6);
    EXPECT_EQ((std::array{t->plotAreaX, t->plotAreaY, t->plotAreaW, t->plotAreaH, t->tileW, t->tileH}),
              (std::array{3.f, 4.f, 50.f, 60.f, 70.f, 80.f}));
    EXPECT_EQ((std::array{t->vpX, t->vpY, t->vpW, t->vpH}), (std::array{-5, 6, 140, 160}));
    EXPECT_EQ(t->labelGlyphBuf, D3D11RenderBackend::unwrap(labels.glyphBuf));
    EXPECT_EQ(t->labelGlyphCount, 12);
    EXPECT_EQ(t->labelBoxBuf, D3D11RenderBackend::unwrap(labels.boxBuf));
    EXPECT_EQ(t->labelBoxCount, 6);
    EXPECT_EQ(t->labelAtlas, D3D11RenderBackend::unwrap(labels.atlas->texture()));
    EXPECT_EQ(t->labelAtlasW, 64);
    EXPECT_EQ(t->labelAtlasH, 64);
    EXPECT_EQ((std::array{t->scissorX, t->scissorY, t->scissorW, t->scissorH}), (std::array{1, 2, 3, 4}));
    EXPECT_EQ(t->labelsPastViewport, 0);
    labels.pastTile = true;
    auto past = makeQVPlotTile(d, -5, 6, 140, 160, labels, TileScissor{1, 2, 3, 4});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->labelsPastViewport, 1);

    // Without labels and scissor those fields are empty.
    auto bare = makeQVPlotTile(d, 0, 0, 10, 10, std::nullopt, std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->labelGlyphBuf, nullptr);
    EXPECT_EQ(bare->labelBoxBuf, nullptr);
    EXPECT_EQ(bare->labelAtlas, nullptr);
    EXPECT_EQ(bare->labelGlyphCount + bare->labelBoxCount + bare->labelAtlasW + bare->labelAtlasH, 0);
    EXPECT_EQ((std::array{bare->scissorX, bare->scissorY, bare->scissorW, bare->scissorH}), (std::array{0, 0, 0, 0}));
}

// Only this backend's own handles are drawn: a point buffer made by another
// backend leaves the tile without dots, the rest of it drawn.
TEST_F(TileSubmissionTest, HandlesOfAnotherBackendGiveAbsentLayers) {
    RecordingRenderBackend recording;
    PlotGPUData d = flatTile(8, 8, {0, 1, 0, 1});
    std::vector<GeomVertexGPU> quad;
    addQuad(quad, 0, 0, 2, 2, {1, 0, 0, 1});
    d.gateGeomBuffer = recording.makeBuffer(quad);
    d.gateGeomVertexCount = 6;
    d.pointBuffer = recording.makeBuffer(std::vector<PointVertexGPU>(1, PointVertexGPU({4, 4}, {0, 0, 1, 1})));
    d.pointCount = 1;
    d.densityTexture = recording.makeTexture(std::vector<uint8_t>(4, 255), 1, 1);

    auto t = makeQVPlotTile(d, 0, 0, 8, 8, std::nullopt, std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pointBuf, nullptr);
    EXPECT_EQ(t->gateBuf, nullptr);
    EXPECT_EQ(t->densityTex, nullptr);
    EXPECT_NE(t->frameBuf, nullptr);

    Image img = render({{d, 0, 0, 8, 8, std::nullopt}}, 8, 8, kOpaqueBlack);
    EXPECT_EQ(img.count({0, 255, 0, 255}), 64);
}

// Values the device's 32-bit fields cannot hold (huge, or what a NaN turns
// into when forced into an integer) refuse the tile and every list that
// holds it; negative counts and viewports that merely leave the target are
// ordinary.
TEST_F(TileSubmissionTest, UnrepresentableTilesAreRefused) {
    struct Case {
        const char* what;
        int64_t pointCount, frameCount, x, w;
        std::optional<TileScissor> scissor;
        int64_t labelCount;
        bool accepted;
        bool imageAccepted;  // a tile image has no viewport, scissor or labels of its own
    };
    const Case cases[] = {
        {"plain", 1, 6, 0, 8, std::nullopt, 0, true, true},
        {"negative count", -1, -6, 0, 8, std::nullopt, -3, true, true},
        {"viewport left of the target", 1, 6, -100, 8, std::nullopt, 0, true, true},
        {"negative viewport width", 1, 6, 0, -8, std::nullopt, 0, true, true},
        {"point count past 32 bits", kPastInt32, 6, 0, 8, std::nullopt, 0, false, false},
        {"frame count from a NaN", 1, kInt64Min, 0, 8, std::nullopt, 0, false, false},
        {"viewport x from a NaN", 1, 6, kInt64Min, 8, std::nullopt, 0, false, true},
        {"viewport width past 32 bits", 1, 6, 0, int64_t(1) << 32, std::nullopt, 0, false, true},
        {"huge scissor", 1, 6, 0, 8, TileScissor{0, 0, kInt64Max, 4}, 0, false, true},
        {"label count past 32 bits", 1, 6, 0, 8, std::nullopt, kPastInt32, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlotGPUData d = flatTile(8, 8, {1, 0, 0, 1});
        d.pointCount = c.pointCount;
        d.frameGeomVertexCount = c.frameCount;
        WinTileLabels labels;
        labels.boxCount = c.labelCount;
        EXPECT_EQ(makeQVPlotTile(d, c.x, 0, c.w, 8, labels, c.scissor).has_value(), c.accepted);

        const std::vector<PlacedTile> tiles = {{flatTile(8, 8, {0, 0, 1, 1}), 0, 0, 8, 8, std::nullopt},
                                               {d, c.x, 0, c.w, 8, labels}};
        const std::vector<std::optional<TileScissor>> scissors = {std::nullopt, c.scissor};
        EXPECT_EQ(backend->renderTilesToRGBA(tiles, nullptr, 8, 8, kOpaqueBlack, scissors).has_value(), c.accepted);
        EXPECT_EQ(backend->renderTileImage(d, nullptr, 8, 8, kOpaqueBlack).has_value(), c.imageAccepted);
    }
}

// MARK: - pixels

// A 2 x 2 density texture stretched over an 8 x 8 plot area at (2, 2):
// each texel a sharp 4 x 4 cell, texel row 0 along the top.
TEST_F(TileSubmissionTest, DensityTexelsAreSharpCellsWithRowZeroOnTop) {
    const std::vector<uint8_t> texels = {
        255, 0,   0, 255, /**/ 0,   255, 0,   255,  // row 0: red, green
        0,   0, 255, 255, /**/ 255, 255, 255, 255,  // row 1: blue, white
    };
    PlotGPUData d = tileData(12, 12);
    d.plotArea = {2, 2, 8, 8};
    d.densityTexture = backend->makeTexture(texels, 2, 2);
    ASSERT_TRUE(d.densityTexture);

    auto check = [](const Image& img) {
        struct Cell {
            int x0, y0;
            Pixel colour;
        };
        const Cell cells[] = {{2, 2, {255, 0, 0, 255}},
                              {6, 2, {0, 255, 0, 255}},
                              {2, 6, {0, 0, 255, 255}},
                              {6, 6, {255, 255, 255, 255}}};
        for (const Cell& c : cells)
            for (int y = c.y0; y < c.y0 + 4; ++y)
                for (int x = c.x0; x < c.x0 + 4; ++x) EXPECT_EQ(img.at(x, y), c.colour) << x << "," << y;
        EXPECT_EQ(img.count({0, 0, 0, 255}), 144 - 64);  // outside the plot area: the clear colour
    };
    check(render({{d, 0, 0, 12, 12, std::nullopt}}, 12, 12, kOpaqueBlack));
    auto image = backend->renderTileImage(d, nullptr, 12, 12, kOpaqueBlack);
    ASSERT_TRUE(image);
    check({12, 12, *image});
}

// A scissor clips every layer of its tile, the labels included; a tile past
// the end of the scissor list is not clipped.
TEST_F(TileSubmissionTest, ScissorsClipEveryLayerAndFollowTheListOrder) {
    PlotGPUData d = flatTile(10, 10, {1, 0, 0, 1});
    WinTileLabels labels;
    std::vector<GeomVertexGPU> box;
    addQuad(box, 0, 0, 10, 10, {0, 1, 0, 1});
    labels.boxBuf = backend->makeBuffer(box);
    labels.boxCount = 6;

    const std::vector<PlacedTile> one = {{d, 0, 0, 10, 10, labels}};
    Image clipped = render(one, 10, 10, kOpaqueBlack, {TileScissor{2, 2, 3, 3}});
    EXPECT_EQ(clipped.count({0, 255, 0, 255}), 9);
    EXPECT_EQ(clipped.at(2, 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(clipped.count({0, 0, 0, 255}), 91);
    // A zero-width scissor means "the viewport".
    Image whole = render(one, 10, 10, kOpaqueBlack, {TileScissor{2, 2, 0, 3}});
    EXPECT_EQ(whole.count({0, 255, 0, 255}), 100);

    const std::vector<PlacedTile> three = {{d, 0, 0, 10, 10, std::nullopt},
                                           {d, 10, 0, 10, 10, std::nullopt},
                                           {d, 20, 0, 10, 10, std::nullopt}};
    Image row = render(three, 30, 10, kOpaqueBlack, {TileScissor{0, 0, 5, 5}, std::nullopt});
    EXPECT_EQ(row.count({255, 0, 0, 255}), 25 + 100 + 100);
    EXPECT_EQ(row.at(29, 9), (Pixel{255, 0, 0, 255}));
}

// Dots are pointSizeCSS x display scale device pixels wide, at least one
// tile pixel.
TEST_F(TileSubmissionTest, DotsScaleWithTheDisplay) {
    struct Case {
        float pointSizeCSS;
        int scale;
        float centre;  // tile pixels, so that the square's edges fall on pixel edges
        int side;      // device pixels
    };
    const Case cases[] = {{2, 2, 8, 8}, {2, 1, 8, 2}, {0.3f, 2, 8, 2}, {0.3f, 1, 8.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointSizeCSS << " at scale " << c.scale);
        PlotGPUData d = tileData(16, 16);
        d.pointBuffer =
            backend->makeBuffer(std::vector<PointVertexGPU>(1, PointVertexGPU({c.centre, c.centre}, {0, 0, 1, 1})));
        d.pointCount = 1;
        d.pointSizeCSS = c.pointSizeCSS;
        const int64_t vp = 16 * c.scale;
        Image img = render({{d, 0, 0, vp, vp, std::nullopt}}, vp, vp, kOpaqueBlack);
        EXPECT_EQ(img.count({0, 0, 255, 255}), c.side * c.side);
        const auto corner = int64_t(c.centre * float(c.scale) - float(c.side) / 2);
        EXPECT_EQ(img.at(corner, corner), (Pixel{0, 0, 255, 255}));
        EXPECT_EQ(img.at(corner + c.side - 1, corner + c.side - 1), (Pixel{0, 0, 255, 255}));
    }
}

// Tick labels come from the UI glyph atlas in the fixed frame colour: over
// white, every text pixel is a grey no darker than 0.2.
TEST_F(TileSubmissionTest, FrameTextIsDrawnInTheFrameColour) {
    auto atlas = WinGlyphAtlas::init("0", 64, 28, 3);
    ASSERT_TRUE(atlas);
    const GlyphMetrics m = atlas->metrics().at("0");
    // The cell drawn texel for pixel.
    const float x0 = 10, y0 = 10, x1 = x0 + m.width, y1 = y0 + m.height;
    std::vector<GlyphVertexGPU> quad;
    for (auto [p, uv] : {std::pair{Float2{x0, y0}, Float2{m.u0, m.v0}}, {Float2{x1, y0}, Float2{m.u1, m.v0}},
                         {Float2{x0, y1}, Float2{m.u0, m.v1}}, {Float2{x1, y0}, Float2{m.u1, m.v0}},
                         {Float2{x1, y1}, Float2{m.u1, m.v1}}, {Float2{x0, y1}, Float2{m.u0, m.v1}}})
        quad.emplace_back(p, uv);
    PlotGPUData d = tileData(48, 48);
    d.frameGlyphBuffer = backend->makeBuffer(quad);
    d.frameGlyphVertexCount = 6;

    // Each pixel of the cell shows its texel's coverage a as 0.2 x a + 1 x
    // (1 - a) over white.
    const int64_t cellX = int64_t(std::lround(m.u0 * 64)), cellY = int64_t(std::lround(m.v0 * 64));
    auto check = [&](const Image& img) {
        int inked = 0;
        for (int64_t j = 0; j < int64_t(m.height); ++j)
            for (int64_t i = 0; i < int64_t(m.width); ++i) {
                const float a = float(atlas->r8()[size_t((cellY + j) * 64 + cellX + i)]) / 255.0f;
                const int expected = int(std::lround((0.2f * a + (1 - a)) * 255));
                const Pixel p = img.at(10 + i, 10 + j);
                EXPECT_NEAR(p[0], expected, 1) << i << "," << j;
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[1], p[2]);
                EXPECT_EQ(p[3], 255);
                inked += p[0] < 255;
            }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(img.count({255, 255, 255, 255}), 48 * 48 - inked);  // nothing outside the cell
    };
    check(render({{d, 0, 0, 48, 48, std::nullopt}}, 48, 48, kOpaqueWhite, {}, atlas.get()));
    auto image = backend->renderTileImage(d, atlas.get(), 48, 48, kOpaqueWhite);
    ASSERT_TRUE(image);
    check({48, 48, *image});

    // Without an atlas there is nothing to draw the text from.
    EXPECT_EQ(render({{d, 0, 0, 48, 48, std::nullopt}}, 48, 48, kOpaqueWhite).count({255, 255, 255, 255}), 48 * 48);
}

// Gate labels: halos and glyphs from the dynamic atlas, drawn over the tile
// in their own colours.
TEST_F(TileSubmissionTest, GateLabelsDrawWithTheirHalos) {
    auto atlas = WinAnnotGlyphAtlas::init(backend, 512);
    ASSERT_TRUE(atlas);
    TextLayout::Run run;
    run.text = "WM";
    run.ly = 30;
    run.px = 30;
    run.color = {0, 0, 1, 1};
    TextLayout::Result text;
    text.runsLocal = {run};
    text.w = 60;
    text.bh = 40;
    text.gloss = TextLayout::Gloss{{1, 1, 1, 1}, 3, 1};
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> geometry;
    emitAnnotTextGlyphs(text, 10, 10, 0, std::nullopt, false, false, *atlas, glyphs, geometry);
    ASSERT_GE(glyphs.size(), 24u);  // two halos, two glyphs

    WinTileLabels labels;
    labels.glyphBuf = backend->makeBuffer(glyphs);
    labels.glyphCount = int64_t(glyphs.size());
    labels.atlas = atlas;
    const std::vector<PlacedTile> tiles = {{tileData(80, 60), 0, 0, 80, 60, labels}};
    Image img = render(tiles, 80, 60, kOpaqueBlack);
    int glyphPixels = 0, haloPixels = 0;
    for (int64_t y = 0; y < 60; ++y)
        for (int64_t x = 0; x < 80; ++x) {
            const Pixel p = img.at(x, y);
            glyphPixels += p == Pixel{0, 0, 255, 255};
            haloPixels += p[0] > 0 && p[0] == p[1] && p[1] == p[2];  // white halo alone over black
        }
    EXPECT_GT(glyphPixels, 10);
    EXPECT_GT(haloPixels, 10);

    // The same labels without their atlas draw nothing.
    labels.atlas = nullptr;
    EXPECT_EQ(render({{tileData(80, 60), 0, 0, 80, 60, labels}}, 80, 60, kOpaqueBlack).count({0, 0, 0, 255}),
              80 * 60);
}

// Blending onto a transparent target leaves colours multiplied by alpha;
// with a clear alpha of 0 they come back straight, otherwise as drawn.
TEST_F(TileSubmissionTest, TransparentClearGivesStraightAlpha) {
    PlotGPUData d = tileData(400, 300);
    std::vector<GeomVertexGPU> line;
    addQuad(line, 10, 10, 390, 14, {1, 0, 0, 0.5f});
    d.gateGeomBuffer = backend->makeBuffer(line);
    d.gateGeomVertexCount = 6;
    struct Case {
        Float4 clear;
        Pixel line;
        Pixel empty;
    };
    const Case cases[] = {
        {kTransparent, {255, 0, 0, 128}, {0, 0, 0, 0}},
        {kOpaqueBlack, {128, 0, 0, 255}, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear.a);
        auto image = backend->renderTileImage(d, nullptr, 400, 300, c.clear);
        ASSERT_TRUE(image);
        Image tileImage{400, 300, *image};
        Image listImage = render({{d, 0, 0, 400, 300, std::nullopt}}, 400, 300, c.clear);
        for (const Image* img : {&tileImage, &listImage}) {
            const Pixel p = img->at(200, 12);
            EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array{c.line[0], c.line[1], c.line[2]}));
            EXPECT_NEAR(p[3], c.line[3], 1);
            EXPECT_EQ(img->at(200, 100), c.empty);
        }
    }
}

// Rows come back tight: 3 x 2 pixels are 24 bytes, the first 4 the top-left
// pixel.
TEST_F(TileSubmissionTest, ReadBackRowsAreTight) {
    PlotGPUData d = tileData(3, 2);
    std::vector<GeomVertexGPU> corner;
    addQuad(corner, 0, 0, 1, 1, {1, 0, 0, 1});
    addQuad(corner, 2, 1, 3, 2, {0, 1, 0, 1});
    d.frameGeomBuffer = backend->makeBuffer(corner);
    d.frameGeomVertexCount = int64_t(corner.size());
    auto bytes = backend->renderTilesToRGBA(std::vector<PlacedTile>{{d, 0, 0, 3, 2, std::nullopt}}, nullptr, 3, 2,
                                            {0, 0, 1, 1});
    ASSERT_TRUE(bytes);
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                           0,   0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255};
    EXPECT_EQ(*bytes, expected);
}

// Tiles that reach past the target, or lie wholly outside it, are clipped.
TEST_F(TileSubmissionTest, TilesOutsideTheTargetAreClipped) {
    const PlotGPUData red = flatTile(10, 10, {1, 0, 0, 1});
    const std::vector<PlacedTile> tiles = {
        {red, -6, -6, 10, 10, std::nullopt},                                    // 4 x 4 corner visible
        {red, 60, 60, 100, 100, std::nullopt},                                  // below and right
        {red, std::numeric_limits<int32_t>::max() - 5, 0, 100, 100, std::nullopt},  // edge of 32 bits
        {red, 5, 5, -10, -10, std::nullopt},                                    // negative size
        {red, -200, 0, 100, 10, std::nullopt},                                  // left of the target
    };
    Image img = render(tiles, 20, 20, kOpaqueBlack, {TileScissor{-50, -50, 1000, 1000}});
    EXPECT_EQ(img.count({255, 0, 0, 255}), 16);
    EXPECT_EQ(img.at(3, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(img.at(4, 4), (Pixel{0, 0, 0, 255}));
}

// Empty lists and sizes: an offscreen render of nothing is refused, a
// present of nothing shows the clear colour; hostile target sizes are
// refused before any memory is taken for them.
TEST_F(TileSubmissionTest, EmptyListsAndHostileSizes) {
    EXPECT_FALSE(backend->renderTilesToRGBA({}, nullptr, 4, 4, kOpaqueWhite));

    struct Shown {
        std::vector<uint8_t> frame;
        int frames = 0;
        bool refuse = false;
    } shown;
    QVSurface surface{&shown, [](void* ctx, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                          auto* s = static_cast<Shown*>(ctx);
                          if (s->refuse) return 1;
                          s->frame.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
                          ++s->frames;
                          return 0;
                      }};
    auto swapchain = backend->makeSwapchain(&surface, 4, 3);
    ASSERT_TRUE(swapchain);
    EXPECT_TRUE(swapchain->presentTiles({}, nullptr, {233 / 255.f, 237 / 255.f, 241 / 255.f, 1}));
    ASSERT_EQ(shown.frame.size(), 48u);
    for (size_t i = 0; i < shown.frame.size(); i += 4)
        EXPECT_EQ((std::array{shown.frame[i], shown.frame[i + 1], shown.frame[i + 2], shown.frame[i + 3]}),
                  (std::array<uint8_t, 4>{233, 237, 241, 255}));

    // A refused frame is reported; the surface keeps the previous one.
    shown.refuse = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(swapchain->presentTiles({}, nullptr, kOpaqueBlack));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.frames, 1);
    EXPECT_EQ(shown.frame[0], 233);

    const std::vector<PlacedTile> tiles = {{flatTile(4, 4, {1, 0, 0, 1}), 0, 0, 4, 4, std::nullopt}};
    const PlotGPUData& d = tiles[0].data;
    struct Size {
        int64_t w, h;
    };
    const Size refused[] = {{0, 4},
                            {4, 0},
                            {-4, 4},
                            {kInt64Min, 4},
                            {4, kInt64Max},
                            {kPastInt32, 1},
                            {int64_t(QV_MAX_TEXTURE_DIM) + 1, 1},
                            {1, int64_t(QV_MAX_TEXTURE_DIM) + 1}};
    for (const Size& s : refused) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        EXPECT_FALSE(backend->renderTilesToRGBA(tiles, nullptr, s.w, s.h, kOpaqueBlack));
        EXPECT_FALSE(backend->renderTileImage(d, nullptr, s.w, s.h, kOpaqueBlack));
    }
    // The largest side is fine on its own; a multisampled target of the
    // largest sides is more than the device holds.
    EXPECT_TRUE(backend->renderTilesToRGBA(tiles, nullptr, QV_MAX_TEXTURE_DIM, 1, kOpaqueBlack));
    EXPECT_FALSE(backend->renderTilesToRGBA(tiles, nullptr, QV_MAX_TEXTURE_DIM, QV_MAX_TEXTURE_DIM, kOpaqueBlack));
}

// Non-finite tile geometry draws nothing odd and breaks nothing.
TEST_F(TileSubmissionTest, NonFiniteTileGeometryIsHarmless) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        PlotGPUData::Area area;
        PlotGPUData::Size size;
        float pointSize;
    };
    const Case cases[] = {
        {{nan, 0, 4, 4}, {4, 4}, 1}, {{0, 0, 4, 4}, {nan, 4}, 1}, {{0, 0, inf, 4}, {inf, inf}, inf},
        {{0, 0, 4, 4}, {0, 0}, nan}, {{0, 0, 4, 4}, {-4, 4}, -3},
    };
    for (const Case& c : cases) {
        PlotGPUData d = flatTile(4, 4, {0, 1, 0, 1});
        d.plotArea = c.area;
        d.tileSize = c.size;
        d.pointSizeCSS = c.pointSize;
        d.densityTexture = backend->makeTexture(std::vector<uint8_t>(4, 200), 1, 1);
        d.pointBuffer = backend->makeBuffer(std::vector<PointVertexGPU>(1, PointVertexGPU({2, 2}, {0, 0, 1, 1})));
        d.pointCount = 1;
        EXPECT_TRUE(backend->renderTilesToRGBA(std::vector<PlacedTile>{{d, 0, 0, 4, 4, std::nullopt}}, nullptr, 4, 4,
                                               kOpaqueBlack));
        EXPECT_TRUE(backend->renderTileImage(d, nullptr, 4, 4, kOpaqueBlack));
    }
}

// A busy frame (density, many dots, frame text, labels, scissors, overlapping
// tiles) is byte for byte the same on one worker and on eight, offscreen and
// presented alike.
TEST_F(TileSubmissionTest, PixelsDoNotDependOnTheWorkerCount) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-10, 140), unit(0, 1);

    std::vector<uint8_t> texels(32 * 32 * 4);
    for (auto& t : texels) t = uint8_t(rng());
    PlotGPUData density = tileData(128, 128);
    density.plotArea = {12, 8, 100, 100};
    density.densityTexture = backend->makeTexture(texels, 32, 32);

    std::vector<PointVertexGPU> dots;
    for (int i = 0; i < 20000; ++i)
        dots.emplace_back(Float2{pos(rng), pos(rng)}, Float4{unit(rng), unit(rng), unit(rng), unit(rng)});
    PlotGPUData dot = tileData(128, 128);
    dot.pointBuffer = backend->makeBuffer(dots);
    dot.pointCount = int64_t(dots.size());
    dot.pointSizeCSS = 1.5f;
    std::vector<GeomVertexGPU> gates;
    for (int i = 0; i < 40; ++i) {
        const float x = pos(rng), y = pos(rng);
        addQuad(gates, x, y, x + 30 * unit(rng), y + 2, {unit(rng), unit(rng), unit(rng), unit(rng)});
    }
    dot.gateGeomBuffer = backend->makeBuffer(gates);
    dot.gateGeomVertexCount = int64_t(gates.size());

    auto ui = WinGlyphAtlas::makeTickLabelAtlas();
    ASSERT_TRUE(ui);
    std::vector<GlyphVertexGPU> ticks;
    float x = 4;
    for (const char* ch : {"1", "0", "⁴", "-", "5"}) {
        const GlyphMetrics m = ui->metrics().at(ch);
        const float w = m.width / 2, h = m.height / 2;
        for (auto [px, py, u, v] : {std::array{x, 110.f, m.u0, m.v0}, {x + w, 110.f, m.u1, m.v0},
                                    {x, 110 + h, m.u0, m.v1}, {x + w, 110.f, m.u1, m.v0},
                                    {x + w, 110 + h, m.u1, m.v1}, {x, 110 + h, m.u0, m.v1}})
            ticks.emplace_back(Float2{px, py}, Float2{u, v});
        x += w;
    }
    density.frameGlyphBuffer = backend->makeBuffer(ticks);
    density.frameGlyphVertexCount = int64_t(ticks.size());

    WinTileLabels labels;
    std::vector<GeomVertexGPU> box;
    addQuad(box, 20, 20, 70, 34, {1, 1, 1, 0.7f});
    labels.boxBuf = backend->makeBuffer(box);
    labels.boxCount = 6;

    const std::vector<PlacedTile> tiles = {{density, 0, 0, 256, 256, std::nullopt},
                                           {dot, 100, 60, 192, 192, labels},
                                           {dot, 10, 150, 128, 128, std::nullopt}};
    const std::vector<std::optional<TileScissor>> scissors = {std::nullopt, TileScissor{110, 70, 150, 120}};

    struct Shown {
        std::vector<uint8_t> frame;
    } shown;
    QVSurface surface{&shown, [](void* ctx, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                          static_cast<Shown*>(ctx)->frame.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
                          return 0;
                      }};
    auto swapchain = backend->makeSwapchain(&surface, 300, 280);
    ASSERT_TRUE(swapchain);

    auto run = [&](size_t workers) {
        base::setWorkerCountForTesting(workers);
        auto offscreen = backend->renderTilesToRGBA(tiles, ui.get(), 300, 280, kTransparent, scissors);
        EXPECT_TRUE(swapchain->presentTiles(tiles, ui.get(), kOpaqueWhite, scissors));
        return std::pair{offscreen.value_or(std::vector<uint8_t>{}), shown.frame};
    };
    const auto one = run(1);
    const auto eight = run(8);
    base::setWorkerCountForTesting(0);
    ASSERT_EQ(one.first.size(), size_t(300 * 280 * 4));
    EXPECT_EQ(one.first, eight.first);
    EXPECT_EQ(one.second, eight.second);
    const Image img{300, 280, one.first};
    EXPECT_GT(img.count({0, 0, 0, 0}), 1000);  // some of the target stays clear
    EXPECT_LT(img.count({0, 0, 0, 0}), 300 * 280 / 2);
}

}  // namespace
