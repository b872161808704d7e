/*
 * Builds adjust panels from a state, a context, an optional glyph atlas and a dpi, then compares
 * the resulting vertices, hit boxes, glyphs and height with hand-computed layouts. Expected
 * positions are written in units at 96 dpi and multiplied by the scale, dpi / 96. Vertex lists are
 * compared either as a run found somewhere in the geometry or by fixed offsets, which rely on the
 * drawing order of body, title bar, close cross, rows and outline. Tests without an atlas check
 * shapes and hits; those on the atlas fixture also check text.
 */
#include "renderer/AdjustPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/PanelControls.h"
#include "renderer/tests/ColorPickerTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::plainRect;

namespace {

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};

// The position 100, 200 does not appear in the expected hits, which start at 0, 0: a built panel
// uses coordinates relative to its own corner.
AdjustPanelState stateOf(AdjustKind kind) { return AdjustPanelState::init(1, kind, 100, 200); }

AdjustPanelContext contextOf(std::optional<std::string> hint = std::nullopt) {
    return AdjustPanelContext::init("Adjust", "2 objects", std::move(hint));
}

// Takes the wanted boxes in 96 dpi units and scales them by s. The id lists are asserted first, so
// the loop cannot index past the end of p.hits. The actual tooltip is copied into the expected
// hit, which leaves tooltips out of the comparison; a test that cares checks them itself.
void expectHits(const AdjustPanel& p, const std::vector<UIHit>& want, float s) {
    ASSERT_EQ(idsOf(p.hits), idsOf(want));
    for (size_t i = 0; i < want.size(); ++i) {
        const UIHit& w = want[i];
        expectHitNear(p.hits[i], UIHit{w.id, w.x * s, w.y * s, w.w * s, w.h * s, p.hits[i].tooltip}, w.id);
    }
}

const std::string kHint = "Corners sharper than the threshold stay corners; the others become smooth curves";

}  // namespace

TEST(AdjustPanel, OpacityPanelAtBothScalesAndClampedDpi) {
    const std::vector<UIHit> want = {{"close", 298, 4, 18, 18, {}},        {"title", 0, 0, 294, 26, {}},
                                     {"slider:t", 10, 69, 242, 22, {}},    {"field:t", 258, 70, 52, 20, {}},
                                     {"cancel", 174, 102, 64, 24, {}},     {"ok", 246, 102, 64, 24, {}}};
    struct Case {
        int64_t dpi;
        float s;
    };
    // 96, 144 and 192 dpi give the scales 1, 1.5 and 2. Zero and a negative dpi must lay out as at
    // 96, not collapse or mirror the panel.
    for (const Case c : {Case{96, 1}, Case{144, 1.5f}, Case{192, 2}, Case{0, 1}, Case{-5, 1}}) {
        SCOPED_TRACE(c.dpi);
        const AdjustPanel p = buildAdjustPanel(stateOf(AdjustKind::opacity), contextOf(), nullptr, c.dpi);
        EXPECT_FLOAT_EQ(p.height, 136 * c.s);
        expectHits(p, want, c.s);
        const float W = 320 * c.s;
        // The separator above the buttons: one unit thick, 10 units above their top at 102.
        EXPECT_TRUE(containsRun(p.geometry, plainRect(0, 92 * c.s, W, c.s, kRim)));
        // body under everything, then the title bar; the panel outline on top
        const std::vector<GeomVertexGPU> head(p.geometry.begin(), p.geometry.begin() + 12);
        // The two rectangles take 6 vertices each, hence the 12 taken above. The body starts under
        // the title bar at 26 and is 110 high, which together make the height of 136.
        std::vector<GeomVertexGPU> wantHead = plainRect(0, 26 * c.s, W, 110 * c.s, kWhite);
        const auto bar = plainRect(0, 0, W, 26 * c.s, kTitleBar);
        wantHead.insert(wantHead.end(), bar.begin(), bar.end());
        EXPECT_EQ(head, wantHead);
        // The outline is four bands of 6 vertices. Being last in the list, it is painted over
        // whatever touches the panel's edge.
        const std::vector<GeomVertexGPU> tail(p.geometry.end() - 24, p.geometry.end());
        EXPECT_EQ(tail, outline(0, 0, W, 136 * c.s, c.s, kRim));
        EXPECT_EQ(p.hits[1].tooltip, AppLocalization::lookup("ドラッグして移動"));
        for (const UIHit& h : p.hits)
            if (h.id != "title") { EXPECT_FALSE(h.tooltip) << h.id; }
    }
}

