// Laid-out text into glyph quads: raster sizes and scale, pen movement,
// halos before glyphs, rotation, mirroring (underlines included), the atlas
// filling up mid-text, glyphs that cannot be drawn, plot labels, and the
// same output on every thread.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "renderer/TextGlyphEmission.h"

namespace {

using Key = WinAnnotGlyphAtlas::GlyphKey;

TextLayout::Run makeRun(std::string text, double lx, double ly, double px, int fam = 0, bool bold = false,
                        bool italic = false) {
    TextLayout::Run r;
    r.text = std::move(text);
    r.lx = lx;
    r.ly = ly;
    r.px = px;
    r.fam = fam;
    r.bold = bold;
    r.italic = italic;
    r.color = {0.1f, 0.2f, 0.3f, 1.0f};
    return r;
}

// The advance the layout measures a character of the sans face with.
float layoutAdvance(char32_t c, double px) {
    return static_cast<float>(AnnotFontResolver::shared()->advance(0, false, false, c, px));
}

TextLayout::Result makeText(std::vector<TextLayout::Run> runs, double w = 100, double bh = 20) {
    TextLayout::Result r;
    r.runsLocal = std::move(runs);
    r.w = w;
    r.bh = bh;
    return r;
}

struct Box {
    float minX, minY, maxX, maxY;
};

Box boxOf(const AnnotGlyphVertex* q) {
    Box b{q[0].position.x, q[0].position.y, q[0].position.x, q[0].position.y};
    for (int i = 1; i < 6; ++i) {
        b.minX = std::min(b.minX, q[i].position.x);
        b.maxX = std::max(b.maxX, q[i].position.x);
        b.minY = std::min(b.minY, q[i].position.y);
        b.maxY = std::max(b.maxY, q[i].position.y);
    }
    return b;
}

class Emission : public testing::Test {
protected:
    void SetUp() override { atlas = WinAnnotGlyphAtlas::init(device, 1024); }

    std::vector<AnnotGlyphVertex> emit(const TextLayout::Result& text, float x, float y, float rotation = 0,
                                       bool mirrorX = false, bool mirrorY = false,
                                       std::optional<Float2> pivot = std::nullopt) {
        std::vector<AnnotGlyphVertex> glyphs;
        geometry.clear();
        emitAnnotTextGlyphs(text, x, y, rotation, pivot, mirrorX, mirrorY, *atlas, glyphs, geometry);
        return glyphs;
    }
    const QVGlyphMet& met(char32_t cp, int64_t px, int64_t flags = 0) {
        return atlas->mets().at(Key{cp, px, flags, std::nullopt});
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
    std::vector<GeomVertexGPU> geometry;
};

// ---------------------------------------------------------------------------
// Requests

TEST(TextGlyphRequest, RasterSizeAndScale) {
    struct Case {
        double px;
        int64_t raster;
        float scale;
    } cases[] = {
        {12, 24, 0.5f},
        {1.6, 4, 0.4f},     // n = 3, held at 4
        {300, 256, 1.171875f},
        {1, 4, 0.25f},
        {200, 256, 0.78125f},
        {128, 256, 0.5f},
        {2, 4, 0.5f},
        {12.3, 25, 0.5f},   // roundf(24.6)
    };
    for (const auto& c : cases) {
        const auto r = TextGlyphRequest::forRun(makeRun("a", 0, 0, c.px));
        ASSERT_TRUE(r) << c.px;
        EXPECT_EQ(r->px, c.raster) << c.px;
        EXPECT_EQ(r->scale, c.scale) << c.px;
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       1e300}) {
        EXPECT_FALSE(TextGlyphRequest::forRun(makeRun("a", 0, 0, bad))) << bad;
    }
}

TEST(TextGlyphRequest, StyleFlags) {
    EXPECT_EQ(TextGlyphRequest::forRun(makeRun("a", 0, 0, 12, 2, true, true))->flags, 7);
    EXPECT_EQ(TextGlyphRequest::forRun(makeRun("a", 0, 0, 12, 1, true, true))->flags, 3);  // no monospace bit
    EXPECT_EQ(TextGlyphRequest::forRun(makeRun("a", 0, 0, 12, 0, false, true))->flags, 2);
    EXPECT_EQ(TextGlyphRequest::forRun(makeRun("a", 0, 0, 12, 2))->flags, 4);
}

TEST(TextGlyphRequest, HaloRadiusAndSpread) {
    struct Case {
        double w, feather;
        int64_t glossPx, fe;
    } cases[] = {
        {4, 0.5, 8, 50},
        {4, 1.2, 8, 100},
        {0.2, 0.5, 1, 50},
        {3, 0, 6, 0},
        {3, -2, 6, 0},
        {3, std::nan(""), 6, 0},
        {3, std::numeric_limits<double>::infinity(), 6, 100},
        {3, 0.996, 6, 100},
        {-4, 0.5, 1, 50},
    };
    for (const auto& c : cases) {
        const auto r = TextGlyphRequest::forGloss({{}, c.w, c.feather});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->glossPx, c.glossPx) << c.w << " " << c.feather;
        EXPECT_EQ(r->fe, c.fe) << c.w << " " << c.feather;
    }
    EXPECT_FALSE(TextGlyphRequest::forGloss({{}, std::nan(""), 0.5}));
    EXPECT_FALSE(TextGlyphRequest::forGloss({{}, 1e300, 0.5}));
}

