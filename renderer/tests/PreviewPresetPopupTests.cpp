// The preview preset popups of the layout toolbar: size from the rows and the
// longest label, the row hit areas with their tooltips, the drawing order of
// background, border, highlight, check mark and preview, building without an
// atlas, each kind of preview, and the equality the tile cache relies on.

#include "renderer/PreviewPresetPopup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/VectorIcons.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

// Builds popups from small hand-made states and compares the resulting vertex lists, hit areas and
// glyphs with ones the tests assemble from the same drawing primitives. A state goes through the
// fixture's build, which also checks that both vertex lists are well formed; the single previews
// skip the popup and go straight to drawPreviewGlyph. Because vertices are compared by index, the
// expected lists must be appended in the drawing order of the popup. Expected positions count from
// the popup's own top left corner, so the x and y of the state never enter them.
constexpr Float4 kInk{0.15f, 0.15f, 0.15f, 1};

// The fixed position 300, 40 is deliberately not zero: the expected geometry still begins at 0, 0,
// so an offset leaking into the vertices would show up in the comparisons.
PreviewPresetPopupState stateOf(std::vector<PreviewPresetItem> items, std::optional<int64_t> checked = std::nullopt,
                                std::optional<int64_t> hover = std::nullopt) {
    PreviewPresetPopupState st;
    st.hitId = "lt:linewidthmenu";
    st.items = std::move(items);
    st.checkedIndex = checked;
    st.x = 300;
    st.y = 40;
    st.hoverIndex = hover;
    return st;
}

// Row i gets width i + 1 as label and as payload, so three rows read "1.0", "2.0" and "3.0" and no
// two previews are alike. A swapped row therefore changes the geometry.
std::vector<PreviewPresetItem> widthRows(int n) {
    std::vector<PreviewPresetItem> rows;
    for (int i = 0; i < n; ++i) rows.push_back({std::to_string(i + 1) + ".0", PreviewGlyphKind::lineWidth(i + 1)});
    return rows;
}

// Starts from positive infinity, which is also the result for an empty list; maxX mirrors this
// with negative infinity.
float minX(const std::vector<GeomVertexGPU>& g) {
    float m = std::numeric_limits<float>::infinity();
    for (const GeomVertexGPU& v : g) m = std::min(m, v.position.x);
    return m;
}

float maxX(const std::vector<GeomVertexGPU>& g) {
    float m = -std::numeric_limits<float>::infinity();
    for (const GeomVertexGPU& v : g) m = std::max(m, v.position.x);
    return m;
}

void expectSameGeometry(const std::vector<GeomVertexGPU>& got, const std::vector<GeomVertexGPU>& want,
                        const std::string& what) {
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the
    // shorter list. It ends only the helper, so the calling test goes on to its next check.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].position.x, want[i].position.x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].position.y, want[i].position.y, 1e-4) << what << " vertex " << i;
        // Positions may differ by rounding, but colours are compared in packed form and must match
        // exactly.
        EXPECT_EQ(got[i].packedColor, want[i].packedColor) << what << " vertex " << i;
    }
}

// Draws into the box that the preview of a popup's first row occupies: x 26, below the top padding
// of 4, 40 wide and 24 high, all multiplied by s. The expected values in the tests below repeat
// these numbers.
std::vector<GeomVertexGPU> preview(const PreviewGlyphKind& glyph, float s = 1) {
    std::vector<GeomVertexGPU> g;
    drawPreviewGlyph(g, glyph, 26 * s, 4 * s, 40 * s, 24 * s, s);
    expectWellFormed(g, "preview");
    return g;
}

class PreviewPresetPopupTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }
    // Passing false for withAtlas hands over a null atlas, the case in which no text can be drawn.
    // The well-formedness checks run here so that every popup built by a test gets them.
    PreviewPresetPopup build(const PreviewPresetPopupState& st, int64_t dpi = 96, bool withAtlas = true) {
        PreviewPresetPopup p = buildPreviewPresetPopup(st, withAtlas ? atlas.get() : nullptr, dpi);
        expectWellFormed(p.geom, "geometry");
        expectWellFormed(p.glyph, "glyphs");
        return p;
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST_F(PreviewPresetPopupTest, AnEmptyPopupIsMinimumWideWithBackgroundAndBorderOnly) {
    struct Case {
        int64_t dpi;
        float s;
    };
    // A dpi of 0 or -144 must give scale 1, the same as 96, while 144 gives 1.5 and 192 gives 2.
    for (const Case c : {Case{96, 1}, Case{0, 1}, Case{-144, 1}, Case{144, 1.5f}, Case{192, 2}}) {
        const std::string what = "dpi " + std::to_string(c.dpi);
        const PreviewPresetPopup p = build(stateOf({}), c.dpi);
        EXPECT_FLOAT_EQ(p.width, 120 * c.s) << what;
        // With no rows only the two paddings of 4 above and below remain.
        EXPECT_FLOAT_EQ(p.height, 8 * c.s) << what;
        EXPECT_TRUE(p.hits.empty()) << what;
        EXPECT_TRUE(p.glyph.empty()) << what;
        std::vector<GeomVertexGPU> want;
        appendUIRect(want, 0, 0, p.width, p.height, LT::white);
        // The outline is as thick as the scale, so 1.5 at 144 dpi, and it follows the background
        // so that it stays visible.
        appendRectOutline(want, 0, 0, p.width, p.height, c.s, MacColor::border);
        expectSameGeometry(p.geom, want, what);
    }
}

TEST_F(PreviewPresetPopupTest, TheWidthFollowsTheLongestLabel) {
    const std::string longLabel = "A much longer label than the popup's minimum";
    // A label starts at x 74 and keeps 10 free after it, which makes the 84 used below. The
    // minimum of 120 thus leaves 120 - 84 = 36 for text, and only a longer label can widen the
    // popup.
    const float L = labelWidth(longLabel, 11, false, 1);
    ASSERT_GT(L, 36) << "the label must be wider than the minimum leaves room for";
    PreviewPresetPopup p = build(stateOf({{"1.0", PreviewGlyphKind::lineWidth(1)},
                                          {longLabel, PreviewGlyphKind::lineWidth(2)}}));
    EXPECT_FLOAT_EQ(p.width, L + 84);
    // Two rows of 24 plus both paddings give 56.
    EXPECT_FLOAT_EQ(p.height, 8 + 2 * 24);

    p = build(stateOf({{"1.0", PreviewGlyphKind::lineWidth(1)}, {"", PreviewGlyphKind::lineWidth(2)}}));
    EXPECT_FLOAT_EQ(p.width, 120) << "short labels leave the minimum width";

    const PreviewPresetPopup big = build(stateOf({{longLabel, PreviewGlyphKind::lineWidth(2)}}), 144);
    // The label is measured at scale 1.5 rather than measured at 1 and multiplied, since text
    // widths need not grow in exact proportion. The fixed part does scale: 84 becomes 126.
    EXPECT_FLOAT_EQ(big.width, labelWidth(longLabel, 11, false, 1.5f) + 84 * 1.5f);
}

TEST_F(PreviewPresetPopupTest, EachRowIsOneFullWidthHitAndOnlyArrowRowsCarryTooltips) {
    // One row of each glyph kind, with the arrow first, so that a tooltip on any later row would
    // be noticed.
    const std::vector<PreviewPresetItem> rows = {{"標準 小", PreviewGlyphKind::arrow("classic", "small")},
                                                 {"点線", PreviewGlyphKind::lineDash("dot")},
                                                 {"2.0", PreviewGlyphKind::lineWidth(2)},
                                                 {"角丸四角形", PreviewGlyphKind::parametricShape("roundrect")}};
    for (const int64_t dpi : {96, 144}) {
        const float s = static_cast<float>(dpi) / 96;
        const PreviewPresetPopup p = build(stateOf(rows), dpi);
        ASSERT_EQ(hitIds(p.hits), (std::vector<std::string>{"item:0", "item:1", "item:2", "item:3"}));
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rows follow each other without gaps. At 144 dpi row 2 begins at 6 + 2 * 36 = 78 and
            // is 36 high.
            const UIHit want{"item:" + std::to_string(i), 0, 4 * s + 24 * s * static_cast<float>(i), p.width, 24 * s,
                             i == 0 ? std::optional<std::string>("標準 小") : std::nullopt};
            expectHitNear(p.hits[i], want, "dpi " + std::to_string(dpi));
        }
        // The paddings above the first row and below the last belong to no row.
        for (const float y : {0.0f, 3.9f * s, p.height - 3.9f * s})
            for (const UIHit& h : p.hits) EXPECT_FALSE(h.contains(10, y)) << h.id << " at " << y;
        // The counterpart of the padding check: 4.1 above the bottom edge is just inside the last
        // row, and half a pixel from the right edge still belongs to it.
        EXPECT_TRUE(p.hits[3].contains(p.width - 0.5f, p.height - 4.1f * s));
    }
}

