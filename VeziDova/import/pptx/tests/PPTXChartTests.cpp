// ctest-labels: pptx
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::element;

// Builds one series with its values cached under indexes from 0. The extra XML lands before the
// values, right after the opening tag. Numbers are written by std::to_string with six decimals, so
// 0.35 arrives as 0.350000 and the labels must drop the zeros themselves.
std::string ser(const std::vector<double>& values, const std::string& extra = "") {
    std::string s = "<c:ser>" + extra + "<c:val><c:numRef><c:numCache>";
    for (size_t i = 0; i < values.size(); ++i)
        s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(values[i]) + "</c:v></c:pt>";
    return s + "</c:numCache></c:numRef></c:val></c:ser>";
}

std::string chartXml(const std::string& plot) {
    return "<c:chartSpace xmlns:c=\"urn:chart\"><c:chart><c:plotArea>" + plot + "</c:plotArea></c:chart></c:chartSpace>";
}

struct Chart {
    pptxtest::Element e;
    OrvPPTXImport::DictList objects;
};

// One importer, made from a tiny package with a single entry, serves all calls, so a test must not
// rely on a fresh one. The chart is drawn at the origin without a transform, which lets tests
// compare coordinates directly.
Chart draw(const std::string& plot, double w = 400, double h = 300) {
    static const auto imp = OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip({{"x", "y"}})));
    Chart c{element(chartXml(plot)), {}};
    c.objects = imp->convertChart(c.e.node, 0, 0, w, h, CGAffineTransform::identity);
    return c;
}

// Collects the texts in drawing order, which the axis tests rely on when they look at the first or
// last label. An object without a text "type" would break this helper.
std::vector<std::string> labels(const OrvPPTXImport::DictList& objects) {
    std::vector<std::string> out;
    for (const JSONObject& o : objects)
        if (*o.find("type")->ifString() == "text") out.push_back(*o.find("text")->ifString());
    return out;
}
size_t countOf(const OrvPPTXImport::DictList& objects, const char* type) {
    size_t n = 0;
    for (const JSONObject& o : objects) n += *o.find("type")->ifString() == type ? 1 : 0;
    return n;
}
// The key must exist and hold a number, as both pointers are followed unchecked.
double num(const JSONObject& d, const char* key) { return *d.find(key)->ifNumber(); }

TEST(PPTXCharts, OnlyTheFirstChartTypeIsDrawn) {
    // The line chart stands first in the XML, yet the bars win: the choice goes by chart type, not
    // by position.
    const auto c = draw("<c:lineChart>" + ser({1, 2}) + "</c:lineChart><c:barChart>" + ser({1, 2}) + "</c:barChart>");
    EXPECT_EQ(countOf(c.objects, "rect"), 3u);  // two bars and the plot frame
    EXPECT_EQ(countOf(c.objects, "polygon"), 0u);
    // A chart type that is not drawn and a bar chart without series both give an empty list,
    // without even a frame.
    EXPECT_TRUE(draw("<c:radarChart>" + ser({1}) + "</c:radarChart>").objects.empty());
    EXPECT_TRUE(draw("<c:barChart/>").objects.empty());
}

TEST(PPTXCharts, ClusteredColumnsShareTheirBand) {
    const auto c = draw("<c:barChart><c:gapWidth val=\"150\"/><c:overlap val=\"0\"/>" + ser({1, 2, 3}) +
                        ser({3, 2, 1}) + "</c:barChart><c:catAx><c:delete val=\"1\"/></c:catAx>");
    ASSERT_GE(c.objects.size(), 6u);
    // Bars come out category by category, so objects 0 and 1 are the two series of the first
    // category and object 2 opens the second. A band holds two bars plus a gap of 150 percent of a
    // bar: 2 + 1.5 = 3.5 bar widths.
    const double band = num(c.objects[2], "x") - num(c.objects[0], "x");
    const double thick = num(c.objects[0], "w");
    EXPECT_NEAR(band / thick, 3.5, 1e-9);
    EXPECT_NEAR(num(c.objects[1], "x") - num(c.objects[0], "x"), thick, 1e-9);
    EXPECT_EQ(*c.objects[0].find("fillColor")->ifString(), "#4472C4");

    const auto stacked = draw("<c:barChart><c:overlap val=\"100\"/>" + ser({1}) + ser({2}) + "</c:barChart>");
    EXPECT_NEAR(num(stacked.objects[0], "x"), num(stacked.objects[1], "x"), 1e-9);
}

