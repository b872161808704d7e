// What the layout toolbar's builders share: the selection summary's defaults,
// the scale rule, the two text helpers and the framed box.

#include <gtest/gtest.h>

#include "renderer/ChromeHelpers.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/tests/LayoutToolbarTestSupport.h"

namespace {

// Checks the small shared pieces the toolbar sections are built from, mostly by comparing their
// output with a lower-level call. Text measuring must agree with labelWidth and drawn text with
// appendLabel, vertex for vertex; framed boxes are judged by vertex count and packed colour. The
// default values of the two plain structs are pinned as well, because the section tests start from
// them and change a few fields at a time.
TEST(LayoutSelUIState, InitHasNothingSelected) {
    const LayoutSelUIState s = LayoutSelUIState::init();
    EXPECT_EQ(s.shapeVAlign, "middle");
    EXPECT_EQ(s.shapeHAlign, "center");
    EXPECT_EQ(s.curTextAlign, "left");
    EXPECT_EQ(s.strokeColorHex, "#000000");
    EXPECT_EQ(s.fillColorHex, "transparent");
    EXPECT_EQ(s.arrowStyle, "classic");
    EXPECT_EQ(s.arrowSize, "medium");
    EXPECT_EQ(s.parametricShapeKind, "blockarrow");
    EXPECT_EQ(s.lineDash, std::nullopt);
    EXPECT_TRUE(s.fieldTexts.empty());
    EXPECT_EQ(s.imageDpiText, "");
    EXPECT_EQ(s.tabRenameIndex, -1);
    EXPECT_EQ(s.dragTabIndex, -1);
    EXPECT_EQ(s.dragTabScreenX, 0);
    EXPECT_EQ(s.tabRenameLiveText, FieldLiveState{});
    const bool flags[] = {s.hasSelection,   s.allSelectedAreText, s.hasShapeText,   s.curBold,
                          s.curItalic,      s.curSup,             s.curSub,         s.hasGeomOrPending,
                          s.primaryIsPdf,   s.primaryIsImage,     s.imageDpiLocked, s.cropModeActive,
                          s.aspectLocked,   s.canGroup,           s.canUngroup};
    for (bool f : flags) EXPECT_FALSE(f);
}

TEST(LayoutChrome, StartsEmpty) {
    const LayoutChrome c;
    EXPECT_TRUE(c.geom.empty() && c.glyph.empty() && c.hits.empty());
    EXPECT_EQ(c.contentTop, 0);
    EXPECT_EQ(c.contentLeft, 0);
    EXPECT_FALSE(c.iconRect.has_value());
}

// The scale is dpi / 96, so 144 gives 1.5 and 120 gives 1.25. Zero and negative values give 1,
// which keeps lengths multiplied by the scale from collapsing or turning negative.
TEST(LayoutToolbarScale, BelowOneDpiCountsAs96) {
    const std::pair<int64_t, float> cases[] = {{0, 1}, {-120, 1}, {96, 1}, {144, 1.5f}, {192, 2}, {120, 1.25f}};
    for (const auto& [dpi, s] : cases) EXPECT_FLOAT_EQ(layoutToolbarScale(dpi), s) << dpi;
}

TEST(ToolbarText, MeasureIsZeroForEmptyTextAndGrowsWithScale) {
    EXPECT_EQ(measureToolbarText("", 12, false, 1), 0);
    EXPECT_EQ(measureToolbarText("", 12, true, 2), 0);
    const float w1 = measureToolbarText("Batch", 12, false, 1);
    EXPECT_GT(w1, 0);
    EXPECT_GT(measureToolbarText("Batch", 12, false, 2), w1);
    EXPECT_EQ(w1, labelWidth("Batch", 12, false, 1));
}

// A null atlas or an empty text must leave the chrome untouched. With both present the text
// becomes glyph vertices alone, and geom stays empty.
TEST_F(LayoutToolbarAtlas, DrawTextNeedsAnAtlasAndAText) {
    LayoutChrome c;
    drawToolbarText("Batch", 10, 12, 12, MacColor::textPrimary, false, nullptr, 1, c);
    drawToolbarText("", 10, 12, 12, MacColor::textPrimary, false, atlas.get(), 1, c);
    EXPECT_TRUE(c.glyph.empty());
    EXPECT_TRUE(c.geom.empty());

    drawToolbarText("Batch", 10, 12, 12, MacColor::textPrimary, true, atlas.get(), 1.5f, c);
    std::vector<AnnotGlyphVertex> expected;
    appendLabel("Batch", 10, 12, 12, MacColor::textPrimary, true, CGRect(), true, atlas.get(), 1.5f, expected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(c.glyph, expected);
    EXPECT_TRUE(c.geom.empty());
}

TEST(FramedBox, AccentFaceKeepsItsFrame) {
    std::vector<GeomVertexGPU> framed;
    appendFramedBox(framed, 10, 10, 30, 22, MacColor::accent, 4);
    std::vector<GeomVertexGPU> plain;
    appendFilledRoundedRect(plain, 10, 10, 30, 22, 4, MacColor::accent, CGRect(), true);
    ASSERT_FALSE(plain.empty());
    // The box is two rounded rectangles of equal vertex count, the frame first and the face after
    // it, so the face is painted over the frame. Hence the first vertex has the border colour and
    // the last one the face colour.
    EXPECT_EQ(framed.size(), 2 * plain.size());
    EXPECT_EQ(framed.front().packedColor, GeomVertexGPU::packColor(LT::border));
    EXPECT_EQ(framed.back().packedColor, GeomVertexGPU::packColor(MacColor::accent));
}

TEST(FramedBox, OnlyTheSwatchAccentGoesWithoutFrame) {
    // This blue is not interchangeable with MacColor::accent: the same call with that colour keeps
    // its frame, as the test above shows.
    const Float4 swatchAccent{0.184f, 0.435f, 0.929f, 1};
    std::vector<GeomVertexGPU> g;
    appendFramedBox(g, 0, 0, 30, 22, swatchAccent, 4);
    ASSERT_FALSE(g.empty());
    for (const GeomVertexGPU& v : g) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(swatchAccent));
}

TEST(FramedBox, TooSmallForAFillKeepsTheFrameOnly) {
    std::vector<GeomVertexGPU> g;
    // A width of 2 leaves no room for a face inside the frame, so border-coloured vertices are all
    // that remain. A zero width or a negative height appends nothing.
    appendFramedBox(g, 0, 0, 2, 10, LT::buttonFace, 4);
    ASSERT_FALSE(g.empty());
    for (const GeomVertexGPU& v : g) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(LT::border));
    std::vector<GeomVertexGPU> none;
    appendFramedBox(none, 0, 0, 0, 10, LT::buttonFace, 4);
    appendFramedBox(none, 0, 0, 10, -1, LT::buttonFace, 4);
    EXPECT_TRUE(none.empty());
}

}  // namespace
