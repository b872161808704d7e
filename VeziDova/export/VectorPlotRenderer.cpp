/*
 * Draws one plot item into a vector sink: it resolves the axes from the item's channels and the
 * workspace's scale settings, then lays the layers down back to front. The axis steps share one
 * AxisPen, which flips design coordinates into the sink's upward y for ticks and labels. Each tick
 * value passes through its axis to a display fraction and from there to a position along the
 * frame. Measuring and drawing cut a label into the same normal and superscript pieces, so the
 * computed width matches what is drawn.
 */
#include "VeziDova/export/VectorPlotRenderer.h"

#include "VeziDova/export/VectorPlotContent.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/Utf.h"

namespace VectorPageRenderer {

namespace {

// Tick labels sit this far from the frame; 6.4 brings the top of an 8-unit
// label to that distance, measured to its baseline.
constexpr double kTickLabelGap = 5;
constexpr double kTickLabelDrop = 6.4;
// A y tick label is centred on its tick by eye: its baseline sits this far
// above the drop.
constexpr double kYTickLabelLift = 3;

// Everything the frame and axis steps share.
struct AxisPen {
    VectorDrawSink& sink;
    double pageTop = 0;
    PlotFrame frame;
    RGB color;
    double lineWidth = 1;
    // A plain reference, so the object behind it has to outlive the pen; renderPlotItem holds the
    // shared_ptr for that long.
    TextMetricsProvider& metrics;

    // Takes design coordinates and flips y itself. Every call is a path of its own, painted at
    // once at full opacity.
    void stroke(double ax, double ay, double bx, double by, double width) const {
        sink.moveTo(ax, pageTop - ay);
        sink.lineTo(bx, pageTop - by);
        sink.strokePath(color.r, color.g, color.b, 1, width);
    }

