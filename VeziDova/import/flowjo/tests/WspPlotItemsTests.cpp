// ctest-labels: flowjo
// FlowJo graphs ("ChartData") as plot items.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace {

using namespace WspConverter;

// Converts single ChartData elements with convertChartData and checks the plot items, and also
// tests how statistics are collected from layout texts. The string helpers build the layers,
// graph, axes and annotations, and convertChart parses them, fills the ChartInputs and returns the
// item. The tables built here lead from a sample id to its file, and from the file to its channels
// and gate ids. The same population path has a different gate id in each file, so a mix-up of
// samples shows in popId.
const LayoutInputs& inputs() {
    static const LayoutInputs in = [] {
        LayoutInputs i;
        i.sampleFiles = {{"1", "a.fcs"}, {"2", "b.fcs"}};
        i.fileChansByFile = {{"a.fcs", {"FSC-A", "SSC-A", "CD4", "CD8"}}, {"b.fcs", {"FSC-A"}}};
        i.pathToGateIdByFile = {{"a.fcs", {{"Lymphs", "s0g0"}, {"Lymphs/T", "s0g1"}}}, {"b.fcs", {{"Lymphs", "s1g0"}}}};
        return i;
    }();
    return in;
}

std::string layer(const std::string& id, const std::string& path = "", const std::string& legend = "") {
    return "<DataLayer sampleID=\"" + id + "\" path=\"" + path + "\">" + legend + "</DataLayer>";
}

std::string graph(const std::string& type, const std::string& axes = "", const std::string& inner = "") {
    return "<Graph type=\"" + type + "\">" + axes + inner + "</Graph>";
}

// The extra text goes in unchanged behind the name attribute, so it must bring its own leading
// blank.
std::string axis(const std::string& dim, const std::string& name, const std::string& extra = "") {
    return "<Axis dimension=\"" + dim + "\" name=\"" + name + "\"" + extra + "/>";
}

// The content is encoded twice: an input element escaped for XML, whose value is a percent-encoded
// Statistic element with name and id. A plus sign stands for a blank, so callers write
// "Geometric+Mean".
std::string statistic(const std::string& kind, const std::string& id) {
    return "<Annotation><Content>&lt;input value=\"%3CStatistic+name%3D%22" + kind + "%22+id%3D%22" + id +
           "%22%2F%3E\"/&gt;</Content></Annotation>";
}

// Holds the document beside the item made from it. Assigning a new result to the same variable
// ends both, and with them any reference taken into the old item.
struct Converted {
    std::unique_ptr<WXDocument> doc;
    std::optional<JSONObject> item;
};

Converted convertChart(const std::string& chartXml, const StatsByDataset& stats = {}, bool inFigure = false,
                       const std::string& figureAttrs = "") {
    Converted c;
    c.doc = WXDocument::parse(inFigure ? "<FigList" + figureAttrs + ">" + chartXml + "</FigList>" : chartXml);
    // Without a figure the chart is itself the root, and this search has to find it there too.
    const WXNode* chart = c.doc->root()->firstDescendant("ChartData");
    ChartInputs in;
    in.layout = &inputs();
    in.statsByDataset = stats;
    // Figures are looked up by the address of the chart node, so the key must be the very node
    // that is passed to the conversion.
    if (inFigure) in.figures.emplace(chart, c.doc->root());
    // The counter supplies the number in the item's id, so 4 gives "L4", and it must have moved on
    // by one once an item is made.
    int64_t counter = 4;
    c.item = convertChartData(*chart, in, counter);
    if (c.item) {
        EXPECT_EQ(counter, 5);
    }
    return c;
}

double num(const JSONObject& o, std::string_view key) { return *o.find(key)->ifNumber(); }
std::string text(const JSONObject& o, std::string_view key) { return *o.find(key)->ifString(); }

