// ctest-labels: export
#include "VeziDova/export/VectorPlotRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "VeziDova/export/VectorPlotContent.h"
#include "VeziDova/export/tests/RecordingDrawSink.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "testsupport/Builders.h"
#include "testsupport/FakeFonts.h"

namespace {

using PDFVectorExport::HistSeriesInput;
using testsupport::RecordingDrawSink;
using testsupport::SinkCall;
using VectorPageRenderer::PlotFrame;
using VectorPageRenderer::TickSeg;

// Plot coordinates grow downwards and sink coordinates grow upwards, so an expected sink y is this
// value minus the plot y. A plot bottom at 188 is therefore expected at 312.
constexpr double kPageTop = 500;
constexpr double kOriginX = 20;
constexpr double kOriginY = 10;
// 51 / 255 = 0.2, used for red, green and blue alike in the frame, the ticks and the tick labels.
const double kAxisGrey = 0x33 / 255.0;

// Compares two recordings call by call, names first, so that a missing or extra call shows up as a
// difference between two name lists and not as a run of wrong numbers. The ASSERT macros leave
// this helper only; the calling test goes on after a failure here.
void expectSameCalls(const std::vector<SinkCall>& got, const std::vector<SinkCall>& want) {
    std::vector<std::string> gotOps, wantOps;
    for (const SinkCall& c : got) gotOps.push_back(c.op);
    for (const SinkCall& c : want) wantOps.push_back(c.op);
    ASSERT_EQ(gotOps, wantOps);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << "call " << i << " " << got[i].op;
        EXPECT_EQ(got[i].flag, want[i].flag) << "call " << i << " " << got[i].op;
        // The argument counts must agree before the loop below, because it indexes both vectors by
        // the size of the first.
        ASSERT_EQ(got[i].args.size(), want[i].args.size()) << "call " << i;
        for (size_t k = 0; k < got[i].args.size(); ++k)
            EXPECT_NEAR(got[i].args[k], want[i].args[k], 1e-9) << "call " << i << " " << got[i].op << " arg " << k;
    }
}

// Channels 0 "X" and 1 "Y" linear 0 … 1000, 2 "L" logarithmic 1 … 10⁴.
struct PlotFixture : testsupport::FakeFontTest {
    // The tests use positions in this vector as channel numbers, so 0 to 2 are valid and 3 is the
    // first number out of range.
    std::vector<FCSChannel> channels = {testsupport::channel("X", 1000), testsupport::channel("Y", 1000),
                                        testsupport::channel("L", 262144)};
    FlowWorkspace workspace;
    FileWs fileWs;
    PlotItem item;
    std::vector<PlotLabels::Label> labels;
    std::vector<HistSeriesInput> series;
    bool blackGates = false;
    // One entry per call of the content callback: left, top, width and height, in plot
    // coordinates. Entries add up over several renderings in one test.
    std::vector<std::tuple<double, double, double, double>> plotRequests;
    // 2 x 2 pixels of four bytes make the 16 bytes. A test resets the optional to let the callback
    // deliver no image.
    std::optional<VectorPageRenderer::PlotContentRaster> plotRaster =
        VectorPageRenderer::PlotContentRaster{std::vector<uint8_t>(16, 200), 2, 2};

    // With these sizes the default plot rectangle is a square of 140 with its corner at (170, 48),
    // once the page origin is taken off. The expected numbers in the tests below build on it.
    PlotFixture() {
        workspace.axisTrans = {{"X", "linear"}, {"Y", "linear"}, {"L", "log"}};
        workspace.linParams = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};
        workspace.logParams = {{"L", {{"min", 1}, {"max", 10000}}}};
        item.x = 100;
        item.y = 50;
        item.w = 270;
        item.h = 200;
        item.xChan = 0;
        item.yChan = 1;
        item.graphType = "dot";
    }

    // Goes through the same builder and workspace settings as the rendered plot, so expected
    // positions follow the channel's own scale. The result is dereferenced unchecked, so i must be
    // a channel that has an axis.
    PlotAxis axis(int64_t i) const {
        return *PlotPayloadBuilder::axisForChannel(i, channels, workspace.axisTrans, workspace.biexParams,
                                                   workspace.logParams, workspace.linParams);
    }
    // Worked out from the item at each call, so it has to be called after a test has changed the
    // size or the aspect setting.
    PlotFrame frame() const { return VectorPageRenderer::plotFrame(item, kOriginX, kOriginY); }
    VectorPageRenderer::PlotContent content(VectorDrawSink& sink) const {
        return {sink, kPageTop, item, frame(), workspace, fileWs, channels, blackGates};
    }

    // Renders the fixture's current state into a fresh sink, so two calls with a changed setting
    // in between can be compared. The first callback logs the request and hands out plotRaster;
    // the second supplies no raster for annotations.
    RecordingDrawSink render() {
        RecordingDrawSink sink = RecordingDrawSink::printer();
        VectorPageRenderer::renderPlotItem(
            sink, kPageTop, item, kOriginX, kOriginY, workspace, fileWs, channels, labels, blackGates, series,
            [this](const PlotItem&, double x, double y, double w, double h) {
                plotRequests.emplace_back(x, y, w, h);
                return plotRaster;
            },
            [](const Annotation&) { return std::optional<VectorPageRenderer::TextRaster>(); });
        return sink;
    }
};

// ---- expected drawing, written out from the plot's own rules ------------------

void wantFrame(RecordingDrawSink& want, const PlotFrame& f, double lineWidth) {
    // The corner order is part of the expectation: bottom left, bottom right, top right, top left.
    // Another starting corner would give the same picture but fail the comparison.
    want.moveTo(f.x0, kPageTop - f.bottom());
    want.lineTo(f.x0 + f.w, kPageTop - f.bottom());
    want.lineTo(f.x0 + f.w, kPageTop - f.y0);
    want.lineTo(f.x0, kPageTop - f.y0);
    want.closePath();
    want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, lineWidth);
}