TEST(AdjustPanel, CloseCrossIsTwoWhiteStrokesThroughTheBoxCentre) {
    const AdjustPanel p = buildAdjustPanel(stateOf(AdjustKind::opacity), contextOf(), nullptr, 144);
    // The centre is that of the close box: 298 + 9 and 4 + 9. Each arm reaches 0.28 of the box
    // side, 5.04 units or 7.56 px at this scale.
    const float s = 1.5f, cx = 307 * s, cy = 13 * s, d = 0.28f * 18 * s;
    std::vector<GeomVertexGPU> want;
    appendLineQuad(want, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
    appendLineQuad(want, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
    // The first 12 vertices are body and title bar; the two strokes follow with 6 each.
    const std::vector<GeomVertexGPU> got(p.geometry.begin() + 12, p.geometry.begin() + 24);
    EXPECT_EQ(got, want);
}

TEST(AdjustPanel, GlossPanelHasSwatchAndTwoSliders) {
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        AdjustPanelState st = stateOf(AdjustKind::gloss);
        // 33, 66 and 99 in hex are 51, 102 and 153 of 255, the 0.2, 0.4 and 0.6 expected of the
        // swatch.
        st.glossColor = "#336699";
        const AdjustPanel p = buildAdjustPanel(st, contextOf(), nullptr, static_cast<int64_t>(96 * s));
        EXPECT_FLOAT_EQ(p.height, 194 * s);
        expectHits(p,
                   {{"close", 318, 4, 18, 18, {}},
                    {"title", 0, 0, 314, 26, {}},
                    {"color", 286, 58, 44, 22, {}},
                    {"slider:size", 10, 95, 262, 22, {}},
                    {"field:size", 278, 96, 52, 20, {}},
                    {"slider:opacity", 10, 127, 262, 22, {}},
                    {"field:opacity", 278, 128, 52, 20, {}},
                    {"cancel", 194, 160, 64, 24, {}},
                    {"ok", 266, 160, 64, 24, {}}},
                   s);
        EXPECT_TRUE(containsRun(p.geometry, plainRect(286 * s, 58 * s, 44 * s, 22 * s,
                                                      Float4{0.2f, 0.4f, 0.6f, 1})));
        EXPECT_TRUE(containsRun(p.geometry, outline(286 * s, 58 * s, 44 * s, 22 * s, s, kRim)));
    }
}

TEST(AdjustPanel, SwatchColourIsNormalisedAndUnreadableColoursAreWhite) {
    // Returns the six vertices of the swatch by their fixed place in the list, so a shape added
    // before it shifts the offsets.
    const auto swatch = [](const std::string& colour) {
        AdjustPanelState st = stateOf(AdjustKind::gloss);
        st.glossColor = colour;
        const AdjustPanel p = buildAdjustPanel(st, contextOf(), nullptr, 96);
        // body, title bar, cross, then the swatch
        return std::vector<GeomVertexGPU>(p.geometry.begin() + 24, p.geometry.begin() + 30);
    };
    EXPECT_EQ(swatch("red"), plainRect(286, 58, 44, 22, kWhite));
    EXPECT_EQ(swatch(""), plainRect(286, 58, 44, 22, kWhite));
    // The short form doubles its digits, and blanks around a colour and the case of its digits
    // make no difference.
    EXPECT_EQ(swatch("#F00"), plainRect(286, 58, 44, 22, Float4{1, 0, 0, 1}));
    EXPECT_EQ(swatch(" #FF0000 "), swatch("#ff0000"));
}

TEST(AdjustPanel, HeightsAndHitOrderOfEveryKind) {
    struct Case {
        AdjustKind kind;
        float height;
        std::vector<std::string> rowIds;
    };
    // One slider row gives 136. A second slider or the mode row adds 32, giving 168, and the
    // colour row of gloss adds another 26, giving 194. The row ids stand in drawing order, between
    // the title and the buttons.
    const Case cases[] = {
        {AdjustKind::opacity, 136, {"slider:t", "field:t"}},
        {AdjustKind::gloss, 194, {"color", "slider:size", "field:size", "slider:opacity", "field:opacity"}},
        {AdjustKind::roundCorners, 136, {"slider:pct", "field:pct"}},
        {AdjustKind::polygonBezier, 136, {"slider:angle", "field:angle"}},
        {AdjustKind::vectorToPng, 136, {"slider:dpi", "field:dpi"}},
        {AdjustKind::imageTone, 168, {"slider:low", "field:low", "slider:high", "field:high"}},
        {AdjustKind::imageWhite, 168, {"mode:trans", "mode:solid", "slider:value", "field:value"}},
        {AdjustKind::imageRoundCorners, 136, {"slider:pct", "field:pct"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.kind));
        const AdjustPanel p = buildAdjustPanel(stateOf(c.kind), contextOf(), nullptr, 96);
        EXPECT_FLOAT_EQ(p.height, c.height);
        std::vector<std::string> ids = {"close", "title"};
        ids.insert(ids.end(), c.rowIds.begin(), c.rowIds.end());
        ids.push_back("cancel");
        ids.push_back("ok");
        EXPECT_EQ(idsOf(p.hits), ids);
        const float W = adjustPanelWidth(c.kind);
        // Both boxes hang on the right edge, so they move with the panel width: the button is 64
        // wide with a margin of 10, the close box 18 wide with a margin of 4.
        EXPECT_FLOAT_EQ(hit(p.hits, "ok")->x, W - 74);
        EXPECT_FLOAT_EQ(hit(p.hits, "close")->x, W - 22);
    }
}

TEST(AdjustPanel, SliderShowsTheStateValueWithinItsRange) {
    AdjustPanelState st = stateOf(AdjustKind::polygonBezier);
    st.angleDeg = 134.5;  // half way from 90 to 179
    const AdjustPanel p = buildAdjustPanel(st, contextOf(), nullptr, 96);
    std::vector<GeomVertexGPU> want;
    // The track lies inside its hit box, 4 units in from the top and bottom: 69 + 4 = 73, and 22 -
    // 8 = 14. The last argument is the fraction (134.5 - 90) / (179 - 90) = 0.5.
    appendSliderGeom(want, 10, 73, 282, 14, 0.5f);
    EXPECT_TRUE(containsRun(p.geometry, want));
}

TEST(AdjustPanel, HintMovesPolygonRowsOnlyAndIsMeasuredWithoutAtlas) {
    // The wrap width is the panel's 360 less 10 on either side. The height is measured with no
    // atlas, so layout does not depend on one being present.
    const float hintH = measureWrappedPanelText(kHint, 9, 340, 1);
    ASSERT_GT(hintH, 0);
    const AdjustPanel p = buildAdjustPanel(stateOf(AdjustKind::polygonBezier), contextOf(kHint), nullptr, 96);
    // A hint adds its own height and a gap of 6 to the usual 136, and pushes the slider down by
    // the same amount from 69.
    EXPECT_FLOAT_EQ(p.height, 142 + hintH);
    EXPECT_FLOAT_EQ(hit(p.hits, "slider:angle")->y, 56 + 6 + hintH + 13);
    const AdjustPanel o = buildAdjustPanel(stateOf(AdjustKind::opacity), contextOf(kHint), nullptr, 96);
    EXPECT_FLOAT_EQ(o.height, 136);
    // At twice the scale the text is measured again with a doubled wrap width; the fixed part
    // doubles from 142 to 284.
    const float hintH2 = measureWrappedPanelText(kHint, 9, 680, 2);
    const AdjustPanel d = buildAdjustPanel(stateOf(AdjustKind::polygonBezier), contextOf(kHint), nullptr, 192);
    EXPECT_FLOAT_EQ(d.height, 284 + hintH2);
}

class AdjustPanelAtlas : public AtlasTest {};

TEST_F(AdjustPanelAtlas, WhiteModeChecksItsToggleAndNamesTheSlider) {
    struct Case {
        std::string mode;
        bool trans, solid;
        const char* label;
    };
    // The mode is compared exactly. The misspelt third case lights neither toggle, yet the slider
    // still takes the label of the transparentize mode.
    const Case cases[] = {{"transparentize", true, false, "白判定しきい値"},
                          {"solidify", false, true, "白/灰レベル"},
                          {"Solidify", false, false, "白判定しきい値"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        AdjustPanelState st = stateOf(AdjustKind::imageWhite);
        st.whiteMode = c.mode;
        const AdjustPanel p = buildAdjustPanel(st, contextOf(), atlas.get(), 96);
        // The two toggles share the row: 10 + 147 ends at 157, a gap of 6 follows, and the second
        // ends at 310, 10 short of the panel width.
        EXPECT_TRUE(containsRun(p.geometry, plainRect(10, 56, 147, 24, c.trans ? kAccent : kWhite)));
        EXPECT_TRUE(containsRun(p.geometry, outline(10, 56, 147, 24, 1, c.trans ? kAccent : kRim)));
        EXPECT_TRUE(containsRun(p.geometry, plainRect(163, 56, 147, 24, c.solid ? kAccent : kWhite)));
        EXPECT_TRUE(containsRun(p.geometry, outline(163, 56, 147, 24, 1, c.solid ? kAccent : kRim)));
        EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup(c.label), 10, 92, 10, kMuted)));
        expectHitNear(*hit(p.hits, "slider:value"), UIHit{"slider:value", 10, 101, 242, 22, {}}, "slider");
    }
}

