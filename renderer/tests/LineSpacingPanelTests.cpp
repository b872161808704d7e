#include "renderer/LineSpacingPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob{0.65f, 0.80f, 0.96f, 1};
constexpr Float4 kPale = MacColor::separator;  // #dde3ea
constexpr Float4 kFieldBorder{0.75f, 0.75f, 0.75f, 1};
const std::map<std::string, FieldLiveState> kNoFields;

LineSpacingPanelState stateOf(const std::string& mode, double mult = 1.5, double pt = 14) {
    LineSpacingPanelState st;
    st.id = 3;
    st.mode = mode;
    st.multValue = mult;
    st.ptValue = pt;
    return st;
}

// The slider width of a row with this unit text at scale s.
float sliderWidth(const std::string& unit, float s) {
    return std::max(30 * s, 300 * s - 28 * s - 46 * s - 4 * s - measurePanelText(unit, 9.5f, s) - 16 * s);
}

}  // namespace

TEST(LineSpacingPanel, MultModeHitsAtBothScales) {
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        const LineSpacingPanel p =
            buildLineSpacingPanel(stateOf("mult"), "", nullptr, static_cast<int64_t>(96 * s), kNoFields);
        EXPECT_FLOAT_EQ(p.height, 154 * s);
        ASSERT_EQ(idsOf(p.hits), (std::vector<std::string>{"close", "title", "radio:mult", "slider:mult",
                                                            "field:mult", "radio:pt"}));
        const float sw = sliderWidth(AppLocalization::lookup("倍"), s);
        expectHitNear(p.hits[0], {"close", 278 * s, 4 * s, 18 * s, 18 * s, {}}, "close");
        expectHitNear(p.hits[1], {"title", 0, 0, 274 * s, 26 * s, {}}, "title");
        expectHitNear(p.hits[2], {"radio:mult", 0, 36 * s, 300 * s, 20 * s, {}}, "radio");
        expectHitNear(p.hits[3], {"slider:mult", 28 * s, 56 * s, sw, 22 * s, {}}, "slider");
        expectHitNear(p.hits[4], {"field:mult", 28 * s + sw + 6 * s, 57 * s, 46 * s, 20 * s, {}}, "field");
        expectHitNear(p.hits[5], {"radio:pt", 0, 92 * s, 300 * s, 20 * s, {}}, "radio pt");
        const std::vector<GeomVertexGPU> tail(p.geometry.end() - 24, p.geometry.end());
        EXPECT_EQ(tail, outline(0, 0, 300 * s, 154 * s, s, kRim));
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
                  plainRect(0, 26 * s, 300 * s, 128 * s, kWhite));
    }
}

TEST(LineSpacingPanel, PtModeAndUnknownModeLeaveOutTheOtherHits) {
    const LineSpacingPanel pt = buildLineSpacingPanel(stateOf("pt"), "", nullptr, 96, kNoFields);
    EXPECT_EQ(idsOf(pt.hits), (std::vector<std::string>{"close", "title", "radio:mult", "radio:pt", "slider:pt",
                                                         "field:pt"}));
    const float sw = sliderWidth(AppLocalization::lookup("pt（改行の高さ）"), 1);
    expectHitNear(*hit(pt.hits, "slider:pt"), {"slider:pt", 28, 112, sw, 22, {}}, "slider");
    const LineSpacingPanel none = buildLineSpacingPanel(stateOf("Mult"), "", nullptr, 0, kNoFields);
    EXPECT_EQ(idsOf(none.hits), (std::vector<std::string>{"close", "title", "radio:mult", "radio:pt"}));
    EXPECT_FLOAT_EQ(none.height, 154);
}

TEST(LineSpacingPanel, SelectedRadioHasAnAccentRingAndDot) {
    const LineSpacingPanel p = buildLineSpacingPanel(stateOf("mult"), "", nullptr, 96, kNoFields);
    // body, title bar, cross, then the multiple ring of 16 strokes and its dot
    const std::vector<GeomVertexGPU> ring(p.geometry.begin() + 24, p.geometry.begin() + 24 + 96);
    for (const GeomVertexGPU& v : ring) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(kAccent));
    const Float2 first = ring[0].position;
    EXPECT_NEAR(first.x, 22, 0.71);  // the ring's start at angle 0, offset by half the stroke
    const std::vector<GeomVertexGPU> dot(p.geometry.begin() + 120, p.geometry.begin() + 156);
    EXPECT_EQ(dot[0].position, (Float2{16, 46}));
    EXPECT_EQ(dot[1].position, (Float2{19, 46}));
    for (const GeomVertexGPU& v : dot) EXPECT_EQ(v.packedColor, GeomVertexGPU::packColor(kAccent));
    EXPECT_TRUE(std::none_of(p.geometry.begin(), p.geometry.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(kAccent) && v.position == Float2{16, 102};
    }));
}

