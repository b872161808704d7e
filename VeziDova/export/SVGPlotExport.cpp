/*
 * Draws the vector layer of one plot into an SvgCtx by setting paint fields, building a path and
 * painting it. Axis ticks share one route: the axis's own mapping turns a value into a fraction,
 * values off the axis are dropped, and the rest are scaled into the plot rectangle. Y grows
 * downwards, so heights are measured back from the bottom edge y + h. Gate outlines arrive as
 * finished points, while histogram series are smoothed and normalised together before the first
 * one is painted. Paint settings stay in the context between calls, so shapes set their colour and
 * width first.
 */
#include "VeziDova/export/SVGPlotExport.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayoutCore.h"

namespace {

// Ticks a hair beyond either end still belong to the axis.
bool onAxis(double f) { return f >= -0.01 && f <= 1.01; }

void axisStroke(SvgCtx& ctx, double lineWidth) {
    ctx.strokeColor = SVGPlotExport::kAxisColor;
    ctx.strokeOpacity = 1;
    ctx.lineWidth = lineWidth;
}

// The formatter is chosen per value, not per axis: zero and negative ticks on an axis with
// expTicks have no power of ten to show and fall back to the plain number.
std::string tickText(const PlotAxis& axis, double v) {
    if (axis.expTicks && v > 0) return PlotAxis::formatLogTick(v);
    return PlotAxis::formatTickValue(v);
}

double tickLabelWidth(const std::string& text) {
    return AnnotFontResolver::shared()->textWidth(text, 0, false, false, SVGPlotExport::kTickLabelSize);
}

// An axis without a mapping gives NaN, which fails both comparisons in onAxis, so such an axis
// draws no ticks and needs no separate check in the callers.
double displayFraction(const PlotAxis& axis, double v) { return axis.toDisp ? axis.toDisp(v) : std::nan(""); }

}  // namespace

namespace SVGPlotExport {

void drawFrame(SvgCtx& ctx, double x, double y, double w, double h, double lineWidth) {
    axisStroke(ctx, lineWidth);
    ctx.rectPath(x, y, w, h);
    ctx.strokePath();
}

void drawXTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, bool showLabels,
                double lineWidth) {
    for (const double v : axis.ticks) {
        const double f = displayFraction(axis, v);
        // With w = 200, a tick at fraction 1.005 is still drawn, 1 unit past the right edge, while
        // one at 1.02 is dropped together with its label.
        if (!onAxis(f)) continue;
        const double X = x + f * w;
        const double B = y + h;
        axisStroke(ctx, lineWidth);
        ctx.moveTo(X, B);
        ctx.lineTo(X, B + kMajorTickLength);
        ctx.strokePath();
        if (!showLabels) continue;
        const std::string text = tickText(axis, v);
        const double tw = tickLabelWidth(text);
        // Half the measured width is taken off to centre the label on its tick: a 12 wide label
        // for a tick at 100 starts at 94.
        ctx.text(X - tw / 2, B + kTickLabelGap, kTickLabelSize, kAxisColor, text, 0);
    }
}

void drawYTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, bool showLabels,
                double lineWidth) {
    (void)w;
    for (const double v : axis.ticks) {
        const double f = displayFraction(axis, v);
        if (!onAxis(f)) continue;
        // Fraction 0 is the bottom edge and 1 the top, hence 1 - f: with y = 10 and h = 100, a
        // tick at 0.25 lands at 85.
        const double Y = y + (1 - f) * h;
        axisStroke(ctx, lineWidth);
        ctx.moveTo(x - kMajorTickLength, Y);
        ctx.lineTo(x, Y);
        ctx.strokePath();
        if (!showLabels) continue;
        const std::string text = tickText(axis, v);
        const double tw = tickLabelWidth(text);
        // The label is right-aligned by its measured width. With x = 50 and a width of 12 it
        // starts at 33 and ends at 45, which leaves 2 units before the major tick that runs from
        // 47 to 50.
        ctx.text(x - kTickLabelGap - tw, Y - 3, kTickLabelSize, kAxisColor, text, 0);
    }
}

void drawXMinorTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, double lineWidth) {
    for (const PlotAxis::MinorTick& t : axis.minorTicks) {
        const double f = displayFraction(axis, t.value);
        if (!onAxis(f)) continue;
        const double length = t.isFive ? kMinorTickFiveLength : kMinorTickLength;
        // Minor ticks use half the line width given for the major ones, so callers pass the same
        // width to both.
        axisStroke(ctx, lineWidth * 0.5);
        const double X = x + f * w;
        ctx.moveTo(X, y + h);
        ctx.lineTo(X, y + h + length);
        ctx.strokePath();
    }
}

void drawYMinorTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, double lineWidth) {
    (void)w;
    for (const PlotAxis::MinorTick& t : axis.minorTicks) {
        const double f = displayFraction(axis, t.value);
        if (!onAxis(f)) continue;
        const double length = t.isFive ? kMinorTickFiveLength : kMinorTickLength;
        axisStroke(ctx, lineWidth * 0.5);
        const double Y = y + (1 - f) * h;
        ctx.moveTo(x - length, Y);
        ctx.lineTo(x, Y);
        ctx.strokePath();
    }
}

void strokeGateOutline(SvgCtx& ctx, std::span<const double> pts, bool closed, const std::optional<std::string>& color,
                       double lineWidth) {
    if (pts.size() < 4) return;
    ctx.strokeColor = color.value_or(std::string(kGateDefaultColor));
    ctx.strokeOpacity = 1;
    ctx.lineWidth = lineWidth;
    ctx.moveTo(pts[0], pts[1]);
    // The k + 1 test keeps reads inside the list when its length is odd: of five values, the pairs
    // 0-1 and 2-3 are used and the last value is ignored.
    for (size_t k = 2; k + 1 < pts.size(); k += 2) ctx.lineTo(pts[k], pts[k + 1]);
    if (closed) ctx.closePath();
    ctx.strokePath();
}

void drawGates(SvgCtx& ctx, const PlotItem& item, const FileWs& fileWs, std::span<const FCSChannel> channels,
               const FlowWorkspace& workspace, double x, double y, double w, double h, const PlotAxis& xAxis,
               const std::optional<PlotAxis>& yAxis, bool histogram, bool black) {
    // The plot rectangle goes in with the request, and the returned points are stroked as they
    // are, with no further scaling or shift.
    const JSONValue::Array shapes = PlotPayloadBuilder::gateShapes(
        item, fileWs.gates, fileWs.gateOrder, channels, workspace.axisTrans, workspace.biexParams,
        workspace.logParams, workspace.linParams, CGRect(x, y, w, h), xAxis, yAxis, histogram, std::nullopt);
    for (const JSONValue& shape : shapes) {
        const JSONObject* object = shape.ifObject();
        if (!object || object->empty()) continue;
        const JSONValue* idValue = object->find("id");
        const JSONValue* ptsValue = object->find("pts");
        const JSONValue* closedValue = object->find("closed");
        const std::string* id = idValue ? idValue->ifString() : nullptr;
        const JSONValue::Array* ptsArray = ptsValue ? ptsValue->ifArray() : nullptr;
        const bool* closed = closedValue ? closedValue->ifBool() : nullptr;
        // A shape lacking one of the three fields, or holding it with another type, is skipped
        // alone; the shapes after it are still drawn.
        if (!id || !ptsArray || !closed) continue;
        std::vector<double> pts;
        pts.reserve(ptsArray->size());
        bool numbers = true;
        for (const JSONValue& v : *ptsArray) {
            const double* n = v.ifNumber();
            if (!n) {
                // One non-number rejects the whole outline. Leaving out just that value would pair
                // the following x values with the wrong y values.
                numbers = false;
                break;
            }
            pts.push_back(*n);
        }
        if (!numbers) continue;
        // The colour stays unset when black is asked for or the gate id is not in the sample's
        // map, and strokeGateOutline then uses kGateDefaultColor.
        std::optional<std::string> color;
        if (!black) {
            const auto gate = fileWs.gates.find(*id);
            if (gate != fileWs.gates.end()) color = gate->second.color;
        }
        strokeGateOutline(ctx, pts, *closed, color, 1);
    }
}

