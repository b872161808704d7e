// The colour picker's controls: reading colour texts, track stops, the swatch
// grid (layout, selection, the no-colour swatch, hits) and the slider row
// (track, knob clamping, field states, narrow panels).

#include "renderer/ColorPickerControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/tests/ColorPickerTestSupport.h"

namespace {

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::expectWellFormed;
using GraphPanelTestSupport::plainRect;

// Calls the colour picker's small builders directly and compares what they append with expected
// vertices, glyphs and hit boxes worked out by hand. Plain value functions come first, then two
// fixtures, one for the swatch grid and one for the slider row, whose helpers call the builder and
// check that the result is well formed. The fixtures' vectors are appended to and not emptied by
// those helpers, so a test that calls a helper twice either clears them or allows for the earlier
// output. Positions are device pixels: scale 1 unless a test passes 2, which stands for 192 dpi.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
// Several tests compare whole vertex lists, colours included, so these two have to change together
// with the colours the grid draws with.
constexpr Float4 kSwatchRim{0.8f, 0.8f, 0.8f, 1};
constexpr Float4 kNoColourMark{0.93f, 0.2f, 0.2f, 1};

// The two flags are allowGradient and then allowTransparent. The grid takes its own
// allowTransparent argument, so the tests can switch the no-colour swatch off while the state
// still allows it.
ColorPickerPanelState stateWith(const std::string& live) {
    return ColorPickerPanelState::init(1, live, 0, 0, 0, 0, 0, 0, false, true, {}, {});
}

// Covers the exact "transparent" (white), six digits in either case, three digits with each one
// doubled (#abc is aa, bb, cc) and surrounding spaces. Wrong lengths such as five or seven digits,
// non-hex digits and colour names all give opaque black and no error.
TEST(ColorPickerRGBATest, ReadsColourTextsAndAnythingElseAsBlack) {
    struct Case {
        const char* text;
        Float4 want;
    };
    const Case cases[] = {
        {"transparent", {1, 1, 1, 1}},
        {"#ff0000", {1, 0, 0, 1}},
        {"#FF3B30", {1, 59 / 255.0f, 48 / 255.0f, 1}},
        {"#abc", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}},
        {" #00ff00 ", {0, 1, 0, 1}},
        // Only the exact text is the no-colour white; other spellings of it
        // normalise to "transparent", which has no components.
        {"Transparent", kBlack},
        {" transparent", kBlack},
        {"none", kBlack},
        {"", kBlack},
        {"red", kBlack},
        {"#12345", kBlack},
        {"#gggggg", kBlack},
        {"#1234567", kBlack},
    };
    for (const Case& c : cases) EXPECT_EQ(colorPickerRGBA(c.text), c.want) << '"' << c.text << '"';
}

// With n colours, stop i sits at i / (n - 1), so three colours land on 0, 0.5 and 1, and a lone
// colour sits at 0. The hue track has seven colours, a sixth apart, and its last equals its first
// because hue is a circle. A text that can't be read keeps its place as black, so the other stops
// don't move.
TEST(ColorPickerTrackStopsTest, SpreadsTheColoursEvenly) {
    EXPECT_TRUE(colorPickerTrackStops({}).empty());
    EXPECT_EQ(colorPickerTrackStops({"#ff0000"}), (std::vector<ColorPickerTrackStop>{{0, {1, 0, 0, 1}}}));
    EXPECT_EQ(colorPickerTrackStops({"#000000", "transparent", "bogus"}),
              (std::vector<ColorPickerTrackStop>{{0, kBlack}, {0.5f, kWhite}, {1, kBlack}}));
    const auto hues = colorPickerTrackStops(ColorMath::sliderTrackColors(true, 0, std::vector<double>{0, 100, 100}));
    ASSERT_EQ(hues.size(), 7u);
    EXPECT_FLOAT_EQ(hues[1].position, 1 / 6.0f);
    EXPECT_EQ(hues[6].position, 1);
    EXPECT_EQ(hues[0].color, hues[6].color);
}

