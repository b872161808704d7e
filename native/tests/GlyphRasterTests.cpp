// The glyph rasteriser on the installed substitutes: bitmaps in GDI's grey
// levels, the fallback to the CJK slot, named faces, the font cache bound,
// the halo filter (against a direct box filter) and the tick-label bake.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "native/FontFaces.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

const char* const kMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";

constexpr uint32_t kKan = 0x6F22;        // 漢: only in the CJK slot
constexpr uint32_t kExtB = 0x2000B;      // 𠀋: beyond the BMP, only in the CJK slot
constexpr uint32_t kNoFace = 0x3FFFD;    // unassigned: in no face (checked by fontconfig)

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Glyph {
    int32_t status = -9;
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
    std::vector<uint8_t> bytes;  // pitch x h
    bool operator==(const Glyph&) const = default;
};

struct Gloss {
    int32_t status = -9;
    uint32_t w = 0, h = 0;
    float bx = 0, top = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Gloss&) const = default;
};

constexpr int32_t kBig = 1 << 18;

// One buffer per thread, refilled with a marker before every call so that
// bytes the rasteriser leaves alone would show.
uint8_t* scratch() {
    thread_local std::vector<uint8_t> buf(kBig);
    std::fill(buf.begin(), buf.end(), 0xAB);
    return buf.data();
}

Glyph raster(QVGlyphBaker* b, uint32_t cp, int32_t px, int32_t style, int32_t capacity = kBig) {
    Glyph g;
    uint8_t* buf = scratch();
    g.status = qvGlyphBakerRasterize(b, cp, px, style, buf, capacity, &g.w, &g.h, &g.ox, &g.oy, &g.adv);
    if (g.status == 0) g.bytes.assign(buf, buf + GlyphRaster::glyphPitch(g.w) * g.h);
    return g;
}

Glyph rasterFace(QVGlyphBaker* b, uint32_t cp, int32_t px, const char16_t* face) {
    Glyph g;
    uint8_t* buf = scratch();
    g.status = qvGlyphBakerRasterizeFace(b, cp, px, face, buf, kBig, &g.w, &g.h, &g.ox, &g.oy, &g.adv);
    if (g.status == 0) g.bytes.assign(buf, buf + GlyphRaster::glyphPitch(g.w) * g.h);
    return g;
}

Gloss gloss(QVGlyphBaker* b, uint32_t cp, int32_t px, int32_t style, int32_t radius, float spread,
            int32_t capacity = kBig) {
    Gloss g;
    uint8_t* buf = scratch();
    g.status =
        qvGlyphBakerRasterizeGloss(b, cp, px, style, radius, spread, buf, capacity, &g.w, &g.h, &g.bx, &g.top);
    if (g.status == 0) g.bytes.assign(buf, buf + size_t{g.w} * g.h);
    return g;
}

struct BakerDeleter {
    void operator()(QVGlyphBaker* b) const { qvGlyphBakerDestroy(b); }
};
using Baker = std::unique_ptr<QVGlyphBaker, BakerDeleter>;

class GlyphBaker : public testing::Test {
protected:
    void SetUp() override {
        FontFaceStore::setSharedForTesting(std::make_shared<FontFaceStore>());
        baker.reset(qvGlyphBakerCreate());
        ASSERT_NE(baker, nullptr);
    }
    void TearDown() override {
        baker.reset();
        FontFaceStore::setSharedForTesting(nullptr);
    }
    Baker baker;
};

// ---------------------------------------------------------------------------
// Glyph bitmaps

TEST_F(GlyphBaker, GlyphBitmapsUseSixtyFiveLevelsInRowsPaddedToFourBytes) {
    const Glyph a = raster(baker.get(), 'A', 24, 0);
    ASSERT_EQ(a.status, 0);
    EXPECT_GT(a.w, 8);
    EXPECT_GT(a.h, 8);
    EXPECT_GT(a.adv, 0);
    EXPECT_EQ(a.bytes.size(), size_t(GlyphRaster::glyphPitch(a.w) * a.h));
    EXPECT_EQ(*std::max_element(a.bytes.begin(), a.bytes.end()), 64);  // solid stem pixels
    const int64_t pitch = GlyphRaster::glyphPitch(a.w);
    for (int y = 0; y < a.h; ++y) {
        for (int64_t x = a.w; x < pitch; ++x) EXPECT_EQ(a.bytes[y * pitch + x], 0) << "padding at " << x << "," << y;
    }
    // An upright capital sits on the baseline with its top above it.
    EXPECT_GT(a.oy, 0);
    EXPECT_LE(a.oy, 24);
}

