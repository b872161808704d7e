#pragma once
// The vector parts of one plot item in an SVG document: frame, major and
// minor ticks with their labels, gate outlines, histogram curves and the
// plot labels with their white boxes. The caller works out the plot area (in
// document units, already shifted by the document origin), the axes, the
// series and the labels, embeds the raster layer itself and calls these in
// its fixed order. Each function sets the paint it needs before every emit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/model/PlotTransform.h"
#include "VeziDova/text/TextLayout.h"

namespace SVGPlotExport {

inline constexpr std::string_view kAxisColor = "#333333";
inline constexpr std::string_view kGateDefaultColor = "#000000";
inline constexpr double kTickLabelSize = 8;
inline constexpr double kMajorTickLength = 3;
inline constexpr double kTickLabelGap = 5;
inline constexpr double kMinorTickFiveLength = 2.25;
inline constexpr double kMinorTickLength = 1.5;
inline constexpr double kDefaultHistogramLineWidth = 1.5;

// One histogram series: its event values on the plot's axis and its style,
// the same record the histogram series builder hands to every vector output.
using HistSeriesInput = PDFVectorExport::HistSeriesInput;

void drawFrame(SvgCtx& ctx, double x, double y, double w, double h, double lineWidth);

// Ticks whose axis fraction lies outside −0.01 … 1.01 are left out.
void drawXTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, bool showLabels,
                double lineWidth);
void drawYTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, bool showLabels,
                double lineWidth);
void drawXMinorTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, double lineWidth);
void drawYMinorTicks(SvgCtx& ctx, double x, double y, double w, double h, const PlotAxis& axis, double lineWidth);

// The outlines of the item's gates in the sample's colours, or all black.
// The workspace supplies the channels' axis settings.
void drawGates(SvgCtx& ctx, const PlotItem& item, const FileWs& fileWs, std::span<const FCSChannel> channels,
               const FlowWorkspace& workspace, double x, double y, double w, double h, const PlotAxis& xAxis,
               const std::optional<PlotAxis>& yAxis, bool histogram, bool black);

// One outline from a flat x0, y0, x1, y1 … list; fewer than two points
// write nothing.
void strokeGateOutline(SvgCtx& ctx, std::span<const double> pts, bool closed, const std::optional<std::string>& color,
                       double lineWidth);

// The frame, then per series its filled area and its curve over 200 bins,
// normalised against each other by the mode.
void drawHistogram(SvgCtx& ctx, double x, double y, double w, double h, const PlotTransform& transform,
                   std::span<const HistSeriesInput> series, double heightScale, std::string_view normalization,
                   int64_t smoothingRadius, double lineWidth);

// One plot label at its position inside the item's box, whose origin in the
// document is (offsetX, offsetY).
void drawLabel(SvgCtx& ctx, const PlotLabels::Label& label, double offsetX, double offsetY);

// The runs of a laid-out label turned by the rotation about the anchor, then
// their underline bars.
void drawLabelRuns(SvgCtx& ctx, const TextLayout::Result& layout, double anchorX, double anchorY,
                   double rotationDegrees);

}  // namespace SVGPlotExport
