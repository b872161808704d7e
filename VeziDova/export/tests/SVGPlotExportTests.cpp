// ctest-labels: export
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/export/SVGPlotExport.h"
#include "VeziDova/export/tests/SVGTestSupport.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "testsupport/Builders.h"
#include "testsupport/FakeFonts.h"

namespace {

using svgtest::attribute;
using svgtest::commandCount;
using svgtest::lines;
using svgtest::pathData;

// The fake fonts advance every ASCII character by half its size: a tick
// label at size 8 is 4 units per character.
double labelWidth(const std::string& text) { return 4.0 * static_cast<double>(text.size()); }

// Display positions are fractions of the plot, 0 at the left or bottom and 1 at the right or top.
// With the identity mapping a tick's value is its position, so expected coordinates can be worked
// out by hand.
PlotAxis identityAxis(std::vector<double> ticks) {
    PlotAxis axis;
    axis.toDisp = [](double v) { return v; };
    axis.ticks = std::move(ticks);
    return axis;
}

// The tests that lay out text use this fixture for its predictable widths. It needs a suite name
// other than SVGPlotExport because GoogleTest does not allow TEST and TEST_F to share one.
class SVGPlotExportTest : public testsupport::FakeFontTest {};

TEST(SVGPlotExport, FrameIsOneStrokedRectangle) {
    SvgCtx ctx(300, 300);
    // The faint opacity is left over state on purpose: the expected element has no stroke-opacity,
    // so the frame must not pick up what was set before it.
    ctx.strokeOpacity = 0.2;
    SVGPlotExport::drawFrame(ctx, 10, 20, 100, 50, 1.5);
    EXPECT_EQ(ctx.body, "<path d=\"M 10.00 20.00 L 110.00 20.00 L 110.00 70.00 L 10.00 70.00 Z\" fill=\"none\" "
                        "stroke=\"#333333\" stroke-width=\"1.50\"/>\n");
}

TEST_F(SVGPlotExportTest, TicksJustOutsideTheAxisAreDrawnFartherOnesNot) {
    // Ticks up to 0.01 beyond either end are kept. So 1.005 is drawn at 200 × 1.005 = 201,
    // slightly outside the plot, while −0.02 and 1.02 are dropped and three of the five remain.
    const PlotAxis axis = identityAxis({-0.02, 0, 0.5, 1.005, 1.02});
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawXTicks(ctx, 0, 100, 200, 100, axis, false, 1);
    const auto x = lines(ctx.body);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(pathData(x[0]), "M 0.00 200.00 L 0.00 203.00");
    EXPECT_EQ(pathData(x[1]), "M 100.00 200.00 L 100.00 203.00");
    EXPECT_EQ(pathData(x[2]), "M 201.00 200.00 L 201.00 203.00");
    EXPECT_EQ(attribute(x[0], "stroke"), "#333333");

    ctx.body.clear();
    // Y grows downwards in SVG, so position f lies at 200 − 100 × f: 0 gives 200 and 0.5 gives
    // 150. The marks point away from the plot, three units to the left of its edge at 50.
    SVGPlotExport::drawYTicks(ctx, 50, 100, 200, 100, axis, false, 2);
    const auto y = lines(ctx.body);
    ASSERT_EQ(y.size(), 3u);
    EXPECT_EQ(pathData(y[0]), "M 47.00 200.00 L 50.00 200.00");
    EXPECT_EQ(pathData(y[1]), "M 47.00 150.00 L 50.00 150.00");
    EXPECT_EQ(attribute(y[1], "stroke-width"), "2.00");
}

TEST_F(SVGPlotExportTest, TickLabelsAreCentredBelowAndRightAlignedLeft) {
    const PlotAxis axis = identityAxis({0.5});
    const std::string label = PlotAxis::formatTickValue(0.5);
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawXTicks(ctx, 0, 100, 200, 100, axis, true, 1);
    auto body = lines(ctx.body);
    // Each tick writes its mark first and its label second, so the label is at index 1.
    ASSERT_EQ(body.size(), 2u);
    // Top at 205, five below the plot; the baseline 0.8 × 8 further down.
    EXPECT_EQ(body[1], "<text x=\"" + SVGExport::num(100 - labelWidth(label) / 2) +
                           "\" y=\"211.40\" font-size=\"8.00\" font-family=\"Arial,Helvetica,sans-serif\" "
                           "fill=\"#333333\">" +
                           label + "</text>");

    ctx.body.clear();
    SVGPlotExport::drawYTicks(ctx, 50, 100, 200, 100, axis, true, 1);
    body = lines(ctx.body);
    ASSERT_EQ(body.size(), 2u);
    // The label's right end stands five units left of the plot edge, 50 − 5 = 45. Since x gives
    // the left end of the text, the full width is taken off here, against half of it for the
    // centred labels below the plot.
    EXPECT_EQ(attribute(body[1], "x"), SVGExport::num(45 - labelWidth(label)));
    EXPECT_EQ(attribute(body[1], "y"), "153.40");  // 150 − 3 + 6.4
}

TEST_F(SVGPlotExportTest, LogAxisLabelsPowersAndPlainValuesAtOrBelowZero) {
    PlotAxis axis = identityAxis({0, -5, 1000});
    // A constant position keeps all three ticks on the axis, even 0 and −5, which have no
    // logarithm. The test can then look at how labels are chosen without any tick being filtered
    // out.
    axis.toDisp = [](double) { return 0.5; };
    axis.expTicks = true;
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawXTicks(ctx, 0, 0, 100, 100, axis, true, 1);
    const auto body = lines(ctx.body);
    // Three ticks give three pairs of mark and label, which puts the labels at the odd indexes.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_TRUE(body[1].ends_with(">" + PlotAxis::formatTickValue(0) + "</text>")) << body[1];
    EXPECT_TRUE(body[3].ends_with(">" + PlotAxis::formatTickValue(-5) + "</text>")) << body[3];
    EXPECT_TRUE(body[5].ends_with(">" + PlotAxis::formatLogTick(1000) + "</text>")) << body[5];
    // If both formats gave the same text for 1000, the check of the last label could not show
    // which one was used.
    EXPECT_NE(PlotAxis::formatLogTick(1000), PlotAxis::formatTickValue(1000));
}

TEST_F(SVGPlotExportTest, RealLogAxisWithMinorTicks) {
    const PlotAxis axis = PlotAxis::make("log", {{"logMin", 1}, {"logMax", 100000}}, 262144);
    // The counts below would hold trivially, or fail for an unrelated reason, on an axis without
    // power labels or minor ticks, so the test stops here if either is missing.
    ASSERT_TRUE(axis.expTicks);
    ASSERT_FALSE(axis.minorTicks.empty());
    SvgCtx ctx(400, 400);
    SVGPlotExport::drawXTicks(ctx, 60, 8, 200, 200, axis, true, 1);
    SVGPlotExport::drawXMinorTicks(ctx, 60, 8, 200, 200, axis, 1);
    SVGPlotExport::drawYMinorTicks(ctx, 60, 8, 200, 200, axis, 1);
    const auto body = lines(ctx.body);
    size_t texts = 0, minor = 0, five = 0;
    for (const std::string& e : body) {
        if (e.starts_with("<text")) {
            ++texts;
            continue;
        }
        // Minor ticks are drawn at half the axis line width, 0.50 for a width of 1. That is what
        // separates them from the major marks in the same body.
        if (attribute(e, "stroke-width") != "0.50") continue;
        ++minor;
        const std::string d = pathData(e);
        // The ticks flagged isFive are 2.25 long. Below the plot they end at 8 + 200 + 2.25 =
        // 210.25, and on the left they start at 60 − 2.25 = 57.75.
        if (d.ends_with("210.25") || d.starts_with("M 57.75 ")) ++five;
    }
    size_t onAxis = 0, fives = 0;
    for (const PlotAxis::MinorTick& t : axis.minorTicks) {
        const double f = axis.toDisp(t.value);
        // This repeats the tolerance used for drawing; if one side changes, the other has to
        // follow or the counts drift apart.
        if (f < -0.01 || f > 1.01) continue;
        ++onAxis;
        if (t.isFive) ++fives;
    }
    EXPECT_EQ(texts, axis.ticks.size());
    // Twice the count, because the same axis was drawn once along the bottom and once along the
    // left side. Labels are counted once, as just the X axis got major ticks.
    EXPECT_EQ(minor, 2 * onAxis);
    EXPECT_EQ(five, 2 * fives);
    EXPECT_NE(ctx.body.find(">" + PlotAxis::formatLogTick(1000) + "</text>"), std::string::npos);
    svgtest::expectWellFormed(SVGExport::header(ctx));
}

TEST(SVGPlotExport, GateOutlinesNeedTwoPoints) {
    SvgCtx ctx(100, 100);
    // Coordinates come as a flat list of x, y pairs, so two numbers are a single point and leave
    // nothing to stroke, even for a closed outline.
    const std::vector<double> one = {1, 2};
    SVGPlotExport::strokeGateOutline(ctx, one, true, "#ff0000", 1);
    EXPECT_EQ(ctx.body, "");
    const std::vector<double> three = {1, 2, 3, 4, 5, 6, 7};  // an odd last number is no point
    // An open outline ends without the Z command, and a missing colour is drawn black.
    SVGPlotExport::strokeGateOutline(ctx, three, false, std::nullopt, 1);
    EXPECT_EQ(ctx.body, "<path d=\"M 1.00 2.00 L 3.00 4.00 L 5.00 6.00\" fill=\"none\" stroke=\"#000000\" "
                        "stroke-width=\"1.00\"/>\n");
}

// Two linear channels from 0 to 1000 and two square gates in opposite corners. One gate has a
// colour of its own and the other has none, so a single drawing covers both cases.
struct GatePlot {
    std::vector<FCSChannel> channels = {testsupport::channel("X", 1000), testsupport::channel("Y", 1000)};
    FlowWorkspace workspace;
    FileWs sample;
    PlotItem item;

