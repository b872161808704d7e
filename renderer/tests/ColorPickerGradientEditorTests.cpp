// The gradient tab of the colour picker: the layout of each kind (none,
// linear, radial), recent gradients, the bar in sorted order over its
// checkerboard, markers and their hits in stored order, the selected stop's
// rows, the kind sliders' fractions, and stops that hold no usable number.

#include "renderer/ColorPickerGradientEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/ColorPickerControls.h"
#include "renderer/tests/ColorPickerTestSupport.h"

namespace {

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::expectWellFormed;
using GraphPanelTestSupport::plainRect;

// Builds the whole gradient editor from a panel state and looks for expected runs of vertices,
// glyphs and hit boxes in the result. Most tests start from gradientState, change a few fields,
// call the fixture's build and then search its output, since the editor draws too much to compare
// in full. Each build starts from empty lists, so a test that compares two builds copies the
// first. Vertical positions add up from the top: selector, optional recents, bar, markers, reset
// button, the selected stop's rows and then the sliders of the kind.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Float4 kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};
constexpr Float4 kCheckerGrey{0.867f, 0.867f, 0.867f, 1};
constexpr Float4 kDeleteRed{0.93f, 0.2f, 0.2f, 1};
constexpr Float4 kSelectedFill{0.90f, 0.94f, 1.00f, 1};
constexpr float kTop = 150;  // where the editor starts in these tests

// Leaves the default stops in place, white at 0 and #1565c0 at 1, with stop 0 selected. An empty
// type means no gradient.
ColorPickerPanelState gradientState(const std::string& type) {
    ColorPickerPanelState st = ColorPickerPanelState::init(1, "#ff0000", 0, 0, 0, 0, 0, 0, true, false, {}, {});
    st.tab = ColorPickerTab::gradient;
    st.gradType = type;
    return st;
}

// Uses the editor's own quad helper, so a match proves the extent and the colours of a blend but
// not how its vertices are arranged.
std::vector<GeomVertexGPU> blend(float x0, float x1, float y, float h, Float4 l, Float4 r) {
    std::vector<GeomVertexGPU> out;
    appendColorPickerBlendQuad(out, x0, x1, y, h, l, r);
    return out;
}

// The first segment of a stop marker's rim (from angle 0 to one fourteenth
// of the circle) as a stroke.
std::vector<GeomVertexGPU> firstRimStroke(float cx, float cy, float width, Float4 colour) {
    // The radius of 6 is not scaled, so this helper fits builds at scale 1. One segment is enough
    // to tell a marker's centre, rim width and rim colour.
    const float a = 2 * 3.1415925f / 14;
    std::vector<GeomVertexGPU> out;
    appendLineQuad(out, cx + 6 * std::cos(0.0f), cy, cx + 6 * std::cos(a), cy + 6 * std::sin(a), width, colour);
    return out;
}

// Counts vertices, not shapes: a rectangle or a stroke adds 6 and a triangle 3. Colours are
// compared once packed, as the vertices store them.
size_t countColour(const std::vector<GeomVertexGPU>& geom, Float4 c) {
    const uint32_t packed = GeomVertexGPU::packColor(c);
    size_t n = 0;
    for (const GeomVertexGPU& v : geom) n += v.packedColor == packed;
    return n;
}

// Top and width are scaled here, so a test gives only s. The field states are not cleared between
// builds. The returned value is the y at which the editor's content ends.
class GradientEditorTest : public AtlasTest {
protected:
    float build(const ColorPickerPanelState& st, bool withAtlas = true, float s = 1) {
        geom.clear();
        glyphs.clear();
        hits.clear();
        WinAnnotGlyphAtlas* a = withAtlas ? atlas.get() : nullptr;
        const float bottom = appendColorPickerGradientEditor(st, kTop * s, s, 300 * s, a, fields, geom, glyphs, hits);
        expectWellFormed(geom, "editor");
        expectWellFormed(glyphs, "editor");
        return bottom;
    }
    std::map<std::string, FieldLiveState> fields;
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
};

// The selector takes 30 and the hint 24. The three options share 300 - 2 * 10 = 280 less two gaps
// of 6, so each is 268 / 3, about 89.3 wide.
TEST_F(GradientEditorTest, NoKindShowsTheSelectorAndTheHintOnly) {
    EXPECT_EQ(build(gradientState("")), 150 + 30 + 24);
    EXPECT_EQ(idsOf(hits), (std::vector<std::string>{"gtype:", "gtype:linear", "gtype:radial"}));
    const float ow = (280 - 12) / 3.0f;
    expectHitNear(hits[0], {"gtype:", 10, 150, ow, 22, std::nullopt}, "none");
    expectHitNear(hits[1], {"gtype:linear", 10 + ow + 6, 150, ow, 22, std::nullopt}, "linear");
    expectHitNear(hits[2], {"gtype:radial", 10 + 2 * (ow + 6), 150, ow, 22, std::nullopt}, "radial");
    // "None" is the selected option.
    EXPECT_TRUE(containsRun(geom, plainRect(hits[0].x, 150, ow, 22, kSelectedFill)));
    EXPECT_TRUE(containsRun(geom, outline(hits[0].x, 150, ow, 22, 1, kAccent)));
    EXPECT_TRUE(containsRun(geom, plainRect(hits[1].x, 150, ow, 22, kWhite)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("なし"), 18, 154.5f, 10, kInk)));
    EXPECT_TRUE(containsGlyphRun(
        glyphs, label(AppLocalization::lookup("「線形」または「円形」を選ぶとグラデーションを編集できます"), 10, 180,
                      9.5f, kMuted)));
    EXPECT_EQ(countColour(geom, kCheckerGrey), 0u);
}

