// The table cell primitives: measuring at a scale, text placed at its box
// corner and centred (and rotated) on a cell, the signed slider at and past
// its ends, detaching a list's tail, and both ellipsis forms at their edges.

#include "renderer/CompTableCells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/text/TextLayout.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

// The UTF-8 bytes of U+2026: three bytes but one character for the reader, so it counts once
// wherever widths go by userCharacters.
const std::string kEllipsis = "\xE2\x80\xA6";
constexpr Float4 kInk{0.11f, 0.15f, 0.2f, 1};
constexpr Float4 kFill{0.8f, 0.87f, 0.94f, 1};

// For tests that need real glyph vertices. Measuring, sliders, detaching and shortening need no
// atlas and use plain tests instead.
class CompTableCellsTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

void expectSamePositions(const std::vector<AnnotGlyphVertex>& got, const std::vector<AnnotGlyphVertex>& want,
                         const std::string& what, float tol = 1e-3f) {
    // The sizes are asserted first so that the loop cannot index past want. A failure leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].position.x, want[i].position.x, tol) << what << " vertex " << i;
        EXPECT_NEAR(got[i].position.y, want[i].position.y, tol) << what << " vertex " << i;
    }
}

// Asks the layout engine for the box height of a single unwrapped line, so the vertical centring
// test has a value that does not come from the code it checks.
double layoutBoxHeight(const std::string& text, double sizePt, bool bold) {
    TextLayout::Model m;
    m.text = text;
    m.sizePt = sizePt;
    m.bold = bold;
    m.noWrap = true;
    return TextLayout::layout(m).bh;
}

TEST(CompTableCells, MeasuringIsZeroForEmptyTextAndFollowsSizeWeightAndScale) {
    // Empty text measures exactly 0 even at size 0, so callers can place it without a special
    // case.
    for (float size : {0.f, 9.f, 11.f, 16.f}) EXPECT_EQ(measureTableCellText("", size, false, 1), 0) << size;
    const float plain = measureTableCellText("FITC-A", 11, false, 1);
    ASSERT_GT(plain, 0);
    EXPECT_FLOAT_EQ(plain, labelWidth("FITC-A", 11, false, 1));
    EXPECT_FLOAT_EQ(measureSmallCellText("FITC-A", 1), plain);
    // Small cell text is size 11 times the scale: at 1.5 it must equal a text of size 16.5 at
    // scale 1.
    EXPECT_FLOAT_EQ(measureSmallCellText("FITC-A", 1.5f), measureTableCellText("FITC-A", 16.5f, false, 1));
    EXPECT_GT(measureTableCellText("FITC-A", 11, true, 1), plain);
    // Allows a tenth of the plain width, since glyph advances need not grow in exact proportion to
    // the size.
    EXPECT_NEAR(measureSmallCellText("FITC-A", 1.5f), 1.5f * plain, 0.1f * plain);
}

TEST_F(CompTableCellsTest, CellTextIsPlacedAtItsBoxCornerAndOnlyWithAnAtlas) {
    std::vector<AnnotGlyphVertex> none;
    // A null atlas and an empty text must each append nothing. Both calls share one list, so a
    // single check covers them.
    appendCellTextGlyphs("PE-A", 10, 20, 11, kInk, "left", false, nullptr, 1, none);
    appendCellTextGlyphs("", 10, 20, 11, kInk, "left", false, atlas.get(), 1, none);
    EXPECT_TRUE(none.empty());

    for (float s : {1.0f, 1.5f}) {
        std::vector<AnnotGlyphVertex> got;
        // x and y are the same at both scales: they are final pixel positions, and the scale acts
        // on the glyphs, not on the place.
        appendCellTextGlyphs("PE-A", 10, 20, 11, kInk, "left", true, atlas.get(), s, got);
        std::vector<AnnotGlyphVertex> want;
        appendLabel("PE-A", 10, 20, 11, kInk, true, CGRect(), true, atlas.get(), s, want);
        ASSERT_FALSE(got.empty());
        expectWellFormed(got, "cell text");
        expectSamePositions(got, want, "cell text at scale " + std::to_string(s));
        EXPECT_EQ(got.front().color, want.front().color);
    }
}

