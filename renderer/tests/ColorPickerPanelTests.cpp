// The colour picker panel: the layout of every tab at 96 and 192 DPI, the
// hits in order, what the colour tabs show for a colour, the frame drawn
// first and last, building without an atlas, and hostile inputs.

#include "renderer/ColorPickerPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/ColorPickerControls.h"
#include "renderer/tests/ColorPickerTestSupport.h"

namespace {

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::expectWellFormed;
using GraphPanelTestSupport::plainRect;

// The colours are written out here instead of being read from the panel, so a changed title bar or
// tab fill fails these tests until the new value is entered by hand.
constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1};
constexpr Float4 kSelectedTab{0.90f, 0.94f, 1.00f, 1};

// The id, the position and the anchor numbers are arbitrary, since a test below shows that the
// panel does not depend on them. The tab is set on the finished state, after init. The transparent
// swatch is offered unless a test switches it off.
ColorPickerPanelState pickerState(const std::string& color, ColorPickerTab tab = ColorPickerTab::palette,
                                  bool allowGradient = false, std::vector<std::string> recents = {}) {
    ColorPickerPanelState st =
        ColorPickerPanelState::init(4, color, 100, 200, 10, 20, 30, 40, allowGradient, true, std::move(recents), {});
    st.tab = tab;
    return st;
}

