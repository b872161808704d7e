/*
 * Moves gates onto another sample's channel positions by looking their channels up by name. One
 * lookup serves both a gate's own axes, which must all be found, and its last view, which may be
 * lost. Around a subtree copy, subtreeFits comes first, since matchCopies ignores a failed match.
 */
#include "VeziDova/gating/GateChannels.h"

namespace GateChannels {

std::optional<int64_t> matchingChannel(const ChannelList& from, const ChannelList& to, int64_t index) {
    // Counts as a match, so such an index alone never makes a gate fail.
    if (index < 0 || index >= static_cast<int64_t>(from.size())) return index;
    const std::string& name = from[static_cast<size_t>(index)].n;
    // The same position first, so that a name a file gives twice keeps its place.
    if (index < static_cast<int64_t>(to.size()) && to[static_cast<size_t>(index)].n == name) return index;
    // With names A, B, B in `from` and B, B in `to`, index 2 is past the end of `to` and becomes
    // 0.
    for (size_t k = 0; k < to.size(); ++k)
        if (to[k].n == name) return static_cast<int64_t>(k);
    return std::nullopt;
}

void matchLastAxes(GateObj& gate, const ChannelList& from, const ChannelList& to) {
    if (!gate.lastAxes || &from == &to) return;
    const std::optional<int64_t> x = matchingChannel(from, to, gate.lastAxes->x);
    // Without a y channel, -1 fills in, so an empty y means only a name `to` lacks.
    const std::optional<int64_t> y =
        gate.lastAxes->y ? matchingChannel(from, to, *gate.lastAxes->y) : std::optional<int64_t>(-1);
    if (!x || !y) {
        gate.lastAxes.reset();
        return;
    }
    gate.lastAxes->x = *x;
    if (gate.lastAxes->y) gate.lastAxes->y = *y;
}

bool matchGateChannels(GateObj& gate, const ChannelList& from, const ChannelList& to) {
    const std::optional<int64_t> x = matchingChannel(from, to, gate.xChan);
    if (!x) return false;
    std::optional<int64_t> y;
    if (gate.yChan) {
        y = matchingChannel(from, to, *gate.yChan);
        if (!y) return false;
    }
    // Stored only after both lookups, or a missing y would leave x already moved.
    gate.xChan = *x;
    gate.yChan = y;
    matchLastAxes(gate, from, to);
    return true;
}

bool subtreeFits(const GateModelOps::GateMap& gates, const GateModelOps::GateOrder& order, std::string_view gateId,
                 const ChannelList& from, const ChannelList& to) {
    if (&from == &to || from == to) return true;
    // A copy into scratch storage walks the subtree exactly as the real copy will.
    GateModelOps::GateMap scratch;
    GateModelOps::GateOrder scratchOrder;
    int64_t scratchGid = 0;
    GateModelOps::cloneSubtree(gates, order, gateId, scratch, scratchOrder, std::nullopt,
                               GateModelOps::GroupOverride::keep(), false, scratchGid);
    // The rewritten positions are discarded with scratch; an empty scratch fits.
    for (auto& [id, gate] : scratch)
        if (!matchGateChannels(gate, from, to)) return false;
    return true;
}

void matchCopies(GateModelOps::GateMap& gates, const GateModelOps::GateOrder& order, size_t first,
                 const ChannelList& from, const ChannelList& to) {
    // Equal lists map every index to itself.
    if (&from == &to || from == to) return;
    for (size_t k = first; k < order.size(); ++k) {
        auto copy = gates.find(order[k]);
        if (copy != gates.end()) matchGateChannels(copy->second, from, to);
    }
}

}  // namespace GateChannels