TEST_F(GlyphBaker, ASpaceIsEmptyWithItsAdvance) {
    const Glyph s = raster(baker.get(), ' ', 24, 0);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.w, 0);
    EXPECT_EQ(s.h, 0);
    EXPECT_EQ(s.adv, 7);  // 569/2048 of 24 pixels, rounded
}

TEST_F(GlyphBaker, AnIdeographMissingFromTheLatinFaceComesFromTheFallbackFace) {
    const Glyph k = raster(baker.get(), kKan, 24, 0);
    ASSERT_EQ(k.status, 0);
    EXPECT_EQ(k.adv, 24);  // a full-width ideograph of the CJK face
    EXPECT_EQ(GlyphRaster::cachedFontCount(baker.get()), 2);
    // Same glyph as from a fresh baker asked for the monospace style: the
    // fallback face does not depend on the monospace bit.
    Baker other(qvGlyphBakerCreate());
    EXPECT_EQ(raster(other.get(), kKan, 24, 4), k);
}

TEST_F(GlyphBaker, CharactersBeyondTheBmpTakeTheFallbackToo) {
    // An ideograph of extension B is drawn from the CJK face, as one of the
    // Basic Multilingual Plane is, not as the Latin face's box.
    const Glyph ext = raster(baker.get(), kExtB, 24, 0);
    ASSERT_EQ(ext.status, 0);
    EXPECT_EQ(ext.adv, 24);  // full width, where the Latin box is narrower
    EXPECT_EQ(GlyphRaster::cachedFontCount(baker.get()), 2);
    ORV_REQUIRE_PROGRAM("fc-list");
    const testsupport::RunResult claimed = testsupport::runOnPath("fc-list", {":charset=3fffd", "file"});
    ASSERT_EQ(claimed.exitCode, 0) << claimed.both();
    ASSERT_EQ(claimed.out, "") << "U+3FFFD is no longer a character no face has";
    EXPECT_NE(ext, raster(baker.get(), kNoFace, 24, 0));
    // A character no face has is the CJK face's missing-glyph box.
    const Glyph box = raster(baker.get(), kNoFace, 24, 0);
    ASSERT_EQ(box.status, 0);
    EXPECT_EQ(box.adv, 24);
}

TEST_F(GlyphBaker, SimulatedBoldAndItalicWidenTheFallbackGlyph) {
    // The CJK face is installed in one weight and slant only.
    const Glyph regular = raster(baker.get(), kKan, 32, 0);
    const Glyph bold = raster(baker.get(), kKan, 32, 1);
    const Glyph italic = raster(baker.get(), kKan, 32, 2);
    ASSERT_EQ(regular.status, 0);
    EXPECT_GT(bold.w, regular.w);
    EXPECT_GT(bold.adv, regular.adv);
    EXPECT_GT(italic.w, regular.w);
    EXPECT_EQ(italic.adv, regular.adv);
}

TEST_F(GlyphBaker, ABufferOneByteShortFails) {
    const Glyph a = raster(baker.get(), 'A', 24, 0);
    ASSERT_EQ(a.status, 0);
    const auto size = static_cast<int32_t>(a.bytes.size());
    EXPECT_EQ(raster(baker.get(), 'A', 24, 0, size).status, 0);
    const Glyph shortBuf = raster(baker.get(), 'A', 24, 0, size - 1);
    EXPECT_EQ(shortBuf.status, -1);
    // Metrics read before the size check stay; the box does not.
    EXPECT_EQ(shortBuf.adv, a.adv);
    EXPECT_EQ(shortBuf.w, 0);

    const Gloss g = gloss(baker.get(), 'A', 24, 0, 3, 0.5f);
    ASSERT_EQ(g.status, 0);
    const auto gsize = static_cast<int32_t>(g.bytes.size());
    EXPECT_EQ(gloss(baker.get(), 'A', 24, 0, 3, 0.5f, gsize).status, 0);
    EXPECT_EQ(gloss(baker.get(), 'A', 24, 0, 3, 0.5f, gsize - 1).status, -1);
}