TEST_F(PreviewPresetPopupTest, HighlightLiesUnderTheCheckMarkAndThePreview) {
    // Row 1 is both checked and hovered, so its highlight, check mark and preview overlap in one
    // popup and their order becomes visible in the vertex list.
    const PreviewPresetPopup p = build(stateOf(widthRows(3), 1, 1));
    std::vector<GeomVertexGPU> want;
    appendUIRect(want, 0, 0, 120, 80, LT::white);
    appendRectOutline(want, 0, 0, 120, 80, 1, MacColor::border);
    for (int i = 0; i < 3; ++i) {
        const float t = 4 + 24 * static_cast<float>(i);
        if (i == 1) {
            // The highlight is inset by 2 on each side, 120 - 4 = 116 wide, but covers the full
            // row height. Appended later it would hide the check mark and the preview.
            appendUIRect(want, 2, t, 116, 24, MacColor::highlightBackground);
            // For row 1, t is 28 and c is 40, so the check mark runs from 14, 40 down to 17, 43
            // and up to 23, 36. It ends left of the preview, which starts at 26.
            const float c = t + 12;
            appendLineQuad(want, 14, c, 17, c + 3, 1.6f, MacColor::accent);
            appendLineQuad(want, 17, c + 3, 23, c - 4, 1.6f, MacColor::accent);
        }
        drawPreviewGlyph(want, PreviewGlyphKind::lineWidth(i + 1), 26, t, 40, 24, 1);
    }
    expectSameGeometry(p.geom, want, "hovered and checked row 1");

    // Indexes matching no row mark nothing.
    const PreviewPresetPopup none = build(stateOf(widthRows(3), 7, -1));
    const PreviewPresetPopup plain = build(stateOf(widthRows(3)));
    // Three rows have the indexes 0 to 2, so 7 and -1 must be ignored rather than used to read a
    // row.
    expectSameGeometry(none.geom, plain.geom, "out-of-range indexes");
}

TEST_F(PreviewPresetPopupTest, WithoutAnAtlasOnlyTheGlyphsAreMissing) {
    const std::string wide = "A label wide enough to widen the popup";
    // Checked row 0 and hovered row 1 put a check mark and a highlight into the geometry, so the
    // comparison covers them as well. The wide second label makes the width depend on text
    // measuring, which has to work without an atlas.
    const PreviewPresetPopupState st = stateOf(
        {{"細型 大", PreviewGlyphKind::arrow("slim", "large")}, {wide, PreviewGlyphKind::lineDash(std::nullopt)}}, 0, 1);
    const PreviewPresetPopup with = build(st, 96, true);
    const PreviewPresetPopup without = build(st, 96, false);
    EXPECT_FALSE(with.glyph.empty());
    EXPECT_TRUE(without.glyph.empty());
    EXPECT_FLOAT_EQ(with.width, without.width);
    EXPECT_FLOAT_EQ(with.height, without.height);
    EXPECT_EQ(with.hits, without.hits);
    expectSameGeometry(with.geom, without.geom, "geometry");

    // The first label starts at x 74, vertically centred in its row.
    std::vector<AnnotGlyphVertex> first;
    // The y works out to 4 + 4.85 = 8.85. Labels are drawn in row order, so the first row's glyphs
    // must open the popup's glyph list.
    appendLabel("細型 大", 74, 4 + (24 - 14.3f) / 2, 11, MacColor::textPrimary, false, CGRect(), true, atlas.get(),
                1, first);
    ASSERT_FALSE(first.empty());
    ASSERT_GE(with.glyph.size(), first.size());
    EXPECT_NEAR(with.glyph[0].position.x, first[0].position.x, 1e-4);
    EXPECT_NEAR(with.glyph[0].position.y, first[0].position.y, 1e-4);
}