// The bar is at 180, the markers at 208 and the reset button at 228. The stop's rows begin at 258
// and step by 28: colour 258, position 286, opacity 314. The angle row follows at 342, and 342 +
// 28 + 6 gives the bottom, 376. A slider's track starts 2 below its row's top and its hit box 4
// above the track, so the position slider's hit is at 284.
TEST_F(GradientEditorTest, LinearLayoutWithTheFirstStopSelected) {
    EXPECT_EQ(build(gradientState("linear")), 376);
    EXPECT_EQ(idsOf(hits),
              (std::vector<std::string>{"gtype:", "gtype:linear", "gtype:radial", "gradbar", "gradstop:0", "gradstop:1",
                                        "gradreset", "gradcolor", "slider:gpos", "field:gpos", "slider:gop",
                                        "field:gop", "slider:gangle", "field:gangle"}));
    expectHitNear(*hit(hits, "gradbar"), {"gradbar", 10, 180, 280, 28, std::nullopt}, "bar");
    // A marker is centred on its stop's place on the bar, 10 + 280 * position, and its hit box is
    // 16 wide. At the ends it therefore sticks out 8 beyond the bar, to x = 2 and x = 298.
    expectHitNear(*hit(hits, "gradstop:0"), {"gradstop:0", 2, 208, 16, 20, std::nullopt}, "stop 0");
    expectHitNear(*hit(hits, "gradstop:1"), {"gradstop:1", 282, 208, 16, 20, std::nullopt}, "stop 1");
    expectHitNear(*hit(hits, "gradreset"), {"gradreset", 10, 228, 130, 22, std::nullopt}, "reset");
    expectHitNear(*hit(hits, "gradcolor"), {"gradcolor", 34, 258, 40, 20, std::nullopt}, "colour");
    expectHitNear(*hit(hits, "slider:gpos"), {"slider:gpos", 34, 284, 202, 22, std::nullopt}, "position");
    expectHitNear(*hit(hits, "slider:gop"), {"slider:gop", 34, 312, 202, 22, std::nullopt}, "opacity");
    expectHitNear(*hit(hits, "slider:gangle"), {"slider:gangle", 34, 340, 202, 22, std::nullopt}, "angle");
    // Default angle 90: a quarter of the track.
    EXPECT_TRUE(hasKnobAt(geom, 34 + 202 * 0.25f, 344));
    // The selected stop's swatch shows its colour; its rim is the accent at 2.
    EXPECT_TRUE(containsRun(geom, plainRect(34, 258, 40, 20, kWhite)));
    EXPECT_TRUE(containsRun(geom, firstRimStroke(10, 216, 2, kAccent)));
    EXPECT_TRUE(containsRun(geom, firstRimStroke(290, 216, 1, kInk)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("ポイントをリセット"), 18, 232.5f, 10, kInk)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("色"), 10, 264, 9.5f, kMuted)));
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("角度°"), 10, 346, 10, kMuted)));
}