TEST_F(CompTableCellsTest, TextCellFillsAndCentresItsTextEvenWithoutWidth) {
    struct Case {
        float w, h;
        size_t fillVerts;
    };
    // A cell without width or height gets no fill vertices, yet its text is still drawn, centred
    // on the line or edge that remains. With w = 0 the text's middle lies at x = 40.
    for (const Case c : {Case{80, 32, 6}, Case{0, 32, 0}, Case{80, 0, 0}}) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        std::vector<GeomVertexGPU> geom;
        std::vector<AnnotGlyphVertex> glyph;
        appendTextCellGeom("APC-A", 40, 100, c.w, c.h, 16, kInk, true, 0, kFill, geom, glyph, atlas.get(), 1);
        ASSERT_EQ(geom.size(), c.fillVerts) << what;
        if (c.fillVerts > 0) {
            EXPECT_EQ(geom, plainRect(40, 100, c.w, c.h, kFill)) << what;
        }

        const float tw = measureTableCellText("APC-A", 16, true, 1);
        const auto bh = static_cast<float>(layoutBoxHeight("APC-A", 16, true));
        std::vector<AnnotGlyphVertex> want;
        // The corner is the cell's centre less half the text's box. For the 80 by 32 cell the
        // centre is (80, 116), whatever the text measures.
        appendCellTextGlyphs("APC-A", 40 + c.w / 2 - tw / 2, 100 + c.h / 2 - bh / 2, 16, kInk, "left", true,
                             atlas.get(), 1, want);
        expectSamePositions(glyph, want, what);
    }
}

TEST_F(CompTableCellsTest, RowHeadTextTurnsAQuarterAboutTheCellCentre) {
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> flat, turned;
    appendTextCellGeom("PerCP", 0, 132, 32, 120, 16, kInk, true, 0, kFill, geom, flat, atlas.get(), 1);
    appendTextCellGeom("PerCP", 0, 132, 32, 120, 16, kInk, true, -90, kFill, geom, turned, atlas.get(), 1);
    ASSERT_FALSE(flat.empty());
    // The loop pairs vertices by index, so turning must neither add, drop nor reorder any.
    ASSERT_EQ(turned.size(), flat.size());
    // The centre of the cell: 0 + 32 / 2 = 16 and 132 + 120 / 2 = 192.
    const float cx = 16, cy = 192;
    for (size_t i = 0; i < flat.size(); ++i) {
        const float dx = flat[i].position.x - cx, dy = flat[i].position.y - cy;
        // A quarter turn against the clock on screen: right becomes up.
        // Upright glyphs are snapped to whole pixels, turned ones are not.
        EXPECT_NEAR(turned[i].position.x, cx + dy, 0.75) << i;
        // With y growing downwards, a point 10 to the right of the centre, at (26, 192), must land
        // 10 above it, at (16, 182).
        EXPECT_NEAR(turned[i].position.y, cy - dx, 0.75) << i;
    }
}