TEST(PreviewGlyphTest, LineWidthBarsAreClampedToOneToEightAndSpanThePreviewColumn) {
    struct Case {
        double value;
        float thickness;
    };
    // Values under 1 are raised to 1 and values over 8 lowered to 8. NaN needs its own case
    // because it compares false with both limits, and it has to end at 1.
    for (const Case c : {Case{0.25, 1}, Case{1, 1}, Case{3, 3}, Case{20, 8}, Case{std::nan(""), 1}}) {
        const std::vector<GeomVertexGPU> g = preview(PreviewGlyphKind::lineWidth(c.value));
        std::vector<GeomVertexGPU> want;
        // The bar is centred in the row: thickness 3 gives y 4 + 10.5 = 14.5.
        appendUIRect(want, 26, 4 + (24 - c.thickness) / 2, 40, c.thickness, kInk);
        expectSameGeometry(g, want, "width " + std::to_string(c.value));
    }
    const std::vector<GeomVertexGPU> big = preview(PreviewGlyphKind::lineWidth(3), 1.5f);
    ASSERT_EQ(big.size(), 6u);
    // Vertices 0 and 2 lie on opposite long edges of the bar, so their distance in y is its
    // thickness, 3 * 1.5.
    EXPECT_NEAR(big[2].position.y - big[0].position.y, 4.5f, 1e-4) << "thickness times the scale";

    std::vector<GeomVertexGPU> none;
    drawPreviewGlyph(none, PreviewGlyphKind::lineWidth(2), 0, 0, 0, 24, 1);
    EXPECT_TRUE(none.empty()) << "a box without width";
}

TEST(PreviewGlyphTest, DashPreviewsFitTheDesignBoxAndFallBackToSolid) {
    // In a 40 × 24 column the 66-unit design box is scaled by 36/66, so the
    // line runs 54 · 36/66 units, centred.
    const float k = 36.0f / 66.0f;
    // With k about 0.545 the box is 36 wide and leaves 2 on each side; the line starts 5 design
    // units in, so x0 is about 30.73 and x1 about 60.18.
    const float x0 = 26 + (40 - 66 * k) / 2 + 5 * k, x1 = x0 + 54 * k, y = 4 + 12;
    std::vector<GeomVertexGPU> solid;
    appendLineQuad(solid, x0, y, x1, y, 2 * k, kInk);
    expectSameGeometry(preview(PreviewGlyphKind::lineDash(std::nullopt)), solid, "absent key");
    expectSameGeometry(preview(PreviewGlyphKind::lineDash("wavy")), solid, "unknown key");

    const std::vector<GeomVertexGPU> dotted = preview(PreviewGlyphKind::lineDash("dot"));
    // A quad takes 6 vertices, so this asks for more than three separate dashes. The bounds below
    // then make sure that no dash leaves the stretch of the solid line.
    EXPECT_GT(dotted.size(), 6u * 3) << "several dashes";
    EXPECT_GE(minX(dotted), x0 - 1e-3f);
    EXPECT_LE(maxX(dotted), x1 + 1e-3f);
    EXPECT_NE(preview(PreviewGlyphKind::lineDash("longDash")).size(), dotted.size());
}