// The y passed in is already in device pixels, while the left margin, swatch size and gaps are
// multiplied by s inside the grid.
class SwatchGridTest : public testing::Test {
protected:
    float grid(const std::vector<std::optional<std::string>>& colors, bool allowTransparent, const std::string& live,
               float s = 1, float y = 32) {
        const float h = appendColorPickerSwatchGrid(colors, allowTransparent, s, y, geom, stateWith(live), hits);
        expectWellFormed(geom, "swatches");
        return h;
    }
    std::vector<GeomVertexGPU> geom;
    std::vector<UIHit> hits;
};

// Twelve 18-pixel swatches fit in a row, stepping by 20. With 45 swatches that makes three full
// rows and nine more, so the height is 4 * 18 + 3 * 2 = 78. Index 44 is column 8 of row 3,
// counting from zero: x = 10 + 8 * 20 = 170 and y = 32 + 3 * 20 = 92.
TEST_F(SwatchGridTest, PaletteWithTheNoColourSwatchFillsFourRows) {
    EXPECT_EQ(grid(ColorPickerPalette::colors(), true, "#123456"), 78);
    ASSERT_EQ(hits.size(), 45u);
    expectHitNear(hits[0], {"swatch:transparent", 10, 32, 18, 18, AppLocalization::lookup("色なし（透明）")}, "no colour");
    expectHitNear(hits[1], {"swatch:#FF3B30", 30, 32, 18, 18, "#FF3B30"}, "second");
    expectHitNear(hits[11], {"swatch:#000000", 230, 32, 18, 18, "#000000"}, "end of row 1");
    expectHitNear(hits[12], {"swatch:#FFFFFF", 10, 52, 18, 18, "#FFFFFF"}, "start of row 2");
    expectHitNear(hits[44], {"swatch:#555555", 170, 92, 18, 18, "#555555"}, "last of row 4 (9th)");
}

// The no-colour entry is dropped before positions are given out, so no gap is left and the other
// swatches move up one place. 44 swatches still need four rows, hence the same height.
TEST_F(SwatchGridTest, WithoutTheNoColourSwatchTheFirstColourLeads) {
    EXPECT_EQ(grid(ColorPickerPalette::colors(), false, "#123456"), 78);
    ASSERT_EQ(hits.size(), 44u);
    expectHitNear(hits[0], {"swatch:#FF3B30", 10, 32, 18, 18, "#FF3B30"}, "first");
    expectHitNear(hits[43], {"swatch:#555555", 150, 92, 18, 18, "#555555"}, "last of row 4 (8th)");
}

// The no-colour swatch comes from a nullopt entry in the list; the flag merely lets it through. An
// empty list therefore stays empty with the flag on, and a lone nullopt with the flag off gives
// height 0 with no gap counted.
TEST_F(SwatchGridTest, HeightFollowsTheRowCountAndTheScale) {
    EXPECT_EQ(grid({}, true, "#000000"), 0);
    EXPECT_TRUE(geom.empty());
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(grid({std::nullopt}, false, "#000000"), 0);
    EXPECT_TRUE(hits.empty());
    const std::vector<std::optional<std::string>> twelve(12, std::string("#111111"));
    EXPECT_EQ(grid(twelve, false, "#000000"), 18);
    // The thirteenth swatch opens a second row: 18 + 2 + 18 = 38. The twelve equal entries each
    // keep a place, so repeated colours are not merged.
    std::vector<std::optional<std::string>> thirteen = twelve;
    thirteen.push_back("#222222");
    EXPECT_EQ(grid(thirteen, false, "#000000"), 38);
    hits.clear();
    // At scale 2 the height doubles from 78 to 156. Index 13 is the second swatch of the second
    // row: x = (10 + 20) * 2 = 60 and y = 64 + 20 * 2 = 104.
    EXPECT_EQ(grid(ColorPickerPalette::colors(), true, "#000000", 2, 64), 156);
    expectHitNear(hits[13], {"swatch:#F2F2F7", 60, 104, 36, 36, "#F2F2F7"}, "dpi 192");
}

