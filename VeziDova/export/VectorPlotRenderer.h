#pragma once
// One plot item of a layout page as vector output: the frame, the axes' major
// and minor ticks with their tick labels as real paths and real text, the
// content (the caller's raster of dots, density or contours, or the histogram
// series as polygons), the gate outlines and the plot's labels. The steps that
// draw inside and over the frame are in VectorPlotContent.h.
//
// All lengths are design units; the sink's page scale applies to the whole
// page, so nothing here scales on its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/text/TextMetricsProvider.h"

struct Annotation;

namespace VectorPageRenderer {

// The caller's raster of a plot's content for the plot rectangle.
struct PlotContentRaster {
    std::vector<uint8_t> rgba;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
};

// The caller's raster of a text the sink could not draw as text, with the
// design-space rectangle it covers (top-left corner and size).
struct TextRaster {
    std::vector<uint8_t> rgba;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
};

// (item, x, y, w, h) of the plot rectangle in design space.
using RasterizePlot =
    std::function<std::optional<PlotContentRaster>(const PlotItem& item, double x, double y, double w, double h)>;
using RasterizeText = std::function<std::optional<TextRaster>(const Annotation& text)>;

inline constexpr double kMajorTickLength = 3;
inline constexpr double kMinorFiveTickLength = 2.25;
inline constexpr double kMinorTickLength = 1.5;
inline constexpr double kTickLabelSize = 8;
inline constexpr double kSuperscriptScale = 0.72;
inline constexpr double kSuperscriptRaise = 0.34;
// Ticks this far beyond either end of an axis (as display fractions) are still drawn.
inline constexpr double kVisibleAxisSlack = 0.01;
inline constexpr const char* kAxisColor = "#333333";

// Whether a tick at display fraction t lies on the visible part of its axis.
bool isVisibleAxisFraction(double t);

// The plot area of an item in design space: left, top, width, height.
struct PlotFrame {
    double x0 = 0;
    double y0 = 0;
    double w = 0;
    double h = 0;
    double bottom() const { return y0 + h; }
    bool operator==(const PlotFrame&) const = default;
};

// The plot area for the item's frame (the margins and the square of the plot
// tiles), with the page origin subtracted.
PlotFrame plotFrame(const PlotItem& item, double originX, double originY);

// Draws one plot item. originX, originY is the design point that becomes the
// page origin. Nothing at all is drawn when the x channel has no axis or
// transform, or, on a two-parameter plot, when the y channel has no axis.
void renderPlotItem(VectorDrawSink& sink, double pageTop, const PlotItem& item, double originX, double originY,
                    const FlowWorkspace& workspace, const FileWs& fileWs, std::span<const FCSChannel> channels,
                    std::span<const PlotLabels::Label> labels, bool blackGates,
                    std::span<const PDFVectorExport::HistSeriesInput> series, const RasterizePlot& rasterizePlot,
                    const RasterizeText& rasterizeText);

// The label cut into normal and superscript runs; superscript digits and minus
// come back as their plain characters, flagged true.
std::vector<std::pair<std::string, bool>> splitSuperscriptRuns(std::string_view label);

// The pieces of a tick label at a font size: superscript runs smaller and raised.
std::vector<TickSeg> tickSegments(std::string_view label, double size);

// Width of a piece of text in the proportional family, regular, at size.
double tickSegmentWidth(std::string_view text, double size, TextMetricsProvider& metrics);

// Width of a whole tick label: the sum of its pieces.
double tickLabelWidth(std::string_view label, double size, TextMetricsProvider& metrics);

}  // namespace VectorPageRenderer