// Powers of ten are written only for positive values on an axis with expTicks; zero and negative
// values take the plain number format even there.
std::string tickText(const PlotAxis& axis, double v) {
    return axis.expTicks && v > 0 ? PlotAxis::formatLogTick(v) : PlotAxis::formatTickValue(v);
}

// Writes one text call per segment and moves the pen by that segment's width, so a superscript
// starts where its base ends. baseline is in plot coordinates, hence the raise is subtracted: a
// smaller plot y is higher on the page.
void wantLabel(RecordingDrawSink& want, const std::string& text, double penX, double baseline) {
    auto& metrics = *AnnotFontResolver::shared();
    for (const TickSeg& seg : VectorPageRenderer::tickSegments(text, 8)) {
        want.drawStandardFontText(seg.text, false, false, false, seg.px, penX, kPageTop - (baseline - seg.raise), 0,
                                  kAxisGrey, kAxisGrey, kAxisGrey);
        penX += VectorPageRenderer::tickSegmentWidth(seg.text, seg.px, metrics);
    }
}

// A tick and its label are written together before the next tick, and the renderer has to
// interleave them in the same way. On the linear 0 to 1000 axis with the default frame, 500 lies
// at 170 + 0.5 * 140 = 240.
void wantXTicks(RecordingDrawSink& want, const PlotFrame& f, const PlotAxis& axis, double lineWidth, bool labels) {
    auto& metrics = *AnnotFontResolver::shared();
    for (double v : axis.ticks) {
        const double tx = f.x0 + axis.toDisp(v) * f.w;
        want.moveTo(tx, kPageTop - f.bottom());
        // Marks point out of the plot, 3 units below its bottom edge.
        want.lineTo(tx, kPageTop - (f.bottom() + 3));
        want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, lineWidth);
        if (!labels) continue;
        const std::string text = tickText(axis, v);
        // Half the whole label's width is taken off, superscript included, so that the label as a
        // unit is centred under the mark.
        wantLabel(want, text, tx - VectorPageRenderer::tickLabelWidth(text, 8, metrics) / 2, f.bottom() + 11.4);
    }
}

// The vertical counterpart of wantXTicks, with labels in every case. A test with hidden labels has
// to write the marks itself.
void wantYTicks(RecordingDrawSink& want, const PlotFrame& f, const PlotAxis& axis, double lineWidth) {
    auto& metrics = *AnnotFontResolver::shared();
    for (double v : axis.ticks) {
        // The display fraction grows upwards while y grows downwards, so the fraction is reversed:
        // 0 falls on the bottom edge and 1 on the top edge.
        const double ty = f.y0 + f.h * (1 - axis.toDisp(v));
        want.moveTo(f.x0 - 3, kPageTop - ty);
        want.lineTo(f.x0, kPageTop - ty);
        want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, lineWidth);
        const std::string text = tickText(axis, v);
        // Taking off the full width makes labels of different lengths end on one line, 5 units
        // left of the frame and so 2 clear of the marks. The 3.4 lowers the baseline to bring the
        // text level with its mark.
        wantLabel(want, text, f.x0 - 5 - VectorPageRenderer::tickLabelWidth(text, 8, metrics), ty + 3.4);
    }
}

// ---- plot rectangle and tick label pieces -------------------------------------

TEST(VectorPlotRenderer, PlotFrameFromItemSize) {
    struct Case {
        std::optional<double> w, h;
        bool freeAspect;
        PlotFrame want;
    };
    // The margins take 70 off the width, 60 of it on the left, and 60 off the height, 8 of it at
    // the top. 270 x 200 leaves 200 x 140; with a fixed aspect the side is the smaller value, 140,
    // and the spare 60 is split, giving 60 + 30 = 90. An unset size counts as zero, and a side
    // does not fall below 10: the square's left offset is then 60 + (-70 - 10) / 2 = 20.
    const Case cases[] = {
        {270, 200, false, {100 - 20 + 90, 50 - 10 + 8, 140, 140}},
        {270, 200, true, {100 - 20 + 60, 50 - 10 + 8, 200, 140}},
        {std::nullopt, std::nullopt, false, {100 - 20 + 20, 50 - 10 - 27, 10, 10}},
        {std::nullopt, std::nullopt, true, {100 - 20 + 60, 50 - 10 + 8, 10, 10}},
        {90, 500, false, {100 - 20 + 60, 50 - 10 + 8 + 210, 20, 20}},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.x = 100;
        item.y = 50;
        item.w = c.w;
        item.h = c.h;
        // Left unset when false, so those cases also cover an item that has no aspect setting.
        if (c.freeAspect) item.freeAspect = true;
        EXPECT_EQ(VectorPageRenderer::plotFrame(item, kOriginX, kOriginY), c.want)
            << c.w.value_or(-1) << " x " << c.h.value_or(-1) << " free " << c.freeAspect;
    }
}

TEST(VectorPlotRenderer, VisiblePartOfAnAxis) {
    // Both ends have a small tolerance: 1.01 and -0.01 still count as on the axis, 1.02 and -0.02
    // do not. A value that is not finite must be refused, since no position can be drawn for it.
    const std::pair<double, bool> cases[] = {{0, true},     {1, true},      {1.005, true},  {1.01, true},
                                             {1.02, false}, {-0.01, true},  {-0.02, false}, {NAN, false},
                                             {INFINITY, false}};
    for (const auto& [t, want] : cases) EXPECT_EQ(VectorPageRenderer::isVisibleAxisFraction(t), want) << t;
}