TEST_F(AdjustPanelAtlas, TextsDoNotMoveGeometryHitsOrHeight) {
    for (const AdjustKind kind : {AdjustKind::gloss, AdjustKind::polygonBezier, AdjustKind::imageWhite}) {
        SCOPED_TRACE(toString(kind));
        AdjustPanelContext ctx = contextOf(kHint);
        // This text belongs to the polygon panel; the other two kinds have no field with that id.
        ctx.fieldTexts["field:angle"] = FieldLiveState{"150", false, std::nullopt, std::nullopt, std::nullopt};
        const AdjustPanel with = buildAdjustPanel(stateOf(kind), ctx, atlas.get(), 144);
        const AdjustPanel without = buildAdjustPanel(stateOf(kind), ctx, nullptr, 144);
        EXPECT_FALSE(with.glyphs.empty());
        EXPECT_TRUE(without.glyphs.empty());
        EXPECT_EQ(with.geometry, without.geometry);
        EXPECT_EQ(with.hits, without.hits);
        EXPECT_EQ(with.height, without.height);
    }
}

TEST_F(AdjustPanelAtlas, GlyphsComeInDrawingOrder) {
    AdjustPanelContext ctx = contextOf();
    ctx.fieldTexts["field:t"] = FieldLiveState{"40", false, std::nullopt, std::nullopt, std::nullopt};
    AdjustPanelState st = stateOf(AdjustKind::opacity);
    st.transparencyPct = 40;
    const AdjustPanel p = buildAdjustPanel(st, ctx, atlas.get(), 96);
    // The whole list is compared, so a missing, extra or reordered run fails the test.
    std::vector<AnnotGlyphVertex> want;
    const auto add = [&](const std::vector<AnnotGlyphVertex>& run) { want.insert(want.end(), run.begin(), run.end()); };
    add(label("Adjust", 8, 6, 11, kWhite));
    add(label("2 objects", 10, 41, 10, kMuted));
    add(label(AppLocalization::lookup("透過度 (%)"), 10, 60, 10, kMuted));
    add(label("40", 262, 74, 10, kInk));
    const std::string cancel = AppLocalization::lookup("キャンセル");
    // Button captions are centred by their measured width: a caption 40 wide in the 64 wide button
    // would start 12 in, at 186.
    add(label(cancel, 174 + (64 - measurePanelText(cancel, 11, 1)) / 2, 107.5f, 11, kInk));
    add(label("OK", 246 + (64 - measurePanelText("OK", 11, 1)) / 2, 107.5f, 11, kWhite));
    EXPECT_EQ(p.glyphs, want);
}

TEST_F(AdjustPanelAtlas, HintIsDrawnOnlyForPolygonPanels) {
    std::vector<AnnotGlyphVertex> hint;
    appendWrappedPanelText(kHint, 10, 56, 340, 9, kMuted, atlas.get(), 1, hint);
    ASSERT_FALSE(hint.empty());
    const AdjustPanel p = buildAdjustPanel(stateOf(AdjustKind::polygonBezier), contextOf(kHint), atlas.get(), 96);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, hint));
    // The hint is in the context here too, but this kind neither draws it nor reserves room for
    // it.
    const AdjustPanel o = buildAdjustPanel(stateOf(AdjustKind::roundCorners), contextOf(kHint), atlas.get(), 96);
    EXPECT_FALSE(containsGlyphRun(o.glyphs, hint));
}
