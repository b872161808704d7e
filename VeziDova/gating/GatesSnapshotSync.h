#pragma once
// Gate descriptors from gate dictionaries, and the population of a gate found
// by following its parent links through a sample's descriptor table, with a
// memo that the caller keeps for one sample, one column source and one data
// version. No state of its own.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/JSONValue.h"
#include "geometry2d/CoreGraphics.h"

// A sample's descriptors by gate identifier.
using GateDescTable = std::map<std::string, GateDesc, std::less<>>;
// A population: its event indices, shared rather than copied between the memo
// and every caller that reads it. Null where a population is absent.
using PopulationIndices = std::shared_ptr<const EventIndexList>;
// Gate identifier → its population. Owned by the caller, used by one thread
// at a time; entries are only ever added.
using PopulationMemo = std::map<std::string, PopulationIndices, std::less<>>;

namespace GatesSnapshotSync {

// Reads the gate dictionary of a gate in plot space (with "id" and
// "parentId" where the caller set them). Never fails: a missing or mistyped
// value takes its default, an unusable channel-space or display-space form
// falls back to the next one.
GateDesc makeGateDesc(const JSONObject& dictionary);

// A JSON number's value; nothing for any other kind (text is not parsed).
std::optional<double> numberValue(const JSONValue* value);

// One polygon vertex: x from the first entry, y from the second, each 0 when
// missing or not a number; further entries are ignored.
CGPoint polyPoint(const JSONValue::Array& list);

// The events of gate `id`: its parent's population narrowed by the gate's own
// test. Without an id, or with one the table does not hold, every event
// 0 … n-1 (not remembered). Populations computed on the way are remembered in
// the memo and reused. Null when the x column of the gate or of an ancestor
// cannot be had, or when the parent links loop: a gate whose ancestry never
// reaches a root has no population.
PopulationIndices populationIndices(const GateDescTable& table, const std::optional<std::string>& id, int64_t n,
                                    const ColumnSource& source, PopulationMemo& memo, bool parallel);

// The same over the sample's columns of one data version in the FCS store
// (the program's shared store unless another is given).
PopulationIndices populationIndicesForBatch(const GateDescTable& table, const std::optional<std::string>& id,
                                            int64_t n, PopulationMemo& memo, bool parallel,
                                            const std::string& fileKey, int64_t version);
PopulationIndices populationIndicesForBatch(const GateDescTable& table, const std::optional<std::string>& id,
                                            int64_t n, PopulationMemo& memo, bool parallel,
                                            const std::string& fileKey, int64_t version, NativeFcsStore& store);

// The channels the table's gates test (x and y of every descriptor), those
// below channelCount: what counting the table's populations reads, so that a
// caller can have them read from the file in one pass before it counts.
std::set<int64_t> gatedChannels(const GateDescTable& table, int64_t channelCount);

}  // namespace GatesSnapshotSync