// The kind's rows start at 342 as for linear, but there are four of them: 342 + 112 + 6 = 460.
TEST_F(GradientEditorTest, RadialLayoutHasFourKindSliders) {
    ColorPickerPanelState st = gradientState("radial");
    st.gradStopIdx = 1;
    EXPECT_EQ(build(st), 342 + 4 * 28 + 6);
    const char* keys[] = {"gcx", "gcy", "gaspect", "gradius"};
    for (int i = 0; i < 4; ++i) {
        const std::string id = std::string("slider:") + keys[i];
        ASSERT_NE(hit(hits, id), nullptr) << id;
        EXPECT_EQ(hit(hits, id)->y, 342 + 28 * i + 2 - 4) << id;
    }
    EXPECT_EQ(hit(hits, "slider:gangle"), nullptr);
    // Centre 0.5, aspect 1 and radius 0.75 as fractions of their ranges.
    EXPECT_TRUE(hasKnobAt(geom, 34 + 101, 344));
    EXPECT_TRUE(hasKnobAt(geom, 34 + 101, 372));
    EXPECT_TRUE(hasKnobAt(geom, 34 + 202 * static_cast<float>(0.8 / 2.8), 400));
    EXPECT_TRUE(hasKnobAt(geom, 34 + 202 * static_cast<float>(0.65 / 1.9), 428));
    // The second stop is selected now.
    EXPECT_TRUE(containsRun(geom, firstRimStroke(290, 216, 2, kAccent)));
    EXPECT_TRUE(containsRun(geom, plainRect(34, 258, 40, 20, colorPickerRGBA("#1565c0"))));
}

// The sliders are chosen by "linear" or not, once the type is not empty. An unknown kind thus gets
// the same height as radial, 460, and no option is highlighted.
TEST_F(GradientEditorTest, AnyOtherKindDrawsTheRadialSliders) {
    EXPECT_EQ(build(gradientState("conic")), 460);
    EXPECT_NE(hit(hits, "slider:gradius"), nullptr);
    // No option is selected for a kind the selector does not offer.
    EXPECT_EQ(countColour(geom, kSelectedFill), 0u);
}

TEST_F(GradientEditorTest, TheLayoutScalesWithTheDpi) {
    ColorPickerPanelState st = gradientState("radial");
    // The third stop brings in the delete button, so its box is scaled and compared as well.
    st.gradStops.push_back({0.5, "#00ff00", 1});
    const float bottom1 = build(st, false, 1);
    const std::vector<UIHit> hits1 = hits;
    EXPECT_EQ(build(st, false, 2), 2 * bottom1);
    ASSERT_EQ(hits.size(), hits1.size());
    for (size_t i = 0; i < hits.size(); ++i)
        expectHitNear(hits[i], {hits1[i].id, 2 * hits1[i].x, 2 * hits1[i].y, 2 * hits1[i].w, 2 * hits1[i].h,
                                hits1[i].tooltip},
                      "dpi 192");
}

// A cell is grey where column plus row is even. 280 / 6 needs 47 columns, the last 280 - 46 * 6 =
// 4 wide, and 28 / 6 needs 5 rows, the last 4 high. That makes 235 cells, 118 of them grey, at 6
// vertices each.
TEST_F(GradientEditorTest, CheckerboardCellsAlternateAndAreCutAtTheBarsEdges) {
    build(gradientState("linear"));
    // 47 columns (the last 4 wide) by 5 rows (the last 4 high).
    EXPECT_TRUE(containsRun(geom, plainRect(10, 180, 6, 6, kCheckerGrey)));
    EXPECT_TRUE(containsRun(geom, plainRect(16, 180, 6, 6, kWhite)));
    EXPECT_TRUE(containsRun(geom, plainRect(10, 186, 6, 6, kWhite)));
    EXPECT_TRUE(containsRun(geom, plainRect(286, 180, 4, 6, kCheckerGrey)));
    EXPECT_TRUE(containsRun(geom, plainRect(286, 204, 4, 4, kCheckerGrey)));
    EXPECT_TRUE(containsRun(geom, plainRect(280, 204, 6, 4, kWhite)));
    EXPECT_EQ(countColour(geom, kCheckerGrey), 6u * ((47 * 5 + 1) / 2));
}