// Takes the ids from the palette itself, in its order, with "transparent" for an entry that has no
// colour. A new palette entry changes this list by itself, but the positions and heights written
// as numbers below still describe 45 entries.
std::vector<std::string> paletteIds() {
    std::vector<std::string> ids;
    for (const auto& c : ColorPickerPalette::colors()) ids.push_back("swatch:" + c.value_or("transparent"));
    return ids;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Hit lists are compared in order, so the order inside these pieces counts too. At 96 DPI the
// title ends at x 276 and close begins at 280, so a press on the cross does not fall into the
// title's rectangle.
const std::vector<std::string> kFrame = {"close", "title"};
const std::vector<std::string> kThreeTabs = {"tab:palette", "tab:hsb", "tab:rgb"};

// Puts both vertex lists of each panel through expectWellFormed, so a test that looks for a few
// rectangles still checks the whole output. gtest makes a new fixture object for each test, so
// texts put into fields do not reach the next one.
class ColorPickerPanelTest : public AtlasTest {
protected:
    // A null atlas stands for a panel built before text can be drawn. fields is handed over on
    // each call, so a test has to fill it before it calls build.
    ColorPickerPanel build(const ColorPickerPanelState& st, int64_t dpi = 96, bool withAtlas = true) {
        ColorPickerPanel p = buildColorPickerPanel(st, withAtlas ? atlas.get() : nullptr, dpi, fields);
        expectWellFormed(p.geometry, "geometry");
        expectWellFormed(p.glyphs, "glyphs");
        return p;
    }
    std::map<std::string, FieldLiveState> fields;
};

// Swatches are 18 wide at a pitch of 20, twelve to a row. The last of 45 has index 44 = 3 x 12 +
// 8, which puts it at x 10 + 8 x 20 = 170 and y 32 + 3 x 20 = 92. The eyedropper ends at 158 + 24
// = 182, and a margin of 8 gives the height of 190.
TEST_F(ColorPickerPanelTest, PaletteTabLayoutAt96Dpi) {
    const ColorPickerPanel p = build(pickerState("#ff3b30"));
    EXPECT_EQ(p.height, 190);
    // Two frame hits come first, so the swatches take indexes 2 to 46, the tabs 47 to 49 and the
    // eyedropper 50. The checks by index below rest on this order.
    EXPECT_EQ(idsOf(p.hits), concat(concat(concat(kFrame, paletteIds()), kThreeTabs), {"picker"}));
    expectHitNear(p.hits[0], {"close", 280, 4, 16, 16, std::nullopt}, "close");
    expectHitNear(p.hits[1], {"title", 0, 0, 276, 24, std::nullopt}, "title");
    expectHitNear(p.hits[2], {"swatch:transparent", 10, 32, 18, 18, AppLocalization::lookup("色なし（透明）")}, "grid top");
    expectHitNear(p.hits[46], {"swatch:#555555", 170, 92, 18, 18, "#555555"}, "grid bottom at 110");
    // Three tabs share the inner width of 280 with two gaps of 4, so each is 272 / 3 = 90.67 wide
    // and the next one starts tw + 4 further right.
    const float tw = (280 - 8) / 3.0f;
    expectHitNear(p.hits[47], {"tab:palette", 10, 118, tw, 22, std::nullopt}, "tab 0");
    expectHitNear(p.hits[48], {"tab:hsb", 14 + tw, 118, tw, 22, std::nullopt}, "tab 1");
    expectHitNear(p.hits[49], {"tab:rgb", 18 + 2 * tw, 118, tw, 22, std::nullopt}, "tab 2");
    expectHitNear(p.hits[50], {"picker", 10, 158, 280, 24, std::nullopt}, "eyedropper");

    // The body first, the title bar next, the panel outline last.
    const std::vector<GeomVertexGPU>& g = p.geometry;
    // A rectangle takes 6 vertices and an outline 24. The slices below reach 24 vertices in from
    // either end, and the assert stops the test before they could run past a short list.
    ASSERT_GT(g.size(), 36u);
    EXPECT_EQ(std::vector<GeomVertexGPU>(g.begin(), g.begin() + 6), plainRect(0, 24, 300, 166, kWhite));
    EXPECT_EQ(std::vector<GeomVertexGPU>(g.begin() + 6, g.begin() + 12), plainRect(0, 0, 300, 24, kTitleBar));
    EXPECT_EQ(std::vector<GeomVertexGPU>(g.end() - 24, g.end()), outline(0, 0, 300, 190, 1, kRim));
    // The cross is centred on the close hit, at 280 + 8 = 288 and 4 + 8 = 12, and reaches 0.28 x
    // 16 = 4.48 each way. The order of the two strokes matters, because they are compared as one
    // run of vertices.
    std::vector<GeomVertexGPU> cross;
    appendLineQuad(cross, 288 - 4.48f, 12 - 4.48f, 288 + 4.48f, 12 + 4.48f, 1.5f, kWhite);
    appendLineQuad(cross, 288 - 4.48f, 12 + 4.48f, 288 + 4.48f, 12 - 4.48f, 1.5f, kWhite);
    EXPECT_EQ(std::vector<GeomVertexGPU>(g.begin() + 12, g.begin() + 24), cross);

    // The palette tab is the selected one; the live colour rings its swatch.
    EXPECT_TRUE(containsRun(g, plainRect(10, 118, tw, 22, kSelectedTab)));
    EXPECT_TRUE(containsRun(g, outline(10, 118, tw, 22, 1, kAccent)));
    EXPECT_TRUE(containsRun(g, outline(14 + tw, 118, tw, 22, 1, kRim)));
    // #ff3b30 is the second swatch, after the transparent one, so its ring lies at x 10 + 20 = 30.
    // It is 2 wide, where the selected tab's outline in the same colour is 1.
    EXPECT_TRUE(containsRun(g, outline(30, 32, 18, 18, 2, kAccent)));
    EXPECT_TRUE(containsRun(g, plainRect(10, 158, 280, 24, kWhite)));
    EXPECT_TRUE(containsRun(g, outline(10, 158, 280, 24, 1, kRim)));

    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("色を選択"), 8, 5, 10.5f, kWhite)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("パレット"), 18, 122.5f, 10, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("HSB", 22 + tw, 122.5f, 10, kInk)));
    EXPECT_TRUE(containsGlyphRun(
        p.glyphs, label(AppLocalization::lookup("画面から色を取得（スポイト）"), 18, 163.5f, 10, kInk)));
}

