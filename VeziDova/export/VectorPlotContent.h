#pragma once
// The steps of a plot item's vector drawing that lie inside and over the
// frame: the content image of two-parameter plots, the histogram series, the
// gate outlines and the plot's text labels. renderPlotItem decides when each
// runs; each leaves only its own piece undrawn when something is missing.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/export/VectorPlotRenderer.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/model/PlotTransform.h"

namespace VectorPageRenderer {

// Histogram drawing: bins across the plot width, where the filled area closes
// (the x of the last bin), and the outline width of a series without one.
inline constexpr size_t kHistogramDrawBins = 200;
inline constexpr double kHistogramAreaEnd = 0.995;
inline constexpr double kHistogramOutlineWidth = 1.5;
inline constexpr double kHistogramHeightScale = 0.85;
inline constexpr const char* kHistogramNorm = "group-peak";
inline constexpr double kGateOutlineWidth = 1;

// What the content steps read of renderPlotItem's inputs.
struct PlotContent {
    VectorDrawSink& sink;
    double pageTop = 0;
    const PlotItem& item;
    PlotFrame frame;
    const FlowWorkspace& workspace;
    const FileWs& fileWs;
    std::span<const FCSChannel> channels;
    bool blackGates = false;
};

// The caller's raster of the plot content over the plot rectangle, when it gives one.
void drawPlotContentImage(const PlotContent& content, const RasterizePlot& rasterizePlot);

// Each series filled and then outlined before the next, so later series lie
// over earlier ones.
void drawHistogramSeries(const PlotContent& content, const PlotTransform& xTransform,
                         std::span<const PDFVectorExport::HistSeriesInput> series);

// The gate outlines of a two-parameter plot, clipped to the plot rectangle.
void drawPlotGates(const PlotContent& content, const PlotAxis& xAxis, const PlotAxis& yAxis);

// The range and bisector gates of the item's population on its x channel.
void drawHistogramGates(const PlotContent& content, const PlotAxis& xAxis);

// The outline of one histogram gate as a gate shape ({"id", "pts",
// "closed"}), or nothing when the gate is not a range or bisector or is
// clipped away.
std::optional<JSONObject> histogramGateShape(const PlotContent& content, const std::string& id, const GateObj& gate,
                                             const PlotAxis& xAxis);

// One gate shape: {"id", "pts" (x, y alternating, design space), "closed"}.
// A shape missing one of them, or with fewer than two points, is skipped.
void drawGateShape(const PlotContent& content, const JSONValue& shape);

// The plot's labels, each on its white box when it asks for one; text the
// sink cannot draw goes through rasterizeText.
void drawPlotLabels(const PlotContent& content, double originX, double originY,
                    std::span<const PlotLabels::Label> labels, const RasterizeText& rasterizeText);

}  // namespace VectorPageRenderer