TEST(PreviewGlyphTest, ArrowHeadsKeepTheirRelativeSizesAndTheLargestFits) {
    const float k = 36.0f / 66.0f;
    const float lineStart = 26 + (40 - 66 * k) / 2 + 5 * k, lineLength = 54 * k;
    // Measures the head by its extent in x, which works because the arrow points along x. It
    // relies on the shaft being exactly one quad of 6 vertices.
    const auto headLength = [](const std::vector<GeomVertexGPU>& g) {
        // The shaft's quad comes first; the head polygon follows it.
        const std::vector<GeomVertexGPU> head(g.begin() + 6, g.end());
        return maxX(head) - minX(head);
    };
    const std::vector<GeomVertexGPU> large = preview(PreviewGlyphKind::arrow("classic", "large"));
    const std::vector<GeomVertexGPU> medium = preview(PreviewGlyphKind::arrow("classic", "medium"));
    const std::vector<GeomVertexGPU> small = preview(PreviewGlyphKind::arrow("classic", "small"));
    const std::vector<GeomVertexGPU> unknown = preview(PreviewGlyphKind::arrow("classic", "huge"));
    EXPECT_NEAR(minX(large), lineStart, 1e-3);
    EXPECT_NEAR(maxX(large), lineStart + lineLength, 1e-3) << "the tip at the line's end";
    // The line is about 29.45 long, so even the largest head may take at most about 16.2 and some
    // shaft stays visible.
    EXPECT_LE(headLength(large), 0.55f * lineLength + 1e-3f);
    // Comparing ratios rather than lengths shows that one common factor shrinks all sizes: small
    // is about 0.58 of large and medium about 0.79. Limiting only the large head would break this.
    EXPECT_NEAR(headLength(small) / headLength(large), 0.9f / 1.55f, 1e-3);
    EXPECT_NEAR(headLength(medium) / headLength(large), 1.22f / 1.55f, 1e-3);
    expectSameGeometry(unknown, medium, "an unknown size draws as medium");
    EXPECT_NE(preview(PreviewGlyphKind::arrow("slim", "large")).size(), large.size()) << "the notched head";
}

TEST(PreviewGlyphTest, ShapePreviewsAreTheCentredPresetIcons) {
    std::vector<GeomVertexGPU> block;
    // The offsets 12 and 4 centre a 16 unit icon in the 40 by 24 box.
    drawBlockArrowIcon(block, 26 + 12, 4 + 4, 1, kInk);
    // An empty or unknown kind falls back to the block arrow instead of leaving the row without a
    // preview.
    for (const std::string kind : {"blockarrow", "", "spiral"})
        expectSameGeometry(preview(PreviewGlyphKind::parametricShape(kind)), block, "kind '" + kind + "'");
    std::vector<GeomVertexGPU> brace;
    // The box corner and the centring offsets both double, which puts the icon at 76, 16.
    drawBraceIcon(brace, 26 * 2 + 24, 4 * 2 + 8, 2, kInk);
    expectSameGeometry(preview(PreviewGlyphKind::parametricShape("brace"), 2), brace, "brace at scale 2");
}

TEST(PreviewPresetStateTest, EqualityComparesCasesAndPayloads) {
    EXPECT_EQ(PreviewGlyphKind::lineDash(std::nullopt), PreviewGlyphKind::lineDash(std::nullopt));
    EXPECT_NE(PreviewGlyphKind::lineDash(std::nullopt), PreviewGlyphKind::lineDash("dot"));
    // NaN differs from itself, so a state holding such a width never equals even its own copy and
    // cannot count as unchanged.
    EXPECT_NE(PreviewGlyphKind::lineWidth(std::nan("")), PreviewGlyphKind::lineWidth(std::nan("")));
    EXPECT_NE(PreviewGlyphKind::arrow("slim", "large"), PreviewGlyphKind::arrow("slim", "small"));
    // Both carry the text "brace", so only the difference in kind can tell them apart.
    EXPECT_NE(PreviewGlyphKind::parametricShape("brace"), PreviewGlyphKind::arrow("brace", ""));
    PreviewPresetPopupState a = stateOf(widthRows(2), 0);
    PreviewPresetPopupState b = a;
    EXPECT_EQ(a, b);
    b.hoverIndex = 1;
    EXPECT_NE(a, b);
    b = a;
    // Changes only a label deep inside the item list, which shows that equality looks into the
    // rows and not just at their number.
    b.items[1].label = "x";
    EXPECT_NE(a, b);
}

}  // namespace
