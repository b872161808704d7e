#include "renderer/LegendPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/CompTableCells.h"
#include "renderer/GateStylePanel.h"
#include "renderer/tests/ColorPickerTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::expectHitNear;
using GraphPanelTestSupport::plainRect;

namespace {

PlotItem itemOf(const char* graphType) {
    PlotItem item;
    item.graphType = graphType;
    return item;
}

std::vector<SeriesEntry> seriesOf(size_t n) {
    std::vector<SeriesEntry> out(n);
    for (size_t i = 0; i < n; ++i) out[i].fileId = "Exp_" + std::to_string(i) + ".fcs";
    return out;
}

const LegendPanelState kState{1, "plot-1", 10, 20};

}  // namespace

TEST(LegendPanel, SizesOfBothLayoutsAtTwoScales) {
    struct Case {
        const char* type;
        size_t n;
        float w, h;
    };
    for (const Case c : {Case{"hist", 3, 314, 124}, Case{"dot", 2, 226, 100}, Case{"pseudo", 0, 226, 52},
                         Case{"density", 1, 314, 76}}) {
        for (const int64_t dpi : {96, 192, 0}) {
            SCOPED_TRACE(std::string(c.type) + " " + std::to_string(dpi));
            const float s = dpi == 192 ? 2.0f : 1.0f;
            const LegendPanel p = buildLegendPanel(kState, itemOf(c.type), seriesOf(c.n), nullptr, nullptr, dpi);
            EXPECT_FLOAT_EQ(p.width, c.w * s);
            EXPECT_FLOAT_EQ(p.height, c.h * s);
            // the body comes first, the outline last
            EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.begin(), p.geometry.begin() + 6),
                      plainRect(0, 24 * s, c.w * s, (c.h - 24) * s, kWhite));
            EXPECT_EQ(std::vector<GeomVertexGPU>(p.geometry.end() - 24, p.geometry.end()),
                      outline(0, 0, c.w * s, c.h * s, s, kRim));
        }
    }
}

TEST(LegendPanel, HitOrderOfBothLayouts) {
    const LegendPanel hist = buildLegendPanel(kState, itemOf("hist"), seriesOf(2), nullptr, nullptr, 96);
    EXPECT_EQ(idsOf(hist.hits),
              (std::vector<std::string>{"close", "title", "legendhead:line", "legendhead:fill", "legendhead:width",
                                        "legendhead:alpha", "up:0", "down:0", "legendname:0", "line:0", "fill:0",
                                        "width:0", "alpha:0", "delete:0", "up:1", "down:1", "legendname:1",
                                        "line:1", "fill:1", "width:1", "alpha:1", "delete:1"}));
    expectHitNear(hist.hits[0], {"close", 294, 4, 16, 16, {}}, "close");
    expectHitNear(hist.hits[1], {"title", 0, 0, 290, 24, {}}, "title");
    expectHitNear(*hit(hist.hits, "width:1"), {"width:1", 208, 73, 32, 18, AppLocalization::lookup("線の太さ")},
                  "width");
    expectHitNear(*hit(hist.hits, "delete:1"), {"delete:1", 288, 70, 20, 24, {}}, "delete");

    // One series of a dot plot: no fill column, no sliders, nothing to remove.
    const LegendPanel dots = buildLegendPanel(kState, itemOf("dot"), seriesOf(1), nullptr, nullptr, 96);
    EXPECT_EQ(idsOf(dots.hits), (std::vector<std::string>{"close", "title", "legendhead:line", "up:0", "down:0",
                                                          "legendname:0", "line:0"}));
    expectHitNear(*hit(dots.hits, "line:0"), {"line:0", 174, 50, 24, 16, AppLocalization::lookup("線の色")}, "line");
}

