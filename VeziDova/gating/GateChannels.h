#pragma once
// Gates copied between samples whose channel lists differ. A gate names its
// channels by their position in its sample's channel list; files of other
// instruments or panels list the same channels at other positions, or lack
// them. A copy therefore finds its channels in the target by short name
// ($PnN): never by position, which would put it on another channel, and
// never onto a channel the target does not have.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/gating/GateModelOps.h"

namespace GateChannels {

using ChannelList = std::vector<FCSChannel>;

// The position in `to` of the channel at `index` of `from`: the same position
// when it has that short name, else the first channel of that name; nothing
// when `to` has none. An index `from` does not have stays as it is (such a
// gate shows nothing in its own sample either).
std::optional<int64_t> matchingChannel(const ChannelList& from, const ChannelList& to, int64_t index);

// Gives a gate copied from `from` the positions its channels, and its last
// view's, have in `to`; false, with the gate unchanged, when `to` lacks a
// channel the gate is drawn on. A last view whose channels `to` lacks is
// dropped: it only suggests axes.
bool matchGateChannels(GateObj& gate, const ChannelList& from, const ChannelList& to);
// The same for the gate's last view alone.
void matchLastAxes(GateObj& gate, const ChannelList& from, const ChannelList& to);

// Whether every gate of the subtree under gateId (as the copies walk it)
// finds its channels in `to`.
bool subtreeFits(const GateModelOps::GateMap& gates, const GateModelOps::GateOrder& order, std::string_view gateId,
                 const ChannelList& from, const ChannelList& to);

// After a copy appended gates to a sample: gives those from position `first`
// of the order on the sample's own channels (which subtreeFits checked).
void matchCopies(GateModelOps::GateMap& gates, const GateModelOps::GateOrder& order, size_t first,
                 const ChannelList& from, const ChannelList& to);

}  // namespace GateChannels