TEST(TextGlyphRequest, CollectedKeys) {
    WinAnnotGlyphAtlas::GlyphKeySet keys;
    auto mono = makeRun("Ab", 0, 0, 12, 2, true, true);
    auto cjk = makeRun("\xE3\x81\x82", 0, 0, 10, 1, true);  // あ
    cjk.embeddedFontId = "font1";
    collectGlyphKeys(makeText({mono, cjk, makeRun("zz", 0, 0, std::nan(""))}), keys);
    const WinAnnotGlyphAtlas::GlyphKeySet expected = {
        {'A', 24, 7, std::nullopt},
        {'b', 24, 7, std::nullopt},
        {0x3042, 20, 1, std::string("font1")},
    };
    EXPECT_EQ(keys, expected);
}

// ---------------------------------------------------------------------------
// Placement

TEST_F(Emission, GlyphsAreRasterisedAtTwiceTheSizeAndDrawnAtHalf) {
    const auto out = emit(makeText({makeRun("AV", 0, 10, 12)}), 10, 20);
    ASSERT_EQ(out.size(), 12u);
    const QVGlyphMet& a = met('A', 24);
    const QVGlyphMet& v = met('V', 24);
    // "A" moves the pen by its advance at 12 pixels, as the layout measured it.
    const float pen = 10 + layoutAdvance('A', 12);
    struct Expected {
        const QVGlyphMet& m;
        float pen;
    } expected[] = {{a, 10}, {v, pen}};
    for (int i = 0; i < 2; ++i) {
        const QVGlyphMet& m = expected[i].m;
        const float left = std::roundf(expected[i].pen + 0.5f * m.bearingX);
        const float top = std::roundf(30 - 0.5f * m.top);
        const AnnotGlyphVertex* q = &out[size_t(i) * 6];
        EXPECT_EQ(q[0].position, Float2(left, top));
        EXPECT_EQ(q[1].position, Float2(left + 0.5f * m.w, top));
        EXPECT_EQ(q[2].position, Float2(left + 0.5f * m.w, top + 0.5f * m.h));
        EXPECT_EQ(q[3].position, q[0].position);
        EXPECT_EQ(q[4].position, q[2].position);
        EXPECT_EQ(q[5].position, Float2(left, top + 0.5f * m.h));
        EXPECT_EQ(q[0].uv, Float2(m.u0, m.v0));
        EXPECT_EQ(q[2].uv, Float2(m.u1, m.v1));
        EXPECT_EQ(q[5].uv, Float2(m.u0, m.v1));
        EXPECT_EQ(q[0].color, Float4(0.1f, 0.2f, 0.3f, 1.0f));
    }
}

