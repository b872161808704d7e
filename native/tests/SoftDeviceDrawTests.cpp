// Tile drawing on the render device, pixel by pixel: the density layer, dots
// and their size at display scale 2, blending against replacing, the fill
// rule on shared edges, multisampled edges, scissors, frame and label text,
// label text wherever its atlas cell lies, failures inside a tile list, tight
// read-back, and identical pixels for any number of workers.
// ctest-labels: render

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "base/Dispatch.h"
#include "native/QVNative.h"
#include "native/tests/SoftDeviceTestSupport.h"

using namespace softtest;

namespace {

const float kBlack[4] = {0, 0, 0, 1};
const float kClear[4] = {0, 0, 0, 0};

class SoftDraw : public testing::Test {
protected:
    Device device = makeDevice();

    Image renderImage(const QVPlotTile& t, int32_t w, int32_t h, const float clear[4]) {
        Image img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
        EXPECT_EQ(qvD3D11RenderTileImage(device.get(), t.densityTex, nullptr, 0, t.pointBuf, t.pointCount,
                                         t.pointSizeCSS, t.polyBuf, t.polyCount, t.gateBuf, t.gateCount,
                                         t.frameBuf, t.frameCount, t.glyphBuf, t.glyphCount, nullptr, 0, 0,
                                         nullptr, t.tileW, t.tileH, w, h, clear, img.bytes.data()),
                  0);
        return img;
    }
};

TEST_F(SoftDraw, DensityTexelsAreSharpCellsWithRowZeroOnTop) {
    // 2 x 2 texels: red, green on the top row; blue, white below.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Texture tex(qvD3D11CreateRGBATexture(device.get(), texels, 2, 2));
    QVPlotTile t = tileAt(0, 0, 8, 8);
    t.plotAreaX = 2;
    t.plotAreaY = 2;
    t.plotAreaW = 4;
    t.plotAreaH = 4;
    t.densityTex = tex.get();
    Image img = renderTiles(device.get(), {t}, 8, 8, kBlack);
    const Pixel black{0, 0, 0, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        white{255, 255, 255, 255};
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            Pixel want = black;
            if (x >= 2 && x < 6 && y >= 2 && y < 6) {
                const bool right = x >= 4, bottom = y >= 4;
                want = bottom ? (right ? white : blue) : (right ? green : red);
            }
            EXPECT_EQ(img.at(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(SoftDraw, DensityLayerWinsOverDots) {
    const uint8_t texel[] = {0, 0, 255, 255};
    Texture tex(qvD3D11CreateRGBATexture(device.get(), texel, 1, 1));
    Buffer dots = makeBuffer(device.get(), std::vector<Point>{{2, 2, {}, 1, 0, 0, 1}});
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.densityTex = tex.get();
    t.pointBuf = dots.get();
    t.pointCount = 1;
    t.pointSizeCSS = 4;
    Image img = renderTiles(device.get(), {t}, 4, 4, kBlack);
    EXPECT_EQ(img.count({0, 0, 255, 255}), 16);
}

// Dot sides in device pixels for a 10 x 10 tile shown at 10 or 20 pixels.
TEST_F(SoftDraw, DotSizeFollowsTheDisplayScale) {
    struct Case {
        float css;
        int32_t scale;
        int side;
    };
    const Case cases[] = {{2, 2, 8}, {2, 1, 2}, {0.3f, 2, 2}, {1, 2, 4}, {4, 1, 4}};
    Buffer dots = makeBuffer(device.get(), std::vector<Point>{{5, 5, {}, 1, 0, 0, 1}});
    for (const Case& c : cases) {
        QVPlotTile t = tileAt(0, 0, 10, 10);
        t.vpW = t.vpH = 10 * c.scale;
        t.pointBuf = dots.get();
        t.pointCount = 1;
        t.pointSizeCSS = c.css;
        Image img = renderTiles(device.get(), {t}, 10 * c.scale, 10 * c.scale, kBlack);
        EXPECT_EQ(img.count({255, 0, 0, 255}), c.side * c.side) << c.css << " at " << c.scale;
        const int32_t lo = 5 * c.scale - c.side / 2;
        EXPECT_EQ(img.at(lo, lo), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(img.at(lo + c.side - 1, lo + c.side - 1), (Pixel{255, 0, 0, 255}));
    }
}

TEST_F(SoftDraw, DotsReplaceWhileGeometryBlends) {
    // A dot of alpha 0.5 replaces colour and alpha; a gate of alpha 0x80 mixes.
    Buffer dots = makeBuffer(device.get(), std::vector<Point>{{2, 2, {}, 0, 0, 1, 0.5f}, {6, 2, {}, 0, 0, 1, 1}});
    std::vector<Geom> gate;
    addQuad(gate, 4, 0, 8, 4, rgba(255, 0, 0, 0x80));
    Buffer gateBuf = makeBuffer(device.get(), gate);
    QVPlotTile t = tileAt(0, 0, 8, 4);
    t.pointBuf = dots.get();
    t.pointCount = 2;
    t.pointSizeCSS = 4;
    t.gateBuf = gateBuf.get();
    t.gateCount = 6;
    const float red[4] = {1, 0, 0, 1};
    Image img = renderTiles(device.get(), {t}, 8, 4, red);
    EXPECT_EQ(img.at(1, 1), (Pixel{0, 0, 255, 128}));    // replaced, not mixed with the red clear
    EXPECT_EQ(img.at(5, 1), (Pixel{128, 0, 127, 255}));  // half red over opaque blue
}

// Premultiplied output on a transparent target: half red reads back as
// (128, 0, 0, 128); un-premultiplying it gives back red 255.
TEST_F(SoftDraw, HalfTransparentRedOverTransparentIsPremultiplied) {
    std::vector<Geom> gate;
    addQuad(gate, 0, 0, 4, 4, rgba(255, 0, 0, 128));
    Buffer g = makeBuffer(device.get(), gate);
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.gateBuf = g.get();
    t.gateCount = 6;
    Image img = renderImage(t, 4, 4, kClear);
    EXPECT_EQ(img.count({128, 0, 0, 128}), 16);
}

// Two half-transparent triangles sharing every kind of edge: a sample on a
// shared edge is blended once, never twice or not at all.
TEST_F(SoftDraw, SharedEdgesAreDrawnExactlyOnce) {
    std::vector<Geom> mesh;
    const uint32_t c = rgba(255, 255, 255, 128);
    // A fan around an interior point, with fractional and pixel-centre corners.
    const float cx = 7.5f, cy = 8.5f;
    const float ring[][2] = {{0, 0}, {8.5f, 0.5f}, {16, 0}, {15.5f, 8}, {16, 16}, {8, 15.5f}, {0, 16}, {0.5f, 8.5f}};
    for (int i = 0; i < 8; ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % 8];
        mesh.push_back({cx, cy, c});
        mesh.push_back({a[0], a[1], c});
        mesh.push_back({b[0], b[1], c});
    }
    Buffer buf = makeBuffer(device.get(), mesh);
    QVPlotTile t = tileAt(0, 0, 16, 16);
    t.polyBuf = buf.get();
    t.polyCount = int32_t(mesh.size());
    Image img = renderImage(t, 16, 16, kBlack);
    // Inside the fan every pixel is covered exactly once: one blend of half white.
    for (int32_t y = 2; y < 14; ++y)
        for (int32_t x = 2; x < 14; ++x) EXPECT_EQ(img.at(x, y), (Pixel{128, 128, 128, 255})) << x << "," << y;
}

// A dot is the quad of two triangles; drawn as geometry it covers the same
// samples, at any fractional place.
TEST_F(SoftDraw, DotsCoverWhatTheirTwoTrianglesCover) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(1, 15), size(0.2f, 5);
    std::vector<Point> dots;
    std::vector<std::vector<Geom>> quads;
    for (int i = 0; i < 40; ++i) {
        const float x = pos(rng), y = pos(rng), s = size(rng);
        dots.push_back({x, y, {}, 1, 1, 1, 1});
        std::vector<Geom> q;
        const float h = 0.5f * s;
        const uint32_t white = rgba(255, 255, 255, 255);
        q.push_back({x + -h, y + -h, white});
        q.push_back({x + h, y + -h, white});
        q.push_back({x + -h, y + h, white});
        q.push_back({x + h, y + -h, white});
        q.push_back({x + h, y + h, white});
        q.push_back({x + -h, y + h, white});
        quads.push_back(q);
        Target asDot(qvD3D11CreateRenderTarget(device.get(), 16, 16, 4));
        Target asQuad(qvD3D11CreateRenderTarget(device.get(), 16, 16, 4));
        Buffer db = makeBuffer(device.get(), std::vector<Point>{dots.back()});
        Buffer qb = makeBuffer(device.get(), q);
        ASSERT_EQ(qvD3D11DrawPlotTile(device.get(), asDot.get(), 0, 0, 16, 16, nullptr, nullptr, 0, db.get(), 1, s,
                                      nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 16,
                                      16, kBlack, 0, 0, 0, 0),
                  0);
        ASSERT_EQ(qvD3D11DrawPlotTile(device.get(), asQuad.get(), 0, 0, 16, 16, nullptr, nullptr, 0, nullptr, 0, 0,
                                      qb.get(), 6, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 16,
                                      16, kBlack, 0, 0, 0, 0),
                  0);
        std::vector<uint8_t> a(16 * 16 * 4), b(16 * 16 * 4);
        qvD3D11ReadRenderTarget(device.get(), asDot.get(), a.data());
        qvD3D11ReadRenderTarget(device.get(), asQuad.get(), b.data());
        EXPECT_EQ(a, b) << "dot " << i << " at " << x << "," << y << " size " << s;
    }
}

TEST_F(SoftDraw, MultisampledEdgesResolveToTheCoveredShare) {
    // Right edge at x = 1.5: pixel 1 has 2 of its 4 samples inside.
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 1.5f, 1, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 3, 1);
    t.frameBuf = b.get();
    t.frameCount = 6;
    Image img = renderTiles(device.get(), {t}, 3, 1, kBlack);
    EXPECT_EQ(img.at(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(img.at(1, 0), (Pixel{128, 0, 0, 255}));
    EXPECT_EQ(img.at(2, 0), (Pixel{0, 0, 0, 255}));
}

TEST_F(SoftDraw, ThreeByTwoReadBackIsTwentyFourTightBytes) {
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 1, 1, rgba(10, 20, 30, 255));
    addQuad(quad, 2, 1, 3, 2, rgba(40, 50, 60, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 3, 2);
    t.frameBuf = b.get();
    t.frameCount = 12;
    std::vector<uint8_t> out(24 + 8, 0xEE);
    ASSERT_EQ(qvD3D11RenderTilesToRGBA(device.get(), &t, 1, nullptr, 0, 0, nullptr, 3, 2, kBlack, out.data()), 0);
    const std::vector<uint8_t> want = {10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                       0,  0,  0,  255, 0, 0, 0, 255, 40, 50, 60, 255};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), want);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.end()), std::vector<uint8_t>(8, 0xEE));
}

TEST_F(SoftDraw, ScissorsAndViewportsClipEveryLayer) {
    // Frame and label boxes both cover the whole 8 x 8 tile and then some.
    std::vector<Geom> big;
    addQuad(big, -4, -4, 12, 12, rgba(255, 0, 0, 255));
    std::vector<Geom> box;
    addQuad(box, -4, -4, 12, 12, rgba(0, 255, 0, 255));
    Buffer frame = makeBuffer(device.get(), big);
    Buffer labels = makeBuffer(device.get(), box);
    struct Case {
        int32_t sx, sy, sw, sh;
        int32_t x0, y0, x1, y1;  // expected painted rectangle
    };
    const Case cases[] = {
        {0, 0, 0, 0, 4, 4, 12, 12},     // no scissor: the viewport
        {0, 0, 0, 9, 4, 4, 12, 12},     // width 0: the viewport
        {6, 5, 3, 2, 6, 5, 9, 7},       // inside the viewport
        {0, 0, 8, 8, 4, 4, 8, 8},       // overlaps the viewport's corner
        {0, 0, 16, 16, 4, 4, 12, 12},   // larger than the viewport: the viewport still clips
        {13, 13, 2, 2, 0, 0, 0, 0},     // outside the viewport
    };
    for (const Case& c : cases) {
        for (bool withLabels : {false, true}) {
            QVPlotTile t = tileAt(4, 4, 8, 8);
            t.frameBuf = frame.get();
            t.frameCount = 6;
            if (withLabels) {
                t.labelBoxBuf = labels.get();
                t.labelBoxCount = 6;
            }
            t.scissorX = c.sx;
            t.scissorY = c.sy;
            t.scissorW = c.sw;
            t.scissorH = c.sh;
            Image img = renderTiles(device.get(), {t}, 16, 16, kBlack);
            const Pixel painted = withLabels ? Pixel{0, 255, 0, 255} : Pixel{255, 0, 0, 255};
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    ASSERT_EQ(img.at(x, y), (in ? painted : Pixel{0, 0, 0, 255}))
                        << "scissor " << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh << " at " << x << ","
                        << y << (withLabels ? " with labels" : "");
                }
            }
        }
    }
}

