/*
 * Checks the plot settings panel, whose rows depend on the graph type and on a few flags. A panel
 * state and a field context go into the builder, and geometry, hits, glyphs and a height come out.
 * Since the rows are stacked from the top, one extra or absent row moves the rows below it, which
 * is why many expected values are sums of row heights. The state, the context, the header on its
 * own and the single row helpers are tested separately as well.
 */
#include "renderer/PlotSettingsPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/tests/ColorPickerTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::plainRect;

namespace {

// The title is the single letter T so that its glyphs are easy to look for, or to miss, in the
// output.
PlotSettingsFieldContext contextOf(const std::string& type, bool minorRow = false, bool normRow = false) {
    PlotSettingsFieldContext c;
    c.title = "T";
    c.graphType = type;
    c.showMinorTicksRow = minorRow;
    c.showHistNormRow = normRow;
    return c;
}

// The 10 and 20 do not show up in any expected position: the background and the hits start from 0,
// 0, so the caller has to place the panel.
const PlotSettingsPanelState kPanel{3, {"a", "b"}, 10, 20};

}  // namespace

// Up to one item the title is plain; from two on it carries the count.
TEST(PlotSettingsPanelModel, TitlesAndEquality) {
    EXPECT_EQ(plotSettingsPanelTitle(0), AppLocalization::lookup("プロット設定"));
    EXPECT_EQ(plotSettingsPanelTitle(1), AppLocalization::lookup("プロット設定"));
    EXPECT_EQ(plotSettingsPanelTitle(2), AppLocalization::format("プロット設定（%@件）", 2));
    // Makes sure the number really replaced the placeholder, whatever language the lookup returns.
    EXPECT_NE(plotSettingsPanelTitle(2).find('2'), std::string::npos);

    // The same names in another order make a different state.
    EXPECT_NE((PlotSettingsPanelState{1, {"a", "b"}, 0, 0}), (PlotSettingsPanelState{1, {"b", "a"}, 0, 0}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparison follows float rules, so a state holding NaN is unequal even to itself and a
    // comparison will report it as changed.
    const PlotSettingsPanelState lost{1, {"a"}, nan, 0};
    EXPECT_NE(lost, lost);

    PlotSettingsFieldContext a = contextOf("pseudo");
    a.fieldTexts["field:gamma"] = FieldLiveState{"0.42", true, 1, std::nullopt, std::nullopt};
    PlotSettingsFieldContext b = a;
    EXPECT_EQ(a, b);
    // Moving the caret alone makes the contexts differ, so a check for changes notices it.
    b.fieldTexts["field:gamma"].caretPos = 2;
    EXPECT_NE(a, b);
    a.colorGamma = std::nan("");
    EXPECT_NE(a, a);
    EXPECT_TRUE(PlotSettingsFieldContext{}.fieldTexts.empty());
}

// A plain dot plot is 478 high. The minor ticks row adds 24 (502), pseudo adds 56 (534), and
// density and contour add another 24 for a colour mode checkbox (558). The norm row adds 24 to a
// histogram (566 to 590) but is ignored for pseudo, which stays at 534.
TEST(PlotSettingsPanel, HeightsByGraphType) {
    struct Case {
        const char* type;
        bool minor, norm;
        float height;
    };
    for (const Case c : {Case{"dot", false, false, 478}, Case{"dot", true, false, 502},
                         Case{"pseudo", false, false, 534}, Case{"density", false, false, 558},
                         Case{"contour", false, false, 558}, Case{"hist", false, false, 566},
                         Case{"hist", false, true, 590}, Case{"pseudo", false, true, 534}}) {
        SCOPED_TRACE(std::string(c.type) + (c.minor ? " minor" : "") + (c.norm ? " norm" : ""));
        const PlotSettingsPanel p = buildPlotSettingsPanel(kPanel, contextOf(c.type, c.minor, c.norm), nullptr, 96);
        EXPECT_FLOAT_EQ(p.height, c.height);
        // The background opens the list and the border closes it; both must follow the height, or
        // the panel would be cut off or left open at the bottom.
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
                  plainRect(0, 0, 300, c.height, kWhite));
        std::vector<GeomVertexGPU> border;
        appendPanelRectOutline(0, 0, 300, c.height, 1, kRim, border);
        EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.end() - 24, p.geometry.end()), border);
    }
}