TEST(LineSpacingPanel, SliderFractionsAndInactiveColours) {
    struct Case {
        float fraction;
        bool active;
        size_t vertices;
        float knobX;
    };
    const Case cases[] = {{0.5f, true, 42, 60}, {-0.2f, true, 36, 10}, {1.3f, false, 42, 110},
                          {std::nanf(""), true, 36, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        std::vector<GeomVertexGPU> g;
        appendLineSpacingSliderGeom(g, 10, 20, 100, 14, c.fraction, c.active);
        ASSERT_EQ(g.size(), c.vertices);
        EXPECT_EQ(g[c.vertices - 30].position, (Float2{c.knobX, 27}));
        EXPECT_EQ(g.back().packedColor, GeomVertexGPU::packColor(c.active ? kKnob : kRim));
        if (c.vertices == 42) { EXPECT_EQ(g[6].packedColor, GeomVertexGPU::packColor(c.active ? kFill : kPale)); }
    }
}

TEST(LineSpacingPanel, ValuesMapOntoTheTracks) {
    const float swM = sliderWidth(AppLocalization::lookup("倍"), 1);
    const float swP = sliderWidth(AppLocalization::lookup("pt（改行の高さ）"), 1);
    struct Case {
        std::string mode;
        double mult, pt;
        float multFraction, ptFraction;
    };
    const Case cases[] = {{"mult", 5, 4, 1, 0}, {"mult", 0.1, 200, 0, 1}, {"pt", 7, 62, 1, 0.5f},
                          {"pt", -1, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mult);
        const LineSpacingPanel p = buildLineSpacingPanel(stateOf(c.mode, c.mult, c.pt), "", nullptr, 96, kNoFields);
        std::vector<GeomVertexGPU> m, q;
        appendLineSpacingSliderGeom(m, 28, 60, swM, 14, c.multFraction, c.mode == "mult");
        appendLineSpacingSliderGeom(q, 28, 116, swP, 14, c.ptFraction, c.mode == "pt");
        EXPECT_TRUE(containsRun(p.geometry, m));
        EXPECT_TRUE(containsRun(p.geometry, q));
    }
}

class LineSpacingPanelAtlas : public AtlasTest {};

TEST_F(LineSpacingPanelAtlas, TitleCarriesTheScopeLabelWithoutSeparator) {
    const LineSpacingPanel a = buildLineSpacingPanel(stateOf("mult"), "", atlas.get(), 96, kNoFields);
    EXPECT_TRUE(containsGlyphRun(a.glyphs, label(AppLocalization::lookup("行間"), 8, 6, 11, kWhite)));
    const LineSpacingPanel b = buildLineSpacingPanel(stateOf("mult"), "（この行のみ）", atlas.get(), 96, kNoFields);
    EXPECT_TRUE(
        containsGlyphRun(b.glyphs, label(AppLocalization::lookup("行間") + "（この行のみ）", 8, 6, 11, kWhite)));
    const LineSpacingPanel none = buildLineSpacingPanel(stateOf("mult"), "（この行のみ）", nullptr, 96, kNoFields);
    EXPECT_TRUE(none.glyphs.empty());
    EXPECT_EQ(none.geometry, b.geometry);
    EXPECT_EQ(none.hits, b.hits);
}

TEST_F(LineSpacingPanelAtlas, FieldsDrawTheirLiveStateWithPixelInsets) {
    const float s = 1.5f;
    const float sw = sliderWidth(AppLocalization::lookup("倍"), s);
    const float fx = 28 * s + sw + 6 * s, fy = 57 * s, fh = 20 * s;
    std::map<std::string, FieldLiveState> fields;
    fields["field:mult"] = FieldLiveState{"1.25", true, 2, 3, 1};
    fields["field:pt"] = FieldLiveState{"14", false, 1, std::nullopt, std::nullopt};
    const LineSpacingPanel p = buildLineSpacingPanel(stateOf("mult"), "", atlas.get(), 144, fields);
    EXPECT_TRUE(containsRun(p.geometry, outline(fx, fy, 46 * s, fh, 1.4f, kAccent)));
    const float c = measureUITextPrefix(2, "1.25", 10, s);
    EXPECT_TRUE(containsRun(p.geometry, plainRect(fx + 4 + c, fy + 3, 1, fh - 6, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("1.25", fx + 4, fy + (fh - 12) / 2, 10, kInk, s)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("14", 28 * s + sliderWidth(AppLocalization::lookup(
                                                                              "pt（改行の高さ）"), s) +
                                                            6 * s + 4,
                                                  113 * s + (fh - 12) / 2, 10, kInk, s)));
    // an idle field has the thin grey border and no caret
    const size_t carets = std::count_if(p.geometry.begin(), p.geometry.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(kInk);
    });
    EXPECT_EQ(carets, 6u);
    // a reversed selection draws no band
    EXPECT_TRUE(std::none_of(p.geometry.begin(), p.geometry.end(), [](const GeomVertexGPU& v) {
        return v.packedColor == GeomVertexGPU::packColor(Float4{0.68f, 0.80f, 1.0f, 0.55f});
    }));
    EXPECT_TRUE(containsRun(p.geometry, outline(28 * s + sliderWidth(AppLocalization::lookup("pt（改行の高さ）"), s) +
                                                    6 * s,
                                                113 * s, 46 * s, fh, 1, kFieldBorder)));
}