// Without the transparent swatch 44 remain, which still need four rows, so the grid keeps its
// bottom at 110. The row of recents takes y 118, where the tabs stood, and pushes the rest down by
// 18 + 8 = 26: the tabs to 144 and the eyedropper to 184.
TEST_F(ColorPickerPanelTest, RecentColoursStandUnderThePalette) {
    ColorPickerPanelState st = pickerState("#000000", ColorPickerTab::palette, false, {"#112233", "transparent"});
    st.allowTransparent = false;
    const ColorPickerPanel p = build(st);
    EXPECT_EQ(p.height, 190 + 26);
    const UIHit* recent = hit(p.hits, "swatch:#112233");
    ASSERT_NE(recent, nullptr);
    expectHitNear(*recent, {"swatch:#112233", 10, 118, 18, 18, "#112233"}, "first recent");
    // The no-colour swatch is not offered, but a recent "transparent" is.
    expectHitNear(p.hits[2 + 44 + 1], {"swatch:transparent", 30, 118, 18, 18, "transparent"}, "second recent");
    EXPECT_EQ(hit(p.hits, "tab:palette")->y, 144);
    EXPECT_EQ(hit(p.hits, "picker")->y, 184);
}

TEST_F(ColorPickerPanelTest, EveryLengthDoublesAt192Dpi) {
    const ColorPickerPanelState states[] = {pickerState("#ff3b30"), pickerState("#336699", ColorPickerTab::hsb),
                                            pickerState("#336699", ColorPickerTab::rgb, true)};
    for (const ColorPickerPanelState& st : states) {
        // Both builds go without the atlas, so the loop compares lengths alone. Scaled text is
        // checked once, after the loop.
        const ColorPickerPanel one = build(st, 96, false), two = build(st, 192, false);
        EXPECT_EQ(two.height, 2 * one.height) << toString(st.tab);
        ASSERT_EQ(two.hits.size(), one.hits.size());
        for (size_t i = 0; i < one.hits.size(); ++i) {
            const UIHit& h = one.hits[i];
            expectHitNear(two.hits[i], {h.id, 2 * h.x, 2 * h.y, 2 * h.w, 2 * h.h, h.tooltip}, "dpi 192");
        }
        EXPECT_EQ(two.geometry.size(), one.geometry.size()) << toString(st.tab);
    }
    const ColorPickerPanel p = build(pickerState("#ff3b30"), 192);
    EXPECT_EQ(p.height, 380);
    // The font size stays 10.5 and is multiplied by the last argument, while the position is
    // already in scaled pixels: 2 x 8 and 2 x 5.
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("色を選択"), 16, 10, 10.5f, kWhite, 2)));
}

TEST_F(ColorPickerPanelTest, DpiBelowOneCountsAs96) {
    const ColorPickerPanelState st = pickerState("#336699", ColorPickerTab::hsb);
    const ColorPickerPanel want = build(st, 96);
    // The smallest int64 is a case of its own, because negating it or taking its absolute value
    // overflows.
    for (const int64_t dpi : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::min()}) {
        const ColorPickerPanel p = build(st, dpi);
        EXPECT_EQ(p.height, want.height) << dpi;
        EXPECT_EQ(p.geometry, want.geometry) << dpi;
        EXPECT_EQ(p.hits, want.hits) << dpi;
        EXPECT_EQ(p.glyphs, want.glyphs) << dpi;
    }
    EXPECT_EQ(colorPickerScale(0), 1);
    EXPECT_EQ(colorPickerScale(144), 1.5f);
}