TEST(WspPlotItems, GraphTypesAndHistogramNormalisation) {
    struct Case {
        std::string type;
        std::string yAxisExtra;
        std::string graphType;
        std::optional<std::string> histNorm;
    };
    // The type is matched without regard to case and by parts of the name. "Hist with dots" is a
    // histogram, so hist has to be tried before dot. An unknown type becomes pseudo. The auto
    // value of the y axis matters for histograms alone: modal gives own-peak, unitarea gives area,
    // and none leaves the key out, while a density plot with modal gets no histNorm.
    const Case cases[] = {
        {"Histogram", " auto=\"modal\"", "hist", "own-peak"},
        {"histogram", " auto=\"unitarea\"", "hist", "area"},
        {"Histogram", " auto=\"none\"", "hist", std::nullopt},
        {"Pseudocolor", "", "pseudo", std::nullopt},
        {"Zebra Dot", "", "dot", std::nullopt},
        {"Hist with dots", "", "hist", std::nullopt},
        {"Contour", "", "contour", std::nullopt},
        {"Density", " auto=\"modal\"", "density", std::nullopt},
        {"Something new", "", "pseudo", std::nullopt},
    };
    for (const Case& c : cases) {
        const Converted r = convertChart("<ChartData>" + layer("1") +
                                         graph(c.type, axis("x", "CD4") + axis("y", "CD8", c.yAxisExtra)) +
                                         "</ChartData>");
        ASSERT_TRUE(r.item) << c.type;
        EXPECT_EQ(text(*r.item, "graphType"), c.graphType) << c.type;
        const JSONValue* norm = r.item->find("histNorm");
        EXPECT_EQ(norm ? std::optional<std::string>(*norm->ifString()) : std::nullopt, c.histNorm) << c.type;
        // A histogram has a null yChan even though the XML names CD8 as its y axis.
        EXPECT_EQ(r.item->find("yChan")->isNull(), c.graphType == "hist") << c.type;
        EXPECT_EQ(num(*r.item, "xChan"), 2);
    }
}

TEST(WspPlotItems, ResolutionAndGateLabelFonts) {
    struct Case {
        std::string inner;
        int64_t resolution;
        std::optional<int64_t> statFont;
    };
    // Large dots win over the stated resolution, giving 64 in place of 256. A resolution of 0 is
    // treated like a missing one and gives 128. The label font comes from the LayoutGates traits
    // and not from the Axis ones, and a size of 3 is raised to 5.
    const Case cases[] = {
        {"<GraphSettings drawLargeDots=\"1\" graphResolution=\"256\"/>", 64, std::nullopt},
        {"<GraphSettings graphResolution=\"0\"/>", 128, std::nullopt},
        {"<GraphSettings graphResolution=\"512\"/>", 512, std::nullopt},
        {"", 128, std::nullopt},
        {"<GraphEnvironment><TextTraits name=\"LayoutGates\" size=\"3\"/></GraphEnvironment>", 128, 5},
        {"<GraphEnvironment><TextTraits name=\"LayoutGates\" size=\"9\"/></GraphEnvironment>", 128, 9},
        {"<GraphEnvironment><TextTraits name=\"Axis\" size=\"9\"/></GraphEnvironment>", 128, std::nullopt},
    };
    for (const Case& c : cases) {
        const Converted r = convertChart("<ChartData>" + layer("1") + graph("Dot", "", c.inner) + "</ChartData>");
        EXPECT_EQ(num(*r.item, "resolution"), c.resolution) << c.inner;
        const JSONValue* font = r.item->find("statFont");
        EXPECT_EQ(font ? std::optional<int64_t>(*font->ifInteger()) : std::nullopt, c.statFont) << c.inner;
    }
}

TEST(WspPlotItems, ChannelsPopulationsAndSamples) {
    Converted r = convertChart("<ChartData>" + layer("1", "Lymphs/T") +
                               graph("Dot", axis("x", "Comp-CD4") + axis("y", "Nowhere")) + "</ChartData>");
    // Both axes give 2 for different reasons: x finds CD4 once the prefix is ignored, y names no
    // channel of the file.
    EXPECT_EQ(num(*r.item, "xChan"), 2);
    EXPECT_EQ(num(*r.item, "yChan"), 2);  // the fallback
    EXPECT_EQ(text(*r.item, "popId"), "s0g1");
    EXPECT_EQ(text(*r.item, "id"), "L4");
    EXPECT_EQ(text(*r.item, "fileId"), "a.fcs");
    // An unknown population does not cost the plot: popId is null and the item stays. With no axis
    // given, x falls back to channel 1.
    r = convertChart("<ChartData>" + layer("1", "Missing") + graph("Dot") + "</ChartData>");
    EXPECT_TRUE(r.item->find("popId")->isNull());
    EXPECT_EQ(num(*r.item, "xChan"), 1);
    // A sample id without a file, or a chart without a layer, gives no item.
    EXPECT_FALSE(convertChart("<ChartData>" + layer("9") + "</ChartData>").item);
    EXPECT_FALSE(convertChart("<ChartData/>").item);
}