// The index in a marker's id points into the stored list, so it must not follow the sorted order:
// stop 0 at position 1 has its marker at the right end, 290 - 8 = 282.
TEST_F(GradientEditorTest, BarIsSortedWhileMarkersKeepTheirStoredIndices) {
    ColorPickerPanelState st = gradientState("linear");
    st.gradStops = {{1, "#ff0000", 1}, {0.5, "#00ff00", 1}, {0, "#0000ff", 1}};
    build(st);
    EXPECT_TRUE(containsRun(geom, blend(10, 150, 180, 28, kBlue, kGreen)));
    EXPECT_TRUE(containsRun(geom, blend(150, 290, 180, 28, kGreen, kRed)));
    EXPECT_EQ(hit(hits, "gradstop:0")->x, 282);
    EXPECT_EQ(hit(hits, "gradstop:1")->x, 142);
    EXPECT_EQ(hit(hits, "gradstop:2")->x, 2);
    // Stop 0 is selected, whatever its place on the bar.
    EXPECT_TRUE(containsRun(geom, firstRimStroke(290, 216, 2, kAccent)));
    EXPECT_TRUE(containsRun(geom, plainRect(34, 258, 40, 20, kRed)));
}

// The sort has to be stable. The two stops at 0.5 give a quad of zero width at x = 150, a hard
// change from green to blue; swapping them would change the colours on both sides.
TEST_F(GradientEditorTest, StopsAtOnePositionKeepTheirStoredOrder) {
    ColorPickerPanelState st = gradientState("linear");
    st.gradStops = {{1, "#ffffff", 1}, {0.5, "#00ff00", 1}, {0.5, "#0000ff", 1}, {0, "#ff0000", 1}};
    build(st);
    EXPECT_TRUE(containsRun(geom, blend(10, 150, 180, 28, kRed, kGreen)));
    EXPECT_TRUE(containsRun(geom, blend(150, 150, 180, 28, kGreen, kBlue)));
    EXPECT_TRUE(containsRun(geom, blend(150, 290, 180, 28, kBlue, kWhite)));
    EXPECT_EQ(sortColorPickerStopsByPos(st.gradStops),
              (std::vector<CPGradStop>{st.gradStops[3], st.gradStops[1], st.gradStops[2], st.gradStops[0]}));
}

TEST_F(GradientEditorTest, SingleStopDrawsNoGradient) {
    ColorPickerPanelState st = gradientState("linear");
    st.gradStops = {{0.3, "#ff0000", 1}};
    // With no stop selected there is no colour swatch, whose red fill would otherwise add to the
    // count below.
    st.gradStopIdx = -1;
    build(st);
    // The marker is a fan of 14 triangles, 42 vertices. Any blend quad in red would raise the
    // number.
    EXPECT_EQ(countColour(geom, kRed), 3u * 14);  // the marker's fill alone
    EXPECT_EQ(hit(hits, "gradstop:0")->x, 10 + 280 * 0.3f - 8);
}

// The button shares the colour row, 10 to the right of the swatch (34 + 40 + 10 = 84), so it adds
// no height. Its hit comes directly after the swatch's.
TEST_F(GradientEditorTest, DeleteButtonOnlyWithMoreThanTwoStops) {
    ColorPickerPanelState st = gradientState("linear");
    build(st);
    EXPECT_EQ(hit(hits, "gradstopdel"), nullptr);
    st.gradStops.push_back({0.5, "#00ff00", 1});
    build(st);
    ASSERT_NE(hit(hits, "gradstopdel"), nullptr);
    expectHitNear(*hit(hits, "gradstopdel"), {"gradstopdel", 84, 257, 70, 22, std::nullopt}, "delete");
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("stop削除"), 92, 261.5f, 10, kInk)));
    const std::vector<std::string> ids = idsOf(hits);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "gradstopdel") - std::find(ids.begin(), ids.end(), "gradcolor"), 1);
}

// Tries an index below the list and one just past its end. The rows for colour, position and
// opacity take 84, so the kind's sliders move up from 342 to 258. The pending-delete flag has no
// effect when no stop is selected.
TEST_F(GradientEditorTest, NoSelectedStopLeavesOutItsRows) {
    for (const int64_t idx : {int64_t{-1}, int64_t{2}}) {
        ColorPickerPanelState st = gradientState("radial");
        st.gradStopIdx = idx;
        st.gradStopWillDelete = true;
        EXPECT_EQ(build(st), 258 + 4 * 28 + 6) << idx;
        for (const char* id : {"gradcolor", "gradstopdel", "slider:gpos", "slider:gop"})
            EXPECT_EQ(hit(hits, id), nullptr) << id;
        EXPECT_EQ(hit(hits, "slider:gcx")->y, 256) << idx;
        EXPECT_TRUE(containsRun(geom, firstRimStroke(10, 216, 1, kInk))) << idx;
        EXPECT_TRUE(containsRun(geom, firstRimStroke(290, 216, 1, kInk))) << idx;
        EXPECT_EQ(countColour(geom, kDeleteRed), 0u) << idx;
    }
}