TEST(LegendPanel, SwatchesAndSlidersShowTheSeriesStyle) {
    std::vector<SeriesEntry> series(2);
    series[1].lineColor = "#ff0000";
    series[1].fillColor = "nonsense";
    series[1].lineWidth = 9;
    series[1].fillAlpha = 0.5;
    const LegendPanel p = buildLegendPanel(kState, itemOf("hist"), series, nullptr, nullptr, 96);
    const Float4 blue{0.18431373f, 0.43529412f, 0.92941177f, 1};  // #2f6fed
    // Row 0 has no colours: both swatches in the default blue, sliders at 1.6 / 6 and 0.2.
    EXPECT_TRUE(containsRun(p.geometry, plainRect(144, 50, 24, 16, blue)));
    EXPECT_TRUE(containsRun(p.geometry, plainRect(176, 50, 24, 16, blue)));
    std::vector<GeomVertexGPU> slider;
    appendGateStyleSliderGeom(slider, 208, 53, 32, 10, 0.26666668f);
    EXPECT_TRUE(containsRun(p.geometry, slider));
    slider.clear();
    appendGateStyleSliderGeom(slider, 248, 53, 38, 10, 0.2f);
    EXPECT_TRUE(containsRun(p.geometry, slider));
    // Row 1: red line, unreadable fill in the fallback, a width past 6 fills the track.
    EXPECT_TRUE(containsRun(p.geometry, plainRect(144, 74, 24, 16, Float4{1, 0, 0, 1})));
    EXPECT_TRUE(containsRun(p.geometry, plainRect(176, 74, 24, 16, Float4{0.18f, 0.44f, 0.93f, 1})));
    slider.clear();
    appendGateStyleSliderGeom(slider, 208, 77, 32, 10, 1.5f);
    EXPECT_TRUE(containsRun(p.geometry, slider));
    slider.clear();
    appendGateStyleSliderGeom(slider, 248, 77, 38, 10, 0.5f);
    EXPECT_TRUE(containsRun(p.geometry, slider));
}

TEST(LegendPanel, EntryLabels) {
    FlowWorkspace flow;
    GateObj named;
    named.name = "Lymphocytes";
    flow.files["Donor_A1.fcs"].gates["g1"] = named;
    flow.files["C:\\data\\Exp_Tube_B7.fcs"].gates["g2"] = GateObj{};
    struct Case {
        std::optional<std::string> fileId, popId, fname;
        bool withFlow;
        std::string want;
    };
    const std::vector<Case> cases{
        {"Donor_A1.fcs", "g1", {}, true, "A1 / Lymphocytes"},
        {"C:\\data\\Exp_Tube_B7.fcs", "g2", {}, true, "B7 / g2"},
        {"C:\\data\\Exp_Tube_B7.fcs", "g2", {}, false, "B7 / ungated"},
        {"Donor_A1.fcs", "missing", {}, true, "A1 / missing"},
        {"Other_Z.fcs", "g1", {}, true, "Z / ungated"},
        {"Donor_A1.fcs", {}, {}, true, "A1 / ungated"},
        {{}, "g1", "/tmp/run_7.fcs", true, "7 / ungated"},
        {{}, {}, {}, true, "? / ungated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        SeriesEntry e;
        e.fileId = c.fileId;
        e.popId = c.popId;
        e._fname = c.fname;
        EXPECT_EQ(legendEntryLabel(e, c.withFlow ? &flow : nullptr), c.want);
    }
}

class LegendPanelAtlas : public AtlasTest {};

TEST_F(LegendPanelAtlas, ArrowsGreyAtTheEndsAndLongNamesCut) {
    std::vector<SeriesEntry> series = seriesOf(3);
    series[2].fileId = "Exp_" + std::string(60, 'W') + ".fcs";
    const LegendPanel p = buildLegendPanel(kState, itemOf("hist"), series, nullptr, atlas.get(), 96);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("▼", 8, 58, 8, kRim)));  // first series is already at the back
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("▲", 8, 47, 8, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("▼", 8, 82, 8, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("▲", 8, 95, 8, kRim)));  // last series is already in front
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label("▼", 8, 106, 8, kInk)));
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(AppLocalization::lookup("ヒストグラム凡例"), 8, 5, 11, kWhite)));

    const std::string full = std::string(60, 'W') + " / ungated";
    EXPECT_EQ(hit(p.hits, "legendname:2")->tooltip, full);
    const std::string cut = truncateTextWithEllipsis(full, 116, [](std::string_view t) { return legendTextWidth(t, 1); });
    EXPECT_NE(cut, full);
    EXPECT_LE(legendTextWidth(cut, 1), 116);
    EXPECT_TRUE(containsGlyphRun(p.glyphs, label(cut, 24, 100, 9, kInk)));

    const LegendPanel none = buildLegendPanel(kState, itemOf("hist"), series, nullptr, nullptr, 96);
    EXPECT_TRUE(none.glyphs.empty());
    EXPECT_EQ(none.hits, p.hits);
    EXPECT_EQ(none.geometry, p.geometry);
}