    GatePlot() {
        workspace.axisTrans = {{"X", "linear"}, {"Y", "linear"}};
        workspace.linParams = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};
        item.xChan = 0;
        item.yChan = 1;
        GateObj red = testsupport::gate("g1", "rect", 0, 1, testsupport::box(0, 500, 0, 500));
        red.color = "#ff0000";
        add(red);
        add(testsupport::gate("g2", "rect", 0, 1, testsupport::box(500, 1000, 500, 1000)));
    }
    void add(GateObj g) {
        // The id has to be copied into the order list before the gate is moved into the map, as
        // g.id may be empty afterwards. The order list and the map must both know the gate under
        // the same id.
        sample.gateOrder.push_back(g.id);
        sample.gates[g.id] = std::move(g);
    }
    // The axes are built anew from the workspace on each call, so the coloured and the black
    // drawing start from the same input. The returned lines are copies and outlive the local
    // context.
    std::vector<std::string> draw(bool black) const {
        const auto x = PlotPayloadBuilder::axisForChannel(0, channels, workspace.axisTrans, workspace.biexParams,
                                                          workspace.logParams, workspace.linParams);
        const auto y = PlotPayloadBuilder::axisForChannel(1, channels, workspace.axisTrans, workspace.biexParams,
                                                          workspace.logParams, workspace.linParams);
        SvgCtx ctx(300, 300);
        SVGPlotExport::drawGates(ctx, item, sample, channels, workspace, 60, 8, 200, 200, *x, y, false, black);
        return lines(ctx.body);
    }
};