TEST_F(Emission, ASpaceAddsNoQuadButMovesThePen) {
    const auto out = emit(makeText({makeRun("A A", 0, 10, 12)}), 0, 0);
    ASSERT_EQ(out.size(), 12u);
    const QVGlyphMet& a = met('A', 24);
    const QVGlyphMet& space = met(' ', 24);
    EXPECT_EQ(space.w, 0);
    EXPECT_GT(space.advance, 0);
    const float pen = 0 + layoutAdvance('A', 12) + layoutAdvance(' ', 12);
    EXPECT_EQ(out[6].position.x, std::roundf(pen + 0.5f * a.bearingX));
}

// A face given the pair kerning its page sets draws the second letter of a
// kerned pair where the layout measured it: moved by the kerning from where
// the same letters of a face without it stand.
TEST_F(Emission, AFaceThatKernsSetsItsPairsByTheKerning) {
    const std::optional<std::string> kerned = importedfacetest::registerKernedFace();
    const std::optional<std::string> plain = importedfacetest::registerSerifFace({{U'A', 36}, {U'V', 57}});
    ASSERT_TRUE(kerned && plain) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const double px = 48;
    const auto secondLeft = [&](const std::string& face) {
        TextLayout::Run run = makeRun("AV", 0, 40, px);
        run.embeddedFontId = face;
        const auto out = emit(makeText({run}, 200, 60), 0, 0);
        EXPECT_EQ(out.size(), 12u);
        return out.size() == 12u ? out[6].position.x : 0.0f;
    };
    const double kern = AnnotFontResolver::shared()->embeddedKern(*kerned, U'A', U'V', px);
    EXPECT_NEAR(kern, -164.0 / 2048 * px, 1e-9);
    EXPECT_NEAR(secondLeft(*kerned) - secondLeft(*plain), kern, 1.0);
}

