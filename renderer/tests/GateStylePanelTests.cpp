/*
 * Pins down the shapes, texts, hit areas and height that buildGateStylePanel returns for a gate's
 * colour and line width. Expected positions are written in unscaled units and multiplied by the
 * scale, which follows from the DPI: 96 gives 1 and 144 gives 1.5. Tests that pass no atlas look
 * at shapes and hits alone, while the atlas fixture adds the texts and the edited field. Vertex
 * and glyph vectors are compared in order, so a changed drawing order can fail a test even when
 * the same things are drawn.
 */
#include "renderer/GateStylePanel.h"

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

constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFieldBorder{0.75f, 0.75f, 0.75f, 1};

GateStylePanelState stateOf(const std::string& name) {
    GateStylePanelState st;
    st.id = 2;
    st.itemId = "plot-1";
    st.gateId = "g1";
    st.overrideKey = "g1";
    st.gateName = name;
    return st;
}

}  // namespace

TEST(GateStylePanel, LayoutAtBothScales) {
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        const GateStylePanel p = buildGateStylePanel(stateOf("Lymphocytes"), "#00ff00", 2.0, nullptr,
                                                     static_cast<int64_t>(96 * s), FieldLiveState{});
        EXPECT_FLOAT_EQ(p.height, 140 * s);
        // The order matters because the checks below index the hits by position; ASSERT stops the
        // test before a missing entry is read. Title and close button do not overlap: the title
        // ends at 194 and the button starts at 198.
        ASSERT_EQ(idsOf(p.hits),
                  (std::vector<std::string>{"close", "title", "color", "slider:width", "field:width"}));
        expectHitNear(p.hits[0], {"close", 198 * s, 4 * s, 18 * s, 18 * s, {}}, "close");
        expectHitNear(p.hits[1], {"title", 0, 0, 194 * s, 26 * s, {}}, "title");
        expectHitNear(p.hits[2], {"color", 166 * s, 36 * s, 44 * s, 22 * s, {}}, "color");
        expectHitNear(p.hits[3], {"slider:width", 10 * s, 73 * s, 150 * s, 22 * s, {}}, "slider");
        expectHitNear(p.hits[4], {"field:width", 166 * s, 74 * s, 44 * s, 20 * s, {}}, "field");
        for (const UIHit& h : p.hits) EXPECT_FALSE(h.tooltip);
        EXPECT_TRUE(containsRun(p.geometry, plainRect(166 * s, 36 * s, 44 * s, 22 * s, Float4{0, 1, 0, 1})));
        EXPECT_TRUE(containsRun(p.geometry, outline(166 * s, 36 * s, 44 * s, 22 * s, s, kRim)));
        EXPECT_TRUE(containsRun(p.geometry, plainRect(10 * s, 77 * s, 150 * s, 14 * s, kTrack)));
        EXPECT_TRUE(containsRun(p.geometry, plainRect(0, 96 * s, 220 * s, s, kRim)));
        // This border stays one pixel thick at both scales, unlike the swatch and panel rims,
        // whose thickness grows with s.
        EXPECT_TRUE(containsRun(p.geometry, outline(166 * s, 74 * s, 44 * s, 20 * s, 1, kFieldBorder)));
        // The body comes first and the panel rim last, so nothing in between can cover the rim.
        // The body is one quad of 6 vertices, the rim four quads.
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
                  plainRect(0, 26 * s, 220 * s, 114 * s, kWhite));
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.end() - 24, p.geometry.end()),
                  outline(0, 0, 220 * s, 140 * s, s, kRim));
    }
}

TEST(GateStylePanel, LineWidthMapsOntoTheSlider) {
    struct Case {
        double width;
        float fraction;
    };
    // The slider runs from 0.5 to 8, so 2.0 lands at (2 - 0.5) / 7.5 = 0.2. Widths outside the
    // range are clamped to 0 or 1.
    for (const Case c : {Case{2.0, 0.2f}, Case{0.5, 0}, Case{0.1, 0}, Case{8.0, 1}, Case{12, 1}}) {
        SCOPED_TRACE(c.width);
        const GateStylePanel p = buildGateStylePanel(stateOf("G"), "#000000", c.width, nullptr, 96, {});
        std::vector<GeomVertexGPU> want;
        appendSliderGeom(want, 10, 77, 150, 14, c.fraction);
        EXPECT_TRUE(containsRun(p.geometry, want));
        // Track and knob take 6 + 30 vertices; the filled part adds a quad of 6, left out when the
        // fraction is 0.
        EXPECT_EQ(want.size(), c.fraction > 0 ? 42u : 36u);
    }
}