    // The label's pieces side by side from penX on the design baseline.
    void drawLabel(std::string_view text, double penX, double baseline) const {
        for (const TickSeg& seg : tickSegments(text, kTickLabelSize)) {
            // The raise is subtracted before the flip because design y grows downward: a
            // superscript at size 8 has raise 2.72, so baseline 100 becomes 97.28, higher on the
            // page.
            sink.drawStandardFontText(seg.text, false, false, false, seg.px, penX, pageTop - (baseline - seg.raise), 0,
                                      color.r, color.g, color.b);
            // Advances by the same measure that tickLabelWidth sums, so the pieces fill the width
            // the caller used to place the label.
            penX += tickSegmentWidth(seg.text, seg.px, metrics);
        }
    }
};

std::string tickText(const PlotAxis& axis, double v) {
    return axis.expTicks && v > 0 ? PlotAxis::formatLogTick(v) : PlotAxis::formatTickValue(v);
}

void drawFrame(const AxisPen& pen) {
    const PlotFrame& f = pen.frame;
    pen.sink.moveTo(f.x0, pen.pageTop - f.bottom());
    pen.sink.lineTo(f.x0 + f.w, pen.pageTop - f.bottom());
    pen.sink.lineTo(f.x0 + f.w, pen.pageTop - f.y0);
    pen.sink.lineTo(f.x0, pen.pageTop - f.y0);
    pen.sink.closePath();
    pen.sink.strokePath(pen.color.r, pen.color.g, pen.color.b, 1, pen.lineWidth);
}

void drawXMajorTicks(const AxisPen& pen, const PlotAxis& axis, bool labelsVisible) {
    const PlotFrame& f = pen.frame;
    for (const double v : axis.ticks) {
        const double t = axis.toDisp(v);
        if (!isVisibleAxisFraction(t)) continue;
        const double tx = f.x0 + t * f.w;
        pen.stroke(tx, f.bottom(), tx, f.bottom() + kMajorTickLength, pen.lineWidth);
        if (!labelsVisible) continue;
        const std::string text = tickText(axis, v);
        const double width = tickLabelWidth(text, kTickLabelSize, pen.metrics);
        // The baseline falls 5 + 6.4 = 11.4 units below the frame. Half the width is taken off to
        // centre the label: width 12 at tx 100 starts at 94.
        pen.drawLabel(text, tx - width / 2, f.bottom() + kTickLabelGap + kTickLabelDrop);
    }
}

void drawYMajorTicks(const AxisPen& pen, const PlotAxis& axis, bool labelsVisible) {
    const PlotFrame& f = pen.frame;
    for (const double v : axis.ticks) {
        const double t = axis.toDisp(v);
        if (!isVisibleAxisFraction(t)) continue;
        // Fraction 0 is the bottom of the frame, hence 1 - t: with y0 10, h 200 and t 0.25 the
        // tick sits at 160.
        const double ty = f.y0 + f.h * (1 - t);
        pen.stroke(f.x0 - kMajorTickLength, ty, f.x0, ty, pen.lineWidth);
        if (!labelsVisible) continue;
        const std::string text = tickText(axis, v);
        const double width = tickLabelWidth(text, kTickLabelSize, pen.metrics);
        // Right-aligned, ending 5 units left of the frame and so clear of the 3-unit tick. A tick
        // at 100 puts the baseline at 100 - 3 + 6.4 = 103.4.
        pen.drawLabel(text, f.x0 - kTickLabelGap - width, ty - kYTickLabelLift + kTickLabelDrop);
    }
}

double minorTickLength(const PlotAxis::MinorTick& tick) {
    return tick.isFive ? kMinorFiveTickLength : kMinorTickLength;
}

void drawXMinorTicks(const AxisPen& pen, const PlotAxis& axis) {
    const PlotFrame& f = pen.frame;
    for (const PlotAxis::MinorTick& tick : axis.minorTicks) {
        const double t = axis.toDisp(tick.value);
        if (!isVisibleAxisFraction(t)) continue;
        const double tx = f.x0 + f.w * t;
        pen.stroke(tx, f.bottom(), tx, f.bottom() + minorTickLength(tick), pen.lineWidth / 2);
    }
}

void drawYMinorTicks(const AxisPen& pen, const PlotAxis& axis) {
    const PlotFrame& f = pen.frame;
    for (const PlotAxis::MinorTick& tick : axis.minorTicks) {
        const double t = axis.toDisp(tick.value);
        if (!isVisibleAxisFraction(t)) continue;
        const double ty = f.y0 + f.h * (1 - t);
        pen.stroke(f.x0 - minorTickLength(tick), ty, f.x0, ty, pen.lineWidth / 2);
    }
}

}  // namespace

// A fraction of 1.005 passes and 1.02 does not. NaN fails both comparisons, so such a value gets
// no tick.
bool isVisibleAxisFraction(double t) { return t >= -kVisibleAxisSlack && t <= 1 + kVisibleAxisSlack; }

PlotFrame plotFrame(const PlotItem& item, double originX, double originY) {
    // plotRect is given only the size and aspect, so its origin is relative to the item's corner
    // and the item's position is added here.
    const CGRect area = PlotPayloadBuilder::plotRect(item.wValue(), item.hValue(), item.freeAspect.value_or(false));
    return {item.xValue() - originX + area.origin.x, item.yValue() - originY + area.origin.y, area.size.width,
            area.size.height};
}

void renderPlotItem(VectorDrawSink& sink, double pageTop, const PlotItem& item, double originX, double originY,
                    const FlowWorkspace& workspace, const FileWs& fileWs, std::span<const FCSChannel> channels,
                    std::span<const PlotLabels::Label> labels, bool blackGates,
                    std::span<const PDFVectorExport::HistSeriesInput> series, const RasterizePlot& rasterizePlot,
                    const RasterizeText& rasterizeText) {
    if (!item.xChan) return;
    const std::optional<PlotAxis> xAxis =
        PlotPayloadBuilder::axisForChannel(*item.xChan, channels, workspace.axisTrans, workspace.biexParams,
                                           workspace.logParams, workspace.linParams);
    const std::optional<PlotTransform> xTransform =
        PlotPayloadBuilder::transformForChannel(*item.xChan, channels, workspace.axisTrans, workspace.biexParams,
                                                workspace.logParams, workspace.linParams);
    // Still before the first call to the sink, so an item that fails here leaves the page
    // untouched.
    if (!xAxis || !xTransform) return;

    const std::shared_ptr<AnnotFontResolver> metrics = AnnotFontResolver::shared();
    // The axis colour comes out as 0.2 in each channel. The frame's line width, 1 when unset, also
    // sets the tick widths.
    const AxisPen pen{sink,  pageTop, plotFrame(item, originX, originY), rgbFromHex(std::string(kAxisColor)),
                      item.frameLineWidth.value_or(1), *metrics};
    const bool labelsVisible = item.tickLabelsVisible.value_or(true);
    const bool minorVisible = item.minorTicksVisible.value_or(false);
    const PlotContent content{sink, pageTop, item, pen.frame, workspace, fileWs, channels, blackGates};

    // A histogram needs no y channel. Its series go over the frame line, while gates and labels
    // come last to stay on top.
    if (item.graphType && *item.graphType == "hist") {
        drawFrame(pen);
        drawHistogramSeries(content, *xTransform, series);
        drawXMajorTicks(pen, *xAxis, labelsVisible);
        if (minorVisible) drawXMinorTicks(pen, *xAxis);
        drawHistogramGates(content, *xAxis);
        drawPlotLabels(content, originX, originY, labels, rasterizeText);
        return;
    }

    // Any other graph type, unset included, is taken as a two-parameter plot.
    if (!item.yChan) return;
    const std::optional<PlotAxis> yAxis =
        PlotPayloadBuilder::axisForChannel(*item.yChan, channels, workspace.axisTrans, workspace.biexParams,
                                           workspace.logParams, workspace.linParams);
    if (!yAxis) return;
    // The image goes down first; drawn later it could cover the frame line and the gates.
    drawPlotContentImage(content, rasterizePlot);
    drawFrame(pen);
    drawXMajorTicks(pen, *xAxis, labelsVisible);
    drawYMajorTicks(pen, *yAxis, labelsVisible);
    if (minorVisible) {
        drawXMinorTicks(pen, *xAxis);
        drawYMinorTicks(pen, *yAxis);
    }
    drawPlotGates(content, *xAxis, *yAxis);
    drawPlotLabels(content, originX, originY, labels, rasterizeText);
}

// Walks the label one UTF-8 character at a time, collecting into one of two buffers and flushing
// the other when the kind changes. "10⁻³" gives {"10", false} and {"-3", true}; an empty label
// gives no runs.
std::vector<std::pair<std::string, bool>> splitSuperscriptRuns(std::string_view label) {
    const auto& table = superscriptDigits();
    std::vector<std::pair<std::string, bool>> runs;
    std::string normal;
    std::string super;
    size_t i = 0;
    while (i < label.size()) {
        const size_t start = i;
        base::decodeUtf8(label, i);
        const std::string_view ch = label.substr(start, i - start);
        if (auto it = table.find(ch); it != table.end()) {
            if (!normal.empty()) runs.emplace_back(std::exchange(normal, {}), false);
            super += it->second;
        } else {
            if (!super.empty()) runs.emplace_back(std::exchange(super, {}), true);
            normal += ch;
        }
    }
    // At most one buffer still holds text here, since each branch empties the other first, so
    // these two lines cannot put runs out of order.
    if (!normal.empty()) runs.emplace_back(std::move(normal), false);
    if (!super.empty()) runs.emplace_back(std::move(super), true);
    return runs;
}

// At size 8, "10³" gives "10" at 8 with no raise and "3" at 5.76 raised by 2.72.
std::vector<TickSeg> tickSegments(std::string_view label, double size) {
    std::vector<TickSeg> segs;
    for (auto& [text, superscript] : splitSuperscriptRuns(label)) {
        if (superscript) {
            segs.push_back({std::move(text), kSuperscriptScale * size, kSuperscriptRaise * size});
        } else {
            segs.push_back({std::move(text), size, 0});
        }
    }
    return segs;
}

// Adds the advance of each decoded character by itself, without kerning between neighbours; empty
// text measures 0.
double tickSegmentWidth(std::string_view text, double size, TextMetricsProvider& metrics) {
    double width = 0;
    size_t i = 0;
    while (i < text.size()) width += metrics.advance(0, false, false, base::decodeUtf8(text, i), size);
    return width;
}

double tickLabelWidth(std::string_view label, double size, TextMetricsProvider& metrics) {
    double width = 0;
    for (const TickSeg& seg : tickSegments(label, size)) width += tickSegmentWidth(seg.text, seg.px, metrics);
    return width;
}

}  // namespace VectorPageRenderer