// Each swatch: its fill, then its rim; the rim is the accent at twice the
// width on the swatch that matches the live colour however either is written.
TEST_F(SwatchGridTest, TheLiveColourRingsItsSwatch) {
    // Scale 2 puts the swatches at x = 20 and 60, 36 wide, with y left at 32. The plain rim is
    // then 2 wide and the accent ring 4. The whole list is compared, so drawing both fills before
    // both rims would fail.
    grid({"#FF3B30", "#00FF00"}, false, "#ff3b30", 2);
    std::vector<GeomVertexGPU> want = plainRect(20, 32, 36, 36, colorPickerRGBA("#FF3B30"));
    const auto ring = outline(20, 32, 36, 36, 4, kAccent);
    want.insert(want.end(), ring.begin(), ring.end());
    const auto second = plainRect(60, 32, 36, 36, {0, 1, 0, 1});
    want.insert(want.end(), second.begin(), second.end());
    const auto plain = outline(60, 32, 36, 36, 2, kSwatchRim);
    want.insert(want.end(), plain.begin(), plain.end());
    EXPECT_EQ(geom, want);
    EXPECT_EQ(hits[0].id, "swatch:#FF3B30");  // as stored, not normalised
}

// The mark runs from corner to corner, 2 pixels inside the box: (10 + 2, 32 + 2) to (10 + 18 - 2,
// 32 + 18 - 2). It lies between the fill and the rim, so the rim is drawn over it.
TEST_F(SwatchGridTest, NoColourSwatchHasItsDiagonalAndMatchesEveryNoColourSpelling) {
    for (const char* live : {"transparent", "", "none", " Transparent "}) {
        geom.clear();
        hits.clear();
        grid({std::nullopt}, true, live);
        std::vector<GeomVertexGPU> want = plainRect(10, 32, 18, 18, kWhite);
        appendLineQuad(want, 12, 34, 26, 48, 1.4f, kNoColourMark);
        const auto ring = outline(10, 32, 18, 18, 2, kAccent);
        want.insert(want.end(), ring.begin(), ring.end());
        EXPECT_EQ(geom, want) << '"' << live << '"';
    }
}

// The text "transparent" is an ordinary entry, unlike nullopt: it shows even with the flag off,
// has no diagonal and uses its own text as the tooltip. Its hit id is the same as the no-colour
// swatch's.
TEST_F(SwatchGridTest, RecentTransparentIsAPlainWhiteSwatch) {
    grid({"transparent"}, false, "#000000");
    std::vector<GeomVertexGPU> want = plainRect(10, 32, 18, 18, kWhite);
    const auto ring = outline(10, 32, 18, 18, 1, kSwatchRim);
    want.insert(want.end(), ring.begin(), ring.end());
    EXPECT_EQ(geom, want);
    expectHitNear(hits[0], {"swatch:transparent", 10, 32, 18, 18, "transparent"}, "recent");
}

// Such entries still take up a place in the grid, so the second one is at x = 30. The check is on
// the fills alone and leaves the rims open.
TEST_F(SwatchGridTest, UnreadableColoursDrawBlack) {
    grid({"red", "#12345"}, false, "#000000");
    EXPECT_TRUE(containsRun(geom, plainRect(10, 32, 18, 18, kBlack)));
    EXPECT_TRUE(containsRun(geom, plainRect(30, 32, 18, 18, kBlack)));
}

// The row's top is 100 * s, but W is passed through as it is, so a test at scale 2 has to double
// the width itself. Field states are looked up under the hit id, "field:h" for the key "h".
class SliderRowTest : public AtlasTest {
protected:
    void row(float fraction, const std::vector<ColorPickerTrackStop>& track = {}, float W = 300, float s = 1,
             bool withAtlas = true, std::string label = "H") {
        appendColorPickerSliderRow("h", label, 100 * s, fraction, track, withAtlas ? atlas.get() : nullptr, s, glyphs,
                                   W, geom, hits, fields);
        expectWellFormed(geom, "row");
        expectWellFormed(glyphs, "row");
    }
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
    std::map<std::string, FieldLiveState> fields;
};

// At width 300 the field ends at the right margin: 300 - 10 - 48 = 242. The track runs from 34 to
// 6 before the field, which leaves 202. It is drawn from y = 102 to 116, and its hit box reaches 4
// further up and down, 98 to 120, to cover the whole knob.
TEST_F(SliderRowTest, HitsOfTrackAndField) {
    row(0.5f);
    ASSERT_EQ(hits.size(), 2u);
    expectHitNear(hits[0], {"slider:h", 34, 98, 202, 22, std::nullopt}, "slider");
    expectHitNear(hits[1], {"field:h", 242, 99, 48, 20, std::nullopt}, "field");
    hits.clear();
    row(0.5f, {}, 600, 2);
    expectHitNear(hits[0], {"slider:h", 68, 196, 404, 44, std::nullopt}, "slider at dpi 192");
    expectHitNear(hits[1], {"field:h", 484, 198, 96, 40, std::nullopt}, "field at dpi 192");
}