// A face that carries only its program's own pair table (the faces of a
// workspace saved before imported faces were kerned; Liberation Serif kerns
// AV) draws its letters at their own advances, as its runs were laid out:
// the second letter stands one advance of the first after it.
TEST_F(Emission, AFaceWithOnlyItsProgramsOwnPairTableDrawsUnkerned) {
    const std::optional<std::string> bytes = base::readFile(importedfacetest::kSerif);
    ASSERT_TRUE(bytes) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const std::span<const uint8_t> font(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const auto program = EmbeddedFontImport::extractFont(font, std::nullopt, std::nullopt);
    ASSERT_TRUE(program);
    ASSERT_FALSE(EmbeddedFontImport::glyphPairKerning(program->data).empty());
    const std::string& id = program->contentId;
    AnnotFontResolver::shared()->registerEmbeddedFont(id, program->data);
    ASSERT_TRUE(AnnotFontResolver::shared()->hasEmbeddedFont(id));
    TextLayout::Run run = makeRun("AV", 0, 40, 12);
    run.embeddedFontId = id;
    const auto out = emit(makeText({run}, 200, 60), 0, 0);
    ASSERT_EQ(out.size(), 12u);
    const QVGlyphMet& a = atlas->mets().at(Key{U'A', 24, 0, id});
    const QVGlyphMet& v = atlas->mets().at(Key{U'V', 24, 0, id});
    const float advance =
        static_cast<float>(AnnotFontResolver::shared()->embeddedAdvance(id, 0, false, false, U'A', 12));
    EXPECT_EQ(out[0].position.x, std::roundf(0.5f * a.bearingX));
    EXPECT_EQ(out[6].position.x, std::roundf(advance + 0.5f * v.bearingX));
}

// Every letter of a run stands where the layout's advances put it, in the
// sinks' places: a run of twenty letters of a face that came with a PDF, at
// a size between whole pixels, ends where the layout measured it. The
// raster's advances, whole pixels of twice the size, summed over the run to
// more than a pixel away from it.
TEST_F(Emission, EachLetterStandsAtTheLayoutsAdvances) {
    const std::optional<std::string> face = importedfacetest::registerHIFace();
    ASSERT_TRUE(face) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    const double px = 13.2835;
    TextLayout::Run run = makeRun("HIIHIIHIIHIIHIIHIIHI", 3.25, 20, px);
    run.embeddedFontId = face;
    const auto out = emit(makeText({run}, 400, 40), 10, 0);
    ASSERT_EQ(out.size(), 20u * 6);
    const auto fonts = AnnotFontResolver::shared();
    // Twice 13.28 is drawn from 27-pixel cells at half their size.
    float pen = 10 + 3.25f, raster = pen;
    for (size_t k = 0; k < run.text.size(); ++k) {
        const char32_t c = static_cast<unsigned char>(run.text[k]);
        const QVGlyphMet& m = atlas->mets().at(Key{c, 27, 0, face});
        EXPECT_EQ(out[k * 6].position.x, std::roundf(pen + 0.5f * m.bearingX)) << "letter " << k;
        pen += static_cast<float>(fonts->embeddedAdvance(*face, 0, false, false, c, px));
        raster += 0.5f * m.advance;
    }
    EXPECT_GT(std::abs(raster - pen), 1.0) << "the raster's advances would have drawn this run right too";
}

TEST_F(Emission, UnrotatedTextLandsOnWholePixels) {
    const auto out = emit(makeText({makeRun("Hello", 0.3, 10.45, 13)}), 10.3f, 20.2f);
    ASSERT_EQ(out.size(), 30u);
    for (size_t i = 0; i < out.size(); i += 6) {
        EXPECT_EQ(out[i].position.x, std::floor(out[i].position.x));
        EXPECT_EQ(out[i].position.y, std::floor(out[i].position.y));
    }
}

TEST_F(Emission, RotationTurnsAboutTheOriginOrAGivenPivot) {
    const auto text = makeText({makeRun("M", 50, 10, 12)});
    // 90 degrees about the box origin: a glyph right of it ends up below it.
    const auto down = emit(text, 100, 100, 90);
    ASSERT_EQ(down.size(), 6u);
    const Box b = boxOf(down.data());
    EXPECT_GT(b.minY, 140);
    EXPECT_LT(b.maxY, 165);
    EXPECT_GT(b.minX, 80);
    EXPECT_LE(b.maxX, 100.5f);
    // About the target's origin instead, (x, y) goes to (-y, x): the same
    // picture 200 pixels further left.
    const auto pivoted = emit(text, 100, 100, 90, false, false, Float2(0, 0));
    const Box p = boxOf(pivoted.data());
    EXPECT_NEAR(p.minX, b.minX - 200, 1e-3);
    EXPECT_NEAR(p.maxY, b.maxY, 1e-3);
    // A rotation that is not a number draws as if unrotated.
    EXPECT_EQ(emit(text, 100, 100, std::nanf("")), emit(text, 100, 100, 0));
}

TEST_F(Emission, MirroringFlipsQuadsWithinTheBoxAndTheirImages) {
    const auto text = makeText({makeRun("AB", 0, 15, 12)}, 100, 20);
    const auto plain = emit(text, 10, 20);
    ASSERT_EQ(plain.size(), 12u);
    struct Case {
        bool mx, my;
        bool cornerRight, cornerBottom;  // where texture corner (u0, v0) lands
    } cases[] = {{true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const auto& c : cases) {
        const auto m = emit(text, 10, 20, 0, c.mx, c.my);
        ASSERT_EQ(m.size(), 12u);
        for (size_t i = 0; i < 12; i += 6) {
            const Box pb = boxOf(&plain[i]);
            const Box mb = boxOf(&m[i]);
            // Mirror images about the box's centre lines (X = 2x + w, Y = 2y + bh).
            if (c.mx) {
                EXPECT_NEAR(mb.minX, 120 - pb.maxX, 1.0f);
            } else {
                EXPECT_EQ(mb.minX, pb.minX);
            }
            if (c.my) {
                EXPECT_NEAR(mb.minY, 60 - pb.maxY, 1.0f);
            } else {
                EXPECT_EQ(mb.minY, pb.minY);
            }
            EXPECT_EQ(m[i].uv, plain[i].uv);
            EXPECT_EQ(m[i].position.x, c.cornerRight ? mb.maxX : mb.minX);
            EXPECT_EQ(m[i].position.y, c.cornerBottom ? mb.maxY : mb.minY);
        }
        // The first character of a left-aligned line is drawn at the right edge.
        if (c.mx) {
            EXPECT_GT(boxOf(&m[0]).minX, boxOf(&m[6]).maxX - 1);
        }
    }
}

TEST_F(Emission, UnderlinesFollowTheMirror) {
    auto run = makeRun("Under", 4, 15, 12);
    run.underline = "single";
    const auto text = makeText({run}, 100, 20);
    const auto bars = UnderlineStyle::rects(run, *AnnotFontResolver::shared());
    ASSERT_EQ(bars.size(), 1u);
    const float left = 10 + float(bars[0].x);
    const float right = left + float(bars[0].w);
    const float top = 20 + float(bars[0].y);
    const float bottom = top + float(bars[0].h);

    auto rectOf = [](const std::vector<GeomVertexGPU>& g) {
        Box b{g[0].position.x, g[0].position.y, g[0].position.x, g[0].position.y};
        for (const auto& v : g) {
            b.minX = std::min(b.minX, v.position.x);
            b.maxX = std::max(b.maxX, v.position.x);
            b.minY = std::min(b.minY, v.position.y);
            b.maxY = std::max(b.maxY, v.position.y);
        }
        return b;
    };
    emit(text, 10, 20);
    ASSERT_EQ(geometry.size(), 6u);
    EXPECT_EQ(geometry[0].packedColor, GeomVertexGPU::packColor(Float4(0.1f, 0.2f, 0.3f, 1.0f)));
    Box b = rectOf(geometry);
    EXPECT_FLOAT_EQ(b.minX, left);
    EXPECT_FLOAT_EQ(b.maxX, right);

    emit(text, 10, 20, 0, true, false);
    b = rectOf(geometry);
    EXPECT_NEAR(b.minX, 120 - right, 1e-4);
    EXPECT_NEAR(b.maxX, 120 - left, 1e-4);
    EXPECT_FLOAT_EQ(b.minY, top);

    emit(text, 10, 20, 0, false, true);
    b = rectOf(geometry);
    EXPECT_FLOAT_EQ(b.minX, left);
    EXPECT_NEAR(b.minY, 60 - bottom, 1e-4);
    EXPECT_NEAR(b.maxY, 60 - top, 1e-4);
}

TEST_F(Emission, BoxFillCoversTheBoxAndIgnoresMirroring) {
    auto text = makeText({makeRun("x", 0, 15, 12)}, 40, 18);
    text.boxFill = TextLayout::RGBA{1, 1, 1, 0.82f};
    const uint32_t color = GeomVertexGPU::packColor(Float4(1, 1, 1, 0.82f));
    for (bool mirror : {false, true}) {
        emit(text, 5, 7, 0, mirror, mirror);
        ASSERT_EQ(geometry.size(), 6u);
        const Float2 expected[] = {{5, 7}, {45, 7}, {45, 25}, {5, 7}, {45, 25}, {5, 25}};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(geometry[i].position, expected[i]) << i;
            EXPECT_EQ(geometry[i].packedColor, color);
        }
    }
}

TEST_F(Emission, HalosComeBeforeEveryGlyph) {
    auto text = makeText({makeRun("AB", 0, 15, 12)});
    text.gloss = TextLayout::Gloss{{0, 0, 1, 0.5f}, 2, 0.5};
    const auto out = emit(text, 0, 0);
    ASSERT_EQ(out.size(), 24u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(out[i].color, Float4(0, 0, 1, 0.5f)) << i;
    for (size_t i = 12; i < 24; ++i) EXPECT_EQ(out[i].color, Float4(0.1f, 0.2f, 0.3f, 1.0f)) << i;
    const auto& halo = atlas->glossMets().at({'A', 24, 0, 4, 50, std::nullopt});
    EXPECT_EQ(out[0].uv, Float2(halo.u0, halo.v0));
    // Each halo is wider than its glyph and surrounds it.
    const Box h = boxOf(&out[0]);
    const Box g = boxOf(&out[12]);
    EXPECT_LT(h.minX, g.minX);
    EXPECT_GT(h.maxX, g.maxX);
}

// ---------------------------------------------------------------------------
// A full atlas and glyphs that cannot be drawn

TEST_F(Emission, AnAtlasFullMidTextIsResetOnceAndTheTextDrawnAgain) {
    atlas = WinAnnotGlyphAtlas::init(device, 64);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(emit(makeText({makeRun("ABCDE", 0, 15, 12)}), 0, 0).size(), 30u);
    ASSERT_EQ(atlas->generation(), 0);
    const auto out = emit(makeText({makeRun("FGHIJK", 0, 15, 12)}), 0, 0);
    EXPECT_EQ(atlas->generation(), 1);
    ASSERT_EQ(out.size(), 36u);
    // Every quad points at the cell its character has now.
    const std::u32string chars = U"FGHIJK";
    for (size_t i = 0; i < chars.size(); ++i) {
        const QVGlyphMet& m = met(chars[i], 24);
        EXPECT_EQ(out[i * 6].uv, Float2(m.u0, m.v0)) << i;
        EXPECT_EQ(out[i * 6 + 2].uv, Float2(m.u1, m.v1)) << i;
    }
    EXPECT_EQ(atlas->mets().count(Key{'A', 24, 0, std::nullopt}), 0u);
}

TEST_F(Emission, ATextThatNeverFitsAddsNoGlyphsAfterThreePasses) {
    atlas = WinAnnotGlyphAtlas::init(device, 48);
    auto text = makeText({makeRun("ABCDEFGHIJKLMNOP", 0, 15, 12)});
    text.boxFill = TextLayout::RGBA{1, 1, 1, 1};
    std::vector<AnnotGlyphVertex> glyphs(3);  // what the caller had stays
    emitAnnotTextGlyphs(text, 0, 0, 0, std::nullopt, false, false, *atlas, glyphs, geometry);
    EXPECT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(geometry.size(), 6u);  // the box fill is already out
    EXPECT_GE(atlas->generation(), 3);
}

TEST_F(Emission, AGlyphTooLargeToRasteriseIsLeftOutAloneWithoutAReset) {
    // Room for a narrow 48-pixel "i" but not for a "W".
    atlas = WinAnnotGlyphAtlas::init(device, 256, {1000, 640000});
    const auto out = emit(makeText({makeRun("iWi", 0, 15, 24)}), 0, 0);
    EXPECT_EQ(atlas->generation(), 0);
    ASSERT_EQ(out.size(), 12u);
    // The "W" keeps its room: the second "i" stands where the layout put it.
    const QVGlyphMet& i = met('i', 48);
    EXPECT_EQ(out[6].position.x - out[0].position.x,
              std::roundf(layoutAdvance('i', 24) + layoutAdvance('W', 24) + 0.5f * i.bearingX) -
                  std::roundf(0.5f * i.bearingX));
    // Cells drawn before the failure are still there.
    EXPECT_EQ(atlas->mets().size(), 1u);
}

TEST_F(Emission, AHaloTooLargeToRasteriseLeavesItsGlyphWithoutAHalo) {
    atlas = WinAnnotGlyphAtlas::init(device, 256, {67600, 200});
    auto text = makeText({makeRun("ab", 0, 15, 12)});
    text.gloss = TextLayout::Gloss{{1, 1, 1, 1}, 3, 0.5};
    const auto out = emit(text, 0, 0);
    EXPECT_EQ(atlas->generation(), 0);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0].color, Float4(0.1f, 0.2f, 0.3f, 1.0f));
}

