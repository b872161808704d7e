/*
 * Picks the channels a population is plotted on. The resolve functions climb from the population
 * through its parents until a level supplies axes, and fall back to the scatter channels found by
 * name. axesForViewingPop does not climb: it looks at the child gates first, then at the
 * population's own gate.
 */
#include "VeziDova/plot/AxisResolver.h"

#include <algorithm>

#include "base/Unicode.h"

namespace AxisResolver {

int64_t findChannel(std::string_view name, std::span<const FCSChannel> channels) {
    for (size_t i = 0; i < channels.size(); ++i) {
        // Channel order decides before the kind of name: an earlier channel's display name beats a
        // later channel's short name.
        if (base::toUpper(channels[i].n) == name || base::toUpper(channels[i].name) == name)
            return static_cast<int64_t>(i);
    }
    return -1;
}

std::pair<int64_t, int64_t> defaultScatterAxes(std::span<const FCSChannel> channels) {
    int64_t x = findChannel("FSC-A", channels);
    if (x < 0) x = findChannel("FSC-H", channels);
    if (x < 0) x = 1;
    int64_t y = findChannel("SSC-A", channels);
    if (y < 0) y = findChannel("SSC-H", channels);
    // Gives 2 for three or more channels, 1 for two, 0 for one and -1 for an empty list.
    if (y < 0) y = std::min<int64_t>(static_cast<int64_t>(channels.size()), 3) - 1;
    return {x, y};
}

AxisResolution resolveAxesWith(const std::string& sampleId, const std::optional<std::string>& popId,
                               const std::map<std::string, GateObj>& gates, std::span<const FCSChannel> channels,
                               const std::function<const LiveAxesQuery*()>& currentQuery) {
    std::set<std::string> visited;
    std::optional<std::string> level = popId;
    // The insert fails on a gate already seen, which ends a parent loop such as A → B → A. Without
    // a popId the loop is skipped and no query is asked.
    while (level && visited.insert(*level).second) {
        // Testing *query matters because calling an empty std::function throws.
        if (const LiveAxesQuery* query = currentQuery ? currentQuery() : nullptr; query && *query) {
            if (std::optional<AxisResolution> live = (*query)(sampleId, *level)) return *live;
        }
        auto gate = gates.find(*level);
        if (gate == gates.end()) break;
        // The nearest level wins: a gate's own last axes come before an open window showing its
        // parent.
        if (const auto& last = gate->second.lastAxes) return {last->x, last->y, last->type};
        level = gate->second.parentId;
    }
    const auto [x, y] = defaultScatterAxes(channels);
    return {x, y, "pseudo"};
}

AxisResolution resolveAxes(const std::string& sampleId, const std::optional<std::string>& popId,
                           const std::map<std::string, GateObj>& gates, std::span<const FCSChannel> channels,
                           const LiveAxesQuery& liveAxes) {
    return resolveAxesWith(sampleId, popId, gates, channels, [&liveAxes] { return &liveAxes; });
}

std::optional<AxesForViewingPop> axesForViewingPop(std::span<const GateObj> gates,
                                                   const std::optional<std::string>& popId) {
    for (const GateObj& gate : gates) {
        // Two absent optionals compare equal, so for all events this matches the first gate
        // without a parent.
        if (gate.parentId == popId) return AxesForViewingPop{gate.xChan, gate.yChan, !gate.yChan};
    }
    if (!popId) return std::nullopt;
    for (const GateObj& gate : gates) {
        if (gate.id != *popId) continue;
        if (gate.lastAxes) return AxesForViewingPop{gate.lastAxes->x, gate.lastAxes->y, !gate.lastAxes->y};
        return AxesForViewingPop{gate.xChan, gate.yChan, !gate.yChan};
    }
    return std::nullopt;
}

}  // namespace AxisResolver