TEST(VectorPlotRenderer, SplitSuperscriptRuns) {
    using Runs = std::vector<std::pair<std::string, bool>>;
    // The flag marks a raised run, whose characters come back as ordinary digits and a
    // hyphen-minus. Neighbours of the same kind are joined in one run, and an empty label gives no
    // run at all instead of one empty run.
    const std::pair<std::string, Runs> cases[] = {
        {"10⁴", {{"10", false}, {"4", true}}},
        {"10⁻²", {{"10", false}, {"-2", true}}},
        {"⁴x⁵", {{"4", true}, {"x", false}, {"5", true}}},
        {"250K", {{"250K", false}}},
        {"-2K", {{"-2K", false}}},           // hyphen-minus stays normal
        {"−5", {{"−5", false}}},             // so does the minus sign
        {"", {}},
        {"a\xff⁰", {{"a\xff", false}, {"0", true}}},  // a broken byte is kept as it is
    };
    for (const auto& [label, want] : cases) EXPECT_EQ(VectorPageRenderer::splitSuperscriptRuns(label), want) << label;
}

TEST(VectorPlotRenderer, TickSegmentsScaleAndRaiseSuperscripts) {
    // A raised segment has 0.72 of the label's size and is lifted by 0.34 of it: 8 * 0.72 = 5.76
    // and 8 * 0.34 = 2.72.
    const std::vector<TickSeg> segs = VectorPageRenderer::tickSegments("10⁴", 8);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].text, "10");
    EXPECT_DOUBLE_EQ(segs[0].px, 8);
    EXPECT_DOUBLE_EQ(segs[0].raise, 0);
    EXPECT_EQ(segs[1].text, "4");
    EXPECT_DOUBLE_EQ(segs[1].px, 5.76);
    EXPECT_DOUBLE_EQ(segs[1].raise, 2.72);
    EXPECT_TRUE(VectorPageRenderer::tickSegments("", 8).empty());
}

// Advances of 1 per pixel of size for digits and 2 otherwise, with every question kept.
class CountingMetrics final : public TextMetricsProvider {
public:
    struct Ask {
        int family;
        bool bold, italic;
        char32_t scalar;
        double px;
    };
    // In the order of the questions, so a test can check the count, the characters and the style
    // that was asked for.
    std::vector<Ask> asks;
    double advance(int family, bool bold, bool italic, char32_t scalar, double px) override {
        asks.push_back({family, bold, italic, scalar, px});
        // At size 8 a digit is 8 wide and a letter or a minus 16, so a wrong character or a wrong
        // size changes the sum.
        return (scalar >= U'0' && scalar <= U'9' ? 1 : 2) * px;
    }
    AscentDescent ascentDescent(int, bool, bool, double px) override { return {px, 0}; }
};

TEST(VectorPlotRenderer, TickLabelWidthsSumThePieces) {
    CountingMetrics metrics;
    EXPECT_DOUBLE_EQ(VectorPageRenderer::tickSegmentWidth("", 8, metrics), 0);
    EXPECT_TRUE(metrics.asks.empty());
    // The digit adds 1 * 8 and the letter 2 * 8, together 24.
    EXPECT_DOUBLE_EQ(VectorPageRenderer::tickSegmentWidth("2K", 8, metrics), 8 + 16);
    ASSERT_EQ(metrics.asks.size(), 2u);
    EXPECT_EQ(metrics.asks[1].scalar, U'K');
    // Tick labels are measured in the plain style of family 0. Measuring in another style than the
    // one drawn would shift centred and right-aligned labels.
    for (const auto& ask : metrics.asks) {
        EXPECT_EQ(ask.family, 0);
        EXPECT_FALSE(ask.bold);
        EXPECT_FALSE(ask.italic);
    }
    // "10" at 8 and the raised "-3" at 5.76.
    EXPECT_DOUBLE_EQ(VectorPageRenderer::tickLabelWidth("10⁻³", 8, metrics), 16 + 2 * 5.76 + 5.76);
    // One question per scalar, the superscript minus counting once.
    metrics.asks.clear();
    // The two characters take five bytes in UTF-8, so measuring byte by byte would ask five
    // questions instead of two.
    VectorPageRenderer::tickSegmentWidth("é⁴", 8, metrics);
    EXPECT_EQ(metrics.asks.size(), 2u);
}

// ---- whole plots ------------------------------------------------------------

TEST_F(PlotFixture, DotPlotDrawsImageFrameTicksGatesAndLabelsInOrder) {
    // The gate spans 200 to 600 on channel 0 and 100 to 500 on channel 1, inside both axes, so no
    // corner is affected by clipping.
    GateObj rect = testsupport::gate("g1", "rect", 0, 1, testsupport::box(200, 600, 100, 500));
    rect.color = "#ff0000";
    fileWs.gates = {{"g1", rect}};
    fileWs.gateOrder = {"g1"};
    // After the name and the text come the offset from the item's corner, the rotation, the font
    // size, the colour, and the bold and box flags.
    labels = {{"xlab", "X axis", 10, 20, 0, 9, "#112233", false, false}};

    const RecordingDrawSink got = render();

    const PlotFrame f = frame();
    ASSERT_EQ(plotRequests.size(), 1u);
    // The callback is asked for exactly the plot rectangle, still in plot coordinates with y
    // growing downwards.
    EXPECT_EQ(plotRequests[0], std::make_tuple(f.x0, f.y0, f.w, f.h));
    // The expectation is written in painting order, which matters because later calls cover
    // earlier ones: the content image lies under the frame, the ticks, the gate and the label.
    RecordingDrawSink want = RecordingDrawSink::printer();
    // The sink places an image by its lower left corner, so the plot's bottom edge is used here
    // and not its top.
    want.drawRGBAImage(plotRaster->rgba, 2, 2, f.x0, kPageTop - f.bottom(), f.w, f.h);
    wantFrame(want, f, 1);
    wantXTicks(want, f, axis(0), 1, true);
    wantYTicks(want, f, axis(1), 1);
    // The rectangle in plot coordinates, red, width 1.
    const JSONValue::Array shapes = PlotPayloadBuilder::gateShapes(
        item, fileWs.gates, fileWs.gateOrder, channels, workspace.axisTrans, workspace.biexParams,
        workspace.logParams, workspace.linParams, CGRect{f.x0, f.y0, f.w, f.h}, axis(0), axis(1), false, std::nullopt);
    ASSERT_EQ(shapes.size(), 1u);
    const JSONValue::Array& pts = *shapes[0].ifObject()->find("pts")->ifArray();
    // Four corners as alternating x and y values. The check protects the fixed indexes below.
    ASSERT_EQ(pts.size(), 8u);
    want.moveTo(*pts[0].ifNumber(), kPageTop - *pts[1].ifNumber());
    for (size_t k = 2; k < 8; k += 2) want.lineTo(*pts[k].ifNumber(), kPageTop - *pts[k + 1].ifNumber());
    want.closePath();
    want.strokePath(1, 0, 0, 1, 1);
    // The corners lie on the gate's bounds.
    EXPECT_NEAR(*pts[0].ifNumber(), f.x0 + 0.2 * f.w, 1e-9);
    // The label at the item's corner plus its offset, minus the page origin.
    TextLayout::Model model;
    // The same text, size and colour as the label above, run through the shared layout code, so
    // the expected runs need no font widths written by hand.
    model.text = "X axis";
    model.sizePt = 9;
    model.color = "#112233";
    model.noWrap = true;
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    // Without any run the loop below would add nothing, and the label would go untested.
    ASSERT_FALSE(laid.runsLocal.empty());
    for (const TextLayout::Run& run : laid.runsLocal) {
        // The text runs reach the sink with their colour rounded to whole 1/255 steps.
        const auto step = [](float v) { return std::round(v * 255.0) / 255.0; };
        // The anchor is 100 - 20 + 10 = 90 across and 50 - 10 + 20 = 60 down; each run adds its
        // own offset within the label.
        want.drawStandardFontText(run.text, false, false, false, run.px, 90 + run.lx, kPageTop - (60 + run.ly), 0,
                                  step(run.color.r), step(run.color.g), step(run.color.b));
    }
    expectSameCalls(got.calls, want.calls);
    EXPECT_NEAR(got.only("drawStandardFontText").back().args[4], 0x11 / 255.0, 1e-12);
}