TEST(SVGPlotExport, GatesInTheSampleColoursOrAllBlack) {
    const GatePlot plot;
    const auto coloured = plot.draw(false);
    ASSERT_EQ(coloured.size(), 2u);
    EXPECT_EQ(attribute(coloured[0], "stroke"), "#ff0000");
    EXPECT_EQ(attribute(coloured[1], "stroke"), "#000000");  // no colour: black, not the on-screen default
    EXPECT_EQ(attribute(coloured[0], "stroke-width"), "1.00");
    EXPECT_EQ(commandCount(coloured[0], 'Z'), 1u);
    // In a 200 by 200 plot at (60, 8), the value 500 of 1000 lies at x = 60 + 100 = 160 and y =
    // 208 − 100 = 108. Value 0 lies on the left edge, 60, and the bottom edge, 208.
    EXPECT_EQ(pathData(coloured[0]), "M 60.00 108.00 L 160.00 108.00 L 160.00 208.00 L 60.00 208.00 Z");

    const auto black = plot.draw(true);
    ASSERT_EQ(black.size(), 2u);
    EXPECT_EQ(attribute(black[0], "stroke"), "#000000");
    // Drawing in black replaces the colour and must leave the geometry alone.
    EXPECT_EQ(pathData(black[0]), pathData(coloured[0]));
}