TEST(PPTXCharts, AxisStepsAndLabelsFollowTheData) {
    // The top label is the first step at or above the largest value: 24 with steps of 5 ends at
    // 25, and 12 with steps of 2.5 ends at 12.5.
    EXPECT_EQ(labels(draw("<c:barChart>" + ser({3, 7, 24}) + "</c:barChart>").objects),
              (std::vector<std::string>{"0", "5", "10", "15", "20", "25"}));
    // This c:max sits directly in c:valAx and not in c:scaling, so it has no effect and the axis
    // still ends at 25.
    EXPECT_EQ(labels(draw("<c:barChart>" + ser({3, 7, 24}) + "</c:barChart><c:valAx><c:max val=\"10\"/></c:valAx>")
                         .objects)
                  .back(),
              "25");
    EXPECT_EQ(labels(draw("<c:barChart>" + ser({3, 7, 12}) + "</c:barChart>").objects),
              (std::vector<std::string>{"0", "2.5", "5", "7.5", "10", "12.5"}));
    EXPECT_EQ(labels(draw("<c:barChart>" + ser({0.2, 0.35}) + "</c:barChart>").objects),
              (std::vector<std::string>{"0", "0.1", "0.2", "0.3", "0.4"}));
    const auto hidden = draw("<c:barChart>" + ser({1}) + "</c:barChart><c:valAx><c:delete val=\"1\"/></c:valAx>");
    EXPECT_TRUE(labels(hidden.objects).empty());
    // Deleting the value axis removes its lines together with its labels.
    EXPECT_EQ(countOf(hidden.objects, "line"), 0u);
}

// The fault this guards against: a step that vanishes next to the minimum.
TEST(PPTXCharts, AnAbsurdAxisMinimumEndsTheTickLoop) {
    const auto c = draw("<c:barChart>" + ser({3, 7}) + "</c:barChart><c:valAx><c:scaling><c:min val=\"-1e300\"/>"
                        "</c:scaling></c:valAx>");
    EXPECT_TRUE(labels(c.objects).empty());
    EXPECT_EQ(countOf(c.objects, "line"), 1u);  // the axis line alone
    for (const JSONObject& o : c.objects)
        for (const auto& [key, value] : o)
            if (const double* n = value.ifNumber()) {
                EXPECT_TRUE(std::isfinite(*n)) << key;
            }
    // Values this large can overflow: 1e308 + 1e308 is beyond the largest double, about 1.8e308.
    // The chart is then expected to draw nothing instead of handing on infinite numbers.
    EXPECT_TRUE(draw("<c:barChart>" + ser({1e308, 1e308}) + "</c:barChart><c:valAx><c:min val=\"-1e308\"/>"
                     "</c:valAx>")
                    .objects.empty());
}

TEST(PPTXCharts, SeriesBeyondTheCapAreLeftOut) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += ser({1});
    const auto c = draw("<c:barChart>" + many + "</c:barChart>");
    // Of the 300 series with one value each, 256 give a bar; the extra rectangle is the plot
    // frame.
    EXPECT_EQ(countOf(c.objects, "rect"), 256u + 1u);
}

TEST(PPTXCharts, PiesSliceClockwiseFromTwelveOClock) {
    const auto c = draw("<c:pieChart>" + ser({1, 1, 2}) + "</c:pieChart>");
    ASSERT_EQ(c.objects.size(), 3u);
    // A slice is its centre plus an arc with a point each 10 degrees, both ends included. The
    // value 1 of 4 spans 90 degrees and gives 10 arc points; 2 of 4 spans 180 degrees and gives
    // 19.
    EXPECT_EQ(c.objects[0].find("points")->ifArray()->size(), 1u + 10u);
    EXPECT_EQ(c.objects[2].find("points")->ifArray()->size(), 1u + 19u);
    const JSONValue::Array& firstArc = *(*c.objects[0].find("points")->ifArray())[1].ifArray();
    const JSONValue::Array& centre = *(*c.objects[0].find("points")->ifArray())[0].ifArray();
    // The first arc point lies straight above the centre: the same x and, as y runs down, a
    // smaller y.
    EXPECT_NEAR(*firstArc[0].ifNumber(), *centre[0].ifNumber(), 1e-9);
    EXPECT_LT(*firstArc[1].ifNumber(), *centre[1].ifNumber());

    // substr(7) cuts off the opening <c:ser>, which is written by hand here so that the point
    // entry can go inside the series. An entry without a fill must leave the slice its accent
    // colour.
    const auto colours = draw("<c:pieChart><c:ser><c:dPt><c:idx val=\"0\"/></c:dPt>" +
                              ser({1, 1, 1, 1}).substr(7) + "</c:pieChart>");
    std::vector<std::string> got;
    for (const JSONObject& o : colours.objects) got.push_back(*o.find("fillColor")->ifString());
    EXPECT_EQ(got, (std::vector<std::string>{"#4472C4", "#ED7D31", "#A5A5A5", "#FFC000"}));
    // With a total of zero no slice has a share, so nothing is drawn.
    EXPECT_TRUE(draw("<c:pieChart>" + ser({0, 0}) + "</c:pieChart>").objects.empty());
    const auto ring = draw("<c:doughnutChart>" + ser({1}) + "</c:doughnutChart>");
    // A full turn takes 37 points, as the start is repeated at 360 degrees; the ring has an outer
    // and an inner arc.
    EXPECT_EQ(ring.objects[0].find("points")->ifArray()->size(), 2u * 37u);
}