TEST_F(PlotFixture, ContentImageFillsAFreeAspectPlot) {
    item.freeAspect = true;
    const RecordingDrawSink got = render();
    ASSERT_EQ(plotRequests.size(), 1u);
    // Item at (100, 50) less the origin (20, 10), plus the margins (60, 8); 200 × 140.
    EXPECT_EQ(plotRequests[0], std::make_tuple(140.0, 48.0, 200.0, 140.0));
    ASSERT_FALSE(got.calls.empty());
    const SinkCall& image = got.calls[0];
    EXPECT_EQ(image.op, "drawRGBAImage");
    // The top edge at 48 plus the height of 140 gives a bottom edge at 188, so the image's lower
    // edge is at 312 on the page.
    EXPECT_EQ(image.args, (std::vector<double>{2, 2, 140, kPageTop - 188, 200, 140}));
    EXPECT_EQ(image.text, "16");
}

TEST_F(PlotFixture, MissingContentImageLeavesTheRestDrawn) {
    // The callback is still asked once but now returns an empty optional, which must skip the
    // image call and nothing else.
    plotRaster.reset();
    const RecordingDrawSink got = render();
    EXPECT_EQ(plotRequests.size(), 1u);
    EXPECT_TRUE(got.only("drawRGBAImage").empty());
    ASSERT_FALSE(got.calls.empty());
    EXPECT_EQ(got.calls[0].op, "moveTo");  // the frame comes first
}

TEST_F(PlotFixture, LogAxisLabelIsTwoPiecesCentredOnTheTick) {
    // A histogram labels its x axis only, and the item has no text labels, so the last texts
    // recorded belong to the last x tick.
    item.graphType = "hist";
    item.xChan = 2;
    const RecordingDrawSink got = render();
    const std::vector<SinkCall> texts = got.only("drawStandardFontText");
    // Ensures that the two indexes counted from the end exist.
    ASSERT_GE(texts.size(), 2u);
    // The last tick, 10000, sits at the right end of the plot.
    const SinkCall& digits = texts[texts.size() - 2];
    const SinkCall& power = texts.back();
    EXPECT_EQ(digits.text, "10");
    EXPECT_EQ(power.text, "4");
    EXPECT_DOUBLE_EQ(digits.args[0], 8);
    EXPECT_DOUBLE_EQ(power.args[0], 5.76);
    auto& metrics = *AnnotFontResolver::shared();
    // Each piece is measured at its own size. Measuring the whole label at size 8 would make the
    // power too wide and move the centre.
    const double w10 = VectorPageRenderer::tickSegmentWidth("10", 8, metrics);
    const double w4 = VectorPageRenderer::tickSegmentWidth("4", 5.76, metrics);
    const PlotFrame f = frame();
    const double tx = f.x0 + f.w;
    EXPECT_NEAR(digits.args[1], tx - (w10 + w4) / 2, 1e-9);
    EXPECT_NEAR(power.args[1], digits.args[1] + w10, 1e-9);
    EXPECT_NEAR(digits.args[2], kPageTop - (f.bottom() + 11.4), 1e-9);
    // The raise is added here because sink coordinates grow upwards.
    EXPECT_NEAR(power.args[2], digits.args[2] + 2.72, 1e-9);
    EXPECT_EQ(digits.args[3], 0);  // not rotated
}

TEST_F(PlotFixture, TickLabelsCanBeHidden) {
    item.tickLabelsVisible = false;
    const RecordingDrawSink got = render();
    EXPECT_TRUE(got.only("drawStandardFontText").empty());
    RecordingDrawSink want = RecordingDrawSink::printer();
    const PlotFrame f = frame();
    want.drawRGBAImage(plotRaster->rgba, 2, 2, f.x0, kPageTop - f.bottom(), f.w, f.h);
    wantFrame(want, f, 1);
    wantXTicks(want, f, axis(0), 1, false);
    // The marks must remain when the labels are hidden. They are written out here since wantYTicks
    // adds labels.
    for (double v : axis(1).ticks) {
        const double ty = f.y0 + f.h * (1 - axis(1).toDisp(v));
        want.moveTo(f.x0 - 3, kPageTop - ty);
        want.lineTo(f.x0, kPageTop - ty);
        want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, 1);
    }
    expectSameCalls(got.calls, want.calls);
}

