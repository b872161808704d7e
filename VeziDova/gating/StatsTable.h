#pragma once
// The model behind the statistics table: one row per sample, one column group
// per population of a reference sample (one column per channel for the
// statistics of channel values), each cell one statistic of the selected
// kind. buildPlan decides, before any computing, which requests each sample
// needs and which cell each result fills; buildRows turns the computed numbers
// into rows to draw and rows of CSV text; csvText and csvData write the CSV.
// Pure functions, no state.
//
// Missing data of every kind — a population a sample does not have, a channel
// a value kind cannot use, a population gating cannot compute, a value list
// shorter than its cell map — shows as "-".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/model/GateObj.h"

namespace StatsTable {

enum class Align { left, center, right };

struct CellModel {
    std::string text;
    int64_t span = 1;  // columns covered
    bool bold = false;
    Align align = Align::left;
};

struct RowModel {
    std::string label;  // first column
    bool labelBold = false;
    Align labelAlign = Align::left;
    std::vector<CellModel> cells;
};

// A channel slot of a population's column group: the channel its cell shows,
// none where the kind needs no channel.
using ChannelSlot = std::optional<int64_t>;

struct Plan {
    // Gate ids of the reference sample, one per column group; the first entry
    // is none and stands for all events.
    std::vector<std::optional<std::string>> pops;
    // Per population its channel slots, never empty.
    std::vector<std::vector<ChannelSlot>> pChans;
    // Per population its column heading.
    std::vector<std::string> popNames;
    // Channel position → name shown in the channel row.
    std::map<int64_t, std::string> refChanNames;
    // Per sample, in the order of the sample ids, the requests to compute.
    std::vector<std::vector<Request>> requests;
    // Per sample, one entry per channel slot of every population (population
    // order, then slot order): the position of the cell's request in that
    // sample's request list, or -1 for a cell without one.
    std::vector<std::vector<int64_t>> cellMaps;
};

// (reference population id, sample id) → that population's id in the sample,
// or none when the sample has no such population.
using Resolver = std::function<std::optional<std::string>(const std::string& popId, const std::string& sampleId)>;

// The plan for the reference sample's gates, listed as the gate order lists
// them: each root followed by its subtree, children in gate order. A gate is
// listed once however often the gate order repeats it; gates the order does
// not name, or whose parents never reach a root, are left out.
Plan buildPlan(const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder,
               const std::vector<FCSChannel>& channels, MetalStats::Kind kind, const std::vector<std::string>& sampleIds,
               const Resolver& resolve);

struct Rows {
    std::vector<RowModel> rows;
    std::vector<std::vector<std::string>> csv;
};

// The header row, the channel row when needChan is set, then one row per
// sample name. values[i] are the results of sample i's requests.
Rows buildRows(const std::vector<std::string>& popNames, const std::vector<std::vector<ChannelSlot>>& pChans,
               bool needChan, const std::map<int64_t, std::string>& refChanNames,
               const std::vector<std::string>& sampleNames, const std::vector<std::vector<int64_t>>& cellMaps,
               const std::vector<std::vector<std::optional<double>>>& values, MetalStats::Kind kind);

// A cell's text: percentages and CV with one decimal, the count truncated,
// the other statistics rounded to whole numbers. A value that is not finite
// has no number to show and gives "-".
std::string formatValue(MetalStats::Kind kind, double value);

// Every field quoted (inner quotes doubled), fields joined by ",", rows by a
// line feed, nothing after the last row.
std::string csvText(const std::vector<std::vector<std::string>>& rows);
// The UTF-8 byte-order mark, then csvText.
std::vector<uint8_t> csvData(const std::vector<std::vector<std::string>>& rows);

}  // namespace StatsTable