TEST_F(GlyphBaker, BadArgumentsFailWithZeroedOutputs) {
    std::vector<uint8_t> buf(4096);
    int32_t w = 5, h = 5;
    float ox = 5, oy = 5, adv = 5;
    struct Case {
        QVGlyphBaker* b;
        int32_t px;
        uint8_t* buffer;
    } cases[] = {
        {nullptr, 24, buf.data()},
        {baker.get(), 24, nullptr},
        {baker.get(), 0, buf.data()},
        {baker.get(), -24, buf.data()},
        {baker.get(), GlyphRaster::kMaxPixelSize + 1, buf.data()},
        {baker.get(), std::numeric_limits<int32_t>::max(), buf.data()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvGlyphBakerRasterize(c.b, 'A', c.px, 0, c.buffer, 4096, &w, &h, &ox, &oy, &adv), -1);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(adv, 0);
        w = 5;
        adv = 5;
    }
    EXPECT_EQ(qvGlyphBakerRasterize(baker.get(), 'A', 24, 0, buf.data(), 4096, nullptr, &h, &ox, &oy, &adv), -1);
    uint32_t gw = 0, gh = 0;
    float bx = 0;
    EXPECT_EQ(qvGlyphBakerRasterizeGloss(baker.get(), 'A', 24, 0, 3, 0.5f, buf.data(), 4096, &gw, &gh, &bx, nullptr),
              -1);
    EXPECT_EQ(qvGlyphBakerRasterizeFace(baker.get(), 'A', 24, nullptr, buf.data(), 4096, &w, &h, &ox, &oy, &adv), -1);
    // A huge glyph is refused before anything of its size is allocated.
    EXPECT_EQ(raster(baker.get(), 'W', GlyphRaster::kMaxPixelSize, 0, 4096).status, -1);
    qvGlyphBakerDestroy(nullptr);
}

TEST_F(GlyphBaker, TheSixtyFifthFontStillRasterisesAndTheCacheStaysAtSixtyFour) {
    for (int32_t px = 8; px < 8 + 65; ++px) {
        ASSERT_EQ(raster(baker.get(), 'a', px, 0).status, 0) << px;
    }
    EXPECT_EQ(GlyphRaster::cachedFontCount(baker.get()), 64);
    // The one-call font draws what a cached one would.
    Baker fresh(qvGlyphBakerCreate());
    EXPECT_EQ(raster(baker.get(), 'a', 72, 0), raster(fresh.get(), 'a', 72, 0));
}

TEST_F(GlyphBaker, NamedFacesAreRegisteredFontsFoundIgnoringCase) {
    const auto bytes = readFile(kMono);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(qvFontAddMemory(bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    // The same file as the "Courier New" slot: the same bitmap.
    const Glyph slot = raster(baker.get(), 'g', 30, 4);
    ASSERT_EQ(slot.status, 0);
    EXPECT_EQ(rasterFace(baker.get(), 'g', 30, u"Liberation Mono"), slot);
    EXPECT_EQ(rasterFace(baker.get(), 'g', 30, u"LIBERATION mono"), slot);
    // Names the process never registered count as missing, slot names too.
    EXPECT_EQ(rasterFace(baker.get(), 'g', 30, u"Courier New").status, -1);
    EXPECT_EQ(rasterFace(baker.get(), 'g', 30, u"Liberation Mon").status, -1);
    EXPECT_EQ(rasterFace(baker.get(), 'g', 30, u"").status, -1);
    // A character the face lacks is left to the system faces (the atlas
    // draws it from them, as it is measured), not drawn as the face's box.
    EXPECT_EQ(rasterFace(baker.get(), kKan, 30, u"Liberation Mono").status, -1);
    std::vector<uint8_t> haloBuf(kBig);
    uint32_t gw = 0, gh = 0;
    float gx = 0, gt = 0;
    EXPECT_EQ(qvGlyphBakerRasterizeFaceGloss(baker.get(), kKan, 30, u"Liberation Mono", 4, 0.25f, haloBuf.data(),
                                             kBig, &gw, &gh, &gx, &gt),
              -1);
    // Named-face fonts are not cached.
    EXPECT_EQ(GlyphRaster::cachedFontCount(baker.get()), 1);

    std::vector<uint8_t> buf(kBig);
    uint32_t w = 0, h = 0;
    float bx = 0, top = 0;
    ASSERT_EQ(qvGlyphBakerRasterizeFaceGloss(baker.get(), 'g', 30, u"liberation mono", 4, 0.25f, buf.data(), kBig, &w,
                                             &h, &bx, &top),
              0);
    buf.resize(size_t{w} * h);
    const Gloss viaSlot = gloss(baker.get(), 'g', 30, 4, 4, 0.25f);
    EXPECT_EQ(viaSlot.bytes, buf);
    EXPECT_EQ(viaSlot.bx, bx);
}

TEST_F(GlyphBaker, EightThreadsDrawTheSameBytesAsOne) {
    const std::vector<uint32_t> cps = {'A', 'g', '@', kKan, 0x3042, ' ', kExtB};
    auto drawAll = [&]() {
        Baker b(qvGlyphBakerCreate());
        std::vector<Glyph> glyphs;
        std::vector<Gloss> glosses;
        for (int32_t px : {9, 24, 57}) {
            for (int32_t style : {0, 1, 2, 7}) {
                for (uint32_t cp : cps) {
                    glyphs.push_back(raster(b.get(), cp, px, style));
                    glosses.push_back(gloss(b.get(), cp, px, style, px / 4, 0.4f));
                }
            }
        }
        return std::make_pair(glyphs, glosses);
    };
    const auto reference = drawAll();
    std::vector<decltype(drawAll())> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) threads.emplace_back([&, i] { results[i] = drawAll(); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        EXPECT_TRUE(r.first == reference.first);
        EXPECT_TRUE(r.second == reference.second);
    }
}

// ---------------------------------------------------------------------------
// Halos

// The filter as written down: every output is the truncated mean of the
// 2r + 1 samples around it, samples outside the canvas counting as 0.
void directBlur(std::vector<uint8_t>& c, int w, int h, int r) {
    std::vector<uint8_t> t(c.size());
    const int n = 2 * r + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = x - r; k <= x + r; ++k) s += (k >= 0 && k < w) ? c[y * w + k] : 0;
                t[y * w + x] = static_cast<uint8_t>(s / n);
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                int s = 0;
                for (int k = y - r; k <= y + r; ++k) s += (k >= 0 && k < h) ? t[k * w + x] : 0;
                c[y * w + x] = static_cast<uint8_t>(s / n);
            }
        }
    }
}