TEST(CompTableCells, SliderDrawsTrackCentreFillAndADecagonKnob) {
    const Float4 track{0.87f, 0.87f, 0.87f, 1}, fill{0.29f, 0.56f, 0.91f, 1};
    struct Case {
        float fraction;
        bool hasFill;
        float fillX0, fillX1, knobX;
    };
    // Track (10, 4, 100, 14): the middle is at 60.
    const Case cases[] = {
        {0.5f, false, 0, 0, 60},   {0.75f, true, 60, 85, 85}, {0.25f, true, 35, 60, 35},
        {0.0f, true, 10, 60, 10},  {-3.0f, true, 10, 60, 10}, {1.0f, true, 60, 110, 110},
        {7.0f, true, 60, 110, 110}, {NAN, false, 0, 0, 60},
    };
    for (const Case& c : cases) {
        const std::string what = "fraction " + std::to_string(c.fraction);
        std::vector<GeomVertexGPU> g;
        appendCenteredSliderGeom(g, 10, 4, 100, 14, c.fraction);
        // Six vertices for the track, six for a fill if there is one, and 30 for the ten triangles
        // of the knob.
        ASSERT_EQ(g.size(), 6u + (c.hasFill ? 6u : 0u) + 30u) << what;
        EXPECT_EQ(std::vector<GeomVertexGPU>(g.begin(), g.begin() + 6), plainRect(10, 4, 100, 14, track)) << what;
        if (c.hasFill) {
            EXPECT_EQ(std::vector<GeomVertexGPU>(g.begin() + 6, g.begin() + 12),
                      plainRect(c.fillX0, 4, c.fillX1 - c.fillX0, 14, fill))
                << what;
        }
        // The knob comes last, so it is found by counting from the end, whether or not a fill lies
        // before it.
        const size_t knob = g.size() - 30;
        const uint32_t knobColor = GeomVertexGPU::packColor({0.65f, 0.80f, 0.96f, 1});
        for (size_t k = 0; k < 10; ++k) {
            // A triangle holds the centre, then two rim points. The centre's y is 4 + 14 / 2 = 11
            // and the radius is 7, half the track's height.
            const GeomVertexGPU& centre = g[knob + 3 * k];
            EXPECT_FLOAT_EQ(centre.position.x, c.knobX) << what;
            EXPECT_FLOAT_EQ(centre.position.y, 11) << what;
            for (size_t j = 0; j < 3; ++j) EXPECT_EQ(g[knob + 3 * k + j].packedColor, knobColor) << what;
            const Float2 rim = g[knob + 3 * k + 2].position;
            EXPECT_NEAR(std::hypot(rim.x - c.knobX, rim.y - 11), 7, 1e-4) << what;
            // Consecutive triangles share their rim points.
            if (k > 0) {
                // 3k - 1 is the last vertex of the triangle before, so the second rim point of one
                // is the first of the next and no gap shows between them.
                EXPECT_EQ(g[knob + 3 * k + 1].position, g[knob + 3 * k - 1].position) << what;
            }
        }
        // The first rim point lies straight to the right of the centre, which fixes where the
        // decagon's corners fall.
        EXPECT_EQ(g[knob + 1].position, (Float2{c.knobX + 7, 11})) << what;
        // One step of ten around the circle. The comparison that follows has no tolerance, so
        // another constant or order of multiplication here could miss in the last bit.
        const float a = 0.1f * 2.0f * 3.1415925f;
        EXPECT_EQ(g[knob + 2].position, (Float2{c.knobX + 7 * std::cos(a), 11 + 7 * std::sin(a)})) << what;
    }
}

TEST(CompTableCells, DetachingMovesTheTailAndLeavesTheHead) {
    std::vector<GeomVertexGPU> g = plainRect(0, 0, 10, 10, kFill);
    const std::vector<GeomVertexGPU> head = g;
    const size_t mark = g.size();
    // A mark taken at the list's end has no tail yet: the result is empty and the list stays as it
    // was.
    EXPECT_TRUE(detachGeomTail(mark, g).empty());
    EXPECT_EQ(g, head);
    appendUIRect(g, 20, 0, 5, 5, kInk);
    EXPECT_EQ(detachGeomTail(mark, g), plainRect(20, 0, 5, 5, kInk));
    EXPECT_EQ(g, head);
    // A mark beyond the end must count as no tail, not as a length that wraps below zero.
    EXPECT_TRUE(detachGeomTail(mark + 100, g).empty());
    // A mark of 0 moves the whole list out and leaves it empty.
    EXPECT_EQ(detachGeomTail(0, g), head);
    EXPECT_TRUE(g.empty());

    std::vector<AnnotGlyphVertex> glyphs(12);
    // Element 6 is the first one past the mark, so it has to turn up as element 0 of the tail.
    glyphs[6].position = {5, 6};
    const std::vector<AnnotGlyphVertex> tail = detachGlyphTail(6, glyphs);
    ASSERT_EQ(tail.size(), 6u);
    EXPECT_EQ(tail[0].position, (Float2{5, 6}));
    EXPECT_EQ(glyphs.size(), 6u);
    EXPECT_TRUE(detachGlyphTail(6, glyphs).empty());
}

// Ten pixels per character, the ellipsis included.
float tenPerCharacter(std::string_view text) { return 10.0f * static_cast<float>(userCharacters(text).size()); }