TEST_F(SoftDraw, LabelsPastTheViewportAreCutOnlyByTheScissorAndTheTarget) {
    // The frame and the label box reach 4 pixels past every side of the tile.
    std::vector<Geom> big;
    addQuad(big, -4, -4, 12, 12, rgba(255, 0, 0, 255));
    std::vector<Geom> box;
    addQuad(box, -4, -4, 12, 12, rgba(0, 255, 0, 255));
    Buffer frame = makeBuffer(device.get(), big);
    Buffer labels = makeBuffer(device.get(), box);
    struct Case {
        int32_t sx, sy, sw, sh;
        int32_t x0, y0, x1, y1;  // expected label rectangle
    };
    const Case cases[] = {
        {0, 0, 0, 0, 2, 1, 18, 17},    // no scissor: the whole label, within the target
        {3, 0, 20, 20, 3, 1, 18, 17},  // the scissor cuts the left side only
        {7, 6, 4, 3, 7, 6, 11, 9},     // a scissor inside the tile
    };
    for (const Case& c : cases) {
        QVPlotTile t = tileAt(6, 5, 8, 8);
        t.frameBuf = frame.get();
        t.frameCount = 6;
        t.labelBoxBuf = labels.get();
        t.labelBoxCount = 6;
        t.labelsPastViewport = 1;
        t.scissorX = c.sx;
        t.scissorY = c.sy;
        t.scissorW = c.sw;
        t.scissorH = c.sh;
        Image img = renderTiles(device.get(), {t}, 20, 20, kBlack);
        for (int32_t y = 0; y < 20; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                // The frame under the label keeps to the viewport, which the
                // label covers wherever the frame could show.
                const bool label = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(img.at(x, y), (label ? Pixel{0, 255, 0, 255} : Pixel{0, 0, 0, 255}))
                    << "scissor " << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh << " at " << x << "," << y;
            }
        }
    }
    // Without the flag the same label stops at the tile's edge, and the
    // frame is drawn past no edge with the flag either.
    QVPlotTile t = tileAt(6, 5, 8, 8);
    t.labelBoxBuf = labels.get();
    t.labelBoxCount = 6;
    Image img = renderTiles(device.get(), {t}, 20, 20, kBlack);
    EXPECT_EQ(img.at(6, 5), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(img.at(5, 5), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(img.at(6, 4), (Pixel{0, 0, 0, 255}));
    QVPlotTile f = tileAt(6, 5, 8, 8);
    f.frameBuf = frame.get();
    f.frameCount = 6;
    f.labelsPastViewport = 1;
    img = renderTiles(device.get(), {f}, 20, 20, kBlack);
    EXPECT_EQ(img.at(6, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(img.at(5, 5), (Pixel{0, 0, 0, 255}));
}

TEST_F(SoftDraw, FrameTextUsesTheTextColourAndTheMipChain) {
    // A 4 x 4 checkerboard atlas drawn 1:1 shows its texels' coverage; drawn
    // at half size it samples the next level, the mean of each 2 x 2 block.
    std::vector<uint8_t> atlas(16);
    for (int i = 0; i < 16; ++i) atlas[size_t(i)] = ((i % 4) + (i / 4)) % 2 ? 255 : 0;
    const std::vector<Glyph> quad = {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}, {4, 0, 1, 0}, {4, 4, 1, 1}, {0, 4, 0, 1}};
    Buffer glyphs = makeBuffer(device.get(), quad);
    const float white[4] = {1, 1, 1, 1};

    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.glyphBuf = glyphs.get();
    t.glyphCount = 6;
    Image full = renderTiles(device.get(), {t}, 4, 4, kBlack, nullptr, atlas.data(), 4, white);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            EXPECT_EQ(full.at(x, y), (Pixel{v, v, v, 255})) << x << "," << y;
        }

    t.vpW = t.vpH = 2;
    Image half = renderTiles(device.get(), {t}, 2, 2, kBlack, nullptr, atlas.data(), 4, white);
    EXPECT_EQ(half.count({127, 127, 127, 255}), 4);

    // Without atlas bytes or text colour the text is left out, successfully.
    int32_t result = -1;
    Image none = renderTiles(device.get(), {t}, 2, 2, kBlack, &result, nullptr, 4, white);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(none.count({0, 0, 0, 255}), 4);
    none = renderTiles(device.get(), {t}, 2, 2, kBlack, &result, atlas.data(), 4, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(none.count({0, 0, 0, 255}), 4);
}

TEST_F(SoftDraw, LabelTextTakesEachVertexColour) {
    Texture atlas(qvD3D11CreateGlyphAtlasTexture(device.get(), 4));
    const std::vector<uint8_t> full(16, 255);
    qvD3D11UpdateGlyphAtlasRegion(device.get(), atlas.get(), 0, 0, 2, 4, full.data(), 2);  // left half covered
    // The 4-texel-wide atlas stretched over 8 pixels, in green.
    const std::vector<AGlyph> quad = {{0, 0, 0, 0, 0, 1, 0, 1}, {8, 0, 1, 0, 0, 1, 0, 1}, {0, 2, 0, 1, 0, 1, 0, 1},
                                      {8, 0, 1, 0, 0, 1, 0, 1}, {8, 2, 1, 1, 0, 1, 0, 1}, {0, 2, 0, 1, 0, 1, 0, 1}};
    Buffer text = makeBuffer(device.get(), quad);
    QVPlotTile t = tileAt(0, 0, 8, 2);
    t.labelGlyphBuf = text.get();
    t.labelGlyphCount = 6;
    t.labelAtlas = atlas.get();
    Image img = renderTiles(device.get(), {t}, 8, 2, kBlack);
    EXPECT_EQ(img.at(0, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(img.at(2, 1), (Pixel{0, 255, 0, 255}));
    // Linear filtering: texel centres fall on pixel edges here.
    EXPECT_EQ(img.at(3, 0), (Pixel{0, 191, 0, 255}));
    EXPECT_EQ(img.at(4, 1), (Pixel{0, 64, 0, 255}));
    EXPECT_EQ(img.at(7, 1), (Pixel{0, 0, 0, 255}));

    // A label atlas that is not an 8-bit atlas fails the tile.
    const std::vector<uint8_t> rgbaBytes(64, 255);
    Texture rgbaTex(qvD3D11CreateRGBATexture(device.get(), rgbaBytes.data(), 4, 4));
    t.labelAtlas = rgbaTex.get();
    int32_t result = 0;
    renderTiles(device.get(), {t}, 8, 2, kBlack, &result);
    EXPECT_EQ(result, 1);
}

// Label glyphs take their cells in the shared atlas in the order the
// threads that lay out text reach it, so the same text lands in a different
// cell from run to run: where the cell lies must not change a pixel. The
// glyph is drawn at many sub-pixel positions and at half its raster size,
// as label text is, from cells near the atlas origin and far from it.
TEST_F(SoftDraw, LabelTextDoesNotDependOnWhereItsCellLiesInTheAtlas) {
    constexpr int32_t kDim = 2048, kW = 15, kH = 19;
    std::mt19937 rng(7);
    std::vector<uint8_t> cell(size_t(kW) * kH);
    for (uint8_t& c : cell) c = uint8_t(rng());
    std::uniform_real_distribution<float> frac(0, 1);
    std::vector<std::array<float, 3>> places;  // x, y, scale
    for (int i = 0; i < 400; ++i) places.push_back({frac(rng) * 48, frac(rng) * 48, 0.4f + frac(rng) * 0.7f});

    auto draw = [&](int32_t cx, int32_t cy) {
        Texture atlas(qvD3D11CreateGlyphAtlasTexture(device.get(), kDim));
        qvD3D11UpdateGlyphAtlasRegion(device.get(), atlas.get(), cx, cy, kW, kH, cell.data(), kW);
        const float u0 = float(cx) / kDim, v0 = float(cy) / kDim;
        const float u1 = float(cx + kW) / kDim, v1 = float(cy + kH) / kDim;
        std::vector<Image> images;
        for (const auto& [x, y, s] : places) {
            const float x1 = x + kW * s, y1 = y + kH * s;
            const float r = 42 / 255.0f, a = 1;
            const std::vector<AGlyph> quad = {{x, y, u0, v0, r, r, r, a},   {x1, y, u1, v0, r, r, r, a},
                                              {x, y1, u0, v1, r, r, r, a},  {x1, y, u1, v0, r, r, r, a},
                                              {x1, y1, u1, v1, r, r, r, a}, {x, y1, u0, v1, r, r, r, a}};
            Buffer text = makeBuffer(device.get(), quad);
            QVPlotTile t = tileAt(0, 0, 64, 64);
            t.labelGlyphBuf = text.get();
            t.labelGlyphCount = 6;
            t.labelAtlas = atlas.get();
            const float white[4] = {1, 1, 1, 1};
            images.push_back(renderTiles(device.get(), {t}, 64, 64, white));
        }
        return images;
    };
    const std::vector<Image> nearOrigin = draw(1, 1);
    const std::pair<int32_t, int32_t> elsewhere[] = {{1189, 109}, {1366, 1}, {2000, 2020}, {517, 1023}};
    for (const auto& [cx, cy] : elsewhere) {
        const std::vector<Image> there = draw(cx, cy);
        int differing = 0;
        for (size_t i = 0; i < places.size(); ++i) differing += there[i].bytes != nearOrigin[i].bytes;
        EXPECT_EQ(differing, 0) << "cell at " << cx << "," << cy;
    }
}

TEST_F(SoftDraw, AFailingTileStopsTheListAndKeepsWhatWasDrawn) {
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 2, 2, rgba(255, 0, 0, 255));
    Buffer b = makeBuffer(device.get(), quad);
    QVPlotTile first = tileAt(0, 0, 2, 2);
    first.frameBuf = b.get();
    first.frameCount = 6;
    QVPlotTile second = tileAt(2, 0, 2, 2);
    second.frameBuf = b.get();
    second.frameCount = 12;  // more vertices than the buffer holds: no view
    QVPlotTile third = tileAt(4, 0, 2, 2);
    third.frameBuf = b.get();
    third.frameCount = 6;

    Target target(qvD3D11CreateRenderTarget(device.get(), 6, 2, 1));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const QVPlotTile tiles[] = {first, second, third};
    EXPECT_EQ(qvD3D11DrawTiles(device.get(), target.get(), tiles, 3, nullptr, 0, 0, nullptr, grey), 1);
    Image img{6, 2, std::vector<uint8_t>(6 * 2 * 4)};
    qvD3D11ReadRenderTarget(device.get(), target.get(), img.bytes.data());
    EXPECT_EQ(img.at(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(img.at(3, 1), (Pixel{128, 128, 128, 255}));
    EXPECT_EQ(img.at(5, 1), (Pixel{128, 128, 128, 255}));

    // Offscreen, the same failure gives no image.
    int32_t result = 0;
    renderTiles(device.get(), {first, second}, 6, 2, grey, &result);
    EXPECT_EQ(result, 1);
}

TEST_F(SoftDraw, WrongRecordsOrFormatsFailTheTile) {
    std::vector<Geom> quad;
    addQuad(quad, 0, 0, 2, 2, rgba(255, 0, 0, 255));
    Buffer geom = makeBuffer(device.get(), quad);
    Texture atlas(qvD3D11CreateGlyphAtlasTexture(device.get(), 2));
    int32_t result = 0;

    QVPlotTile dots = tileAt(0, 0, 2, 2);
    dots.pointBuf = geom.get();  // 16-byte records where dots take 32
    dots.pointCount = 1;
    renderTiles(device.get(), {dots}, 2, 2, kBlack, &result);
    EXPECT_EQ(result, 1);

    QVPlotTile density = tileAt(0, 0, 2, 2);
    density.densityTex = atlas.get();  // an 8-bit atlas is no RGBA density texture
    renderTiles(device.get(), {density}, 2, 2, kBlack, &result);
    EXPECT_EQ(result, 1);
}

TEST_F(SoftDraw, AbsentLayersAreNotErrors) {
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.pointCount = 100;  // null buffer, positive count
    t.polyCount = 100;
    t.labelGlyphCount = 100;
    int32_t result = -1;
    const float grey[4] = {0.25f, 0.5f, 0.75f, 1};
    Image img = renderTiles(device.get(), {t}, 4, 4, grey, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(img.count({64, 128, 191, 255}), 16);
    // A single tile clears even with no layers at all.
    Image single = renderImage(tileAt(0, 0, 4, 4), 4, 4, grey);
    EXPECT_EQ(single.count({64, 128, 191, 255}), 16);
}

TEST_F(SoftDraw, FarAndBrokenVerticesAreClippedOrDropped) {
    const float nan = std::nanf("");
    std::vector<Geom> tris = {
        {-1e9f, -1e9f, rgba(255, 0, 0, 255)}, {1e9f, 2, rgba(255, 0, 0, 255)}, {2, 1e9f, rgba(255, 0, 0, 255)},
        {nan, 0, rgba(0, 255, 0, 255)},       {4, 0, rgba(0, 255, 0, 255)},    {0, 4, rgba(0, 255, 0, 255)},
    };
    Buffer b = makeBuffer(device.get(), tris);
    QVPlotTile t = tileAt(0, 0, 4, 4);
    t.frameBuf = b.get();
    t.frameCount = 6;
    Image img = renderTiles(device.get(), {t}, 4, 4, kBlack);
    EXPECT_EQ(img.count({255, 0, 0, 255}), 16);  // the huge triangle covers the tile
    EXPECT_EQ(img.count({0, 255, 0, 255}), 0);
}

// A busy 256 x 256 frame (many bands) comes out byte for byte the same on one
// worker and on eight.
TEST_F(SoftDraw, PixelsDoNotDependOnTheWorkerCount) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-20, 276), near(-30, 30), unit(0, 1);
    std::vector<Geom> tris;
    for (int i = 0; i < 600; ++i) {
        const uint32_t c = rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
        const float x = pos(rng), y = pos(rng);
        for (int k = 0; k < 3; ++k) tris.push_back({x + near(rng), y + near(rng), k == 2 ? c ^ 0x00FF00u : c});
    }
    std::vector<Point> dots;
    for (int i = 0; i < 5000; ++i) dots.push_back({pos(rng), pos(rng), {}, unit(rng), unit(rng), unit(rng), unit(rng)});
    Buffer tb = makeBuffer(device.get(), tris);
    Buffer pb = makeBuffer(device.get(), dots);
    QVPlotTile a = tileAt(0, 0, 256, 256);
    a.pointBuf = pb.get();
    a.pointCount = int32_t(dots.size());
    a.pointSizeCSS = 2.5f;
    a.polyBuf = tb.get();
    a.polyCount = int32_t(tris.size());
    QVPlotTile b = tileAt(30, 17, 128, 128);
    b.tileW = b.tileH = 256;
    b.polyBuf = tb.get();
    b.polyCount = int32_t(tris.size());
    b.scissorX = 40;
    b.scissorY = 40;
    b.scissorW = 200;
    b.scissorH = 60;

    base::setWorkerCountForTesting(1);
    Image one = renderTiles(device.get(), {a, b}, 256, 256, kClear);
    base::setWorkerCountForTesting(8);
    Image eight = renderTiles(device.get(), {a, b}, 256, 256, kClear);
    Image again = renderTiles(device.get(), {a, b}, 256, 256, kClear);
    base::setWorkerCountForTesting(0);
    EXPECT_EQ(one.bytes, eight.bytes);
    EXPECT_EQ(eight.bytes, again.bytes);
    const int untouched = one.count({0, 0, 0, 0});
    EXPECT_GT(untouched, 0);
    EXPECT_LT(untouched, 256 * 256 / 2);
}

}  // namespace