TEST(GlossFilter, SlidingBoxBlurMatchesTheDirectFilter) {
    struct Case {
        int w, h, r;
    } cases[] = {{20, 22, 3}, {7, 5, 1}, {5, 40, 9}, {3, 3, 4}, {64, 9, 0}};
    uint32_t seed = 12345;
    for (const auto& c : cases) {
        std::vector<uint8_t> canvas(size_t(c.w) * c.h);
        for (auto& v : canvas) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>((seed >> 16) % 65);
        }
        auto expected = canvas;
        directBlur(expected, c.w, c.h, c.r);
        GlyphRaster::boxBlur3(canvas, c.w, c.h, c.r);
        EXPECT_EQ(canvas, expected) << c.w << "x" << c.h << " r" << c.r;
    }
}

TEST(GlossFilter, LevelCurveBendsBySpread) {
    const auto identity = GlyphRaster::glossLevelCurve(1.0f);
    for (int v = 0; v <= 64; ++v) EXPECT_EQ(identity[v], v);
    struct Case {
        float spread;
        int level, expected;
    } cases[] = {
        {0.0f, 32, 8},    // cubic: 64 (1/2)^3
        {0.0f, 16, 1},    // 64 (1/4)^3 = 1
        {0.0f, 64, 64},
        {0.0f, 0, 0},
        {0.5f, 32, 16},   // square
        {0.5f, 8, 1},     // 64/64 = 1
        {0.5f, 5, 0},     // 0.39 + 0.5 truncates to 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlyphRaster::glossLevelCurve(c.spread)[c.level], c.expected) << c.spread << " " << c.level;
    }
    // Outside 0...1 (and NaN) the spread is held at the nearer end.
    EXPECT_EQ(GlyphRaster::glossLevelCurve(-1.0f), GlyphRaster::glossLevelCurve(0.0f));
    EXPECT_EQ(GlyphRaster::glossLevelCurve(std::nanf("")), GlyphRaster::glossLevelCurve(0.0f));
    EXPECT_EQ(GlyphRaster::glossLevelCurve(2.0f), GlyphRaster::glossLevelCurve(1.0f));
}