// Red takes the place of the accent on the selected marker and keeps its width of 2. The count, 14
// strokes of 6 vertices, shows that nothing else is drawn in that red.
TEST_F(GradientEditorTest, StopAboutToGoIsRingedInRed) {
    ColorPickerPanelState st = gradientState("linear");
    st.gradStops.push_back({0.5, "#00ff00", 1});
    st.gradStopIdx = 2;
    st.gradStopWillDelete = true;
    build(st);
    EXPECT_TRUE(containsRun(geom, firstRimStroke(150, 216, 2, kDeleteRed)));
    EXPECT_TRUE(containsRun(geom, firstRimStroke(10, 216, 1, kInk)));
    EXPECT_EQ(countColour(geom, kDeleteRed), 14u * 6);
}

// Angles wrap into 0 to 360 before they are divided: -90 becomes 270, or 0.75; 450 becomes 90; 360
// becomes 0, the left end; -720.5 becomes 359.5. Aspect, radius and centre are clamped and not
// wrapped, so radius 2.5 stops at the right end. NaN and plus infinity go to the right end as
// well.
TEST_F(GradientEditorTest, KindSliderFractions) {
    struct Case {
        const char* type;
        double angle, aspect, radius, cx;
        // Tells the sliders apart, since the knobs look alike: 344 is the first row of the kind,
        // 400 the third and 428 the fourth.
        float rowTop;  // the row's track top
        float kx;
    };
    const Case cases[] = {
        {"linear", -90, 1, 0.75, 0.5, 344, 34 + 202 * 0.75f},
        {"linear", 450, 1, 0.75, 0.5, 344, 34 + 202 * 0.25f},
        {"linear", 360, 1, 0.75, 0.5, 344, 34},
        {"linear", -720.5, 1, 0.75, 0.5, 344, 34 + 202 * static_cast<float>(359.5 / 360)},
        {"linear", kNaN, 1, 0.75, 0.5, 344, 236},
        {"linear", kInf, 1, 0.75, 0.5, 344, 236},
        {"radial", 90, 0.2, 0.75, 0.5, 400, 34},
        {"radial", 90, 3.0, 0.75, 0.5, 400, 236},
        {"radial", 90, kNaN, 0.75, 0.5, 400, 236},
        {"radial", 90, 1, 2.5, 0.5, 428, 236},
        {"radial", 90, 1, 0.1, 0.5, 428, 34},
        {"radial", 90, 1, 0.75, -3, 344, 34},
        {"radial", 90, 1, 0.75, kInf, 344, 236},
    };
    for (const Case& c : cases) {
        ColorPickerPanelState st = gradientState(c.type);
        st.gradAngle = c.angle;
        st.gradAspect = c.aspect;
        st.gradRadius = c.radius;
        st.gradCx = c.cx;
        build(st, false);
        EXPECT_TRUE(hasKnobAt(geom, c.kx, c.rowTop))
            << c.type << " angle " << c.angle << " aspect " << c.aspect << " radius " << c.radius << " cx " << c.cx;
    }
}

// The recents row adds 24 and sits between the selector and the rest. Previews are 24 wide with a
// gap of 4, so the eighth starts at 44 + 28 * 7 = 240 and ends at 264, inside the panel.
TEST_F(GradientEditorTest, RecentGradientsShowTheFirstEight) {
    ColorPickerPanelState st = gradientState("");
    Gradient g;
    g.stops = std::vector<GradientStop>{{0.0, "#ff0000", 1.0, std::nullopt}, {1.0, "#0000ff", 1.0, std::nullopt}};
    st.gradRecents.assign(12, g);
    EXPECT_EQ(build(st), 150 + 30 + 24 + 24);
    std::vector<std::string> want = {"gtype:", "gtype:linear", "gtype:radial"};
    for (int i = 0; i < 8; ++i) want.push_back("gradrecent:" + std::to_string(i));
    EXPECT_EQ(idsOf(hits), want);
    for (int i = 0; i < 8; ++i)
        expectHitNear(hits[3 + static_cast<size_t>(i)],
                      {"gradrecent:" + std::to_string(i), 44.0f + 28 * i, 180, 24, 16,
                       AppLocalization::lookup("最近使ったグラデーション")},
                      "preview");
    EXPECT_TRUE(containsRun(geom, blend(44, 68, 180, 16, kRed, kBlue)));
    EXPECT_TRUE(containsRun(geom, outline(44, 180, 24, 16, 1, {0.7f, 0.7f, 0.7f, 1})));
    EXPECT_TRUE(containsGlyphRun(glyphs, label(AppLocalization::lookup("最近:"), 10, 183, 9.5f, kMuted)));
}