// With no palette grid the tabs move up to 32. The colour bar follows at 64, the readout at 90,
// the tracks at 108, 136 and 164, the buttons at 196 and the eyedropper at 228, which ends at 252;
// the margin of 8 makes 260.
TEST_F(ColorPickerPanelTest, HsbTabOfPureRed) {
    const ColorPickerPanel p = build(pickerState("#ff0000", ColorPickerTab::hsb));
    EXPECT_EQ(p.height, 260);
    EXPECT_EQ(idsOf(p.hits), concat(concat(kFrame, kThreeTabs), {"slider:h", "field:h", "slider:s", "field:s",
                                                                 "slider:b", "field:b", "cancel", "ok", "picker"}));
    // The track is 14 high from 108 and its hit reaches 4 beyond it above and below, from 104 to
    // 126. The knob has the same height, so it can be grabbed where it stands out over the track.
    expectHitNear(*hit(p.hits, "slider:h"), {"slider:h", 34, 104, 202, 22, std::nullopt}, "hue");
    expectHitNear(*hit(p.hits, "field:b"), {"field:b", 242, 161, 48, 20, std::nullopt}, "brightness field");
    expectHitNear(*hit(p.hits, "cancel"), {"cancel", 114, 196, 84, 24, std::nullopt}, "cancel");
    expectHitNear(*hit(p.hits, "ok"), {"ok", 206, 196, 84, 24, std::nullopt}, "ok");
    expectHitNear(*hit(p.hits, "picker"), {"picker", 10, 228, 280, 24, std::nullopt}, "eyedropper");

    const auto& g = p.geometry;
    EXPECT_TRUE(containsRun(g, plainRect(10, 64, 280, 22, {1, 0, 0, 1})));
    EXPECT_TRUE(containsRun(g, outline(10, 64, 280, 22, 1, kRim)));
    EXPECT_TRUE(hasKnobAt(g, 34, 108));   // hue 0
    // A track runs from x 34 to 34 + 202 = 236, so a value of 0 sits at the left end and a full
    // one at the right.
    EXPECT_TRUE(hasKnobAt(g, 236, 136));  // saturation 100
    EXPECT_TRUE(hasKnobAt(g, 236, 164));  // brightness 100
    // The hue track runs through the seven hues, red to yellow first.
    std::vector<GeomVertexGPU> firstHue;
    appendColorPickerBlendQuad(firstHue, 34, 34 + 202 / 6.0f, 108, 14, {1, 0, 0, 1}, {1, 1, 0, 1});
    EXPECT_TRUE(containsRun(g, firstHue));
    EXPECT_TRUE(containsRun(g, plainRect(206, 196, 84, 24, kAccent)));
    EXPECT_TRUE(containsRun(g, plainRect(114, 196, 84, 24, kWhite)));

    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("255r 0g 0b", 10, 90, 9.5f, kMuted)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("色相"), 10, 110, 10, kMuted)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("キャンセル"), 122, 201.5f, 10, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("OK", 214, 201.5f, 10, kWhite)));
    // The HSB tab is selected.
    const float tw = (280 - 8) / 3.0f;
    EXPECT_TRUE(containsRun(g, plainRect(14 + tw, 64 - 32, tw, 22, kSelectedTab)));
}

// A colour without components gives the sliders black to start from, so the three knobs stand at
// the left end. Blue has the id b2, which keeps it apart from the b of brightness on the HSB tab.
TEST_F(ColorPickerPanelTest, RgbTabOfTransparentShowsBlack) {
    const ColorPickerPanel p = build(pickerState("transparent", ColorPickerTab::rgb));
    EXPECT_EQ(p.height, 260);
    EXPECT_EQ(idsOf(p.hits), concat(concat(kFrame, kThreeTabs), {"slider:r", "field:r", "slider:g", "field:g",
                                                                 "slider:b2", "field:b2", "cancel", "ok", "picker"}));
    EXPECT_TRUE(containsRun(p.geometry, plainRect(10, 64, 280, 22, kBlack)));
    for (const float t : {108.0f, 136.0f, 164.0f}) EXPECT_TRUE(hasKnobAt(p.geometry, 34, t)) << t;
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("0r 0g 0b", 10, 90, 9.5f, kMuted)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("B", 10, 166, 10, kMuted)));
}