TEST_F(PlotFixture, MinorTicksAtHalfTheFrameWidth) {
    // The logarithmic channel on both axes gives minor ticks in both directions.
    item.xChan = 2;
    item.yChan = 2;
    item.frameLineWidth = 2;
    item.tickLabelsVisible = false;
    // Rendered before the minor ticks are switched on, to serve as the expected beginning of the
    // second recording. Appending to it works because this item has no gates or labels that would
    // be drawn after the ticks.
    const RecordingDrawSink plain = render();
    item.minorTicksVisible = true;
    const RecordingDrawSink got = render();

    // The minor ticks follow the major ones, x then y, before any gate.
    const PlotAxis a = axis(2);
    ASSERT_FALSE(a.minorTicks.empty());
    RecordingDrawSink want = RecordingDrawSink::printer();
    want.calls = plain.calls;
    const PlotFrame f = frame();
    for (const PlotAxis::MinorTick& m : a.minorTicks) {
        const double tx = f.x0 + f.w * a.toDisp(m.value);
        want.moveTo(tx, kPageTop - f.bottom());
        // Minor marks are 1.5 long, or 2.25 where isFive is set, against 3 for a major mark. Their
        // line width is half the frame's, 2 / 2 = 1.
        want.lineTo(tx, kPageTop - (f.bottom() + (m.isFive ? 2.25 : 1.5)));
        want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, 1);
    }
    for (const PlotAxis::MinorTick& m : a.minorTicks) {
        const double ty = f.y0 + f.h * (1 - a.toDisp(m.value));
        want.moveTo(f.x0 - (m.isFive ? 2.25 : 1.5), kPageTop - ty);
        want.lineTo(f.x0, kPageTop - ty);
        want.strokePath(kAxisGrey, kAxisGrey, kAxisGrey, 1, 1);
    }
    expectSameCalls(got.calls, want.calls);
    // Major ticks and frame at the frame width.
    for (const SinkCall& s : plain.only("strokePath")) EXPECT_EQ(s.args[4], 2);
}

TEST_F(PlotFixture, NothingWithoutUsableChannels) {
    // A label is present so that a plot without usable channels has to leave out its labels too,
    // not just its content.
    labels = {{"xlab", "X axis", 10, 20, 0, 9, "#112233", false, false}};
    struct Case {
        std::optional<int64_t> x, y;
        std::optional<std::string> type;
        bool drawn;
    };
    // With three channels, 3, 7 and -1 are out of range. A dot plot needs both channels and an
    // unset type is held to the same rule, while a histogram needs just its x channel and ignores
    // an unset or unusable y channel.
    const Case cases[] = {
        {0, std::nullopt, "dot", false}, {0, 7, "dot", false},        {0, -1, std::nullopt, false},
        {std::nullopt, 1, "dot", false}, {3, 1, "dot", false},        {std::nullopt, 1, "hist", false},
        {0, std::nullopt, "hist", true}, {0, 7, "hist", true},        {0, 1, "Hist", true},
    };
    for (const Case& c : cases) {
        item.xChan = c.x;
        item.yChan = c.y;
        item.graphType = c.type;
        // The requests of earlier cases would otherwise still be in the list and fail the check
        // for an empty one.
        plotRequests.clear();
        const RecordingDrawSink got = render();
        EXPECT_EQ(!got.calls.empty(), c.drawn) << c.x.value_or(-9) << " " << c.y.value_or(-9) << " "
                                                << c.type.value_or("unset");
        if (!c.drawn) {
            EXPECT_TRUE(plotRequests.empty());
        }
    }
}

// ---- histograms -------------------------------------------------------------

TEST_F(PlotFixture, HistogramSeriesLieBetweenFrameAndTicks) {
    item.graphType = "hist";
    item.yChan.reset();
    item.tickLabelsVisible = false;
    // Each series gives its values, fill colour, fill opacity, line colour and line width. The
    // first has a width of 0, for which 1.5 is expected below.
    series = {{{100, 120, 130, 500}, "#ff0000", 0.25, "#00ff00", 0},
              {{700, 710, 720}, "#0000ff", 0.5, "#000000", 2.5}};
    const RecordingDrawSink got = render();
    EXPECT_TRUE(plotRequests.empty());  // no content raster for a histogram

    const PlotFrame f = frame();
    const PlotTransform xt = *PlotPayloadBuilder::transformForChannel(
        0, channels, workspace.axisTrans, workspace.biexParams, workspace.logParams, workspace.linParams);
    const std::vector<std::vector<float>> values = {series[0].x, series[1].x};
    // The item leaves its histogram settings unset, so the last three arguments repeat the values
    // that are expected to apply then: a height scale of 0.85, the group's peak as reference, and
    // smoothing on.
    const auto heights = MetalDensityCompute::normalizeHistograms(std::span<const std::vector<float>>(values), xt,
                                                                  0.85, "group-peak", 1);
    ASSERT_EQ(heights.size(), 2u);
    RecordingDrawSink want = RecordingDrawSink::printer();
    wantFrame(want, f, 1);
    const double widths[] = {1.5, 2.5};
    const double fills[][4] = {{1, 0, 0, 0.25}, {0, 0, 1, 0.5}};
    const double lines[][3] = {{0, 1, 0}, {0, 0, 0}};
    for (size_t i = 0; i < 2; ++i) {
        // The fill starts on the bottom edge, follows the 200 bins and drops back at the last one.
        // Bin j lies at j / 200 of the width, so the last is at 199 / 200 = 0.995 and not at the
        // right edge.
        want.moveTo(f.x0, kPageTop - f.bottom());
        for (size_t j = 0; j < 200; ++j)
            want.lineTo(f.x0 + f.w * j / 200.0, kPageTop - (f.bottom() - f.h * heights[i][j]));
        want.lineTo(f.x0 + 0.995 * f.w, kPageTop - f.bottom());
        want.closePath();
        want.fillPath(fills[i][0], fills[i][1], fills[i][2], fills[i][3], false);
        // The outline is a second, open path over the bins alone, so no line is stroked along the
        // bottom edge. Each series is filled and outlined before the next one begins.
        want.moveTo(f.x0, kPageTop - (f.bottom() - f.h * heights[i][0]));
        for (size_t j = 1; j < 200; ++j)
            want.lineTo(f.x0 + f.w * j / 200.0, kPageTop - (f.bottom() - f.h * heights[i][j]));
        want.strokePath(lines[i][0], lines[i][1], lines[i][2], 1, widths[i]);
    }
    // The ticks come after all series, so the curves cannot cover them.
    wantXTicks(want, f, axis(0), 1, false);
    expectSameCalls(got.calls, want.calls);
    // Empty bins put the outline on the plot bottom.
    EXPECT_EQ(heights[0][199], 0);
    // Bin 25 begins at 125 on the axis, among the values 120 and 130.
    EXPECT_GT(heights[0][25], 0);
}