TEST(GlossFilter, CanvasIsTheBoxWithAMarginOfRadiusPlusTwo) {
    std::vector<uint8_t> box(12 * 12, 64);  // 10 x 12 black box, pitch 12
    std::vector<uint8_t> out(1 << 20);
    struct Case {
        int32_t radius;
        uint32_t w, h;
        float margin;
    } cases[] = {
        {3, 20, 22, 5},         // the worked example: 10 x 12, radius 3
        {0, 16, 18, 3},         // radius 0 acts as 1
        {-7, 16, 18, 3},
        {160, 334, 336, 162},
        {1000, 334, 336, 162},  // held at 160
    };
    for (const auto& c : cases) {
        GlyphRaster::GlossBitmap g;
        ASSERT_EQ(GlyphRaster::buildGloss(box.data(), 10, 12, 12, 2.0f, 11.0f, c.radius, 0.5f, out.data(),
                                          int64_t(out.size()), g),
                  0);
        EXPECT_EQ(g.width, c.w) << c.radius;
        EXPECT_EQ(g.height, c.h) << c.radius;
        EXPECT_EQ(g.bearingX, 2.0f - c.margin);
        EXPECT_EQ(g.top, 11.0f + c.margin);
    }
    // The exact canvas size fits; one byte less does not and writes nothing.
    GlyphRaster::GlossBitmap g;
    std::vector<uint8_t> exact(20 * 22, 0xEE);
    EXPECT_EQ(GlyphRaster::buildGloss(box.data(), 10, 12, 12, 0, 0, 3, 0.5f, exact.data(), 440, g), 0);
    std::vector<uint8_t> tooSmall(439, 0xEE);
    EXPECT_EQ(GlyphRaster::buildGloss(box.data(), 10, 12, 12, 0, 0, 3, 0.5f, tooSmall.data(), 439, g), -1);
    EXPECT_EQ(std::count(tooSmall.begin(), tooSmall.end(), 0xEE), 439);
}

TEST(GlossFilter, ASolidBoxBlursIntoASymmetricHalo) {
    std::vector<uint8_t> box(12 * 12, 64);
    std::vector<uint8_t> out(20 * 22);
    GlyphRaster::GlossBitmap g;
    ASSERT_EQ(GlyphRaster::buildGloss(box.data(), 10, 12, 12, 0, 0, 3, 1.0f, out.data(), 440, g), 0);
    for (uint32_t y = 0; y < 22; ++y) {
        for (uint32_t x = 0; x < 20; ++x) {
            EXPECT_EQ(out[y * 20 + x], out[y * 20 + (19 - x)]);
            EXPECT_EQ(out[y * 20 + x], out[(21 - y) * 20 + x]);
        }
    }
    EXPECT_EQ(out[0], 0);                                         // beyond the blur's reach
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), out[11 * 20 + 10]);  // peak in the middle
    EXPECT_GT(out[11 * 20 + 2], 0);                               // the halo reaches into the margin
    // With a small radius the middle of the box keeps full coverage.
    std::vector<uint8_t> small(16 * 18);
    ASSERT_EQ(GlyphRaster::buildGloss(box.data(), 10, 12, 12, 0, 0, 1, 1.0f, small.data(), 16 * 18, g), 0);
    EXPECT_EQ(small[9 * 16 + 8], 64);
}

TEST_F(GlyphBaker, RadiusAndSpreadAreClampedForRealGlyphs) {
    const Glyph a = raster(baker.get(), 'A', 20, 0);
    const Gloss g3 = gloss(baker.get(), 'A', 20, 0, 3, 0.5f);
    ASSERT_EQ(g3.status, 0);
    EXPECT_EQ(g3.w, uint32_t(a.w + 10));
    EXPECT_EQ(g3.h, uint32_t(a.h + 10));
    EXPECT_EQ(g3.bx, a.ox - 5);
    EXPECT_EQ(g3.top, a.oy + 5);
    EXPECT_EQ(gloss(baker.get(), 'A', 20, 0, 0, 0.5f), gloss(baker.get(), 'A', 20, 0, 1, 0.5f));
    EXPECT_EQ(gloss(baker.get(), 'A', 20, 0, 1000, 0.5f), gloss(baker.get(), 'A', 20, 0, 160, 0.5f));
    EXPECT_EQ(gloss(baker.get(), 'A', 20, 0, 4, -1.0f), gloss(baker.get(), 'A', 20, 0, 4, 0.0f));
    EXPECT_EQ(gloss(baker.get(), 'A', 20, 0, 4, 2.0f), gloss(baker.get(), 'A', 20, 0, 4, 1.0f));
    const Gloss space = gloss(baker.get(), ' ', 20, 0, 4, 0.5f);
    EXPECT_EQ(space.status, 1);
    EXPECT_EQ(space.w, 0u);
}

