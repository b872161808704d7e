#pragma once
// Pure operations on the gates of one sample: its gate map (id → gate) and
// gate order (ids in listing order), as FileWs holds them. They walk and edit
// the trees that parentId links form, copy subtrees within and between
// samples, renumber group indices, take and restore gate snapshots, and make
// the small per-gate edits (default names, name cleaning, colours, quadrant
// and bisector moves, bound ordering). Nothing here keeps state.
//
// Children of a gate are the ids of the order whose gate names it as parent,
// in order; a gate in the map but not in the order is invisible to those
// scans. Parent links are expected to form trees, but a damaged or crafted
// workspace may hold a loop: every walk here visits each gate at most once.
// A gate whose ancestry loops has no path to a root, so upward walks
// (ancestorChain, resolveNamePath) treat it as absent; downward walks
// (copies, removal, link ids) take each gate of the loop once, so a copy is
// always a tree.
//
// Copies draw their ids either from a caller's generator (the shell's form)
// or from the model's gate counter, "g" + counter (the model's form). An id
// already used in the target map is never reused, since that would overwrite
// a gate: such ids are skipped. When no fresh id can be had (a generator that
// only repeats used ids, or a counter at the top of its range), the operation
// stops creating gates; what it made until then stays a consistent tree.
//
// Gate labels (a gate's name, or its id where it has none) are compared by
// canonical equivalence, as names are everywhere in the model.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"

namespace GateModelOps {

using GateMap = std::map<std::string, GateObj>;
using GateOrder = std::vector<std::string>;
// Returns a fresh gate id each time it is called.
using IdGenerator = std::function<std::string()>;
// Sample id → FileWs with only gates and gateOrder filled.
using GateSnapshot = std::map<std::string, FileWs>;

// The gates of one sample as a snapshot fetch hands them over.
struct SampleGates {
    GateMap gates;
    GateOrder gateOrder;
    bool operator==(const SampleGates&) const = default;
};

// What the copies of copySubtree / cloneSubtree do with groupId.
struct GroupOverride {
    enum class Kind { set, keep };
    Kind kind = Kind::keep;
    // For `set`: the copies' groupId; unset clears it.
    std::optional<int64_t> groupId;