// A histogram has no "dd:y" among its hits, because its y axis cannot be picked. The box is still
// drawn, in the panel background colour, and keeps its row: y is at 80 and the type below it at
// 104.
TEST(PlotSettingsPanel, HitOrderAndTheDisabledYAxisOfHistograms) {
    const PlotSettingsPanel hist = buildPlotSettingsPanel(kPanel, contextOf("hist", true, true), nullptr, 96);
    const std::vector<std::string> want{
        "close", "title", "dd:pop", "dd:x", "dd:type", "dd:res", "chk:tickLabelsVisible", "chk:minorTicksVisible",
        "dd:histnorm", "slider:heightscale", "field:heightscale", "chk:histSmooth", "slider:histSmoothAmount",
        "field:histSmoothAmount", "chk:showPct", "chk:showMFI", "chk:showMedianStat", "chk:showGeoMean",
        "chk:showMode", "chk:statNumOnly", "chk:showGateNames", "chk:showAxisNames", "chk:showFileName",
        "chk:shortenFname", "dd:mfiaxis"};
    EXPECT_EQ(idsOf(hist.hits), want);
    expectHitNear(hist.hits[0], {"close", 278, 4, 18, 18, {}}, "close");
    expectHitNear(hist.hits[1], {"title", 0, 0, 274, 26, AppLocalization::lookup("ドラッグして移動")}, "title");
    // The rows below the greyed y axis keep their places.
    expectHitNear(*hit(hist.hits, "dd:type"), {"dd:type", 102, 104, 188, 20, {}}, "type");
    EXPECT_TRUE(containsRun(hist.geometry, plainRect(102, 80, 188, 20, MacColor::panelBackground)));
    // Seven rows of 24 from 32 end at 200 and the norm row at 224; the slider's hit starts 13
    // below that and the field 14 below.
    expectHitNear(*hit(hist.hits, "slider:heightscale"), {"slider:heightscale", 10, 237, 226, 22, {}}, "slider");
    expectHitNear(*hit(hist.hits, "field:heightscale"), {"field:heightscale", 242, 238, 48, 20, {}}, "field");
    expectHitNear(*hit(hist.hits, "chk:showPct"), {"chk:showPct", 10, 342, 280, 24, {}}, "stat");
    expectHitNear(hist.hits.back(), {"dd:mfiaxis", 102, 582, 188, 20, {}}, "mfi");

    // Pseudo is the counterpart: the y axis can be picked and there is a gamma slider, but no
    // colour mode checkbox.
    const PlotSettingsPanel pseudo = buildPlotSettingsPanel(kPanel, contextOf("pseudo"), nullptr, 96);
    EXPECT_NE(hit(pseudo.hits, "dd:y"), nullptr);
    EXPECT_NE(hit(pseudo.hits, "slider:gamma"), nullptr);
    EXPECT_EQ(hit(pseudo.hits, "chk:colorMode"), nullptr);
}

TEST(PlotSettingsPanel, SliderPositionsFollowTheValues) {
    PlotSettingsFieldContext c = contextOf("contour");
    c.contourLevelCount = 7;
    const PlotSettingsPanel p = buildPlotSettingsPanel(kPanel, c, nullptr, 96);
    std::vector<GeomVertexGPU> want;
    // rows 1-6 end at 176, the colour mode checkbox at 200, the slider track 17 below.
    appendPlotSettingsSliderGeom(want, 10, 217, 226, 14, 0.5f);
    EXPECT_TRUE(containsRun(p.geometry, want));

    // Without the colour mode checkbox the rows end at 176, so the track lies at 176 + 17 = 193.
    PlotSettingsFieldContext g = contextOf("pseudo");
    g.colorGamma = 3;  // beyond the slider's range: the track is full
    const PlotSettingsPanel q = buildPlotSettingsPanel(kPanel, g, nullptr, 96);
    want.clear();
    appendPlotSettingsSliderGeom(want, 10, 193, 226, 14, 1);
    EXPECT_TRUE(containsRun(q.geometry, want));
}

// A dpi of 0 or below counts as 96. At 192 each hit doubles in place and size while its id and
// tooltip stay the same.
TEST(PlotSettingsPanel, ScalesAndDpiFallback) {
    const PlotSettingsFieldContext c = contextOf("density");
    const PlotSettingsPanel at96 = buildPlotSettingsPanel(kPanel, c, nullptr, 96);
    EXPECT_EQ(buildPlotSettingsPanel(kPanel, c, nullptr, 0).geometry, at96.geometry);
    EXPECT_EQ(buildPlotSettingsPanel(kPanel, c, nullptr, -3).hits, at96.hits);
    const PlotSettingsPanel at192 = buildPlotSettingsPanel(kPanel, c, nullptr, 192);
    EXPECT_FLOAT_EQ(at192.height, 2 * at96.height);
    ASSERT_EQ(at192.hits.size(), at96.hits.size());
    for (size_t i = 0; i < at96.hits.size(); ++i) {
        const UIHit& h = at96.hits[i];
        expectHitNear(at192.hits[i], {h.id, 2 * h.x, 2 * h.y, 2 * h.w, 2 * h.h, h.tooltip}, h.id);
    }
    std::vector<GeomVertexGPU> border;
    appendPanelRectOutline(0, 0, 600, at192.height, 1, kRim, border);  // the border stays one pixel
    EXPECT_EQ(std::vector<GeomVertexGPU>(at192.geometry.end() - 24, at192.geometry.end()), border);
}

