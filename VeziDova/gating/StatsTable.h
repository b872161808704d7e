#pragma once
// The model behind the statistics table: one row per sample, one column
// group per population of the samples shown (one column per channel for the
// statistics of channel values), each cell one statistic of the selected
// kind. buildPlan decides, before any computing, which requests each sample
// needs and which cell each result fills; buildRows turns the computed numbers
// into rows to draw and rows of CSV text; csvText and csvData write the CSV.
// Pure functions, no state.
//
// Samples of different instruments list their channels in different orders
// and may hold gates the others lack. So a population is a path of gate
// names from the root, found in each sample on its own, and a channel column
// is a short name ($PnN), found among the channels of each sample's own gate:
// a position of one sample is never read in another.
//
// Missing data of every kind — a population a sample does not have, a channel
// its gate does not use, a population gating cannot compute, a value list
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

// A channel slot of a population's column group: the position, in the
// channels of the population's first sample, of the channel its cells show;
// none where the kind needs no channel.
using ChannelSlot = std::optional<int64_t>;

// One sample as the table reads it.
struct SampleGates {
    std::string id;
    std::map<std::string, GateObj> gates;
    std::vector<std::string> gateOrder;
    // Its channels in list order; empty when they are not known, and then
    // its gates' channels are taken by position.
    std::vector<FCSChannel> channels;
};

struct Plan {
    // One per column group: the gate id in the population's first sample
    // (the first of the samples that holds its path of names); the first
    // entry is none and stands for all events.
    std::vector<std::optional<std::string>> pops;
    // Per population the position of that first sample in the sample list.
    std::vector<size_t> popSamples;
    // Per population its channel slots, never empty.
    std::vector<std::vector<ChannelSlot>> pChans;
    // Per population its column heading.
    std::vector<std::string> popNames;
    // The names of the channel row by slot position (every population's
    // slots in order, counted from 0): the channel's name in the
    // population's first sample without a final "-A". A slot without a
    // channel has no entry.
    std::map<int64_t, std::string> refChanNames;
    // Per sample, in sample order, the requests to compute.
    std::vector<std::vector<Request>> requests;
    // Per sample, one entry per channel slot of every population (population
    // order, then slot order): the position of the cell's request in that
    // sample's request list, or -1 for a cell without one.
    std::vector<std::vector<int64_t>> cellMaps;
};

// The populations of the first (reference) sample, listed as its gate order
// lists them: each root followed by its subtree, children in gate order; then
// those of each further sample, in the same way, whose path of gate names no
// column has yet. A gate is listed once however often a gate order repeats
// it; gates the order does not name, or whose parents never reach a root,
// are left out. A sample's cell of a population is its own gate at the same
// path of names (the first in its listing), and of a channel slot the
// channel of that gate with the slot's short name.
Plan buildPlan(const std::vector<SampleGates>& samples, MetalStats::Kind kind);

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
// the other statistics as MetalStats::roundedText writes them (whole numbers
// from 1,000 on, three significant digits below). A value that is not finite
// has no number to show and gives "-".
std::string formatValue(MetalStats::Kind kind, double value);

// Every field quoted (inner quotes doubled), fields joined by ",", rows by a
// line feed, nothing after the last row.
std::string csvText(const std::vector<std::vector<std::string>>& rows);
// The UTF-8 byte-order mark, then csvText.
std::vector<uint8_t> csvData(const std::vector<std::vector<std::string>>& rows);

}  // namespace StatsTable