// A missing colour draws black and a missing position counts as 0. Without positions both stops
// fall on the preview's left edge, 44 + 28 = 72, as a quad of zero width in stored order.
TEST_F(GradientEditorTest, RecentGradientsWithMissingValues) {
    ColorPickerPanelState st = gradientState("linear");
    Gradient noColour, noPositions, noStops;
    noColour.stops =
        std::vector<GradientStop>{{1.0, std::nullopt, 1.0, std::nullopt}, {0.0, "#ffffff", 1.0, std::nullopt}};
    noPositions.stops = std::vector<GradientStop>{{std::nullopt, "#ff0000", 1.0, std::nullopt},
                                                  {std::nullopt, "#00ff00", 1.0, std::nullopt}};
    st.gradRecents = {noColour, noPositions, noStops};
    build(st);
    EXPECT_TRUE(containsRun(geom, blend(44, 68, 180, 16, kWhite, kBlack)));
    EXPECT_TRUE(containsRun(geom, blend(72, 72, 180, 16, kRed, kGreen)));
    // A gradient without stops still gets its preview box and hit, so the index in the id stays
    // the index in the list.
    EXPECT_NE(hit(hits, "gradrecent:2"), nullptr);
    EXPECT_EQ(sortGradientStopsByPos(*noPositions.stops), *noPositions.stops);
}

// A stop whose position is no number stays out of the bar and has no marker
// to grab; the others draw as usual and nothing becomes NaN.
TEST_F(GradientEditorTest, StopsWithoutAUsablePositionAreLeftOff) {
    ColorPickerPanelState st = gradientState("linear");
    // Both NaN and infinity count as unusable, and the markers that remain keep their stored
    // indices 0 and 2. Stop 1 is selected by index, so its rows appear although it has no marker.
    st.gradStops = {{0, "#ff0000", 1}, {kNaN, "#00ff00", kNaN}, {1, "#0000ff", 1}, {kInf, "#ffffff", 1}};
    st.gradStopIdx = 1;
    build(st);
    EXPECT_TRUE(containsRun(geom, blend(10, 290, 180, 28, kRed, kBlue)));
    EXPECT_NE(hit(hits, "gradstop:0"), nullptr);
    EXPECT_EQ(hit(hits, "gradstop:1"), nullptr);
    EXPECT_NE(hit(hits, "gradstop:2"), nullptr);
    EXPECT_EQ(hit(hits, "gradstop:3"), nullptr);
    // The selected stop's rows still show, its knobs at the right end.
    EXPECT_TRUE(hasKnobAt(geom, 236, 288));
    EXPECT_TRUE(hasKnobAt(geom, 236, 316));

    // The sort keeps every stop: infinity follows the finite positions and NaN comes last. NaN
    // needs a place of its own, as a plain less-than on it gives no consistent order for a sort.
    const std::vector<CPGradStop> sorted = sortColorPickerStopsByPos(st.gradStops);
    EXPECT_EQ(sorted[0].color, "#ff0000");
    EXPECT_EQ(sorted[1].color, "#0000ff");
    EXPECT_EQ(sorted[2].color, "#ffffff");
    EXPECT_EQ(sorted[3].color, "#00ff00");
}

// Leaving out the atlas may drop the glyphs but must not move or remove anything else.
TEST_F(GradientEditorTest, WithoutAnAtlasTheSameGeometryAndHits) {
    ColorPickerPanelState st = gradientState("radial");
    st.gradRecents.resize(2);
    // The field must not be in editing here: its caret is drawn only with an atlas, and the two
    // geometries would then differ.
    fields["field:gcx"] = {"50", false, std::nullopt, std::nullopt, std::nullopt};
    const float bottom = build(st, true);
    const std::vector<GeomVertexGPU> g = geom;
    const std::vector<UIHit> h = hits;
    EXPECT_FALSE(glyphs.empty());
    EXPECT_EQ(build(st, false), bottom);
    EXPECT_TRUE(glyphs.empty());
    EXPECT_EQ(hits, h);
    EXPECT_EQ(geom, g);
}

}  // namespace