// The points of each path with the call that painted it.
struct Path {
    std::vector<std::pair<double, double>> points;
    SinkCall paint;
};
// Collects points until a fill or stroke ends the path. closePath adds no point, and points that
// are not followed by a paint call are dropped.
std::vector<Path> paths(const std::vector<SinkCall>& calls) {
    std::vector<Path> out;
    Path current;
    for (const SinkCall& c : calls) {
        if (c.op == "moveTo" || c.op == "lineTo") current.points.emplace_back(c.args[0], c.args[1]);
        if (c.op == "fillPath" || c.op == "strokePath") {
            current.paint = c;
            // Hands over the finished path and leaves an empty one behind, so the next path does
            // not inherit its points.
            out.push_back(std::exchange(current, {}));
        }
    }
    return out;
}

TEST_F(PlotFixture, HistogramSettingsReachTheHeights) {
    item.graphType = "hist";
    item.tickLabelsVisible = false;
    item.histHeightScale = 0.5;
    item.histNorm = "own-peak";
    item.histSmooth = false;
    // Three values share one bin and the fourth stands alone, so the first series has a single
    // highest bin. The second series has just one value, which must reach the same height because
    // each series is scaled by its own peak.
    series = {{{100, 100, 100, 500}, "#ff0000", 0.25, "#00ff00", 1}, {{700}, "#0000ff", 0.5, "#000000", 1}};
    const std::vector<Path> drawn = paths(render().calls);
    // The order is frame, then fill and outline of the first series, then fill and outline of the
    // second, so the outlines have the indexes 2 and 4.
    ASSERT_GE(drawn.size(), 5u);
    const PlotFrame f = frame();
    // Each series' own peak bin reaches half the height; unsmoothed, one bin only.
    for (const size_t outline : {size_t{2}, size_t{4}}) {
        EXPECT_EQ(drawn[outline].paint.op, "strokePath");
        ASSERT_EQ(drawn[outline].points.size(), 200u);
        // Page y grows upwards, so the peak is the largest y, and the search starts far below any
        // point.
        double top = -1e9;
        int atPeak = 0;
        for (const auto& [x, y] : drawn[outline].points) {
            top = std::max(top, y);
            // Half of the 140 high plot is 70 above the bottom edge at 188, which is 500 - 118 =
            // 382 on the page.
            if (std::abs(y - (kPageTop - (f.bottom() - f.h * 0.5))) < 1e-9) ++atPeak;
        }
        EXPECT_NEAR(top, kPageTop - (f.bottom() - f.h * 0.5), 1e-9) << outline;
        EXPECT_EQ(atPeak, 1) << outline;
    }
    // The fill closes on the bottom at x0 and at the last bin.
    const Path& fill = drawn[1];
    // One point on the bottom edge, 200 bins and the return to the bottom edge.
    ASSERT_EQ(fill.points.size(), 202u);
    EXPECT_EQ(fill.points.front(), std::make_pair(f.x0, kPageTop - f.bottom()));
    EXPECT_NEAR(fill.points.back().first, f.x0 + 0.995 * f.w, 1e-9);
    EXPECT_NEAR(fill.points.back().second, kPageTop - f.bottom(), 1e-9);
}

TEST_F(PlotFixture, HistogramWithoutSeriesKeepsFrameTicksGatesAndLabels) {
    item.graphType = "hist";
    // A range gate has bounds on x alone; the two empty values leave y open.
    GateObj range = testsupport::gate("r1", "range", 0, std::nullopt, testsupport::box(200, 400, {}, {}));
    fileWs.gates = {{"r1", range}};
    fileWs.gateOrder = {"r1"};
    labels = {{"xlab", "X axis", 10, 20, 0, 9, "#112233", false, false}};
    const RecordingDrawSink got = render();
    EXPECT_TRUE(got.only("fillPath").empty());
    // Frame, five or so ticks and the gate: one stroke each.
    EXPECT_EQ(got.only("strokePath").size(), 1 + axis(0).ticks.size() + 1);
    // Labels are painted last, so the final text must be the start of the label and not a tick
    // number.
    EXPECT_EQ(got.only("drawStandardFontText").back().text.find("X"), 0u);
}

// ---- gates ------------------------------------------------------------------