TEST(CompTableCells, MiddleEllipsisKeepsTheLongestFittingHeadAndTail) {
    struct Case {
        std::string text;
        double maxWidth;
        std::string want;
    };
    // At ten pixels a character, 60 holds six: five letters and the ellipsis, the odd letter going
    // to the head. At 59.9 only four letters fit, two on each side. One letter at either end is
    // the least that is kept, even when its 30 pixels exceed the room, and texts of two characters
    // come back whole.
    const Case cases[] = {
        {"", 0, ""},
        {"abcdefgh", 80, "abcdefgh"},                   // exact fit
        {"ab", 5, "ab"},                                 // too short to shorten
        {"abcdefgh", 60, "abc" + kEllipsis + "gh"},      // room for five and the ellipsis
        {"abcdefgh", 59.9, "ab" + kEllipsis + "gh"},
        {"abcdefgh", 1, "a" + kEllipsis + "h"},          // nothing fits: the shortest form
        {"abc", 29, "a" + kEllipsis + "c"},
        // Combining marks stay with their letter.
        {"e\xCC\x81" "bcde\xCC\x81", 30, "e\xCC\x81" + kEllipsis + "e\xCC\x81"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncateTextWithEllipsis(c.text, c.maxWidth, tenPerCharacter), c.want) << c.text << " " << c.maxWidth;
}

TEST(CompTableCells, MiddleEllipsisSearchesByHalving) {
    int calls = 0;
    // The counter is captured by reference, so calls made through a copy of this function are
    // counted too.
    const auto counting = [&](std::string_view t) {
        ++calls;
        return tenPerCharacter(t);
    };
    const std::string text(1000, 'x');
    const std::string got = truncateTextWithEllipsis(text, 101, counting);
    // 101 pixels hold ten characters: the ellipsis and nine letters, five before it and four
    // after.
    EXPECT_EQ(got, std::string(5, 'x') + kEllipsis + std::string(4, 'x'));
    // Halving 1000 characters takes about ten measurements, and the limit leaves two more. Trying
    // one length after another would need hundreds.
    EXPECT_LE(calls, 12);
}

TEST(CompTableCells, TrailingEllipsisEdges) {
    const float s = 1;
    // Empty text comes back empty even for negative room. It never turns into an ellipsis.
    EXPECT_EQ(fitCellTextWithEllipsis("", -5, 11, false, s), "");
    const float whole = measureTableCellText("Cytometer", 11, false, s);
    // Room equal to the text's own width counts as a fit, so nothing is cut.
    EXPECT_EQ(fitCellTextWithEllipsis("Cytometer", whole, 11, false, s), "Cytometer");
    // When not even one letter fits beside it, the ellipsis stands alone, although it may be wider
    // than the room.
    EXPECT_EQ(fitCellTextWithEllipsis("W", 1, 11, false, s), kEllipsis);
    EXPECT_EQ(fitCellTextWithEllipsis("Cytometer", 0, 11, false, s), kEllipsis);
    // The room is the exact width of the wanted result, ellipsis included, so four letters fit
    // with nothing to spare.
    const float four = measureTableCellText("Cyto" + kEllipsis, 11, false, s);
    EXPECT_EQ(fitCellTextWithEllipsis("Cytometer", four, 11, false, s), "Cyto" + kEllipsis);
    // Bold is wider: the same room keeps fewer characters.
    const std::string bold = fitCellTextWithEllipsis("Cytometer", four, 11, true, s);
    // The regular text keeps five characters here, four letters and the ellipsis, so bold must
    // keep fewer than five in total.
    EXPECT_LT(userCharacters(bold).size(), 5u);
}

TEST(CompTableCells, TrailingEllipsisOfALongTextEndsWhereTheWalkWould) {
    const std::string text(600, 'a');
    const std::string want = std::string(100, 'a') + kEllipsis;
    // The room is measured from the result itself: 100 letters and the ellipsis fit exactly, and a
    // 101st letter would not.
    const float room = measureTableCellText(want, 11, false, 1);
    EXPECT_EQ(fitCellTextWithEllipsis(text, room, 11, false, 1), want);
    const std::string shortText(200, 'a');
    // The same room must give the same 100 letters for 200 characters as for 600: how much text is
    // cut off must not move the place of the cut.
    EXPECT_EQ(fitCellTextWithEllipsis(shortText, room, 11, false, 1), want);
}

}  // namespace