TEST(GateStylePanel, KnobOfAFourteenHighTrackReachesBeyondIt) {
    std::vector<GeomVertexGPU> g;
    appendGateStyleSliderGeom(g, 10, 77, 150, 14, 0.2f);
    std::vector<GeomVertexGPU> same;
    appendSliderGeom(same, 10, 77, 150, 14, 0.2f);
    EXPECT_EQ(g, same);
    float top = 1e9f, bottom = -1e9f;
    // Skips the track and fill quads, leaving the knob, whose radius is 7 + 2.8 = 9.8.
    for (size_t i = 12; i < g.size(); ++i) {
        top = std::min(top, g[i].position.y);
        bottom = std::max(bottom, g[i].position.y);
    }
    EXPECT_NEAR(top, 77 - 2.8f, 0.7f);  // a ten-sided fan touches the rim only at its corners
    EXPECT_NEAR(bottom, 91 + 2.8f, 0.7f);
    // Vertex 12 is the fan's centre at 10 + 0.2 * 150 = 40; vertex 13 is its first corner, 9.8
    // further right.
    EXPECT_NEAR(g[13].position.x, 49.8f, 1e-4);
}

TEST(GateStylePanel, UnreadableColourFallsBackToRed) {
    for (const char* colour : {"", "red", "#12345", "none"}) {
        SCOPED_TRACE(colour);
        const GateStylePanel p = buildGateStylePanel(stateOf("G"), colour, 1, nullptr, 96, {});
        EXPECT_TRUE(containsRun(p.geometry, plainRect(166, 36, 44, 22, Float4{0.9f, 0.1f, 0.1f, 1})));
    }
}

class GateStylePanelAtlas : public AtlasTest {};

TEST_F(GateStylePanelAtlas, TextsInOrderAndLongNamesKeepTheHits) {
    FieldLiveState field{"2.0", false, 1, 0, 2};
    // Forty letters show that the hits come from the fixed layout and not from the width of the
    // text.
    const std::string name(40, 'N');
    const GateStylePanel p = buildGateStylePanel(stateOf(name), "#00ff00", 2.0, atlas.get(), 96, field);
    std::vector<AnnotGlyphVertex> want;
    const auto add = [&](const std::vector<AnnotGlyphVertex>& run) { want.insert(want.end(), run.begin(), run.end()); };
    add(label(AppLocalization::format("ゲート: %@", name), 8, 6, 11, kWhite));
    add(label(AppLocalization::lookup("色"), 10, 40, 10, kMuted));
    add(label(AppLocalization::lookup("線幅"), 10, 64, 10, kMuted));
    add(label("2.0", 170, 78, 10, kInk));
    add(label(AppLocalization::lookup("このプロットのゲートだけを変更します"), 10, 106, 9, kMuted));
    EXPECT_EQ(p.glyphs, want);
    expectHitNear(p.hits[1], {"title", 0, 0, 194, 26, {}}, "title");
    expectHitNear(p.hits[0], {"close", 198, 4, 18, 18, {}}, "close");
    // not editing: no caret and no selection although both are present
    EXPECT_TRUE(std::none_of(p.geometry.begin(), p.geometry.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(kInk);
    }));
}

TEST_F(GateStylePanelAtlas, EditedFieldWithReversedSelectionShowsOnlyTheCaret) {
    const float s = 1.5f;
    FieldLiveState field{"2.5", true, 1, 3, 1};
    const GateStylePanel p = buildGateStylePanel(stateOf("G"), "#00ff00", 2.5, atlas.get(), 144, field);
    const float fx = 166 * s, fy = 74 * s;
    EXPECT_TRUE(containsRun(p.geometry, outline(fx, fy, 44 * s, 20 * s, 1.4f, kAccent)));
    const float c = measureUITextPrefix(1, "2.5", 10, s);
    // The caret follows one character: field edge, 4 pixels of inset, then that character's width.
    // Inset and vertical gaps are not scaled, so a field 30 high holds a caret of 24.
    EXPECT_TRUE(containsRun(p.geometry, plainRect(fx + 4 + c, fy + 3, 1, 20 * s - 6, kInk)));
    const GateStylePanel none = buildGateStylePanel(stateOf("G"), "#00ff00", 2.5, nullptr, 144, field);
    EXPECT_TRUE(none.glyphs.empty());
    EXPECT_EQ(none.hits, p.hits);
    EXPECT_FLOAT_EQ(none.height, 210);
}
