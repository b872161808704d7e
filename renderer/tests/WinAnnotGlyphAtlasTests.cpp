// The dynamic glyph atlas: cell placement on shelves, the uploaded pixels,
// halos, resets, embedded faces, and telling a full atlas from a glyph that
// cannot be drawn.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"

namespace {

using Key = WinAnnotGlyphAtlas::GlyphKey;
using GKey = WinAnnotGlyphAtlas::GlossKey;

// What the rasteriser itself gives for a request, to compare cells with.
struct Raw {
    int32_t status = -9;
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
    std::vector<uint8_t> levels;
};

Raw rawGlyph(uint32_t cp, int32_t px, int32_t style) {
    QVGlyphBaker* b = qvGlyphBakerCreate();
    std::vector<uint8_t> buf(1 << 18);
    Raw r;
    r.status = qvGlyphBakerRasterize(b, cp, px, style, buf.data(), int32_t(buf.size()), &r.w, &r.h, &r.ox, &r.oy,
                                     &r.adv);
    qvGlyphBakerDestroy(b);
    buf.resize(size_t((r.w + 3) & ~3) * r.h);
    r.levels = std::move(buf);
    return r;
}

struct RawGloss {
    int32_t status = -9;
    uint32_t w = 0, h = 0;
    float bx = 0, top = 0;
    std::vector<uint8_t> levels;
};

RawGloss rawGloss(uint32_t cp, int32_t px, int32_t style, int32_t radius, float spread) {
    QVGlyphBaker* b = qvGlyphBakerCreate();
    std::vector<uint8_t> buf(1 << 20);
    RawGloss r;
    r.status = qvGlyphBakerRasterizeGloss(b, cp, px, style, radius, spread, buf.data(), int32_t(buf.size()), &r.w,
                                          &r.h, &r.bx, &r.top);
    qvGlyphBakerDestroy(b);
    buf.resize(size_t(r.w) * r.h);
    r.levels = std::move(buf);
    return r;
}

uint8_t coverage(uint8_t level) { return uint8_t(std::min(255, (level * 255) >> 6)); }

class DynamicAtlas : public testing::Test {
protected:
    std::shared_ptr<WinAnnotGlyphAtlas> make(int64_t dim, WinAnnotGlyphAtlas::Limits limits = {}) {
        return WinAnnotGlyphAtlas::init(device, dim, limits);
    }
    // The cell's top-left corner in atlas pixels.
    static std::pair<int64_t, int64_t> origin(const WinAnnotGlyphAtlas& a, const QVGlyphMet& m) {
        const double d = double(a.dim());
        return {int64_t(std::llround(m.u0 * d)), int64_t(std::llround(m.v0 * d))};
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
};

TEST_F(DynamicAtlas, CreationRefusals) {
    EXPECT_EQ(make(0), nullptr);
    EXPECT_EQ(make(-5), nullptr);
    EXPECT_EQ(make(WinAnnotGlyphAtlas::maxDim + 1), nullptr);
    EXPECT_EQ(WinAnnotGlyphAtlas::init(nullptr, 64), nullptr);
    EXPECT_EQ(make(64, {0, 100}), nullptr);
    EXPECT_EQ(make(64, {100, int64_t{1} << 40}), nullptr);
    device->setRefuseTextures(true);
    EXPECT_EQ(make(64), nullptr);
    device->setRefuseTextures(false);
    auto a = make(64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->generation(), 0);
    EXPECT_EQ(a->texture().pixelWidth, 64);
    EXPECT_EQ(device->pixels(a->texture()), std::vector<uint8_t>(64 * 64, 0));
}

TEST_F(DynamicAtlas, FirstGlyphTakesTheCellAtOneOneWithAZeroBorder) {
    auto a = make(256);
    ASSERT_NE(a, nullptr);
    const Raw raw = rawGlyph('A', 24, 0);
    ASSERT_EQ(raw.status, 0);

    const auto r = a->rasterizeGlyph({'A', 24, 0, std::nullopt});
    ASSERT_TRUE(r.met);
    EXPECT_FALSE(r.atlasFull);
    const QVGlyphMet& m = *r.met;
    EXPECT_EQ(m.u0, 1.0f / 256);
    EXPECT_EQ(m.v0, 1.0f / 256);
    EXPECT_EQ(m.u1, float(1 + raw.w + 2) / 256);
    EXPECT_EQ(m.v1, float(1 + raw.h + 2) / 256);
    EXPECT_EQ(m.bearingX, raw.ox - 1);
    EXPECT_EQ(m.top, raw.oy + 1);
    EXPECT_EQ(m.w, float(raw.w + 2));
    EXPECT_EQ(m.h, float(raw.h + 2));
    EXPECT_EQ(m.advance, raw.adv);

    // Pixels: the glyph at (2, 2), nothing else anywhere.
    const int64_t pitch = (raw.w + 3) & ~3;
    for (int64_t y = 0; y < 256; ++y) {
        for (int64_t x = 0; x < 256; ++x) {
            const bool in = x >= 2 && x < 2 + raw.w && y >= 2 && y < 2 + raw.h;
            ASSERT_EQ(a->buf()[y * 256 + x], in ? coverage(raw.levels[(y - 2) * pitch + (x - 2)]) : 0) << x << "," << y;
        }
    }
    // One upload of the cell rectangle, after which the texture equals buf.
    ASSERT_EQ(device->regions().size(), 1u);
    EXPECT_EQ(device->regions()[0], (RecordingGlyphAtlasDevice::Region{1, 1, raw.w + 2, raw.h + 2}));
    EXPECT_EQ(*device->pixels(a->texture()), a->buf());

    // The next cell starts one pixel after this one.
    const auto next = a->rasterizeGlyph({'B', 24, 0, std::nullopt});
    ASSERT_TRUE(next.met);
    EXPECT_EQ(origin(*a, *next.met), std::make_pair(int64_t{1 + raw.w + 3}, int64_t{1}));
    EXPECT_EQ(*device->pixels(a->texture()), a->buf());
    EXPECT_EQ(a->mets().size(), 2u);
}

TEST_F(DynamicAtlas, ASpaceIsRecordedWithItsAdvanceAndTakesNoCell) {
    auto a = make(128);
    const auto space = a->rasterizeGlyph({' ', 24, 0, std::nullopt});
    ASSERT_TRUE(space.met);
    EXPECT_EQ(space.met->w, 0);
    EXPECT_EQ(space.met->u1, 0);
    EXPECT_EQ(space.met->advance, 7);
    EXPECT_TRUE(device->regions().empty());
    EXPECT_EQ(a->mets().count({' ', 24, 0, std::nullopt}), 1u);
    const auto x = a->rasterizeGlyph({'x', 24, 0, std::nullopt});
    ASSERT_TRUE(x.met);
    EXPECT_EQ(origin(*a, *x.met), std::make_pair(int64_t{1}, int64_t{1}));
}

TEST_F(DynamicAtlas, ShelfEdge) {
    const Raw first = rawGlyph('W', 24, 0);
    const Raw second = rawGlyph('W', 25, 0);
    ASSERT_TRUE(first.status == 0 && second.status == 0);
    // After the first cell cx = 1 + w1 + 3; the second fits while
    // cx + w2 + 3 <= dim.
    const int64_t exactDim = 1 + first.w + 3 + second.w + 3;
    ASSERT_GE(exactDim - 1, 1 + (first.h + 2) + 1 + second.h + 3) << "the new shelf must fit for this test";

    auto stays = make(exactDim);
    ASSERT_TRUE(stays->rasterizeGlyph({'W', 24, 0, std::nullopt}).met);
    const auto onShelf = stays->rasterizeGlyph({'W', 25, 0, std::nullopt});
    ASSERT_TRUE(onShelf.met);
    EXPECT_EQ(origin(*stays, *onShelf.met), std::make_pair(int64_t{1 + first.w + 3}, int64_t{1}));

    auto wraps = make(exactDim - 1);
    ASSERT_TRUE(wraps->rasterizeGlyph({'W', 24, 0, std::nullopt}).met);
    const auto newShelf = wraps->rasterizeGlyph({'W', 25, 0, std::nullopt});
    ASSERT_TRUE(newShelf.met);
    EXPECT_EQ(origin(*wraps, *newShelf.met), std::make_pair(int64_t{1}, int64_t{1 + (first.h + 2) + 1}));
}

TEST_F(DynamicAtlas, FullAtlasAndUndrawableGlyphsAreToldApart) {
    const Raw w = rawGlyph('W', 24, 0);
    // Room for about one such cell; the larger ones after it find the atlas full.
    const int64_t dim = w.w + 8;
    auto a = make(dim);
    int placed = 0;
    WinAnnotGlyphAtlas::Rasterized r;
    for (int32_t px = 24; px < 40; ++px) {
        r = a->rasterizeGlyph({'W', px, 0, std::nullopt});
        if (!r.met) break;
        ++placed;
    }
    EXPECT_GE(placed, 1);
    EXPECT_FALSE(r.met);
    EXPECT_TRUE(r.atlasFull);
    EXPECT_EQ(a->generation(), 0);  // the atlas never resets itself

    // A glyph bigger than the scratch buffer is not a full atlas.
    auto small = make(256, {64, 640000});
    const auto big = small->rasterizeGlyph({'W', 24, 0, std::nullopt});
    EXPECT_FALSE(big.met);
    EXPECT_FALSE(big.atlasFull);
    EXPECT_TRUE(small->mets().empty());
    // Nor is one that could not fit even an empty atlas.
    auto tiny = make(w.w + 3);
    const auto wide = tiny->rasterizeGlyph({'W', 24, 0, std::nullopt});
    EXPECT_FALSE(wide.met);
    EXPECT_FALSE(wide.atlasFull);
    // Nor a key whose size the rasteriser refuses.
    EXPECT_FALSE(small->rasterizeGlyph({'a', int64_t{1} << 40, 0, std::nullopt}).atlasFull);
    EXPECT_FALSE(small->rasterizeGlyph({'a', 0, 0, std::nullopt}).met);
}

TEST_F(DynamicAtlas, GlossCellIsTheHaloBitmapAsItIs) {
    auto a = make(256);
    const RawGloss raw = rawGloss('A', 24, 0, 6, 0.5f);
    ASSERT_EQ(raw.status, 0);
    const auto r = a->rasterizeGloss({'A', 24, 0, 6, 50, std::nullopt});
    ASSERT_TRUE(r.met);
    const QVGlyphMet& m = *r.met;
    EXPECT_EQ(origin(*a, m), std::make_pair(int64_t{1}, int64_t{1}));
    EXPECT_EQ(m.u1, float(1 + raw.w) / 256);
    EXPECT_EQ(m.v1, float(1 + raw.h) / 256);
    EXPECT_EQ(m.bearingX, raw.bx);
    EXPECT_EQ(m.top, raw.top);
    EXPECT_EQ(m.w, float(raw.w));
    EXPECT_EQ(m.advance, 0);
    for (uint32_t y = 0; y < raw.h; ++y) {
        for (uint32_t x = 0; x < raw.w; ++x) {
            ASSERT_EQ(a->buf()[(1 + y) * 256 + 1 + x], coverage(raw.levels[y * raw.w + x]));
        }
    }
    EXPECT_EQ(device->regions().back(), (RecordingGlyphAtlasDevice::Region{1, 1, raw.w, raw.h}));
    const auto next = a->rasterizeGlyph({'A', 24, 0, std::nullopt});
    EXPECT_EQ(origin(*a, *next.met).first, int64_t{1 + raw.w + 1});

    const auto space = a->rasterizeGloss({' ', 24, 0, 6, 50, std::nullopt});
    ASSERT_TRUE(space.met);
    EXPECT_EQ(space.met->w, 0);
    EXPECT_EQ(a->glossMets().size(), 2u);

    // A halo canvas bigger than the scratch buffer gives none, not a full atlas.
    auto small = make(256, {67600, 100});
    const auto big = small->rasterizeGloss({'A', 24, 0, 6, 50, std::nullopt});
    EXPECT_FALSE(big.met);
    EXPECT_FALSE(big.atlasFull);
}

TEST_F(DynamicAtlas, ResetEmptiesTheTablesAndRaisesTheGeneration) {
    auto a = make(128);
    ASSERT_TRUE(a->rasterizeGlyph({'A', 24, 0, std::nullopt}).met);
    ASSERT_TRUE(a->rasterizeGloss({'A', 24, 0, 4, 30, std::nullopt}).met);
    const auto uploads = device->regions().size();
    a->reset();
    EXPECT_EQ(a->generation(), 1);
    EXPECT_TRUE(a->mets().empty());
    EXPECT_TRUE(a->glossMets().empty());
    EXPECT_EQ(a->buf(), std::vector<uint8_t>(128 * 128, 0));
    EXPECT_EQ(device->regions().size(), uploads);  // the texture is not cleared
    const auto again = a->rasterizeGlyph({'g', 24, 0, std::nullopt});
    ASSERT_TRUE(again.met);
    EXPECT_EQ(origin(*a, *again.met), std::make_pair(int64_t{1}, int64_t{1}));
    a->reset();
    EXPECT_EQ(a->generation(), 2);
}

TEST_F(DynamicAtlas, EmbeddedFacesAndTheirFallback) {
    std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", std::ios::binary);
    const std::vector<uint8_t> serif{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(serif.empty());
    const auto renamed = EmbeddedFontImport::renameFont(serif, "QVglyphtest01");
    ASSERT_TRUE(renamed);
    AnnotFontResolver::shared()->registerEmbeddedFont("glyphtest01", *renamed);
    ASSERT_EQ(AnnotFontResolver::shared()->embeddedFaceName("glyphtest01"), "QVglyphtest01");

    auto a = make(512);
    // Known id: drawn in the embedded face, whatever the style bits say.
    QVGlyphBaker* b = qvGlyphBakerCreate();
    std::vector<uint8_t> buf(1 << 18);
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
    ASSERT_EQ(qvGlyphBakerRasterizeFace(b, 'A', 30, u"QVglyphtest01", buf.data(), int32_t(buf.size()), &w, &h, &ox,
                                        &oy, &adv),
              0);
    qvGlyphBakerDestroy(b);
    const auto emb = a->rasterizeGlyph({'A', 30, 1, std::string("glyphtest01")});
    ASSERT_TRUE(emb.met);
    EXPECT_EQ(emb.met->w, float(w + 2));
    EXPECT_EQ(emb.met->advance, adv);
    const Raw sans = rawGlyph('A', 30, 0);
    EXPECT_NE(emb.met->advance, sans.adv);  // serif and sans capitals differ in width

    // Unknown id: the system face with the key's style bits.
    const auto unknown = a->rasterizeGlyph({'A', 30, 1, std::string("never-registered")});
    const auto plainBold = a->rasterizeGlyph({'A', 30, 1, std::nullopt});
    ASSERT_TRUE(unknown.met && plainBold.met);
    EXPECT_EQ(unknown.met->w, plainBold.met->w);
    EXPECT_EQ(unknown.met->advance, plainBold.met->advance);
    // The two keys are distinct cells.
    EXPECT_NE(unknown.met->u0, plainBold.met->u0);
}

// A subset without accented letters (as TeX's are): an accented letter is
// drawn from the subset's own letter with its accent over it, as wide as the
// letter, not in the system face; the letter's pixels are the letter's own.
TEST_F(DynamicAtlas, AccentedLettersASubsetLacksAreItsLetterWithItsAccent) {
    const std::optional<std::string> faceId = importedfacetest::registerAccentFace();
    ASSERT_TRUE(faceId) << importedfacetest::kSerif << " is not installed (tools/setup.sh)";
    auto a = make(512);
    const auto o = a->rasterizeGlyph({U'o', 40, 0, *faceId});
    const auto umlaut = a->rasterizeGlyph({U'\u00F6', 40, 0, *faceId});
    const auto capital = a->rasterizeGlyph({U'E', 40, 0, *faceId});
    const auto acute = a->rasterizeGlyph({U'\u00C9', 40, 0, *faceId});
    ASSERT_TRUE(o.met && umlaut.met && capital.met && acute.met);
    EXPECT_EQ(umlaut.met->advance, o.met->advance);
    EXPECT_EQ(acute.met->advance, capital.met->advance);
    // The same bottom, a top the accent raises; the acute over the capital
    // stands above it.
    EXPECT_EQ(umlaut.met->top - umlaut.met->h, o.met->top - o.met->h);
    EXPECT_GT(umlaut.met->top, o.met->top + 4);
    EXPECT_GT(acute.met->top, capital.met->top + 4);
    EXPECT_LE(umlaut.met->w, o.met->w + 1);

    // The cell's bottom rows are the letter's.
    const std::vector<uint8_t> px = a->buf();
    const int64_t dim = 512;
    const auto at = [&](const QVGlyphMet& m, int64_t col, int64_t fromBottom) {
        const int64_t x = std::lround(m.u0 * dim) + col, y = std::lround(m.v1 * dim) - 1 - fromBottom;
        return px[size_t(y * dim + x)];
    };
    const int64_t shift = std::lround(o.met->bearingX - umlaut.met->bearingX);
    size_t same = 0, inked = 0;
    for (int64_t row = 1; row < int64_t(o.met->h) / 2; ++row)
        for (int64_t col = 1; col + 1 < int64_t(o.met->w); ++col) {
            inked += at(*o.met, col, row) > 0;
            same += at(*o.met, col, row) == at(*umlaut.met, col + shift, row);
        }
    EXPECT_GT(inked, 20u);
    EXPECT_EQ(same, size_t(int64_t(o.met->h) / 2 - 1) * size_t(int64_t(o.met->w) - 2));
}

// The layout window's tiles and the PNG export draw through this atlas: text
// of a real PDF set in CID-keyed TrueType subsets (Debian's reference card)
// is drawn in the PDF's own face, not as the face's missing-glyph box and not
// in a system face; a character the subset lacks is drawn in the system face.
TEST_F(DynamicAtlas, TextOfARealPDFIsDrawnInItsEmbeddedFace) {
    const auto card = testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata") /
                      "usr/share/doc/debian-refcard/refcard-en-a4.pdf";
    ORV_REQUIRE(std::filesystem::exists(card), card.string() + " is missing (tools/testdata-pdf.sh unpacks it)");
    const std::optional<std::string> bytes = base::readFile(card);
    ASSERT_TRUE(bytes);
    auto doc = OrvPDFDocument::openImported(PDFBytes::copyOf(*bytes));
    ASSERT_TRUE(doc);
    const auto page = OrvPDFImport::convertPageTask(*doc, 0, {});
    ASSERT_TRUE(page);
    for (const auto& [id, font] : page->embeddedFonts) AnnotFontResolver::shared()->registerEmbeddedFont(id, font);
    std::optional<std::string> face;
    for (const Annotation& a : page->annots)
        if (a.text && a.text->rfind("Write package selections", 0) == 0) face = a.embeddedFontId;
    ASSERT_TRUE(face);
    const auto name = AnnotFontResolver::shared()->embeddedFaceName(*face);
    ASSERT_TRUE(name);
    const std::u16string faceName(name->begin(), name->end());

    auto a = make(512);
    QVGlyphBaker* b = qvGlyphBakerCreate();
    std::vector<uint8_t> buf(1 << 18);
    for (char32_t c : {U'W', U'k', U'g'}) {
        int32_t w = 0, h = 0;
        float ox = 0, oy = 0, adv = 0;
        ASSERT_EQ(qvGlyphBakerRasterizeFace(b, c, 30, faceName.c_str(), buf.data(), int32_t(buf.size()), &w, &h, &ox,
                                            &oy, &adv),
                  0)
            << uint32_t(c);
        const auto cell = a->rasterizeGlyph({c, 30, 0, face});
        ASSERT_TRUE(cell.met);
        EXPECT_EQ(cell.met->w, float(w + 2));
        EXPECT_EQ(cell.met->advance, adv);
        // DejaVu Serif, not the sans-serif system face.
        EXPECT_NE(cell.met->advance, rawGlyph(c, 30, 0).adv) << uint32_t(c);
    }
    qvGlyphBakerDestroy(b);
    // A character the subset does not hold: the system face's glyph.
    const auto missing = a->rasterizeGlyph({U'\u0416', 30, 0, face});
    const Raw system = rawGlyph(U'\u0416', 30, 0);
    ASSERT_TRUE(missing.met);
    ASSERT_EQ(system.status, 0);
    EXPECT_EQ(missing.met->w, float(system.w + 2));
    EXPECT_EQ(missing.met->advance, system.adv);
}

TEST_F(DynamicAtlas, TheSharedAtlasIsMadeOnceAndRetriedWhileItFails) {
    resetSharedAnnotGlyphAtlasForTesting();
    device->setRefuseTextures(true);
    EXPECT_EQ(sharedAnnotGlyphAtlas(device), nullptr);
    device->setRefuseTextures(false);
    auto first = sharedAnnotGlyphAtlas(device);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dim(), 2048);
    auto other = std::make_shared<RecordingGlyphAtlasDevice>();
    EXPECT_EQ(sharedAnnotGlyphAtlas(other), first);
    EXPECT_EQ(other->textureCount(), 0);
    resetSharedAnnotGlyphAtlasForTesting();
}

TEST(RecordingGlyphAtlasDevice, RegionsOutsideTheTextureChangeNothing) {
    RecordingGlyphAtlasDevice d;
    auto t = d.makeGlyphAtlasTexture(8);
    ASSERT_TRUE(t);
    std::vector<uint8_t> src(64, 9);
    d.updateGlyphAtlasRegion(*t, 6, 6, 3, 1, src.data(), 8);
    d.updateGlyphAtlasRegion(*t, -1, 0, 2, 2, src.data(), 8);
    d.updateGlyphAtlasRegion(*t, 0, 0, 0, 2, src.data(), 8);
    d.updateGlyphAtlasRegion(*t, 0, 0, 2, 2, nullptr, 8);
    EXPECT_EQ(d.refusedRegionCount(), 4);
    EXPECT_EQ(*d.pixels(*t), std::vector<uint8_t>(64, 0));
    d.updateGlyphAtlasRegion(*t, 6, 6, 2, 2, src.data(), 8);
    EXPECT_EQ((*d.pixels(*t))[63], 9);
    EXPECT_EQ(d.regions().size(), 1u);
}

}  // namespace
