// The resolver over the real font layer: the binding to the native functions
// gives the design's numbers on the installed stand-in fonts.
#include "VeziDova/text/AnnotFontResolver.h"

#include <gtest/gtest.h>

#include "VeziDova/text/TextLayout.h"

namespace {

TEST(AnnotFontResolverSystemTest, AdvancesAreTheEmHeightWidthScaled) {
    AnnotFontResolver resolver;
    // Liberation Sans "A" is 1366 units of 2048: 16 × 1366 / 2048.
    EXPECT_EQ(resolver.advance(0, false, false, 'A', 16), 10.671875);
    EXPECT_EQ(resolver.textWidth("AA", 0, false, false, 16), 2 * 10.671875);
    const AscentDescent ad = resolver.ascentDescent(0, false, false, 16);
    EXPECT_GT(ad.ascent, 0);
    EXPECT_GT(ad.descent, 0);
    const UnderlineMetrics um = resolver.underlineMetrics(0, false, false, 16);
    EXPECT_GE(um.offset, 1);
    EXPECT_GE(um.thickness, 1);
}

TEST(AnnotFontResolverSystemTest, FallbacksMeasureWhatIsDrawn) {
    AnnotFontResolver resolver;
    // A kanji in the proportional slot takes the CJK slot's width.
    EXPECT_EQ(resolver.advance(0, false, false, U'\u6F22', 16), resolver.advance(1, false, false, U'\u6F22', 16));
    EXPECT_GT(resolver.advance(0, false, false, U'\u6F22', 16), 0);
    // Characters beyond the BMP measure as the glyph (or box) they are drawn with.
    EXPECT_GT(resolver.advance(0, false, false, U'\U0001F600', 16), 0);
}

TEST(AnnotFontResolverSystemTest, SharedInstanceLaysOutText) {
    AnnotFontResolver::resetForTesting();
    TextLayout::Model m;
    m.text = "AA";
    const auto r = TextLayout::layout(m);
    EXPECT_EQ(r.w, 22);  // natural width 21.34375 rounded up
    ASSERT_EQ(r.runsLocal.size(), 1u);
    EXPECT_GT(r.ascent, 0);
}

}  // namespace
