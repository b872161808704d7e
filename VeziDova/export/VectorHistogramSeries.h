#pragma once
// The data of a histogram plot item for vector output: for each of its series
// (or for the item itself when it has none) the x-channel values of the events
// inside every gate of the series' population chain, with the series' colours.
// Binning and normalisation happen when the series are drawn.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"

class NativeFcsStore;

namespace PDFVectorExport {

// One histogram series ready to draw.
struct HistSeriesInput {
    std::vector<float> x;  // x-channel values of the series' events, in event order
    std::string fillColor;
    double fillAlpha = 0;
    std::string lineColor;
    double lineWidth = 0;  // design units; drawn at 1.5 when not above 0
    bool operator==(const HistSeriesInput&) const = default;
};

// What the caller knows of a sample: its channels, its event total, the data
// version its columns are cached under and its analysis state (empty when the
// workspace holds none).
struct ResolvedSample {
    std::vector<FCSChannel> channels;
    int64_t eventTotal = 0;
    int64_t dataVersion = 0;
    FileWs fileWs;
};

using ResolveFile = std::function<std::optional<ResolvedSample>(const std::string& fileId)>;

// The colours of a series that leaves them unset, and of the item's own series.
inline constexpr const char* kDefaultSeriesColor = "#2f6fed";
inline constexpr double kDefaultSeriesFillAlpha = 0.25;
inline constexpr double kDefaultSeriesLineWidth = 1.5;

// One entry per series that could be resolved, in series order; a series whose
// sample, channel, column or gating cannot be had is left out. Nothing without
// an x channel. Columns are read through the given store (the program's shared
// one in the short form).
std::vector<HistSeriesInput> buildHistogramSeries(const PlotItem& item, const std::string& itemFileId,
                                                  const FileWs& itemFileWs, const FlowWorkspace& workspace,
                                                  const ResolveFile& resolveFile);
std::vector<HistSeriesInput> buildHistogramSeries(const PlotItem& item, const std::string& itemFileId,
                                                  const FileWs& itemFileWs, const FlowWorkspace& workspace,
                                                  const ResolveFile& resolveFile, NativeFcsStore& store);

}  // namespace PDFVectorExport