TEST(SVGPlotExport, HistogramAreasAndCurvesPerSeries) {
    PlotTransform transform;
    // Values from 0 to 100 span the plot. The first series holds each of 0 to 49 twice and so
    // covers the left half.
    transform.toDisp = [](double v) { return v / 100; };
    std::vector<SVGPlotExport::HistSeriesInput> series(2);
    for (int i = 0; i < 100; ++i) series[0].x.push_back(static_cast<float>(i % 50));
    series[0].fillColor = "#2f6fed";
    series[0].fillAlpha = 1.4;
    series[0].lineColor = "#112233";
    series[0].lineWidth = 0;
    series[1].x = {10, 20, 20, 90};
    series[1].fillColor = "#ff0000";
    series[1].fillAlpha = 0.3;
    series[1].lineColor = "#00ff00";
    series[1].lineWidth = 2;
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawHistogram(ctx, 0, 0, 200, 100, transform, series, 0.85, "group-peak", 0, 1);
    const auto body = lines(ctx.body);
    // The frame comes first, then an area and a curve for each series: areas at 1 and 3, curves at
    // 2 and 4.
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(attribute(body[0], "stroke"), "#333333");
    for (const int i : {1, 3}) {
        // The plot is 200 wide and gets one point per unit, x from 0 to 199. The area starts on
        // the base line, takes 200 line commands through the points and one more back down to the
        // base, 201 in all. The curve starts at its first point and needs 199.
        EXPECT_EQ(commandCount(body[i], 'L'), 201u);
        EXPECT_EQ(commandCount(body[i], 'Z'), 1u);
        EXPECT_TRUE(pathData(body[i]).starts_with("M 0.00 100.00 L 0.00 ")) << body[i].substr(0, 60);
        EXPECT_TRUE(pathData(body[i]).ends_with("L 199.00 100.00 Z"));
        EXPECT_EQ(commandCount(body[i + 1], 'L'), 199u);
        EXPECT_EQ(commandCount(body[i + 1], 'Z'), 0u);
    }
    EXPECT_EQ(attribute(body[1], "fill"), "#2f6fed");
    EXPECT_FALSE(svgtest::hasAttribute(body[1], "fill-opacity"));  // 1.4 held to 1
    // A line width of 0 does not hide the curve; it falls back to 1.50.
    EXPECT_EQ(attribute(body[2], "stroke-width"), "1.50");
    EXPECT_EQ(attribute(body[2], "stroke"), "#112233");
    EXPECT_EQ(attribute(body[3], "fill-opacity"), "0.30");
    // For the peak check that follows, y counts from the top: a plot 100 high puts 0.85 of its
    // height at 100 − 85 = 15.
    EXPECT_EQ(attribute(body[4], "stroke-width"), "2.00");
    // The fullest bin of the group reaches 0.85 of the plot height.
    EXPECT_NE(body[2].find(" 15.00 "), std::string::npos);

    ctx.body.clear();
    SVGPlotExport::drawHistogram(ctx, 0, 0, 200, 100, transform, {}, 0.85, "group-peak", 0, 1);
    EXPECT_EQ(lines(ctx.body).size(), 1u);  // the frame alone
}

