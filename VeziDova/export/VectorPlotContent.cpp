/*
 * Draws what lies inside a plot's frame into a vector sink: a raster image, histogram curves, gate
 * outlines and label text. Frame coordinates grow downwards and sink coordinates upwards, so a y
 * value is subtracted from pageTop on its way to the sink. Gates come by two routes, ready-made
 * shapes for two-axis plots and shapes built here for histograms, and both end in the same outline
 * drawing, which reads a JSON object with id, pts and closed. Each path is filled or stroked
 * before the next one begins, because the sink builds one path at a time from moveTo and lineTo
 * calls.
 */
#include "VeziDova/export/VectorPlotContent.h"

#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/text/AnnotFontResolver.h"

#include <cmath>
#include <numbers>

#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"

namespace VectorPageRenderer {

namespace {

// A missing key and a value that is not a number both read as 0, so the caller cannot tell them
// from a real 0.
double geometryNumber(const JSONObject& geometry, std::string_view key) {
    const JSONValue* v = geometry.find(key);
    const double* d = v ? v->ifNumber() : nullptr;
    return d ? *d : 0;
}

// Packs the points under the three keys drawGateShape requires; pts is a flat list x0, y0, x1, y1
// and so on, in page coordinates with y down.
JSONObject gateShape(const std::string& id, const std::vector<double>& pts, bool closed) {
    JSONValue::Array list;
    list.reserve(pts.size());
    for (const double p : pts) list.emplace_back(p);
    JSONObject shape;
    shape.set("id", JSONValue(id));
    shape.set("pts", JSONValue(std::move(list)));
    shape.set("closed", JSONValue(closed));
    return shape;
}

// Falls back to the default RGB when gates are forced to one colour or when the id has no gate in
// the workspace file.
RGB gateOutlineColor(const PlotContent& content, const std::string& id) {
    if (content.blackGates) return {};
    auto it = content.fileWs.gates.find(id);
    if (it == content.fileWs.gates.end()) return {};
    return rgbFromHex(it->second.color);
}

}  // namespace

void drawPlotContentImage(const PlotContent& content, const RasterizePlot& rasterizePlot) {
    if (!rasterizePlot) return;
    const PlotFrame& f = content.frame;
    const std::optional<PlotContentRaster> raster = rasterizePlot(content.item, f.x0, f.y0, f.w, f.h);
    if (!raster) return;
    // The sink gets the image's lower edge, hence f.bottom() and not f.y0.
    content.sink.drawRGBAImage(raster->rgba, raster->pixelWidth, raster->pixelHeight, f.x0,
                               content.pageTop - f.bottom(), f.w, f.h);
}

// Smooths every series first and normalises them in a single call; heights are then matched to
// series by index, so the order must not change in between.
void drawHistogramSeries(const PlotContent& content, const PlotTransform& xTransform,
                         std::span<const PDFVectorExport::HistSeriesInput> series) {
    if (series.empty()) return;
    const int64_t radius = PlotPayloadBuilder::histSmoothRadius(content.item);
    std::vector<MetalDensityCompute::HistogramBins> smoothed;
    smoothed.reserve(series.size());
    for (const PDFVectorExport::HistSeriesInput& s : series) {
        smoothed.push_back(MetalDensityCompute::smoothedHistogram(std::span<const float>(s.x), xTransform, radius));
    }
    const std::vector<MetalDensityCompute::HistogramBins> heights = MetalDensityCompute::normalizeSmoothedHistograms(
        smoothed, content.item.histHeightScale.value_or(kHistogramHeightScale),
        content.item.histNorm.value_or(kHistogramNorm));

    const PlotFrame& f = content.frame;
    VectorDrawSink& sink = content.sink;
    const double pageTop = content.pageTop;
    // A bin is placed by its left edge: with x0 = 100 and w = 200, the middle bin lands at 200,
    // and the last one stops one bin width short of the right edge.
    const auto binX = [&](size_t j) { return f.x0 + f.w * static_cast<double>(j) / kHistogramDrawBins; };
    // Height 0 lies on the frame's bottom and 1 on its top. With pageTop 800, bottom 300 and a
    // frame 200 high, 0.5 gives 800 - (300 - 100) = 600.
    const auto binY = [&](double h) { return pageTop - (f.bottom() - f.h * h); };
    for (size_t i = 0; i < series.size() && i < heights.size(); ++i) {
        const MetalDensityCompute::HistogramBins& h = heights[i];
        const PDFVectorExport::HistSeriesInput& s = series[i];

        sink.moveTo(f.x0, pageTop - f.bottom());
        for (size_t j = 0; j < kHistogramDrawBins; ++j) sink.lineTo(binX(j), binY(h[j]));
        sink.lineTo(f.x0 + kHistogramAreaEnd * f.w, pageTop - f.bottom());
        sink.closePath();
        const RGB fill = rgbFromHex(s.fillColor);
        sink.fillPath(fill.r, fill.g, fill.b, s.fillAlpha, false);

        // The curve is traced again as an open path, so the stroke does not run along the baseline
        // or down the sides of the area.
        sink.moveTo(f.x0, binY(h[0]));
        for (size_t j = 1; j < kHistogramDrawBins; ++j) sink.lineTo(binX(j), binY(h[j]));
        const RGB line = rgbFromHex(s.lineColor);
        sink.strokePath(line.r, line.g, line.b, 1, s.lineWidth > 0 ? s.lineWidth : kHistogramOutlineWidth);
    }
}

void drawPlotGates(const PlotContent& content, const PlotAxis& xAxis, const PlotAxis& yAxis) {
    const FlowWorkspace& ws = content.workspace;
    const PlotFrame& f = content.frame;
    const JSONValue::Array shapes = PlotPayloadBuilder::gateShapes(
        content.item, content.fileWs.gates, content.fileWs.gateOrder, content.channels, ws.axisTrans,
        ws.biexParams, ws.logParams, ws.linParams, CGRect{f.x0, f.y0, f.w, f.h}, xAxis, yAxis, false,
        std::nullopt);
    for (const JSONValue& shape : shapes) drawGateShape(content, shape);
}

// Builds the outline of one gate on a histogram, or nothing when the gate belongs to another
// population, is not a range or bisector, or is set on another x channel.
std::optional<JSONObject> histogramGateShape(const PlotContent& content, const std::string& id, const GateObj& gate,
                                             const PlotAxis& xAxis) {
    const PlotItem& item = content.item;
    if (gate.parentId != item.popId) return std::nullopt;
    if (gate.type != "range" && gate.type != "bisector") return std::nullopt;
    if (!item.xChan || gate.xChan != *item.xChan) return std::nullopt;

    const FlowWorkspace& ws = content.workspace;
    const std::optional<PlotAxis> gateX = PlotPayloadBuilder::axisForChannel(
        *item.xChan, content.channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
    std::optional<PlotAxis> gateY;
    if (gate.yChan) {
        gateY = PlotPayloadBuilder::axisForChannel(*gate.yChan, content.channels, ws.axisTrans, ws.biexParams,
                                                   ws.logParams, ws.linParams);
    }
    // The geometry is worked out with the axes of the gate's own channels, then placed in the
    // frame with the xAxis the caller draws with.
    const JSONObject geometry = PlotPayloadBuilder::gateGeometry(gate, gateX, gateY);

    const PlotFrame& f = content.frame;
    const double right = f.x0 + f.w;
    if (gate.type == "range") {
        // toDisp yields a fraction of the frame width: with x0 = 50 and w = 200, a value of 0.25
        // puts the edge at 100.
        const double xa = f.x0 + xAxis.toDisp(geometryNumber(geometry, "x0")) * f.w;
        const double xb = f.x0 + xAxis.toDisp(geometryNumber(geometry, "x1")) * f.w;
        const double corners[] = {xa, f.y0, xb, f.y0, xb, f.bottom(), xa, f.bottom()};
        const std::vector<double> pts = GateClip::clipPolygon(corners, f.x0, f.y0, right, f.bottom());
        // Six numbers are three points, the fewest that enclose an area; a range clipped down to
        // less is dropped.
        if (pts.size() < 6) return std::nullopt;
        return gateShape(id, pts, true);
    }
    // A bisector is a vertical line over the full frame height, left open as it has no inside.
    const double xc = f.x0 + xAxis.toDisp(geometryNumber(geometry, "c")) * f.w;
    const auto segment = GateClip::clipSegment(xc, f.y0, xc, f.bottom(), f.x0, f.y0, right, f.bottom());
    if (!segment) return std::nullopt;
    return gateShape(id, {(*segment)[0], (*segment)[1], (*segment)[2], (*segment)[3]}, false);
}

// Walks gateOrder rather than the map so that overlapping outlines stack in that order; ids
// without a gate are skipped.
void drawHistogramGates(const PlotContent& content, const PlotAxis& xAxis) {
    for (const std::string& id : content.fileWs.gateOrder) {
        auto it = content.fileWs.gates.find(id);
        if (it == content.fileWs.gates.end()) continue;
        if (const std::optional<JSONObject> shape = histogramGateShape(content, id, it->second, xAxis)) {
            drawGateShape(content, JSONValue(*shape));
        }
    }
}

// The whole shape is checked before the sink is touched, so a malformed one leaves no half-built
// path behind.
void drawGateShape(const PlotContent& content, const JSONValue& shape) {
    const JSONObject* object = shape.ifObject();
    if (!object) return;
    const JSONValue* idValue = object->find("id");
    const JSONValue* ptsValue = object->find("pts");
    const JSONValue* closedValue = object->find("closed");
    const std::string* id = idValue ? idValue->ifString() : nullptr;
    const JSONValue::Array* list = ptsValue ? ptsValue->ifArray() : nullptr;
    const bool* closed = closedValue ? closedValue->ifBool() : nullptr;
    if (!id || !list || !closed) return;
    std::vector<double> pts;
    pts.reserve(list->size());
    for (const JSONValue& v : *list) {
        const double* d = v.ifNumber();
        if (!d) return;
        pts.push_back(*d);
    }
    const RGB color = gateOutlineColor(content, *id);
    if (pts.size() < 4) return;

    VectorDrawSink& sink = content.sink;
    sink.moveTo(pts[0], content.pageTop - pts[1]);
    // Starts at the second point and needs a full pair each time: of five numbers, the fifth is
    // ignored.
    for (size_t k = 2; k + 1 < pts.size(); k += 2) sink.lineTo(pts[k], content.pageTop - pts[k + 1]);
    if (*closed) sink.closePath();
    sink.strokePath(color.r, color.g, color.b, 1, kGateOutlineWidth);
}

void drawPlotLabels(const PlotContent& content, double originX, double originY,
                    std::span<const PlotLabels::Label> labels, const RasterizeText& rasterizeText) {
    VectorDrawSink& sink = content.sink;
    const double pageTop = content.pageTop;
    // The white copies of a ring are drawn as text, so that they match the
    // label's glyphs exactly, but marked as decoration: a reader's text must
    // hold each label once.
    bool inDecoration = false;
    for (const PlotLabels::Label& label : labels) {
        if (label.text.empty()) continue;
        // Decoration is switched only where the halo flag changes, so neighbouring ring copies
        // share one decorated stretch and begin and end calls stay paired.
        if (label.halo != inDecoration) {
            if (label.halo)
                sink.beginDecoration();
            else
                sink.endDecoration();
            inDecoration = label.halo;
        }
        const TextLayout::Result result = TextLayout::layoutCore(PlotLabels::textModel(label));

        // Label positions are relative to the plot item, and the origin shifts the item onto the
        // page: item x 300, origin 100 and label x 20 give 220.
        const double x = content.item.xValue() - originX + label.x;
        const double y = content.item.yValue() - originY + label.y;
        // The box is filled before the runs are drawn, since later drawing covers earlier drawing.
        if (result.boxFill) {
            sink.moveTo(x, pageTop - (y + result.bh));
            sink.lineTo(x + result.w, pageTop - (y + result.bh));
            sink.lineTo(x + result.w, pageTop - y);
            sink.lineTo(x, pageTop - y);
            sink.closePath();
            const TextLayout::RGBA& fill = *result.boxFill;
            sink.fillPath(fill.r, fill.g, fill.b, fill.a, false);
        }
        const std::vector<Annotation> fallbacks =
            drawTextRuns(sink, pageTop, result.runsLocal, x, y, label.rotate, *AnnotFontResolver::shared());
        if (!rasterizeText) continue;
        // Pieces the sink declined are placed as images while the label's decoration state still
        // holds, so a ring's fallback stays marked as decoration too.
        for (const Annotation& fallback : fallbacks) {
            const std::optional<TextRaster> raster = rasterizeText(fallback);
            if (!raster) continue;
            sink.drawRGBAImage(raster->rgba, raster->pixelWidth, raster->pixelHeight, raster->x,
                               pageTop - (raster->y + raster->h), raster->w, raster->h);
        }
    }
    // Closes the stretch left open when the last label drawn was a ring copy; otherwise whatever
    // is drawn next would count as decoration.
    if (inDecoration) sink.endDecoration();
}

}  // namespace VectorPageRenderer
