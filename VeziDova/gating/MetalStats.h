#pragma once
// Population statistics: the event count of a population, its share of the
// parent population and of the whole sample, and six statistics of one
// channel's values over it. Plots show some of them beside a gate
// (statLines); the statistics table asks for one kind over many populations of
// a sample at once (computeBatch). Pure processor code with no state (the name
// is historical).
//
// Every value statistic widens the 32-bit column values to doubles and works
// in double precision, summing in index order, so a value is the same
// wherever it is computed.
//
// Values that are not finite (NaN, ±infinity) carry no measurement: every
// value statistic leaves them out, exactly as if the event's value were not in
// the list. A list with no finite value has no statistic at all, like an empty
// one (nothing, shown as "-"; a 0 would read as a measured value); the
// geometric mean has none without a positive value. So the statistics are
// always finite, sorting never meets a NaN, and the mode's range is always a
// finite span. Counts and percentages of an empty population are 0.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"

namespace StatsTable {

// One statistics request of a sample: a population (no id: all events) and,
// for the statistics of channel values, the channel.
struct Request {
    std::optional<std::string> popId;
    std::optional<int64_t> chan;

    bool operator==(const Request&) const = default;
};

}  // namespace StatsTable

namespace MetalStats {

// Raw values are the names under which the statistics table refers to kinds.
enum class Kind { count, pctParent, pctTotal, median, mean, geomean, sd, cv, mode };

std::string_view toString(Kind kind);
// Exact, case-sensitive; nothing for any other text.
std::optional<Kind> fromString(std::string_view raw);
// Every kind in declaration order.
std::span<const Kind> allKinds();
// True for the kinds computed from channel values (median … mode).
bool needsValues(Kind kind);

// Which statistic lines a plot shows beside a gate.
struct Config {
    bool showPct = false;
    bool showMFI = false;  // the median, labelled MFI
    bool showMedian = false;
    bool showGeoMean = false;
    bool showMode = false;
    bool numOnly = false;  // value lines are the bare number
    std::string mfiName;   // channel name written into the value lines
};

// The one definition of every statistic. count, parent and total feed the
// count and percentage kinds; values feed the others. A parent or total below
// 1 divides by 1; no parent makes pctParent 100. Nothing for a value kind
// without a (finite) value.
std::optional<double> value(Kind kind, int64_t count, std::optional<int64_t> parent, int64_t total,
                            std::span<const float> values);

// Each nothing without a finite value.
std::optional<double> mean(std::span<const float> values);
// Middle element of the sorted values; the mean of the two middle ones for an
// even count.
std::optional<double> median(std::span<const float> values);
// Of the positive values only; nothing when there are none.
std::optional<double> geoMean(std::span<const float> values);
// Sample standard deviation (n − 1); 0 for a single value.
std::optional<double> standardDeviation(std::span<const float> values);
// Centre of the fullest of 256 equal bins over [min, max]; the lowest bin wins
// a tie.
std::optional<double> mode(std::span<const float> values);

// A value statistic's text in a line or cell: floor(v + 0.5) from 1,000 on,
// else three significant digits, no exponent (0.00520, 27.4); "-" for none.
std::string roundedText(std::optional<double> v);

// The lines a plot shows beside a population: its percentage of the parent,
// then the MFI, median, geometric mean and mode lines as config asks. The
// values are those of column at the indices; an index outside the column is
// passed over, so a column shorter than the sample's event count can never be
// read past its end. No column reads as no values: every value line shows "-".
std::vector<std::string> statLines(std::span<const int32_t> indices, int64_t parentCount,
                                   std::optional<std::span<const float>> column, const Config& config);

// One statistic for each request of one sample, in request order. Populations
// come from gating with a memo shared by all requests, so every population
// (and every parent needed for pctParent) is gated once per call. A
// population gating cannot compute gives nothing, and so does a value kind
// over no (finite) value; a value kind without a channel or column gives 0.
// Indices past a column's end are skipped.
std::vector<std::optional<double>> computeBatch(int64_t total, const GateDescTable& gates,
                                                std::span<const StatsTable::Request> requests, Kind kind,
                                                const ColumnSource& fetch, bool parallel);

}  // namespace MetalStats