TEST_F(SVGPlotExportTest, BoxedLabelGetsItsBoxUnlessRotated) {
    PlotLabels::Label label;
    label.role = "xlab";
    label.text = "FSC-A";
    label.x = 10;
    label.y = 20;
    label.fontPt = 11;
    label.color = "#111111";
    label.box = true;
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawLabel(ctx, label, 100, 200);
    auto body = lines(ctx.body);
    // The box must be written before the text, since SVG paints later elements on top. Its corner
    // is the label's own position plus the plot offset: (10 + 100, 20 + 200).
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(attribute(body[0], "fill"), "#ffffff");
    EXPECT_EQ(attribute(body[0], "fill-opacity"), "0.82");
    EXPECT_TRUE(pathData(body[0]).starts_with("M 110.00 220.00 L ")) << body[0];
    EXPECT_TRUE(body[1].starts_with("<text ")) << body[1];
    EXPECT_EQ(attribute(body[1], "fill"), "#111111");
    EXPECT_TRUE(body[1].ends_with(">FSC-A</text>"));

    // The box flag is still set here, so the single remaining element shows that it is the
    // rotation that suppresses the box.
    label.rotate = 90;
    ctx.body.clear();
    SVGPlotExport::drawLabel(ctx, label, 100, 200);
    body = lines(ctx.body);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_NE(body[0].find(" transform=\"rotate(90.00 "), std::string::npos) << body[0];

    // With no text, neither the text element nor anything around it is written.
    label.text.clear();
    ctx.body.clear();
    SVGPlotExport::drawLabel(ctx, label, 100, 200);
    EXPECT_EQ(ctx.body, "");
}

TEST_F(SVGPlotExportTest, LabelRunsStandAtTheirBaselinesTurnedAboutTheAnchor) {
    TextLayout::Result layout;
    TextLayout::Run run;
    run.text = "a<b";
    // lx and ly are measured from the label's anchor, and ly already points at the baseline. No
    // 0.8 × size is added, unlike text placed by its top.
    run.lx = 2;
    run.ly = 10;
    run.px = 12;
    run.bold = true;
    run.color = {1, 0, 0, 0.5f};
    run.underline = "single";
    layout.runsLocal = {run};
    SvgCtx ctx(300, 300);
    SVGPlotExport::drawLabelRuns(ctx, layout, 50, 60, -90);
    const auto body = lines(ctx.body);
    ASSERT_EQ(body.size(), 2u);
    // (2, 10) turned by −90°: (10, −2) from the anchor.
    EXPECT_EQ(body[0], "<text x=\"60.00\" y=\"58.00\" font-size=\"12.00\" font-family=\"Arial,Helvetica,sans-serif\" "
                       "font-weight=\"bold\" fill=\"#ff0000\" transform=\"rotate(-90.00 60.00 58.00)\">a&lt;b</text>");
    EXPECT_EQ(attribute(body[1], "fill"), "#ff0000");
    EXPECT_EQ(attribute(body[1], "fill-opacity"), "0.50");
    // The underline is a closed, filled shape of its own rather than a text decoration. The run's
    // colour, alpha included, is therefore applied to it as a fill.
    EXPECT_EQ(commandCount(body[1], 'Z'), 1u);
}

}  // namespace