// The header has no tooltip on its title, unlike the full panel. At 144 dpi the bar is 26 * 1.5 =
// 39 high and the body 72, together the 111 of 74 * 1.5.
TEST(PlotSettingsPanel, HeaderOnly) {
    const PlotSettingsPanel p = buildPlotSettingsPanelHeader(kPanel, nullptr, 144);
    EXPECT_FLOAT_EQ(p.height, 74 * 1.5f);
    ASSERT_EQ(idsOf(p.hits), (std::vector<std::string>{"close", "title"}));
    EXPECT_FALSE(p.hits[1].tooltip);
    EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
              plainRect(0, 39, 450, 72, kWhite));
}

TEST(PlotSettingsPanelRows, CheckboxDropdownAndOutline) {
    std::vector<GeomVertexGPU> geom;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
    appendPanelCheckboxRow("chk:a", "A", false, 100, 1, geom, nullptr, glyphs, hits, 300);
    EXPECT_EQ(geom.size(), 6u + 24u);
    appendPanelCheckboxRow("chk:b", "B", true, 124, 1, geom, nullptr, glyphs, hits, 300);
    // The list still holds the first row, so this is two rows of 30 plus 12 for the check mark of
    // the ticked one.
    EXPECT_EQ(geom.size(), 2 * (6u + 24u) + 12u);
    expectHitNear(hits[1], {"chk:b", 10, 124, 280, 24, {}}, "row");

    hits.clear();
    // A disabled dropdown draws its box but adds no hit, so a click on it finds nothing.
    appendPanelDropdownRow("dd:y", "Y", "v", 50, false, nullptr, 1, glyphs, 300, geom, hits);
    EXPECT_TRUE(hits.empty());
    appendPanelDropdownRow("dd:x", "X", "v", 50, true, nullptr, 1, glyphs, 300, geom, hits);
    ASSERT_EQ(hits.size(), 1u);
    expectHitNear(hits[0], {"dd:x", 102, 50, 188, 20, {}}, "box");
    EXPECT_TRUE(glyphs.empty());

    std::vector<GeomVertexGPU> thick;
    appendPanelRectOutline(0, 0, 10, 4, 3, kRim, thick);  // overlapping bands still give 24 vertices
    EXPECT_EQ(thick.size(), 24u);
    std::vector<GeomVertexGPU> none;
    // An outline of no size keeps its 24 vertices, so code that takes the border from the end of
    // the list can rely on that count.
    appendPanelRectOutline(0, 0, 0, 0, 1, kRim, none);
    EXPECT_EQ(none.size(), 24u);
}

class PlotSettingsPanelAtlas : public AtlasTest {};

TEST_F(PlotSettingsPanelAtlas, TextsAndTheirAbsence) {
    PlotSettingsFieldContext c = contextOf("hist");
    c.yLabel = "SSC-A";
    const PlotSettingsPanel p = buildPlotSettingsPanel(kPanel, c, atlas.get(), 96);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("T", 8, 6, 11, kWhite)));
    // On a histogram the y axis caption and its value are both drawn in the rim grey to show that
    // they are disabled.
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("Y軸"), 10, 85, 10, kRim)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("SSC-A", 108, 84, 10, kRim)));
    // Without the two optional rows the statistics start at 294; the median is the third, at 294 +
    // 48 = 342, with its text 5 lower.
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("Median", 29, 347, 10, kInk)));
    const PlotSettingsPanel none = buildPlotSettingsPanel(kPanel, c, nullptr, 96);
    EXPECT_TRUE(none.glyphs.empty());
    EXPECT_EQ(none.geometry, p.geometry);
    EXPECT_EQ(none.hits, p.hits);

    // An empty title removes the glyphs but not the title's hit, so the panel can still be
    // dragged.
    c.title.clear();
    const PlotSettingsPanel untitled = buildPlotSettingsPanel(kPanel, c, atlas.get(), 96);
    EXPECT_FALSE(containsGlyphRun(untitled.glyphs, label("T", 8, 6, 11, kWhite)));
    EXPECT_EQ(untitled.hits[1].id, "title");
}
