#pragma once
// Which channels go on the axes, and which kind of plot, when a population is
// shown somewhere new (a graph panel, a dropped population, a batch layout, a
// preview tile): what an open plot window shows, else the axes last used for
// the population's gate, else those of its parent populations, else the
// conventional scatter channels of the sample.
//
// Gates form trees, but a damaged workspace may link parents in a loop; every
// walk here visits a gate at most once, and a walk that comes back to a gate
// ends as all events do, at the default scatter axes.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/GateObj.h"

// The axes of a plot.
struct AxisResolution {
    int64_t x = 0;
    std::optional<int64_t> y;  // absent for a one-channel view
    std::string type;          // graph type, e.g. "pseudo"

    bool operator==(const AxisResolution&) const = default;
};

// The channels a graph panel opens a population on.
struct AxesForViewingPop {
    int64_t x = 0;
    std::optional<int64_t> y;
    bool yNil = true;  // y is absent

    bool operator==(const AxesForViewingPop&) const = default;
};

// The plot item a population dragged onto a layout becomes.
struct DropPlotConfig {
    std::string fileId;
    std::optional<std::string> popId;  // absent: all events
    int64_t xChan = 0;
    std::optional<int64_t> yChan;
    std::optional<std::string> graphType;
    std::optional<double> resolution;
    std::optional<double> layoutDpi;

    bool operator==(const DropPlotConfig&) const = default;
};

namespace AxisResolver {

// (sample id, population id) → the axes of an open plot window showing it, if any.
using LiveAxesQuery =
    std::function<std::optional<AxisResolution>(const std::string& sampleId, const std::string& popId)>;

// The first channel whose upper-cased short name, or else upper-cased display
// name, equals name (which is compared as given: pass it in upper case); -1
// when none does.
int64_t findChannel(std::string_view name, std::span<const FCSChannel> channels);

// x: "FSC-A", else "FSC-H", else 1; y: "SSC-A", else "SSC-H", else
// min(channel count, 3) − 1. Callers check the indices against the list.
std::pair<int64_t, int64_t> defaultScatterAxes(std::span<const FCSChannel> channels);

// The axes of population popId (absent: all events). liveAxes is asked at
// every level of the walk and may be empty.
AxisResolution resolveAxes(const std::string& sampleId, const std::optional<std::string>& popId,
                           const std::map<std::string, GateObj>& gates, std::span<const FCSChannel> channels,
                           const LiveAxesQuery& liveAxes);

// The same walk, asking the query that currentQuery hands out at each level
// (absent when there is none at that moment).
AxisResolution resolveAxesWith(const std::string& sampleId, const std::optional<std::string>& popId,
                               const std::map<std::string, GateObj>& gates, std::span<const FCSChannel> channels,
                               const std::function<const LiveAxesQuery*()>& currentQuery);

// resolveAxes with the analysis model's plotLiveAxes callback, read afresh at
// each level and skipped while it is not set.
template <typename Model>
AxisResolution axesForBatch(const std::string& sampleId, const std::optional<std::string>& popId,
                            const std::map<std::string, GateObj>& gates, std::span<const FCSChannel> channels,
                            const Model& model) {
    return resolveAxesWith(sampleId, popId, gates, channels, [&model]() -> const LiveAxesQuery* {
        return model.plotLiveAxes ? &model.plotLiveAxes : nullptr;
    });
}

// The channels a graph panel shows population popId on (gates in list
// order): those of its first child gate, so that its child gates can be
// drawn; without children, the population gate's last axes or its own
// channels. Absent for all events without any gate, and for a population
// whose gate is missing.
std::optional<AxesForViewingPop> axesForViewingPop(std::span<const GateObj> gates,
                                                   const std::optional<std::string>& popId);

}  // namespace AxisResolver