TEST_F(PlotFixture, HistogramGatesOnTheItemsChannelAndPopulation) {
    item.graphType = "hist";
    // Gates are matched against this population through their parent, which the last three cases
    // vary.
    item.popId = "p";
    const PlotFrame f = frame();
    const PlotAxis x = axis(0);
    struct Case {
        const char* name;
        GateObj gate;
        std::vector<double> pts;  // empty: not drawn
        bool closed;
    };
    // Builds a gate with no y channel, so the cases differ only in type, x channel, geometry and
    // parent.
    auto gate = [](const char* type, int64_t xChan, GateGeom geom, std::optional<std::string> parent) {
        return testsupport::gate("g", type, xChan, std::nullopt, geom, parent);
    };
    // A bisector is described by its position c alone. 1000 is the axis maximum and still gives a
    // line on the right edge; 1200 lies at 1.2 of the width and gives none.
    GateGeom atMax;
    atMax.c = 1000;
    GateGeom beyond;
    beyond.c = 1200;
    // A range that is partly outside is cut at the edge: 800 to 1500 becomes 0.8 to 1 of the
    // width. One that lies wholly outside gives no shape, and neither does a rectangle, another
    // channel or another population.
    const Case cases[] = {
        {"range", gate("range", 0, testsupport::box(200, 400, {}, {}), "p"),
         {f.x0 + 0.2 * f.w, f.y0, f.x0 + 0.4 * f.w, f.y0, f.x0 + 0.4 * f.w, f.bottom(), f.x0 + 0.2 * f.w, f.bottom()},
         true},
        {"range half outside", gate("range", 0, testsupport::box(800, 1500, {}, {}), "p"),
         {f.x0 + 0.8 * f.w, f.y0, f.x0 + f.w, f.y0, f.x0 + f.w, f.bottom(), f.x0 + 0.8 * f.w, f.bottom()},
         true},
        {"range left of the axis", gate("range", 0, testsupport::box(-300, -100, {}, {}), "p"), {}, true},
        {"bisector at the maximum", gate("bisector", 0, atMax, "p"),
         {f.x0 + f.w, f.y0, f.x0 + f.w, f.bottom()},
         false},
        {"bisector beyond", gate("bisector", 0, beyond, "p"), {}, false},
        {"rect", gate("rect", 0, testsupport::box(200, 400, 200, 400), "p"), {}, true},
        {"other channel", gate("range", 1, testsupport::box(200, 400, {}, {}), "p"), {}, true},
        {"parent population", gate("range", 0, testsupport::box(200, 400, {}, {}), std::nullopt), {}, true},
        {"other population", gate("range", 0, testsupport::box(200, 400, {}, {}), "q"), {}, true},
    };
    RecordingDrawSink sink = RecordingDrawSink::printer();
    // The shapes are examined as returned values. The sink is there because the content needs one.
    const VectorPageRenderer::PlotContent content{sink, kPageTop, item, f, workspace, fileWs, channels, false};
    for (const Case& c : cases) {
        const std::optional<JSONObject> shape = VectorPageRenderer::histogramGateShape(content, "g", c.gate, x);
        if (c.pts.empty()) {
            EXPECT_FALSE(shape) << c.name;
            continue;
        }
        ASSERT_TRUE(shape) << c.name;
        EXPECT_EQ(*shape->find("closed")->ifBool(), c.closed) << c.name;
        const JSONValue::Array& pts = *shape->find("pts")->ifArray();
        ASSERT_EQ(pts.size(), c.pts.size()) << c.name;
        for (size_t k = 0; k < pts.size(); ++k) EXPECT_NEAR(*pts[k].ifNumber(), c.pts[k], 1e-9) << c.name << " " << k;
    }

    // Unset population on both sides counts as the same.
    item.popId.reset();
    // Built anew so that it is made from the item after its population was cleared.
    const VectorPageRenderer::PlotContent root{sink, kPageTop, item, f, workspace, fileWs, channels, false};
    EXPECT_TRUE(VectorPageRenderer::histogramGateShape(
        root, "g", gate("range", 0, testsupport::box(200, 400, {}, {}), std::nullopt), x));
}

TEST_F(PlotFixture, GateColours) {
    GateObj red = testsupport::gate("red", "range", 0, std::nullopt, testsupport::box(200, 400, {}, {}));
    red.color = "#ff0000";
    GateObj plain = testsupport::gate("plain", "range", 0, std::nullopt, testsupport::box(500, 600, {}, {}));
    fileWs.gates = {{"red", red}, {"plain", plain}};
    // The middle id has no entry among the gates. It must be passed over without ending the loop,
    // so the gate after it is still drawn.
    fileWs.gateOrder = {"red", "missing", "plain"};
    item.graphType = "hist";
    item.tickLabelsVisible = false;
    for (const bool black : {false, true}) {
        blackGates = black;
        const std::vector<SinkCall> strokes = render().only("strokePath");
        // One stroke for the frame, one per tick and one per existing gate. The gates come last,
        // in gateOrder, which the two indexes below rely on.
        ASSERT_EQ(strokes.size(), 1 + axis(0).ticks.size() + 2);
        const SinkCall& first = strokes[strokes.size() - 2];
        const SinkCall& second = strokes.back();
        // The black setting overrides the gate's own red; the gate without a colour is black in
        // both rounds.
        EXPECT_EQ(first.args, (std::vector<double>{black ? 0.0 : 1.0, 0, 0, 1, 1})) << black;
        EXPECT_EQ(second.args, (std::vector<double>{0, 0, 0, 1, 1})) << black;
    }
}

