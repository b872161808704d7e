// Ungrouping a plot: data layer, frame, ticks and labels, gates of both
// dimensions, plot labels, tick label forms and the label font.
// ctest-labels: layoutops

#include "VeziDova/layout/LayoutUngroupPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "testsupport/Builders.h"

namespace {

using namespace LayoutUngroupPlot;

// A linear axis over 0 … 100.
PlotAxis linearAxis(std::vector<double> ticks, std::vector<PlotAxis::MinorTick> minor = {}) {
    // toDisp turns a data value into a fraction of the plot area, with 0 and 1 at its ends, and
    // toData is its inverse. Values outside 0 to 100 give fractions outside that range, which the
    // visibility tests use.
    PlotAxis a;
    a.toDisp = [](double v) { return v / 100; };
    a.toData = [](double f) { return f * 100; };
    a.ticks = std::move(ticks);
    a.minorTicks = std::move(minor);
    return a;
}

struct Fixture {
    // Counts the ids handed out, so a test can also check that none was spent on an object that is
    // not drawn.
    int next = 0;
    Callbacks callbacks;
    Fixture() {
        // The callback holds a pointer to this fixture. It must therefore stay where it was built
        // and outlive the calls; a copy would go on counting in the original.
        callbacks.nextId = [this] { return "a" + std::to_string(++next); };
        callbacks.gateLineWidth = [](const std::string&, const GateObj&) { return 1.5; };
        // 400 × 300 pixels differs from the 200 × 100 area the image is placed in, so a mix-up of
        // pixel size and placed size would show.
        callbacks.imageProvider = [] { return std::optional<DataImage>(DataImage{"data:image/png;base64,AA", 400, 300}); };
    }
};

// Population g0 and channels 1 and 2 match what gate() sets, because a gate is drawn only on a
// plot with the same population and channels. The position (10, 20) is what gets added to
// coordinates given relative to the item.
PlotItem plot(std::optional<std::string> graphType = std::nullopt) {
    PlotItem p;
    p.x = 10;
    p.y = 20;
    p.w = 300;
    p.h = 260;
    p.popId = "g0";
    p.xChan = 1;
    p.yChan = 2;
    p.graphType = std::move(graphType);
    return p;
}

GateObj gate(const char* id, const char* type, std::optional<int64_t> yChan = 2) {
    GateObj g;
    g.id = id;
    g.type = type;
    g.parentId = "g0";
    g.xChan = 1;
    g.yChan = yChan;
    g.color = "#FF0000";
    return g;
}

std::vector<std::string> typesOf(const std::vector<Annotation>& list) {
    std::vector<std::string> out;
    // A missing type shows up as "?" in the compared list rather than throwing on access.
    for (const Annotation& a : list) out.push_back(a.type.value_or("?"));
    return out;
}

// A fraction f lies at x = 100 + 200 f and, as data grows upwards while page y grows downwards, at
// y = 150 - 100 f. The expected positions below follow from this.
const CGRect kArea{100, 50, 200, 100};  // on the page

TEST(LayoutUngroupPlotTest, LabelFont) {
    EXPECT_DOUBLE_EQ(labelFontPx(100, 100), 6.3);
    EXPECT_DOUBLE_EQ(labelFontPx(100, 100) * 0.75, 4.725);
    // The short side decides: 40 × 300 gets the least size, 5, despite its long side. At the other
    // end 500 × 500 gets no more than 200 × 126 does.
    EXPECT_EQ(labelFontPx(40, 300), 5);
    EXPECT_EQ(labelFontPx(200, 126), 8);
    EXPECT_EQ(labelFontPx(500, 500), 8);
}

TEST(LayoutUngroupPlotTest, TickLabels) {
    struct Case {
        bool exp;
        double v;
        TickLabel want;
    };
    // A TickLabel holds a plain text with superscript characters and, only for a power of ten, a
    // markup form. On an exponent axis a value close to a power counts as one, so 1005 reads as
    // 10³, but 2000 takes the K form. Zero and negative values have no power form, so -1000
    // becomes "-1K".
    const Case cases[] = {
        {true, 1000, {"10\u00b3", "10<sup>3</sup>"}},
        {true, 1005, {"10\u00b3", "10<sup>3</sup>"}},
        {true, 2000, {"2K", std::nullopt}},
        {true, 0.01, {"10\u207b\u00b2", "10<sup>-2</sup>"}},
        {true, 0, {"0", std::nullopt}},
        {true, -1000, {"-1K", std::nullopt}},
        {false, 1000, {"1K", std::nullopt}},
        {false, 0.5, {"0.50", std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(tickLabel(c.exp, c.v), c.want) << c.v;
}

TEST(LayoutUngroupPlotTest, OrderAndCommonFields) {
    Fixture fx;
    PlotItem item = plot();
    item.frameLineWidth = 2;
    const PlotLabels::Label label{"xlab", "FSC-A", 150, 240, 0, 11, "#222222", true, true};
    // The tick at 100.5 maps to 1.005 and is still drawn: a tick may lie slightly past the end of
    // the axis.
    const std::vector<Annotation> out = plotAnnotations(item, linearAxis({0, 50, 100.5, 102}),
                                                        linearAxis({50}), kArea, {}, {}, std::vector{label}, 2.0,
                                                        false, fx.callbacks);
    // image, frame, three visible x ticks with labels (102 → 1.02 is not), one y tick with label, plot label
    EXPECT_EQ(typesOf(out), (std::vector<std::string>{"image", "rect", "line", "text", "line", "text", "line", "text",
                                                      "line", "text", "text"}));
    const Annotation& image = out[0];
    // The data layer sits one below the frame's z of 2.
    EXPECT_EQ(image.z, 1.0);
    EXPECT_EQ(image.id, "a1");
    EXPECT_EQ(image.x, 100.0);
    EXPECT_EQ(image.w, 200.0);
    EXPECT_EQ(image.imgPxW, 400.0);
    EXPECT_EQ(image.originalPxH, 300.0);
    EXPECT_EQ(image.originalDataUrl, image.dataUrl);
    const Annotation& frame = out[1];
    EXPECT_EQ(frame.z, 2.0);
    EXPECT_EQ(frame.color, "#333333");
    EXPECT_EQ(frame.size, 2.0);
    EXPECT_EQ(frame.fillColor, "transparent");

    const double font = labelFontPx(200, 100);  // 6.3
    // Unit for the label offsets, 6.3 × 3 / 32 = 0.590625. An x label moves left by 2.5 units per
    // character, so the two characters of "50" shift it by 2.953125 from the tick at 200. This
    // centres it by an estimate, as the text itself is left-aligned.
    const double u = font * 3 / 32;
    const Annotation& tick = out[4];  // the tick at 50
    EXPECT_EQ(tick.x, 200.0);
    EXPECT_EQ(tick.y, 150.0);
    // Ticks point out of the area: this one runs 3 down from the bottom edge at 150, and its label
    // starts 1 below its end.
    EXPECT_EQ(tick.y2, 153.0);
    EXPECT_EQ(tick.size, 2.0);
    const Annotation& tickText = out[5];
    EXPECT_EQ(tickText.text, "50");
    EXPECT_DOUBLE_EQ(*tickText.x, 200 - 2.5 * 2 * u);
    EXPECT_EQ(tickText.y, 154.0);
    // Fonts are worked out in pixels, but an annotation's size is in points, hence the factor
    // 0.75.
    EXPECT_DOUBLE_EQ(*tickText.size, font * 0.75);
    EXPECT_EQ(tickText.w, 2.0);
    EXPECT_EQ(tickText.autoWidth, true);
    EXPECT_EQ(tickText.textAlign, "left");
    EXPECT_EQ(tickText.rotation, 0.0);
    const Annotation& yTick = out[8];
    EXPECT_EQ(yTick.x, 97.0);
    EXPECT_EQ(yTick.y, 100.0);
    // A y label ends about 6 left of the area and takes 4 units per character: 100 - 6 - 8 ×
    // 0.590625 = 89.275. It is raised by 4 units to sit level with its tick.
    EXPECT_DOUBLE_EQ(*out[9].x, 100 - 6 - 4 * 2 * u);
    EXPECT_DOUBLE_EQ(*out[9].y, 100 - 4 * u);
    const Annotation& plotLabel = out[10];
    // Plot labels are given relative to the item: 150 + 10 = 160 and 240 + 20 = 260.
    EXPECT_EQ(plotLabel.x, 160.0);
    EXPECT_EQ(plotLabel.y, 260.0);
    EXPECT_EQ(plotLabel.size, 11.0);
    EXPECT_EQ(plotLabel.color, "#222222");
    EXPECT_EQ(plotLabel.fillColor, "transparent");
    // One id for each of the eleven objects; the dropped tick at 102 used none.
    EXPECT_EQ(fx.next, 11);
}

TEST(LayoutUngroupPlotTest, TickAndMinorVisibility) {
    Fixture fx;
    // Without an image provider there is no data layer, so the frame moves to index 0 and the
    // indices below count from it.
    fx.callbacks.imageProvider = nullptr;
    PlotItem item = plot();
    item.tickLabelsVisible = false;
    // The major tick at 102 and the minor one at 200 fall outside the axis and must not appear in
    // either list.
    const PlotAxis x = linearAxis({100.5, 102}, {{20, true}, {40, false}, {200, false}});
    // Labels hidden: the tick line stays; minor ticks unset: none.
    EXPECT_EQ(typesOf(plotAnnotations(item, x, linearAxis({}), kArea, {}, {}, {}, 2, false, fx.callbacks)),
              (std::vector<std::string>{"rect", "line"}));
    item.minorTicksVisible = true;
    item.frameLineWidth = 3;
    const std::vector<Annotation> out =
        plotAnnotations(item, x, linearAxis({}, {{50, false}}), kArea, {}, {}, {}, 2, false, fx.callbacks);
    ASSERT_EQ(typesOf(out), (std::vector<std::string>{"rect", "line", "line", "line", "line"}));
    // Minor ticks come after the major one and are shorter: 2.25 for those flagged true and 1.5
    // for the rest, against 3 for a major tick.
    EXPECT_EQ(out[2].y2, 152.25);  // the five multiple
    EXPECT_EQ(out[3].y2, 151.5);
    EXPECT_EQ(out[2].size, 1.5);
    EXPECT_EQ(out[4].x, 98.5);  // y minor tick
    EXPECT_EQ(out[4].y, 100.0);
}

TEST(LayoutUngroupPlotTest, TwoChannelGates) {
    Fixture fx;
    fx.callbacks.imageProvider = nullptr;
    std::map<std::string, GateObj> gates;
    GateObj r = gate("r", "rect");
    r.geom.x0 = 10;
    r.geom.x1 = 60;
    r.geom.y0 = 20;
    r.geom.y1 = 70;
    gates["r"] = r;
    GateObj e = gate("e", "ellipse");
    // In "disp" space the numbers are already fractions of the area and skip the axis: a radius of
    // 0.25 is 50 px on a width of 200.
    e.geom.space = "disp";
    e.geom.cx = 0.5;
    e.geom.cy = 0.5;
    e.geom.rx = 0.25;
    e.geom.ry = 0.1;
    gates["e"] = e;
    GateObj p = gate("p", "polygon");
    // Missing coordinates count as 0, so {30} becomes (30, 0) and the empty point (0, 0), which is
    // the area's lower left corner (100, 150).
    p.geom.poly = std::vector<std::vector<double>>{{10, 20}, {30}, {}};
    gates["p"] = p;
    gates["range"] = gate("range", "range", std::nullopt);
    GateObj other = gate("other", "rect");
    other.parentId = "g9";  // another population
    gates["other"] = other;
    GateObj otherChannel = gate("oc", "rect", 3);
    gates["oc"] = otherChannel;
    GateObj nan = gate("nan", "rect");
    // One coordinate that is not a number drops the whole gate instead of passing NaN on to the
    // page.
    nan.geom.x0 = std::nan("");
    gates["nan"] = nan;
    // This list, not the map, sets the drawing order: e, r and p come out in this sequence. An id
    // without a gate is passed over, and the one-channel range does not belong on a two-channel
    // plot.
    const std::vector<std::string> order{"e", "r", "p", "range", "other", "oc", "nan", "missing"};
    const std::vector<Annotation> out =
        plotAnnotations(plot(), linearAxis({}), linearAxis({}), kArea, order, gates, {}, 2, false, fx.callbacks);
    ASSERT_EQ(typesOf(out), (std::vector<std::string>{"rect", "ellipse", "rect", "polygon"}));
    const Annotation& ellipse = out[1];
    EXPECT_EQ(ellipse.rotation, 0.0);
    // Angles change sign on the way to the page, which could turn 0 into -0. The two compare
    // equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(*ellipse.rotation));
    EXPECT_EQ(ellipse.w, 2 * 0.25 * 200);
    EXPECT_EQ(ellipse.h, 2 * 0.1 * 100);
    EXPECT_EQ(ellipse.x, 200 - 50.0);
    EXPECT_EQ(ellipse.color, "#ff0000");
    EXPECT_EQ(ellipse.size, 1.5);
    EXPECT_EQ(ellipse.fillColor, "transparent");
    const Annotation& rect = out[2];
    EXPECT_EQ(rect.x, 120.0);
    // The top edge comes from the larger data value: 150 - 70 = 80.
    EXPECT_EQ(rect.y, 80.0);
    EXPECT_EQ(rect.w, 100.0);
    EXPECT_EQ(rect.h, 50.0);
    const Annotation& poly = out[3];
    EXPECT_EQ(*poly.points, (std::vector<std::vector<double>>{{120, 130}, {160, 150}, {100, 150}}));
    EXPECT_EQ(poly.closed, true);

    // Black gate colour mode.
    const std::vector<Annotation> black =
        plotAnnotations(plot(), linearAxis({}), linearAxis({}), kArea, std::vector<std::string>{"r"}, gates, {}, 2, true, fx.callbacks);
    EXPECT_EQ(black[1].color, "#000000");
}

TEST(LayoutUngroupPlotTest, DataSpaceEllipseTurns) {
    Fixture fx;
    fx.callbacks.imageProvider = nullptr;
    std::map<std::string, GateObj> gates;
    GateObj e = gate("e", "ellipse");
    e.geom.cx = 50;
    e.geom.cy = 50;
    e.geom.rx = 20;
    e.geom.ry = 10;
    // The axes have different scales, 2 px per unit across and 1 px up, so the ellipse must be
    // turned before its radii are scaled. Scaling first would stretch the radius of 20 to 40 px.
    // Both radii end at 20 px, so only the rotation still tells the major axis from the minor one.
    e.geom.angle = std::numbers::pi / 2;
    gates["e"] = e;
    const Annotation ellipse =
        plotAnnotations(plot(), linearAxis({}), linearAxis({}), kArea, std::vector<std::string>{"e"}, gates, {}, 2, false, fx.callbacks)[1];
    // The major axis points up the page (20 data units = 20 px), the minor one across (10 units = 20 px).
    EXPECT_NEAR(*ellipse.rotation, -90, 1e-9);
    EXPECT_NEAR(*ellipse.w, 40, 1e-9);
    EXPECT_NEAR(*ellipse.h, 40, 1e-9);
    EXPECT_NEAR(*ellipse.x, 180, 1e-9);
}

TEST(LayoutUngroupPlotTest, HistogramGatesAndDataLayer) {
    Fixture fx;
    std::map<std::string, GateObj> gates;
    GateObj range = gate("range", "range", std::nullopt);
    range.geom.x0 = 25;
    range.geom.x1 = 75;
    gates["range"] = range;
    GateObj bis = gate("bis", "bisector", std::nullopt);
    bis.geom.c = 40;
    gates["bis"] = bis;
    // A rect gate needs two channels, so a histogram passes it over even though its y channel is
    // absent too.
    gates["r"] = gate("r", "rect", std::nullopt);
    const std::vector<std::string> order{"r", "range", "bis"};

    // The series provider gives the data layer of a histogram.
    fx.callbacks.seriesProvider = [] {
        Annotation a;
        a.type = "polygon";
        a.z = 1.0;
        return std::optional<std::vector<Annotation>>(std::vector<Annotation>{a, a});
    };
    const std::vector<Annotation> out =
        plotAnnotations(plot("hist"), linearAxis({}), std::nullopt, kArea, order, gates, {}, 2, false, fx.callbacks);
    ASSERT_EQ(typesOf(out), (std::vector<std::string>{"polygon", "polygon", "rect", "rect", "line"}));
    // A range covers 25 to 75, that is x 150 to 250, over the full height of the area. The
    // bisector at 40 becomes a vertical line at x = 180 from top to bottom.
    EXPECT_EQ(out[3].x, 150.0);
    EXPECT_EQ(out[3].y, 50.0);
    EXPECT_EQ(out[3].w, 100.0);
    EXPECT_EQ(out[3].h, 100.0);
    EXPECT_EQ(out[4].x, 180.0);
    EXPECT_EQ(out[4].y2, 150.0);
    EXPECT_EQ(out[4].fillColor, std::nullopt);

    // Without series the image stands in.
    fx.callbacks.seriesProvider = [] { return std::optional<std::vector<Annotation>>(); };
    EXPECT_EQ(typesOf(plotAnnotations(plot("hist"), linearAxis({}), std::nullopt, kArea, {}, gates, {}, 2, false,
                                      fx.callbacks)),
              (std::vector<std::string>{"image", "rect"}));
}

TEST(LayoutUngroupPlotTest, SeriesOutlinesBecomePolygons) {
    PlotItem item = plot("hist");
    item.fileId = "f1";
    item.popId.reset();
    item.xChan = 0;
    const FlowWorkspace workspace;
    const FileWs gateData;
    const std::vector<FCSChannel> channels{testsupport::channel("FSC-A", 1024, 1)};
    auto values = std::make_shared<const base::FloatColumn>([] {
        base::FloatColumn v(500);
        // Gives 500 different values between 0 and 1000, the same on each run, because 7 and 1000
        // share no factor.
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((i * 7) % 1000) + 0.5f;
        return v;
    }());
    // The inputs keep pointers to the workspace and the gate data, so both must outlive them.
    SeriesInputs inputs{&workspace, &gateData, channels, "f1", 3, 500, {}, {}};
    inputs.prepare = [](const std::string&, int64_t, const std::set<int64_t>&) {};
    // Any file, file version or channel asked for gets this one column, so prepare has nothing to
    // do.
    inputs.column = [values](const std::string&, int64_t, int64_t) -> EventColumn { return values; };
    const CGRect area{60, 8, 200, 200};  // inside the item
    int next = 0;
    const auto out = seriesAnnotations(item, inputs, area, std::nullopt, 1.0, [&] { return "a" + std::to_string(++next); });
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 1u);
    const Annotation& poly = (*out)[0];
    EXPECT_EQ(poly.id, "a1");
    EXPECT_EQ(poly.type, "polygon");
    EXPECT_EQ(poly.closed, true);
    EXPECT_EQ(poly.z, 1.0);

    // The same outlines as the histogram vectoriser draws, moved by the item's position.
    const JSONObject payload = PlotPayloadBuilder::payload(item, workspace, gateData, channels, "f1", 3, 500);
    const auto outlines = HistVectorize::buildSeries(payload, inputs.prepare, inputs.column, 60, 8, 200, 200);
    ASSERT_TRUE(outlines);
    const HistVectorize::SeriesOutline& o = (*outlines)[0];
    ASSERT_EQ(poly.points->size(), o.points.size());
    EXPECT_EQ((*poly.points)[5], (std::vector<double>{o.points[5].x + 10, o.points[5].y + 20}));
    // Stroke widths go from pixels to points, as font sizes do.
    EXPECT_EQ(poly.size, static_cast<double>(o.strokeWidthPx) * 0.75);
    // hexColor returns the colour text first and the opacity second, and the two go into separate
    // fields.
    EXPECT_EQ(poly.color, LayoutRender::hexColor({o.stroke.r, o.stroke.g, o.stroke.b, o.stroke.a}).first);
    EXPECT_EQ(poly.fillOpacity, LayoutRender::hexColor({o.fill.r, o.fill.g, o.fill.b, o.fill.a}).second);
    EXPECT_EQ(poly.strokeOpacity, 1.0);
}

TEST(LayoutUngroupPlotTest, SeriesNeedInputs) {
    int next = 0;
    EXPECT_EQ(seriesAnnotations(plot("hist"), SeriesInputs{}, {60, 8, 200, 200}, std::nullopt, 1,
                                [&] { return "a" + std::to_string(++next); }),
              std::nullopt);
    // Missing inputs must be noticed before an id is taken, or later objects would skip a number.
    EXPECT_EQ(next, 0);
}

}  // namespace