TEST(WspPlotItems, StatisticsSwitchesAndTheirAxis) {
    Converted r = convertChart("<ChartData>" + layer("1") + graph("Dot", axis("x", "CD4") + axis("y", "CD8")) +
                               statistic("Median", "CD4") + "</ChartData>");
    // The median is taken of CD4, the x channel, so the axis is x and the mean switch stays off.
    EXPECT_TRUE(*r.item->find("showMedianStat")->ifBool());
    EXPECT_FALSE(*r.item->find("showMFI")->ifBool());
    EXPECT_EQ(text(*r.item, "mfiAxis"), "x");
    r = convertChart("<ChartData>" + layer("1") + graph("Dot", axis("x", "CD4") + axis("y", "CD8")) +
                     statistic("Geometric+Mean", "CD8") + "</ChartData>");
    EXPECT_TRUE(*r.item->find("showGeoMean")->ifBool());
    EXPECT_EQ(text(*r.item, "mfiAxis"), "y");

    // Statistics of the layout's texts reach the plot of their dataset; the
    // plot's own statistic of a kind is not replaced.
    StatsByDataset stats;
    // The plot has its own median on CD4, so the median on CD8 must not take its place. The two
    // means name different channels; the first, CD8, decides the axis, because CD4 would give x.
    stats["1"] = {{"mean", "CD8", 13}, {"median", "CD8", std::nullopt}, {"mean", "CD4", 20}};
    r = convertChart("<ChartData>" + layer("1") + graph("Dot", axis("x", "CD4") + axis("y", "CD8")) +
                         statistic("Median", "CD4") + "</ChartData>",
                     stats);
    EXPECT_TRUE(*r.item->find("showMFI")->ifBool());
    EXPECT_TRUE(*r.item->find("showMedianStat")->ifBool());
    // Mean comes first when the axis is chosen: CD8 is the y axis.
    EXPECT_EQ(text(*r.item, "mfiAxis"), "y");
    // The size is 20, from the second mean, and not the 13 of the first.
    EXPECT_EQ(*r.item->find("_stFontPx")->ifInteger(), 20);
}

TEST(WspPlotItems, CollectedStatistics) {
    const auto doc = WXDocument::parse(
        "<L><StyledText><Content>%3CStatistic name%3D%22Mean%22 id%3D%22CD3%22 dataset%3D%2212%22 font-size: 4"
        "</Content></StyledText><StyledText><Content>%3CStatistic dataset%3D%2212%22</Content></StyledText>"
        "<StyledText><Content>no placeholder dataset%3D%2212%22</Content></StyledText>"
        "<StyledText><Content>%3CStatistic without dataset</Content></StyledText></L>");
    // The first two texts hold both a Statistic placeholder and a dataset and are filed under
    // "12"; the other two lack one of them and are skipped.
    const StatsByDataset stats = collectDatasetStatistics(doc->root()->descendants("StyledText"));
    ASSERT_EQ(stats.size(), 1u);
    const std::vector<StatRef>& refs = stats.at("12");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].kind, "mean");
    EXPECT_EQ(refs[0].statId, "CD3");
    // A written size of 4 is raised to 6, whereas the layout tests see 17 come through unchanged.
    EXPECT_EQ(refs[0].fontSize, 6);
    // A placeholder without a name is still kept, with an empty kind and no font size.
    EXPECT_EQ(refs[1].kind, "");
    EXPECT_EQ(refs[1].fontSize, std::nullopt);
}