TEST_F(PlotFixture, GateShapeNeedsItsKeysAndTwoPoints) {
    RecordingDrawSink sink = RecordingDrawSink::printer();
    const VectorPageRenderer::PlotContent content{sink, kPageTop, item, frame(), workspace, fileWs, channels, false};
    // Builds the smallest shape that can be drawn, with id, pts and closed. The refused shapes
    // below each spoil one part of it.
    auto shape = [](std::vector<double> pts, bool closed) {
        JSONValue::Array list;
        for (double p : pts) list.emplace_back(p);
        JSONObject o;
        o.set("id", JSONValue("g"));
        o.set("pts", JSONValue(std::move(list)));
        o.set("closed", JSONValue(closed));
        return o;
    };
    // Five numbers: the segment through the first two points, the odd one ignored.
    VectorPageRenderer::drawGateShape(content, JSONValue(shape({1, 2, 3, 4, 5}, false)));
    RecordingDrawSink want = RecordingDrawSink::printer();
    want.moveTo(1, kPageTop - 2);
    want.lineTo(3, kPageTop - 4);
    // A shape without a colour is stroked in opaque black at width 1.
    want.strokePath(0, 0, 0, 1, 1);
    expectSameCalls(sink.calls, want.calls);

    // From here on the sink must stay empty, so the valid segment above has to be removed first.
    sink.calls.clear();
    // Three numbers make one whole point, which is too few for a line.
    VectorPageRenderer::drawGateShape(content, JSONValue(shape({1, 2, 3}, true)));
    JSONObject noId = shape({1, 2, 3, 4}, true);
    // The key is present but holds a number where text is needed.
    noId.set("id", JSONValue(int64_t{3}));
    VectorPageRenderer::drawGateShape(content, JSONValue(noId));
    JSONObject textPts = shape({}, true);
    // There are four entries, but the first two are text, so a check of the count alone would let
    // this shape through.
    textPts.set("pts", JSONValue(JSONValue::Array{JSONValue("1"), JSONValue("2"), JSONValue(3.0), JSONValue(4.0)}));
    VectorPageRenderer::drawGateShape(content, JSONValue(textPts));
    JSONObject noClosed = shape({1, 2, 3, 4}, true);
    // A number does not pass for a boolean.
    noClosed.set("closed", JSONValue(1.0));
    VectorPageRenderer::drawGateShape(content, JSONValue(noClosed));
    VectorPageRenderer::drawGateShape(content, JSONValue("not a shape"));
    // Checked once for all five refusals: none may leave even a moveTo behind, as it would become
    // part of the next path.
    EXPECT_TRUE(sink.calls.empty());

    // Closed shapes close their path.
    VectorPageRenderer::drawGateShape(content, JSONValue(shape({1, 2, 3, 4, 5, 6}, true)));
    EXPECT_EQ(sink.ops(), (std::vector<std::string>{"moveTo", "lineTo", "lineTo", "closePath", "strokePath"}));
}

// ---- labels -----------------------------------------------------------------

TEST_F(PlotFixture, BoxedRotatedLabelKeepsItsBoxUpright) {
    item.graphType = "hist";
    item.tickLabelsVisible = false;
    // The first label has no text but asks for a box, to show that an empty label is skipped as a
    // whole.
    labels = {{"ylab", "", 0, 0, 0, 9, "#000000", false, true},
              {"ylab", "Count", 12, 150, -90, 10, "#000000", true, true}};
    const RecordingDrawSink got = render();

    TextLayout::Model model;
    model.text = "Count";
    model.sizePt = 10;
    model.bold = true;
    // The box comes from the model's fill colour, so the layout has to be given it to report the
    // box size used below.
    model.fillColor = std::string(PlotLabels::boxFill);
    const TextLayout::Result laid = TextLayout::layoutCore(model);
    ASSERT_TRUE(laid.boxFill);
    // 100 - 20 + 12 = 92 across and, on the next line, 50 - 10 + 150 = 190 down.
    const double X = 100 - kOriginX + 12;
    const double Y = 50 - kOriginY + 150;

    const std::vector<SinkCall> fills = got.only("fillPath");
    ASSERT_EQ(fills.size(), 1u);  // the empty label draws no box
    EXPECT_NEAR(fills[0].args[0], 1, 1e-6);
    EXPECT_NEAR(fills[0].args[3], 0.82, 1e-6);
    EXPECT_FALSE(fills[0].flag);
    // The box's path: the four lineTo/moveTo calls before the fill.
    size_t at = 0;
    while (got.calls[at].op != "fillPath") ++at;
    // The box path takes five calls, one moveTo, three lineTo and a closePath, so the indexes
    // below reach back five from the fill.
    ASSERT_GE(at, 5u);
    // The box spreads right and down from the anchor by the layout's unrotated width and height,
    // although the text in it is turned by -90 degrees.
    const std::vector<std::vector<double>> corners = {{X, kPageTop - (Y + laid.bh)},
                                                      {X + laid.w, kPageTop - (Y + laid.bh)},
                                                      {X + laid.w, kPageTop - Y},
                                                      {X, kPageTop - Y}};
    EXPECT_EQ(got.calls[at - 5].op, "moveTo");
    EXPECT_EQ(got.calls[at - 1].op, "closePath");
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(got.calls[at - 5 + k].args[0], corners[k][0], 1e-9);
        EXPECT_NEAR(got.calls[at - 5 + k].args[1], corners[k][1], 1e-9);
    }
    // The text turns about the anchor: along the run, x stays and y rises on the page.
    const std::vector<SinkCall> texts = got.only("drawStandardFontText");
    // Tick labels are hidden, so the recorded texts are exactly the runs of this label.
    ASSERT_EQ(texts.size(), laid.runsLocal.size());
    const TextLayout::Run& run = laid.runsLocal[0];
    // Turning by -90 degrees maps a local offset (lx, ly) to (ly, -lx): the distance along the run
    // becomes height, and the distance to the baseline becomes a shift to the right.
    EXPECT_NEAR(texts[0].args[1], X + run.ly, 1e-9);
    EXPECT_NEAR(texts[0].args[2], kPageTop - (Y - run.lx), 1e-9);
    EXPECT_EQ(texts[0].args[3], -90);
    EXPECT_EQ(texts[0].args[8], 1);  // bold
}

TEST_F(PlotFixture, UnboxedLabelDrawsNoBox) {
    item.graphType = "hist";
    item.tickLabelsVisible = false;
    // The last flag is false, so no box is requested. A histogram without series has no fill of
    // its own, so any fillPath would have to come from the label.
    labels = {{"fname", "A_01", 5, 5, 0, 9, "#333333", false, false}};
    const RecordingDrawSink got = render();
    EXPECT_TRUE(got.only("fillPath").empty());
    // Keeps the index on the next line from reading an empty vector.
    ASSERT_FALSE(got.only("drawStandardFontText").empty());
    EXPECT_EQ(got.only("drawStandardFontText")[0].text, "A_01");
}

}  // namespace