// The usual sum would leave 100 - 98 = 2 pixels of track, so the minimum of 30 applies. The field
// follows the track at 34 + 30 + 6 = 70 and ends at 118, past the panel's own width of 100.
TEST_F(SliderRowTest, NarrowPanelKeepsAThirtyWideTrack) {
    row(1, {}, 100);
    expectHitNear(hits[0], {"slider:h", 34, 98, 30, 22, std::nullopt}, "slider");
    expectHitNear(hits[1], {"field:h", 70, 99, 48, 20, std::nullopt}, "field");
    EXPECT_TRUE(hasKnobAt(geom, 64, 102));
}

// The knob's centre is 34 + 202 * fraction after clamping, so 0.25 gives 84.5. NaN ends up at the
// right end, like plus infinity, and a finite number always reaches the vertices.
TEST_F(SliderRowTest, KnobIsClampedToTheTrack) {
    struct Case {
        float fraction;
        float kx;
    };
    const Case cases[] = {{0, 34},     {0.25f, 84.5f}, {1, 236},    {360.0f / 359.0f, 236}, {7, 236},
                          {-0.1f, 34}, {kNaNf, 236},   {kInff, 236}, {-kInff, 34}};
    for (const Case& c : cases) {
        // Without this, a knob left over from an earlier case at the same place would satisfy the
        // search.
        geom.clear();
        row(c.fraction);
        EXPECT_TRUE(hasKnobAt(geom, c.kx, 102)) << c.fraction;
        EXPECT_TRUE(containsRun(geom, outline(c.kx - 5, 98, 10, 22, 1, kKnobRim))) << c.fraction;
    }
}

// The track: one blended quad per pair of stops, left vertices in the first
// colour, right in the second, then the grey rim.
TEST_F(SliderRowTest, TrackBlendsBetweenConsecutiveStops) {
    // Each quad is six vertices: index 0 is top left, 1 top right, 2 bottom right and 5 bottom
    // left. The middle stop lies at 34 + 202 * 0.5 = 135, shared by both quads. The rim's four
    // edges take the next 24 vertices, 12 to 35.
    const Float4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    row(0, {{0, red}, {0.5f, green}, {1, blue}}, 300, 1, false, "");
    ASSERT_GE(geom.size(), 12u);
    const auto at = [&](size_t i) { return std::make_pair(geom[i].position, geom[i].color()); };
    // Vertices store packed colours, so the expected ones make the same trip through packing and
    // any rounding matches.
    const Float4 r = GeomVertexGPU::unpackColor(GeomVertexGPU::packColor(red));
    const Float4 g = GeomVertexGPU::unpackColor(GeomVertexGPU::packColor(green));
    const Float4 b = GeomVertexGPU::unpackColor(GeomVertexGPU::packColor(blue));
    EXPECT_EQ(at(0), std::make_pair(Float2{34, 102}, r));
    EXPECT_EQ(at(1), std::make_pair(Float2{135, 102}, g));
    EXPECT_EQ(at(2), std::make_pair(Float2{135, 116}, g));
    EXPECT_EQ(at(5), std::make_pair(Float2{34, 116}, r));
    EXPECT_EQ(at(6), std::make_pair(Float2{135, 102}, g));
    EXPECT_EQ(at(7), std::make_pair(Float2{236, 102}, b));
    const auto rim = outline(34, 102, 202, 14, 1, {0.81f, 0.81f, 0.81f, 1});
    EXPECT_EQ(std::vector<GeomVertexGPU>(geom.begin() + 12, geom.begin() + 36), rim);
    EXPECT_TRUE(glyphs.empty());  // no label and an idle, empty field

    geom.clear();
    row(0, {{0, red}}, 300, 1, false, "");
    EXPECT_EQ(std::vector<GeomVertexGPU>(geom.begin(), geom.begin() + 24), rim) << "one stop: no fill";
}