TEST(PPTXCharts, LinesNeedTwoPointsAndScatterMarksEveryPoint) {
    EXPECT_EQ(countOf(draw("<c:lineChart>" + ser({5}) + "</c:lineChart>").objects, "polygon"), 0u);
    const auto scatter = draw("<c:scatterChart><c:ser><c:yVal><c:numLit><c:pt idx=\"0\"><c:v>4</c:v></c:pt>"
                              "</c:numLit></c:yVal></c:ser></c:scatterChart>");
    EXPECT_EQ(countOf(scatter.objects, "ellipse"), 1u);
    const auto area = draw("<c:areaChart>" + ser({1, 2, 3}) + "</c:areaChart>");
    ASSERT_EQ(countOf(area.objects, "polygon"), 1u);
    // Three data points plus two corners on the base line close the area.
    EXPECT_EQ(area.objects[0].find("points")->ifArray()->size(), 5u);
    EXPECT_EQ(num(area.objects[0], "fillOpacity"), 0.65);
}

TEST(PPTXCharts, SeriesWithoutAColourTakeTheThemesAccentsInTurn) {
    // Overlapping bars (overlap 100) in one place stay told apart by colour.
    const auto c = draw("<c:barChart><c:overlap val=\"100\"/>" + ser({1}) + ser({2}) + ser({3}) +
                        ser({4}, "<c:spPr><a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill></c:spPr>") +
                        ser({5}) + ser({6}) + ser({7}) + "</c:barChart>");
    std::vector<std::string> got;
    for (size_t i = 0; i < 7; ++i) got.push_back(*c.objects[i].find("fillColor")->ifString());
    // A colour of its own still uses up a turn: the fourth series is #123456 and the fifth takes
    // the fifth accent, so #FFC000 does not appear. After six accents the seventh series starts
    // over with the first.
    EXPECT_EQ(got, (std::vector<std::string>{"#4472C4", "#ED7D31", "#A5A5A5", "#123456", "#5B9BD5", "#70AD47",
                                             "#4472C4"}));
    EXPECT_NEAR(num(c.objects[0], "x"), num(c.objects[6], "x"), 1e-9);
}

TEST(PPTXCharts, StackedBarsStackNegativeValuesDownwards) {
    const auto c = draw("<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"stacked\"/><c:overlap val=\"0\"/>" +
                        ser({2}) + ser({-1}) + ser({3}) + "</c:barChart>");
    ASSERT_GE(c.objects.size(), 3u);
    // Horizontal: 2 and 3 go right from the axis at 0, one after the other;
    // −1 goes left of it. The axis runs from −1 to 5.
    const double x0 = num(c.objects[0], "x"), unit = num(c.objects[0], "w") / 2;
    // The value 3 starts where the 2 ends, two units right of the axis. The -1 between them does
    // not shift it, since negative values are stacked separately.
    EXPECT_NEAR(num(c.objects[2], "x"), x0 + 2 * unit, 1e-9);
    EXPECT_NEAR(num(c.objects[2], "w"), 3 * unit, 1e-9);
    EXPECT_NEAR(num(c.objects[1], "x") + num(c.objects[1], "w"), x0, 1e-9);
    EXPECT_NEAR(num(c.objects[1], "w"), unit, 1e-9);
    // Stacked bars share one row at full thickness, although the overlap of 0 would set clustered
    // bars side by side.
    for (size_t j : {1, 2}) {
        EXPECT_NEAR(num(c.objects[j], "y"), num(c.objects[0], "y"), 1e-9);
        EXPECT_NEAR(num(c.objects[j], "h"), num(c.objects[0], "h"), 1e-9);
    }
    EXPECT_EQ(labels(c.objects).front(), "-1");
}

}  // namespace