TEST(WspPlotItems, PlaceOnThePage) {
    // A figure at (100, 50) points, 300 × 250, holding a chart at (40, 10) of 200 × 180.
    Converted r = convertChart("<ChartData x=\"40\" y=\"10\" width=\"200\" height=\"180\">" + layer("1") +
                                   graph("Dot") + "</ChartData>",
                               {}, true, " x=\"100\" y=\"50\" width=\"300\" height=\"250\"");
    // The item takes the frame of the figure, and the chart's place inside it becomes the margins.
    // 100 and 50 points round to 133 and 67 pixels, 300 and 250 to 400 and 333. The left margin is
    // 40 points, or 53 pixels; the right one is 300 - 40 - 200 = 60 points, or 80 pixels.
    EXPECT_EQ(num(*r.item, "x"), 133);
    EXPECT_EQ(num(*r.item, "y"), 67);
    EXPECT_EQ(num(*r.item, "w"), 400);
    EXPECT_EQ(num(*r.item, "h"), 333);
    const JSONValue& m = *r.item->find("margins");
    EXPECT_EQ(*m.member("l")->ifNumber(), 53);
    EXPECT_EQ(*m.member("t")->ifNumber(), 13);
    EXPECT_EQ(*m.member("r")->ifNumber(), 80);
    EXPECT_EQ(*m.member("b")->ifNumber(), 80);

    // Outside a figure the chart's own x and y count, so 3 and 6 points give 4 and 8 pixels.
    // Without a size the plot is a square of 341 pixels, and no margins are written.
    r = convertChart("<ChartData x=\"3\" y=\"6\">" + layer("1") + graph("Dot") + "</ChartData>");
    EXPECT_EQ(num(*r.item, "x"), 4);
    EXPECT_EQ(num(*r.item, "y"), 8);
    EXPECT_EQ(num(*r.item, "w"), 341);
    EXPECT_EQ(num(*r.item, "h"), 341);
    EXPECT_FALSE(r.item->contains("margins"));
    EXPECT_FALSE(r.item->contains("lp"));

    r = convertChart("<ChartData>" + layer("1") + graph("Dot") +
                     "<WindowPosition x=\"30\" y=\"30\" width=\"6\" height=\"6\"/></ChartData>");
    EXPECT_EQ(num(*r.item, "w"), 341);  // a window of 6 points is no window position
    r = convertChart("<ChartData>" + layer("1") + graph("Dot") +
                     "<WindowPosition x=\"30\" y=\"30\" width=\"12\" height=\"900\"/></ChartData>");
    // A window 12 points wide is accepted, and its sides are converted separately: 12 × 4/3 = 16
    // and 900 × 4/3 = 1200, with no squaring.
    EXPECT_EQ(num(*r.item, "x"), 40);
    EXPECT_EQ(num(*r.item, "w"), 16);
    EXPECT_EQ(num(*r.item, "h"), 1200);
}

TEST(WspPlotItems, StatisticLabelBelowTheSquarePlotArea) {
    const Converted r = convertChart("<ChartData>" + layer("1") +
                                     graph("Dot", "", "<GraphEnvironment showFreqOnPlots=\"1\"/>") + "</ChartData>");
    EXPECT_TRUE(*r.item->find("showPct")->ifBool());
    // The label position lies in lp under the key gstat_all. With frequencies switched on the plot
    // has this entry; the plain chart of the placement test has no lp at all.
    const JSONValue& at = *r.item->find("lp")->member("gstat_all");
    EXPECT_EQ(*at.member("x")->ifNumber(), 64);
    EXPECT_EQ(*at.member("y")->ifNumber(), 292);
}

TEST(WspPlotItems, OverlaidSamples) {
    // The digits behind "tinted" are the opacity of the fill, so this legend gives a fillAlpha of
    // 0.25.
    const std::string legend = "<LegendSpec color=\"#ff0000\" chartFill=\"solid tinted.25\"/>";
    Converted r = convertChart("<ChartData>" + layer("1", "Lymphs", legend) + layer("2", "Lymphs") + graph("Histogram") +
                               "</ChartData>");
    // This reference points into the item held by r, so it must be read before r gets the next
    // chart.
    const JSONValue::Array& series = *r.item->find("series")->ifArray();
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(*series[0].member("lineColor")->ifString(), "#ff0000");
    EXPECT_EQ(*series[0].member("fillAlpha")->ifNumber(), 0.25);
    EXPECT_EQ(*series[0].member("popId")->ifString(), "s0g0");
    // The second layer has no legend and gets the default colour and line width. Its path is the
    // same as that of the first, but it is looked up in b.fcs and gives s1g0.
    EXPECT_EQ(*series[1].member("lineColor")->ifString(), "#2f6fed");
    EXPECT_EQ(*series[1].member("fileId")->ifString(), "b.fcs");
    EXPECT_EQ(*series[1].member("popId")->ifString(), "s1g0");
    EXPECT_EQ(*series[1].member("lineWidth")->ifNumber(), 1.6);
    // Sample 9 has no file and is left out. One layer remains, which makes a plain plot without a
    // series list.
    r = convertChart("<ChartData>" + layer("1") + layer("9") + graph("Histogram") + "</ChartData>");
    EXPECT_FALSE(r.item->contains("series"));
}

}  // namespace