// The components are 255, 128 and 0. Green puts its knob at 34 + 202 x 128 / 255 = 135.4, while
// red and blue stand at the two ends. The hex digits are upper case here, which must read the
// same.
TEST_F(ColorPickerPanelTest, RgbKnobsFollowTheComponents) {
    const ColorPickerPanel p = build(pickerState("#FF8000", ColorPickerTab::rgb));
    EXPECT_TRUE(hasKnobAt(p.geometry, 236, 108));
    EXPECT_TRUE(hasKnobAt(p.geometry, 34 + 202 * (128 / 255.0f), 136));
    EXPECT_TRUE(hasKnobAt(p.geometry, 34, 164));
    // The green track runs from the colour without green to the colour with all of it.
    std::vector<GeomVertexGPU> green;
    appendColorPickerBlendQuad(green, 34, 236, 136, 14, {1, 0, 0, 1}, {1, 1, 0, 1});
    EXPECT_TRUE(containsRun(p.geometry, green));
}

// While no kind is set the tab holds just the row of kinds and the buttons. Four tabs with three
// gaps of 4 are 268 / 4 = 67 wide at a pitch of 71; three kinds with two gaps of 6 are 268 / 3 =
// 89.33 wide.
TEST_F(ColorPickerPanelTest, GradientTabOffersFourTabsAndTheEditor) {
    ColorPickerPanelState st = pickerState("#ff0000", ColorPickerTab::gradient, true);
    ColorPickerPanel p = build(st);
    EXPECT_EQ(p.height, 182);
    EXPECT_EQ(idsOf(p.hits), concat(kFrame, {"tab:palette", "tab:hsb", "tab:rgb", "tab:gradient", "gtype:",
                                             "gtype:linear", "gtype:radial", "cancel", "ok", "picker"}));
    for (size_t i = 0; i < 4; ++i)
        expectHitNear(p.hits[2 + i], {p.hits[2 + i].id, 10 + 71.0f * i, 32, 67, 22, std::nullopt}, "tab");
    expectHitNear(*hit(p.hits, "gtype:"), {"gtype:", 10, 64, (280 - 12) / 3.0f, 22, std::nullopt}, "kind");
    expectHitNear(*hit(p.hits, "ok"), {"ok", 206, 118, 84, 24, std::nullopt}, "ok");

    // A kind opens the editor between the row of kinds and the buttons. It starts at 64 + 22 + 8 =
    // 94 and moves the buttons from 118 to 290, so the height grows by the same 172, from 182 to
    // 354.
    st.gradType = "linear";
    p = build(st);
    EXPECT_EQ(p.height, 354);
    EXPECT_EQ(hit(p.hits, "gradbar")->y, 94);
    EXPECT_EQ(hit(p.hits, "ok")->y, 290);
}

TEST_F(ColorPickerPanelTest, ThreeTabsWithoutGradients) {
    const ColorPickerPanel p = build(pickerState("#ff0000", ColorPickerTab::hsb, false));
    EXPECT_EQ(hit(p.hits, "tab:gradient"), nullptr);
    EXPECT_EQ(hit(p.hits, "tab:rgb")->w, (280 - 8) / 3.0f);
}

// Layout must not depend on measured text: otherwise the panel's height and its hits would shift
// once an atlas is there. The four states cover one tab each.
TEST_F(ColorPickerPanelTest, WithoutAnAtlasTheSameGeometryAndHitsButNoGlyphs) {
    ColorPickerPanelState grad = pickerState("#ff0000", ColorPickerTab::gradient, true, {"#123456"});
    grad.gradType = "radial";
    grad.gradStops.push_back({0.5, "#00ff00", 0.5});
    const ColorPickerPanelState states[] = {pickerState("#ff3b30", ColorPickerTab::palette, false, {"#123456"}),
                                            pickerState("#336699", ColorPickerTab::hsb),
                                            pickerState("#336699", ColorPickerTab::rgb), grad};
    for (const ColorPickerPanelState& st : states) {
        const ColorPickerPanel with = build(st, 96, true), without = build(st, 96, false);
        EXPECT_FALSE(with.glyphs.empty()) << toString(st.tab);
        EXPECT_TRUE(without.glyphs.empty()) << toString(st.tab);
        EXPECT_EQ(without.height, with.height) << toString(st.tab);
        EXPECT_EQ(without.hits, with.hits) << toString(st.tab);
        EXPECT_EQ(without.geometry, with.geometry) << toString(st.tab);
    }
}

