#pragma once
// A plot item turned into ordinary layout objects that look the same: the
// data layer as an image (a histogram as one polygon per series outline), the
// frame, the ticks with their labels, the gates and every plot label. The
// caller gathers the inputs from the plot machinery, inserts the objects,
// removes the plot and records the undo step.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/plot/HistVectorize.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"
#include "geometry2d/CoreGraphics.h"

namespace LayoutUngroupPlot {

// The rendered data layer of a plot.
struct DataImage {
    std::string dataUrl;
    double pixelWidth = 0;
    double pixelHeight = 0;
};

struct Callbacks {
    // The width of a gate's outline in points.
    std::function<double(const std::string& gateId, const GateObj& gate)> gateLineWidth;
    // A histogram's series polygons; nothing falls back to the data image.
    std::function<std::optional<std::vector<Annotation>>()> seriesProvider;
    // The rendered data layer; nothing leaves the plot without one.
    std::function<std::optional<DataImage>()> imageProvider;
    // A fresh object id for each new object.
    std::function<std::string()> nextId;
};

// A tick label: plain text and, for a power of ten on an exponential axis,
// the markup with the exponent raised ("10<sup>3</sup>").
struct TickLabel {
    std::string text;
    std::optional<std::string> html;
    bool operator==(const TickLabel&) const = default;
};

// The objects of the whole plot. `plotArea` is the data frame on the page
// (the item's position plus the frame's offset inside it). A plot without a y
// axis is a histogram: it gets x ticks only and its one-channel gates. New
// objects take `z`, except the data image, which takes 1. Gates whose
// geometry maps to coordinates that are not finite are left out.
std::vector<Annotation> plotAnnotations(const PlotItem& item, const PlotAxis& xAxis,
                                        const std::optional<PlotAxis>& yAxis, const CGRect& plotArea,
                                        std::span<const std::string> gateOrder,
                                        const std::map<std::string, GateObj>& gates,
                                        std::span<const PlotLabels::Label> labels, double z, bool blackGates,
                                        const Callbacks& callbacks);

// The inputs of a plot item's payload and the event columns its series read.
struct SeriesInputs {
    const FlowWorkspace* workspace = nullptr;
    const FileWs* gateData = nullptr;
    std::span<const FCSChannel> channels;
    std::string fileId;
    int64_t version = 0;
    int64_t total = 0;
    HistVectorize::PrepareCallback prepare;
    HistVectorize::ColumnCallback column;
};

// A histogram's series as closed polygons on the page. `plotArea` is the data
// frame relative to the item (PlotLabels::plotArea); `seriesOverride`
// replaces the payload's series list. Nothing when there are no outlines.
std::optional<std::vector<Annotation>> seriesAnnotations(const PlotItem& item, const SeriesInputs& inputs,
                                                         const CGRect& plotArea,
                                                         const std::optional<JSONValue>& seriesOverride, double z,
                                                         const std::function<std::string()>& nextId);

TickLabel tickLabel(bool exponentForm, double value);

// The tick label font in pixels for a plot area: 8 from a smaller side of 126
// on, scaled down with it to one decimal, never below 5.
double labelFontPx(double width, double height);

}  // namespace LayoutUngroupPlot
