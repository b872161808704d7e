// UI text takes a character that neither the "Arial" slot nor the CJK slot
// has from the supplementary family, one character at a time, and measures
// it from the same face: the caption arrow and the drop-down triangle are
// glyphs, not missing-glyph boxes.
// ctest-labels: text

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "native/FontFaces.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"
#include "native/tests/GlyphTestSupport.h"
#include "testsupport/StrictTests.h"

namespace {

constexpr uint32_t kReturnArrow = 0x21A9;  // ↩
constexpr uint32_t kSmallDown = 0x25BE;    // ▾
constexpr uint32_t kPrivateUse = 0xE000;   // in no face
constexpr int32_t kPx = 24;

using glyphtest::BakerDeleter;
using glyphtest::Glyph;

Glyph raster(QVGlyphBaker* b, uint32_t cp, int32_t style) { return glyphtest::raster(b, cp, kPx, style); }

Glyph drawnBy(const std::shared_ptr<const FontFace>& face, uint32_t glyph) {
    return glyphtest::drawnBy(face, glyph, kPx);
}

class GlyphSupplement : public testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<FontFaceStore>();
        FontFaceStore::setSharedForTesting(store);
        const auto r = store->resolveSupplement(false, false);
        ORV_REQUIRE(r && r->verified, "DejaVu Sans is not installed (fonts-dejavu-core)");
        supplement = store->supplementFace(false, false);
        arial = store->slotFace(0, false, false);
        cjk = store->slotFace(1, false, false);
        ASSERT_TRUE(supplement && arial && cjk);
        baker.reset(qvGlyphBakerCreate());
        ASSERT_NE(baker, nullptr);
    }
    void TearDown() override {
        baker.reset();
        FontFaceStore::setSharedForTesting(nullptr);
    }

    std::shared_ptr<FontFaceStore> store;
    std::shared_ptr<const FontFace> supplement, arial, cjk;
    std::unique_ptr<QVGlyphBaker, BakerDeleter> baker;
};

TEST_F(GlyphSupplement, CaptionArrowAndDropDownTriangleAreDrawnFromTheSupplement) {
    for (const uint32_t cp : {kReturnArrow, kSmallDown}) {
        SCOPED_TRACE(cp);
        // Neither slot has them, which is why they were boxes.
        ASSERT_EQ(arial->glyphIndex(cp), 0u);
        ASSERT_EQ(cjk->glyphIndex(cp), 0u);
        ASSERT_NE(supplement->glyphIndex(cp), 0u);
        const Glyph g = raster(baker.get(), cp, 0);
        ASSERT_EQ(g.status, 0);
        EXPECT_EQ(g, drawnBy(supplement, supplement->glyphIndex(cp)));
        EXPECT_NE(g, drawnBy(arial, 0));
        EXPECT_NE(g, drawnBy(cjk, 0));
    }
    // The triangle is a small shape, well below the height of the box.
    const Glyph box = raster(baker.get(), kPrivateUse, 0);
    EXPECT_LT(raster(baker.get(), kSmallDown, 0).h, box.h);
}

TEST_F(GlyphSupplement, HalosFollowTheSameFace) {
    std::vector<uint8_t> a(1 << 18), b(1 << 18);
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    float bxa = 0, ta = 0, bxb = 0, tb = 0;
    ASSERT_EQ(qvGlyphBakerRasterizeGloss(baker.get(), kReturnArrow, kPx, 0, 3, 0.5f, a.data(),
                                         static_cast<int32_t>(a.size()), &wa, &ha, &bxa, &ta),
              0);
    ASSERT_EQ(qvGlyphBakerRasterizeGloss(baker.get(), kPrivateUse, kPx, 0, 3, 0.5f, b.data(),
                                         static_cast<int32_t>(b.size()), &wb, &hb, &bxb, &tb),
              0);
    // The arrow is wider than tall; the box is taller than wide.
    EXPECT_GT(wa, ha);
    EXPECT_LT(wb, hb);
}

TEST_F(GlyphSupplement, CharactersTheSlotsHaveStayWithTheSlots) {
    EXPECT_EQ(raster(baker.get(), 'A', 0), drawnBy(arial, arial->glyphIndex('A')));
    EXPECT_EQ(raster(baker.get(), 0x6F22, 0), drawnBy(cjk, cjk->glyphIndex(0x6F22)));  // 漢
    // In no face at all: still the CJK slot's missing-glyph box, as before.
    EXPECT_EQ(raster(baker.get(), kPrivateUse, 0), drawnBy(cjk, 0));
}

TEST_F(GlyphSupplement, TextIsMeasuredWithTheFaceItIsDrawnWith) {
    for (const uint32_t cp : {kReturnArrow, kSmallDown}) {
        SCOPED_TRACE(cp);
        const double expected = 20.0 * supplement->width2048(supplement->glyphIndex(cp)) / 2048.0;
        EXPECT_DOUBLE_EQ(qvFontCharAdvance(0, 0, 0, cp, 20.0), expected);
        EXPECT_DOUBLE_EQ(qvFontCharAdvance(2, 0, 0, cp, 20.0), expected);
    }
    // A character the slots have measures as before.
    EXPECT_DOUBLE_EQ(qvFontCharAdvance(0, 0, 0, 'A', 20.0), 20.0 * arial->width2048(arial->glyphIndex('A')) / 2048.0);
    // One in no face keeps the CJK slot's box width.
    EXPECT_DOUBLE_EQ(qvFontCharAdvance(0, 0, 0, kPrivateUse, 20.0), 20.0 * cjk->width2048(0) / 2048.0);
}

}  // namespace