// ---------------------------------------------------------------------------
// The tick-label bake

TEST_F(GlyphBaker, UIAtlasRefusesBadArguments) {
    std::vector<uint8_t> bitmap(64 * 64);
    std::vector<float> m(6);
    const char16_t one[] = u"0";
    struct Case {
        const char16_t* chars;
        int32_t count, dim;
        float size;
        int32_t gap;
    } cases[] = {
        {nullptr, 1, 64, 28, 3},
        {one, 0, 64, 28, 3},
        {one, 1, 0, 28, 3},
        {one, 1, 64, 0, 3},
        {one, 1, 64, -2, 3},
        {one, 1, 64, std::nanf(""), 3},
        {one, 1, 64, std::numeric_limits<float>::infinity(), 3},
        {one, 1, 64, 1e9f, 3},
        {one, 1, 64, 28, -1},  // would write before the bitmap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvBuildUIGlyphAtlas(c.chars, c.count, c.dim, c.size, c.gap, bitmap.data(), m.data()), 1)
            << c.count << " " << c.dim << " " << c.size << " " << c.gap;
    }
    EXPECT_EQ(qvBuildUIGlyphAtlas(one, 1, 64, 28, 3, nullptr, m.data()), 1);
    EXPECT_EQ(qvBuildUIGlyphAtlas(one, 1, 64, 28, 3, bitmap.data(), nullptr), 1);
    // A gap wider than the bitmap leaves every cell out but is no error.
    EXPECT_EQ(qvBuildUIGlyphAtlas(one, 1, 64, 28, 1 << 30, bitmap.data(), m.data()), 0);
    EXPECT_EQ(m, std::vector<float>(6, 0.0f));
}

TEST_F(GlyphBaker, UIAtlasCellsHoldTheGlyphInsideAOnePixelBorder) {
    const int32_t dim = 64;
    std::vector<uint8_t> bitmap(dim * dim, 0xEE);
    std::vector<float> m(12, -1.0f);
    const char16_t chars[] = u"0 ";
    ASSERT_EQ(qvBuildUIGlyphAtlas(chars, 2, dim, 28.4f, 3, bitmap.data(), m.data()), 0);
    const Glyph zero = raster(baker.get(), '0', 28, 0);  // trunc(28.4 + 0.5) = 28 pixels
    ASSERT_EQ(zero.status, 0);
    EXPECT_EQ(m[0], 3.0f / dim);
    EXPECT_EQ(m[1], 3.0f / dim);
    EXPECT_EQ(m[2], float(3 + zero.w + 2) / dim);
    EXPECT_EQ(m[3], float(3 + zero.h + 2) / dim);
    EXPECT_EQ(m[4], float(zero.w + 2));
    EXPECT_EQ(m[5], float(zero.h + 2));
    const int64_t pitch = GlyphRaster::glyphPitch(zero.w);
    for (int y = 0; y < dim; ++y) {
        for (int x = 0; x < dim; ++x) {
            const bool inGlyph = x >= 4 && x < 4 + zero.w && y >= 4 && y < 4 + zero.h;
            const uint8_t expected = inGlyph ? GlyphRaster::atlasCoverage(zero.bytes[(y - 4) * pitch + (x - 4)]) : 0;
            ASSERT_EQ(bitmap[y * dim + x], expected) << x << "," << y;
        }
    }
    // The space gets a 3 x 3 cell of zeros after the gap.
    EXPECT_EQ(m[6], float(3 + zero.w + 2 + 3) / dim);
    EXPECT_EQ(m[10], 3.0f);
    EXPECT_EQ(m[11], 3.0f);
}

TEST(GlyphLevels, ConversionsKeepTheEnds) {
    EXPECT_EQ(GlyphRaster::gdiLevel(0), 0);
    EXPECT_EQ(GlyphRaster::gdiLevel(255), 64);
    EXPECT_EQ(GlyphRaster::gdiLevel(128), 32);
    EXPECT_EQ(GlyphRaster::atlasCoverage(0), 0);
    EXPECT_EQ(GlyphRaster::atlasCoverage(64), 255);
    EXPECT_EQ(GlyphRaster::atlasCoverage(32), 127);
    EXPECT_EQ(GlyphRaster::atlasCoverage(255), 255);  // out-of-range levels saturate
}

}  // namespace