    static GroupOverride set(std::optional<int64_t> groupId) { return {Kind::set, groupId}; }
    static GroupOverride keep() { return {Kind::keep, std::nullopt}; }
    bool operator==(const GroupOverride&) const = default;
};

// The name a gate shows: its name, or its id where it has none.
std::string_view gateLabel(const GateObj& gate);

// ---- Tree walks ------------------------------------------------------------

// The gate and its ancestors, root first. Empty for an unset id or one the map
// does not hold, and when the ancestry loops. A parent missing from the map
// ends the walk, so the list then starts with the last gate found.
std::vector<GateObj> ancestorChain(const GateMap& gates, const std::optional<std::string>& gateId);

// The id of the target gate reached by following the labels of the source
// gate's ancestry from the root down, each level taking the first id of the
// target order under the level above. An id of the target order that the
// target map lacks counts as a root whose label is its id. Unset when the
// source gate is unset, missing or looped, or when a level has no match.
std::optional<std::string> resolveNamePath(const GateMap& sourceGates, const std::optional<std::string>& gateId,
                                           const GateMap& targetGates, const GateOrder& targetOrder);

// True when candidate lies on the parent links above gateId (a gate is not
// its own proper ancestor unless a loop of links leads back to it).
bool hasAncestor(std::string_view candidate, std::string_view gateId, const GateMap& gates);

// The link ids of the gate and all its descendants.
std::set<std::string> linkIdsInSubtree(const GateMap& gates, const GateOrder& order, std::string_view rootId);

// ---- Copies ---------------------------------------------------------------

// Makes sure the path of labels of chain (root first, as ancestorChain gives
// it) exists in the target, reusing the first matching gate of each level and
// creating the rest. A gate is reused when its label matches and its groupId
// is unset, or equal to groupId when one is given. New gates get groupId,
// unique false, and the link id linkMap holds for their source id (or their
// own new id, which is then entered). Returns the id of the last level, unset
// for an empty chain or when an id could not be drawn.
std::optional<std::string> ensureChain(GateMap& gates, GateOrder& order, const std::vector<GateObj>& chain,
                                       std::optional<int64_t> groupId, std::map<std::string, std::string>& linkMap,
                                       const IdGenerator& nextId);
// The same with ids "g" + nextGid, which grows by one per id drawn.
std::optional<std::string> ensureChainCounted(GateMap& gates, GateOrder& order, const std::vector<GateObj>& chain,
                                              std::optional<int64_t> groupId,
                                              std::map<std::string, std::string>& linkMap, int64_t& nextGid);

// Copies the gate and its descendants (depth first, children in source
// order) into the target, the top copy under newParentId. Copies keep every
// field but id and parentId, linkId included, except as override and
// clearUnique say. The source is read as it was passed in, so source and
// target may be the same sample. Nothing when the source lacks the gate.
void copySubtree(const GateMap& sourceGates, const GateOrder& sourceOrder, std::string_view gateId,
                 GateMap& targetGates, GateOrder& targetOrder, const std::optional<std::string>& newParentId,
                 const GroupOverride& override, bool clearUnique, const IdGenerator& nextId);
void cloneSubtree(const GateMap& sourceGates, const GateOrder& sourceOrder, std::string_view gateId,
                  GateMap& targetGates, GateOrder& targetOrder, const std::optional<std::string>& newParentId,
                  const GroupOverride& override, bool clearUnique, int64_t& nextGid);

// Copies the gate and its descendants within one sample, the top copy under
// newParentId. Each copy is linked to nothing but itself (linkId = its id),
// gets groupId and unique false. Returns the top copy's id; the given id when
// the map lacks the gate or no id could be drawn.
std::string duplicateSubtree(GateMap& gates, GateOrder& order, std::string_view gateId,
                             const std::optional<std::string>& newParentId, std::optional<int64_t> groupId,
                             const IdGenerator& nextId);
std::string duplicateSubtreeCounted(GateMap& gates, GateOrder& order, std::string_view gateId,
                                    const std::optional<std::string>& newParentId, std::optional<int64_t> groupId,
                                    int64_t& nextGid);

// ---- Removal, groups, snapshots --------------------------------------------

// Removes the gate and all gates below it from map and order (the order of
// the rest is kept). Returns the ids removed, the root always among them.
std::set<std::string> removeSubtree(GateMap& gates, GateOrder& order, std::string_view rootId);

// Sample group `removed` is gone: its gates lose their groupId, later groups
// move down by one.
void dropGroupIndex(GateMap& gates, int64_t removed);
// Sample group `from` moves to position `to`; the groups between shift by one
// towards `from`'s old place.
void moveGroupIndex(GateMap& gates, int64_t from, int64_t to);

// The gates and order of each listed sample the fetch hands over; samples it
// has nothing for are skipped.
GateSnapshot gateSnapshot(const std::vector<std::string>& sampleIds,
                          const std::function<std::optional<SampleGates>(const std::string&)>& fetch);
// Hands each snapshot entry the filter admits to restore. An unset filter
// admits every sample.
void restoreGateSnapshot(const GateSnapshot& snapshot, const std::function<bool(const std::string&)>& filter,
                         const std::function<void(const std::string&, const GateMap&, const GateOrder&)>& restore);

// ---- Labels ---------------------------------------------------------------

// The gates labelled together with gateId: every gate of its quadrant or
// bisector group, or the gate alone; empty when gateId is unset or not among
// gates.
std::set<std::string> quadGroupIds(const std::vector<GateObj>& gates, const std::optional<std::string>& gateId);

// ---- Naming, colours, geometry edits ---------------------------------------

// A quadrant's outer bounds sit at ±1e12; any bound this large counts as open.
inline constexpr double kOpenBound = 1e11;

// "R3", "O2", "P1", "Q" or "Gate": a letter for the kind and one more than
// the number of gates of the order of the kinds counted with it.
std::string defaultGateName(const GateMap& gates, const GateOrder& order, std::string_view kind);

// The typed name without white space and line breaks at either end; "Gate "
// + fallback when nothing is left. Ill-formed UTF-8 is repaired first.
std::string cleanGateName(const std::optional<std::string>& typed, std::string_view fallback);

// "#rrggbb" of the colour with hue h (degrees), saturation s and lightness l
// (percent). Values that are not finite give 0 for the channels they reach.
std::string hslColor(double hue, double saturation, double lightness);
// A random hue (0 … 359), saturation 70, lightness 42.
std::string newGateColor();
// The same colour for a given hue draw; newGateColor draws it at random.
std::string gateColorForHue(int hue);

// Moves the inner corner of every gate of quadrant group quadId (among the
// listed ids) to (x, y); open bounds stay. Nothing when x or y is not finite.
void setQuadCenter(GateMap& gates, const GateOrder& ids, std::string_view quadId, double x, double y);
// Sets the split c of both halves of bisector group quadId. Nothing when the
// split is not finite.
void setBisectorSplit(GateMap& gates, const GateOrder& ids, std::string_view quadId, double split);
// Swaps x0/x1 and y0/y1 where both are set and out of order.
void normalizeBounds(GateMap& gates, std::string_view gateId);

}  // namespace GateModelOps