// The state holds the text, the editing flag, the caret and the two selection ends. Caret and
// selection are set here on purpose, to show that the flag alone decides whether they are drawn.
TEST_F(SliderRowTest, IdleFieldIsAGreyBoxWithItsText) {
    fields["field:h"] = {"120", false, 1, 0, 3};
    row(0.5f);
    EXPECT_TRUE(containsRun(geom, plainRect(242, 99, 48, 20, kWhite)));
    EXPECT_TRUE(containsRun(geom, outline(242, 99, 48, 20, 1, {0.75f, 0.75f, 0.75f, 1})));
    EXPECT_FALSE(containsRun(geom, outline(242, 99, 48, 20, 1.4f, kAccent)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label("H", 10, 104, 10, kMuted)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label("120", 246, 103, 10, kInk)));
    // Neither caret nor selection while the field is not being edited.
    EXPECT_FALSE(containsRun(geom, plainRect(246 + measureUITextPrefix(1, "120", 10, 1), 102, 1, 14, kInk)));
}

// The box doubles with the scale, but its 1.4 rim, the text inset of 4, the selection inset of 2
// and the caret inset of 3 do not. The selection is therefore 40 - 2 * 2 = 36 high and the caret
// 40 - 2 * 3 = 34.
TEST_F(SliderRowTest, EditedFieldShowsSelectionAndCaretInDevicePixels) {
    const float s = 2;
    fields["field:h"] = {"120", true, 3, 1, 3};
    row(0.5f, {}, 300 * s, s);
    const float fx = 484, fy = 198;
    // The rim width and the insets are device pixels at every scale.
    EXPECT_TRUE(containsRun(geom, outline(fx, fy, 96, 40, 1.4f, kAccent)));
    const float a = measureUITextPrefix(1, "120", 10, s), b = measureUITextPrefix(3, "120", 10, s);
    // Guards the next check: with equal prefix widths the selection would be an empty quad and
    // prove nothing.
    ASSERT_GT(b, a);
    EXPECT_TRUE(containsRun(geom, plainRect(fx + 4 + a, fy + 2, b - a, 36, {0.68f, 0.8f, 1.0f, 0.55f})));
    EXPECT_TRUE(containsRun(geom, plainRect(fx + 4 + b, fy + 3, 1, 34, kInk)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label("120", fx + 4, fy + 14, 10, kInk, s)));
}

// The search goes by colour over all vertices, so even a selection quad of zero width would be
// caught.
TEST_F(SliderRowTest, EqualSelectionEndsShowOnlyTheCaret) {
    fields["field:h"] = {"120", true, 2, 2, 2};
    row(0.5f);
    const float c = measureUITextPrefix(2, "120", 10, 1);
    EXPECT_TRUE(containsRun(geom, plainRect(246 + c, 102, 1, 14, kInk)));
    for (size_t i = 0; i < geom.size(); ++i)
        EXPECT_NE(geom[i].packedColor, GeomVertexGPU::packColor({0.68f, 0.8f, 1.0f, 0.55f})) << i;
}

TEST_F(SliderRowTest, WithoutAnAtlasOnlyGeometryAndHits) {
    fields["field:h"] = {"120", true, 3, 0, 3};
    row(0.5f, {}, 300, 1, false);
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(hits.size(), 2u);
    // The field draws only its box and rim without an atlas.
    EXPECT_TRUE(containsRun(geom, outline(242, 99, 48, 20, 1.4f, kAccent)));
    EXPECT_FALSE(containsRun(geom, plainRect(246 + measureUITextPrefix(3, "120", 10, 1), 102, 1, 14, kInk)));
}

// The track height and position are taken as device pixels, while the knob's own measures scale:
// half width 5 * 2 = 10, so x runs from 40 to 60, and a reach of 4 * 2 = 8, so y runs from 2 to
// 32.
TEST(ColorPickerSliderKnobTest, BlockReachesFourBeyondTheTrack) {
    std::vector<GeomVertexGPU> geom;
    appendColorPickerSliderKnob(50, 10, 14, 2, geom);
    std::vector<GeomVertexGPU> want = plainRect(40, 2, 20, 30, kWhite);
    const auto rim = outline(40, 2, 20, 30, 2, kKnobRim);
    want.insert(want.end(), rim.begin(), rim.end());
    EXPECT_EQ(geom, want);
}

}  // namespace