void drawHistogram(SvgCtx& ctx, double x, double y, double w, double h, const PlotTransform& transform,
                   std::span<const HistSeriesInput> series, double heightScale, std::string_view normalization,
                   int64_t smoothingRadius, double lineWidth) {
    // The lineWidth argument applies to the frame; curves take their width from their own series.
    // With no series the frame is still written.
    drawFrame(ctx, x, y, w, h, lineWidth);
    // The counting and normalisation every histogram output shares, taken
    // series by series so the event values are not copied.
    std::vector<MetalDensityCompute::HistogramBins> smoothed;
    smoothed.reserve(series.size());
    for (const HistSeriesInput& s : series)
        smoothed.push_back(MetalDensityCompute::smoothedHistogram(std::span<const float>(s.x), transform,
                                                                  smoothingRadius));
    // Normalising takes all smoothed series in one call because their heights depend on each
    // other, so it cannot move into the drawing loop.
    const std::vector<MetalDensityCompute::HistogramBins> heights =
        MetalDensityCompute::normalizeSmoothedHistograms(smoothed, heightScale, normalization);

    constexpr size_t bins = MetalDensityCompute::kHistogramBins;
    const double B = y + h;
    const double XL = x;
    // The right end of the fill sits under the last bin, not at the plot edge: with 200 bins the
    // last is k = 199, and 199 / 200 = 0.995. This factor has to change with the bin count, or the
    // fill's right side becomes slanted.
    const double XR = x + 0.995 * w;
    const auto X = [&](size_t k) { return x + static_cast<double>(k) / bins * w; };
    for (size_t i = 0; i < series.size() && i < heights.size(); ++i) {
        const HistSeriesInput& s = series[i];
        const MetalDensityCompute::HistogramBins& hs = heights[i];
        // A normalised height of 1 reaches the top of the plot and 0 lies on the bottom edge.
        const auto Y = [&](size_t k) { return B - hs[k] * h; };
        ctx.setFill(s.fillColor, s.fillAlpha);
        // The area goes down to the baseline at both ends so that it closes along the bottom. The
        // curve is stroked as a separate path below, which keeps those sides and the baseline free
        // of a line.
        ctx.moveTo(XL, B);
        for (size_t k = 0; k < bins; ++k) ctx.lineTo(X(k), Y(k));
        ctx.lineTo(XR, B);
        ctx.closePath();
        ctx.fillPath();

        ctx.strokeColor = s.lineColor;
        ctx.strokeOpacity = 1;
        ctx.lineWidth = s.lineWidth > 0 ? s.lineWidth : kDefaultHistogramLineWidth;
        ctx.moveTo(X(0), Y(0));
        for (size_t k = 1; k < bins; ++k) ctx.lineTo(X(k), Y(k));
        ctx.strokePath();
    }
}

void drawLabel(SvgCtx& ctx, const PlotLabels::Label& label, double offsetX, double offsetY) {
    if (label.text.empty()) return;
    const TextLayout::Result layout = TextLayout::layoutCore(PlotLabels::textModel(label));
    const double ax = label.x + offsetX;
    const double ay = label.y + offsetY;
    // The box is an axis-aligned rectangle, so it is painted for unrotated labels alone. It has to
    // come before the runs, since later SVG shapes cover earlier ones.
    if (label.rotate == 0 && layout.boxFill) {
        ctx.setFill(SVGExport::runColor(*layout.boxFill), layout.boxFill->a);
        ctx.rectPath(ax, ay, layout.w, layout.bh);
        ctx.fillPath();
    }
    drawLabelRuns(ctx, layout, ax, ay, label.rotate);
}

// Takes a finished layout and paints no box, so a caller that wants a background must draw it
// beforehand.
void drawLabelRuns(SvgCtx& ctx, const TextLayout::Result& layout, double anchorX, double anchorY,
                   double rotationDegrees) {
    SVGExport::writeLaidOutText(ctx, layout, anchorX, anchorY, rotationDegrees, false, false, false);
}

}  // namespace SVGPlotExport