// The live text wins over the value taken from the colour: red has saturation 100, yet 55 is
// drawn. The entry is found by the field's hit id, and its outline turns to the accent colour at
// 1.4, while the hue field, without an entry, keeps a thin grey one.
TEST_F(ColorPickerPanelTest, FieldTextsReachTheirFields) {
    fields["field:s"] = {"55", true, 1, std::nullopt, std::nullopt};
    const ColorPickerPanel p = build(pickerState("#ff0000", ColorPickerTab::hsb));
    EXPECT_TRUE(containsRun(p.geometry, outline(242, 133, 48, 20, 1.4f, kAccent)));
    EXPECT_TRUE(containsRun(p.geometry, outline(242, 105, 48, 20, 1, {0.75f, 0.75f, 0.75f, 1})));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("55", 246, 137, 10, kInk)));
}

// The builder reads neither position nor anchor nor the drag index.
TEST_F(ColorPickerPanelTest, UnreadFieldsDoNotChangeThePanel) {
    // Equal output means that a panel that is merely moved needs no rebuild. A field has to leave
    // this list once the builder starts to read it.
    const ColorPickerPanelState st = pickerState("#ff0000", ColorPickerTab::hsb);
    ColorPickerPanelState moved = st;
    moved.x = 900;
    moved.y = -40;
    moved.anchorW = 1e30f;
    moved.id = 99;
    moved.originalColor = "bogus";
    moved.gradDragStopIdx = 5;
    const ColorPickerPanel a = build(st), b = build(moved);
    EXPECT_EQ(a.geometry, b.geometry);
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(a.glyphs, b.glyphs);
}

// Text that is not a colour is shown as black. The later states go through build as well, so their
// vertices are checked by expectWellFormed and the test asks for more than the absence of a crash.
TEST_F(ColorPickerPanelTest, HostileStatesBuildWithoutNaNs) {
    ColorPickerPanelState bad = pickerState("not a colour", ColorPickerTab::hsb, true, {"", "#zzzzzz", "none"});
    ColorPickerPanel p = build(bad);
    EXPECT_TRUE(containsRun(p.geometry, plainRect(10, 64, 280, 22, kBlack)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("0r 0g 0b", 10, 90, 9.5f, kMuted)));

    bad.tab = ColorPickerTab::gradient;
    bad.gradType = "radial";
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Infinities and 1e300 are stopped by ordinary limits, but a comparison with NaN is false, so
    // NaN slips through a limit written as one. Both kinds are needed here.
    bad.gradStops = {{nan, "bogus", nan}, {inf, "#ff0000", -inf}, {-1e300, "#00ff00", 1e300}};
    bad.gradAngle = bad.gradCx = bad.gradCy = bad.gradAspect = bad.gradRadius = nan;
    bad.gradStopIdx = 0;
    Gradient g;
    g.stops = std::vector<GradientStop>{{nan, std::nullopt, nan, nan}, {inf, "x", std::nullopt, std::nullopt}};
    bad.gradRecents = {g};
    p = build(bad);
    EXPECT_GT(p.height, 0);
    EXPECT_NE(hit(p.hits, "slider:gradius"), nullptr);

    // The largest int64 divided by 96 is about 9.6e16. Even without a cap, lengths of a few
    // hundred times that stay far below the float limit of 3.4e38, so the results have to be
    // finite.
    for (const int64_t dpi : {int64_t{1}, int64_t{100000}, std::numeric_limits<int64_t>::max()}) {
        const ColorPickerPanel huge = build(bad, dpi, false);
        EXPECT_TRUE(std::isfinite(huge.height)) << dpi;
        for (const UIHit& h : huge.hits) EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.w)) << h.id;
    }
}

}  // namespace
