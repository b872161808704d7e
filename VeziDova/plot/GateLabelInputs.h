#pragma once
// What the gate labels of a plot item need before they can be placed: the
// plot's axes, the gates labelled on this plot with their geometry, and the
// statistic lines of each labelled gate or of the whole displayed population.
// resolveLabelInputs gates the sample's events for the statistics;
// resolveEstimatedLabelInputs writes placeholder lines of the same shape and
// reads nothing, for the shell's quick test of whether a point can hit a
// label at all.
//
// Pure functions of their arguments and of the event columns in the FCS
// store; safe on worker threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotAxis.h"
#include "VeziDova/plot/PlotLabels.h"

class NativeFcsStore;

namespace PlotLabels {

// A gate that gets a name label, with its geometry dictionary in its own axes.
struct GateNameInput {
    std::string gid;
    GateObj gate;
    JSONObject geom;
};

// A gate that gets a statistic block: its lines in display order.
struct GateStatInput {
    std::string gid;
    GateObj gate;
    JSONObject geom;
    std::vector<std::string> lines;
};

struct ResolvedLabelInputs {
    PlotAxis tx;
    std::optional<PlotAxis> ty;  // none on histograms and without a usable y channel
    std::vector<GateNameInput> gnameInputs;
    std::vector<GateStatInput> gstatInputs;
    // The whole displayed population's lines; only when statistics are
    // wanted and no gate of the plot is labelled.
    std::optional<std::vector<std::string>> allStatLines;
};

// The item shows neither gate names nor statistics, or has no usable x axis.
inline constexpr std::nullopt_t noLabelInputs = std::nullopt;

// The channel whose values the statistic lines describe: the y channel when
// the item asks for it on a two-channel plot that has one, else the x channel
// (0 when unset).
int64_t statChannel(const PlotItem& item);

// The gates of fileWs labelled on the item's plot, their statistics over the
// events of dataVersion of the sample registered as fileKey (the program's
// shared FCS store unless another is given), and the plot's axes. totalEvents
// is the sample's event count; columns shorter than it are never read past
// their end.
std::optional<ResolvedLabelInputs> resolveLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                      const FileWs& fileWs, std::span<const FCSChannel> channels,
                                                      const std::string& fileKey, int64_t dataVersion,
                                                      int64_t totalEvents);
std::optional<ResolvedLabelInputs> resolveLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                      const FileWs& fileWs, std::span<const FCSChannel> channels,
                                                      const std::string& fileKey, int64_t dataVersion,
                                                      int64_t totalEvents, NativeFcsStore& store);

// The same labelled gates with placeholder statistics: quadrant gates get
// lines as wide as real ones can be, other gates (and the whole population)
// one empty line per statistic shown. Reads no event.
std::optional<ResolvedLabelInputs> resolveEstimatedLabelInputs(const PlotItem& item, const FlowWorkspace& workspace,
                                                               const FileWs& fileWs,
                                                               std::span<const FCSChannel> channels);

// Every label of the item: buildLabels over resolveLabelInputs, the file key
// standing in as the file name.
std::vector<Label> labelsForPlot(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                 std::span<const FCSChannel> channels, const std::string& fileKey,
                                 int64_t dataVersion, int64_t totalEvents);
std::vector<Label> labelsForPlot(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                 std::span<const FCSChannel> channels, const std::string& fileKey,
                                 int64_t dataVersion, int64_t totalEvents, NativeFcsStore& store);
// buildLabels over resolveEstimatedLabelInputs.
std::vector<Label> estimatedLabels(const PlotItem& item, const FlowWorkspace& workspace, const FileWs& fileWs,
                                   std::span<const FCSChannel> channels, std::string_view fileName);

}  // namespace PlotLabels
