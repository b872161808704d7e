#pragma once
// The series of a histogram plot (the sample and its overlays) as native
// freeforms above the plot's picture: per series the filled area under its
// curve, then the curve itself, binned and normalised exactly as every other
// vector output of the plot does it.

#include <cstdint>
#include <span>
#include <string_view>

#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/export/VectorHistogramSeries.h"
#include "VeziDova/model/PlotTransform.h"

namespace PptxPlotHist {

// The plot area (left, top, width, height) is in the item's own space;
// (dx, dy) moves it onto the slide. The transform, height scale, mode and
// smoothing radius (PlotPayloadBuilder::histSmoothRadius of the item) go to
// the histogram normaliser unchanged. Later series lie
// above earlier ones; heights above 1 reach above the area, unclipped.
void addSeries(PptxSlideBuilder& builder, std::span<const PDFVectorExport::HistSeriesInput> series,
               const PlotTransform& transform, double left, double top, double width, double height,
               double heightScale, std::string_view mode, double dx, double dy, int64_t smoothing);

}  // namespace PptxPlotHist