TEST_F(Emission, NonFiniteInputsDrawNothingOrSkipTheirRun) {
    const auto text = makeText({makeRun("ab", 0, 15, 12)});
    EXPECT_TRUE(emit(text, std::nanf(""), 0).empty());
    EXPECT_TRUE(emit(text, 0, std::numeric_limits<float>::infinity()).empty());
    EXPECT_TRUE(emit(text, 0, 0, 30, false, false, Float2(std::nanf(""), 0)).empty());
    EXPECT_TRUE(emit(makeText({makeRun("ab", 0, 15, 12)}, std::nan(""), 20), 0, 0).empty());
    auto mixed = makeText({makeRun("ab", 0, 15, 12), makeRun("cd", std::nan(""), 15, 12),
                           makeRun("ef", 0, 15, std::numeric_limits<double>::infinity())});
    EXPECT_EQ(emit(mixed, 0, 0).size(), 12u);
}

// ---------------------------------------------------------------------------
// Plot labels

TEST_F(Emission, PlotLabelsAreLaidOutAndDrawnWithoutTheirBoxes) {
    PlotLabelGlyphInput stat;
    stat.x = 30;
    stat.y = 40;
    stat.model.text = "12.5%";
    stat.model.sizePt = 9;
    stat.model.fillColor = "rgba(255,255,255,0.82)";
    PlotLabelGlyphInput ylab;
    ylab.x = 2;
    ylab.y = 120;
    ylab.rotate = -90;
    ylab.model.text = "FSC-A";
    ylab.model.sizePt = 11;
    ylab.model.noWrap = true;
    PlotLabelGlyphInput empty;
    empty.model.text = "";

    const auto out = buildPlotLabelGlyphs({stat, empty, ylab}, *atlas);
    std::vector<AnnotGlyphVertex> expected;
    std::vector<GeomVertexGPU> geom;
    emitAnnotTextGlyphs(TextLayout::layout(stat.model), 30, 40, 0, std::nullopt, false, false, *atlas, expected, geom);
    ASSERT_EQ(geom.size(), 6u);  // the boxed label has a fill, which the label glyphs leave out
    emitAnnotTextGlyphs(TextLayout::layout(ylab.model), 2, 120, -90, std::nullopt, false, false, *atlas, expected,
                        geom);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.size(), 10u * 6u);

    EXPECT_TRUE(buildPlotLabelGlyphs({empty}, *atlas).empty());
    WinAnnotGlyphAtlas::GlyphKeySet keys;
    requestPlotLabelGlyphs({empty, stat}, keys);
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_TRUE(keys.count({'%', 24, 0, std::nullopt}));
}

