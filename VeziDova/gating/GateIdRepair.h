#pragma once
// Repairs of gate identifiers after a workspace is loaded. A workspace stores
// its gates but not the counter new identifiers ("g" + number, quadrant
// groups "q" + number) are drawn from, so the counter is first raised above
// every number in use; then link groups that join gates of different kinds
// are split, each extra kind getting a fresh link identifier from the counter;
// last, parent links that run in a circle are cut. Run in that order; running
// the three again changes nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/FlowWorkspace.h"

namespace GateIdRepair {

// One gate of one sample.
struct Ref {
    std::string fileId;
    std::string gid;
    bool operator==(const Ref&) const = default;
};

// The largest stored number that raises the counter: 2^53, the last whole
// number a JSON number holds exactly. A larger one cannot be reached by
// counting, so ids made later cannot meet it, and honouring it would leave
// the counter no room to grow.
inline constexpr int64_t kMaxCountedNumber = int64_t{1} << 53;

// The number of a numbered identifier: at least two characters, the first
// "g" or "q", the rest a whole decimal integer with an optional sign that
// fits 64 bits. Nothing otherwise.
std::optional<int64_t> idNumber(std::string_view id);

// Raises counter above the number of every gate id, link id and quadrant
// group id of every gate in files (listed in gateOrder or not). Numbers above
// kMaxCountedNumber are ignored.
void raiseIdCounter(const std::map<std::string, FileWs>& files, int64_t& counter);

// Gives every kind but the first (in text order) of each mixed link group a
// fresh link id "g" + counter, visiting groups in the order of their link
// ids. Only gates listed in gateOrder take part. Returns the number of gates
// whose linkId changed.
int64_t splitMixedLinks(std::map<std::string, FileWs>& files, int64_t& counter);

// A gate that is its own parent, or any circle of parent links, reaches no
// gate on all events, so none of its populations could be computed. Clears
// the parentId of the first gate of each circle (in gateOrder order; gates not
// listed there come after, by id), keeping every gate and every other link,
// and returns those gates, sample by sample in the order of files.
std::vector<Ref> breakParentLoops(std::map<std::string, FileWs>& files);

}  // namespace GateIdRepair
