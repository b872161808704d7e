/*
 * Draws histogram series on a slide as two freeforms each, a closed filled area and then an open
 * outline over it. All series go to the normaliser in one call, and the returned bin heights are
 * matched to the series by index. Both freeforms use the whole plot area as their box, so their
 * path coordinates share one origin and the outline lies exactly on the area's upper edge.
 */
#include "VeziDova/export/PptxPlotHist.h"

#include <string>
#include <vector>

#include "VeziDova/export/VectorPlotContent.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"

namespace PptxPlotHist {

namespace {

constexpr double kPtPerPx = 0.75;

}  // namespace

void addSeries(PptxSlideBuilder& builder, std::span<const PDFVectorExport::HistSeriesInput> series,
               const PlotTransform& transform, double left, double top, double width, double height,
               double heightScale, std::string_view mode, double dx, double dy, int64_t smoothing) {
    // Also false for NaN.
    if (!(width > 0) || !(height > 0)) return;
    // The normaliser takes a span of value lists, so the x values are copied out of the series in
    // the same order; the loop below pairs results by that order.
    std::vector<std::vector<float>> values;
    values.reserve(series.size());
    for (const PDFVectorExport::HistSeriesInput& s : series) values.push_back(s.x);
    const std::vector<MetalDensityCompute::HistogramBins> heights = MetalDensityCompute::normalizeHistograms(
        std::span<const std::vector<float>>(values), transform, heightScale, mode, smoothing);

    using PathCmd = PptxSlideBuilder::PathCmd;
    constexpr size_t bins = VectorPageRenderer::kHistogramDrawBins;
    const double x0 = left + dx;
    const double y0 = top + dy;
    // Bin k sits at its left edge: with 4 bins and width 100 the points are 0, 25, 50 and 75, so
    // the last one stays short of the right side.
    const auto binX = [&](size_t k) { return static_cast<double>(k) / static_cast<double>(bins) * width; };
    // Slide y grows downwards, so height 0 maps to the bottom and 1 to the top; 1.2 gives -0.2
    // times the height, above the box.
    const auto binY = [&](double v) { return height - v * height; };
    for (size_t j = 0; j < series.size() && j < heights.size(); ++j) {
        const MetalDensityCompute::HistogramBins& v = heights[j];
        const PDFVectorExport::HistSeriesInput& s = series[j];

        // The area starts and ends on the baseline, which makes bins + 2 points; closing the path
        // then runs along the bottom.
        std::vector<PathCmd> area;
        area.reserve(bins + 2);
        area.push_back(PathCmd::moveTo(0, height));
        for (size_t k = 0; k < bins; ++k) area.push_back(PathCmd::lineTo(binX(k), binY(v[k])));
        area.push_back(PathCmd::lineTo(VectorPageRenderer::kHistogramAreaEnd * width, height));
        builder.addFreeform(x0, y0, width, height, 0, true, area, s.fillColor, s.fillAlpha, std::nullopt,
                            std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt);

        std::vector<PathCmd> curve;
        curve.reserve(bins);
        curve.push_back(PathCmd::moveTo(0, binY(v[0])));
        for (size_t k = 1; k < bins; ++k) curve.push_back(PathCmd::lineTo(binX(k), binY(v[k])));
        // A width of zero, below zero or NaN selects the default outline width.
        const double lineWidth = s.lineWidth > 0 ? s.lineWidth : VectorPageRenderer::kHistogramOutlineWidth;
        builder.addFreeform(x0, y0, width, height, 0, false, curve, std::string("none"), std::nullopt, s.lineColor,
                            lineWidth * kPtPerPx, 1, std::nullopt, std::nullopt, std::nullopt);
    }
}

}  // namespace PptxPlotHist