// The plot's own labels feed the glyph inputs: origin, rotation and text
// model per label in list order, and a halo that puts a halo quad under every
// drawn glyph.
TEST_F(Emission, PlotLabelsBecomeGlyphInputs) {
    PlotLabels::Label ylab;
    ylab.role = "ylab";
    ylab.text = "SSC-A";
    ylab.x = 4;
    ylab.y = 200;
    ylab.rotate = -90;
    ylab.fontPt = 11;
    ylab.color = "#111111";
    ylab.bold = true;
    PlotLabels::Label stat;
    stat.role = "gstat_g1";
    stat.text = "Cells\n42.5%";
    stat.x = 60.5;
    stat.y = 12;
    stat.fontPt = 9;
    stat.color = "#1565c0";
    stat.box = true;
    PlotLabels::Label empty;
    empty.role = "gname_g2";
    const std::vector<PlotLabels::Label> labels{ylab, stat, empty};

    const auto plain = plotLabelGlyphInputs(labels);
    ASSERT_EQ(plain.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(plain[i].x, labels[i].x) << i;
        EXPECT_EQ(plain[i].y, labels[i].y) << i;
        EXPECT_EQ(plain[i].rotate, labels[i].rotate) << i;
        EXPECT_EQ(plain[i].model, PlotLabels::textModel(labels[i])) << i;
        EXPECT_FALSE(plain[i].model.gloss) << i;
    }

    const TextLayout::GlossSpec halo{"#ffffff", 2.0, 80.0};
    const auto haloed = plotLabelGlyphInputs(labels, halo);
    ASSERT_EQ(haloed.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        TextLayout::Model want = PlotLabels::textModel(labels[i]);
        want.gloss = halo;
        EXPECT_EQ(haloed[i].model, want) << i;
    }

    // "SSC-A" and "Cells" + "42.5%": 15 visible glyphs, each over its halo.
    const auto withoutHalo = buildPlotLabelGlyphs(plain, *atlas);
    const auto withHalo = buildPlotLabelGlyphs(haloed, *atlas);
    EXPECT_EQ(withoutHalo.size(), 15u * 6u);
    EXPECT_EQ(withHalo.size(), 2 * withoutHalo.size());
    // The halo comes first, in the colour the layout resolved for it.
    const auto resolved = TextLayout::layout(haloed[0].model).gloss;
    ASSERT_TRUE(resolved);
    EXPECT_FLOAT_EQ(resolved->feather, 0.8);
    EXPECT_EQ(withHalo.front().color,
              Float4(resolved->color.r, resolved->color.g, resolved->color.b, resolved->color.a));
    EXPECT_EQ(withHalo.back().color, withoutHalo.back().color);
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(Emission, EveryThreadDrawsTheSameBytes) {
    auto text = makeText({makeRun("Gates \xE6\xBC\xA2\xE5\xAD\x97 42%", 0, 15, 13.5, 0, true),
                          makeRun("mono", 0, 35, 10, 2, false, true)});
    text.gloss = TextLayout::Gloss{{1, 1, 1, 1}, 2.5, 0.7};

    auto fresh = [&] {
        auto dev = std::make_shared<RecordingGlyphAtlasDevice>();
        auto a = WinAnnotGlyphAtlas::init(dev, 512);
        std::vector<AnnotGlyphVertex> g;
        std::vector<GeomVertexGPU> geom;
        emitAnnotTextGlyphs(text, 3.5f, 7.25f, 12, std::nullopt, true, false, *a, g, geom);
        return std::make_pair(g, *dev->pixels(a->texture()));
    };
    const auto reference = fresh();
    ASSERT_FALSE(reference.first.empty());

    // Threads with atlases of their own.
    std::vector<decltype(fresh())> own(8);
    // Threads sharing one atlas.
    auto shared = WinAnnotGlyphAtlas::init(device, 512);
    std::vector<std::vector<AnnotGlyphVertex>> viaShared(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            own[i] = fresh();
            std::vector<GeomVertexGPU> geom;
            emitAnnotTextGlyphs(text, 3.5f, 7.25f, 12, std::nullopt, true, false, *shared, viaShared[i], geom);
        });
    }
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(own[i], reference) << i;
        EXPECT_EQ(viaShared[i], reference.first) << i;
    }
    EXPECT_EQ(*device->pixels(shared->texture()), reference.second);
}

}  // namespace
