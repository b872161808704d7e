#pragma once
// What the compensation editor computes: which matrix rows belong to which
// channels of its reference file, compensated values of a sample of events,
// their median, a solver that fits one matrix cell to a target median, and the
// axis and slider curves of its drawings. Pure functions; nothing is thrown.
//
// Channels are addressed by their position in the channel list handed in,
// which is also the index of their event column (data[k] belongs to
// channels[k]). FCSChannel::idx is the file's parameter number and is never
// used to find a column: for a file whose reader dropped channels the two
// differ after the first dropped one.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "VeziDova/fcs/Compensation.h"
#include "VeziDova/fcs/FCSParser.h"

namespace CompMath {

using EventColumns = std::span<const base::FloatColumn>;

// One matrix detector matched to one channel.
struct ChannelPair {
    int64_t mi = 0;  // position in the matrix names
    int64_t ci = 0;  // position in the channel list = event column index

    bool operator==(const ChannelPair&) const = default;
};

// For each matrix name, ascending, whose upper case equals that of a
// channel's short name: the pair (matrix index, channel position). A later
// channel of the same upper-case name wins.
std::vector<ChannelPair> matchChannels(const std::vector<FCSChannel>& channels, const std::vector<std::string>& names);

// matchChannels without scatter and time channels (short names beginning with
// "FSC", "SSC" or "TIME" in upper case): the matrix channels the editor shows.
std::vector<ChannelPair> compensatableChannels(const std::vector<FCSChannel>& channels,
                                               const std::vector<std::string>& names);

// Compensated values of channel `target` (a channel position) at the given
// events, one per index. When the matrix is not square to its names, fewer
// than two channels match or the target is not among them, the raw values of
// the target column. Values that do not exist (column or event out of range)
// read as 0.
std::vector<double> compensatedValues(EventColumns columns, const std::vector<FCSChannel>& channels,
                                      const std::vector<std::string>& names, const Compensation::Matrix& matrix,
                                      std::span<const int64_t> events, int64_t target);

// Compensated values of every matched channel at the given events, keyed by
// channel position; empty when the matrix is unusable or fewer than two
// channels match.
std::map<int64_t, std::vector<double>> compensatedSample(EventColumns columns, const std::vector<FCSChannel>& channels,
                                                         const std::vector<std::string>& names,
                                                         const Compensation::Matrix& matrix,
                                                         std::span<const int64_t> events);

// 0 for an empty list; the middle value, or the mean of the two middle values.
// NaNs sort after every number.
double median(std::vector<double> values);

// The value of matrix cell (row, column) that brings the median of the
// compensated target channel closest to targetValue: a bisection over the
// start value ± 0.8, or the nearer end when the target is not bracketed. The
// matrix is changed during the search and restored before returning; the
// caller decides whether to store the answer. A cell outside the matrix gives
// 0 and leaves the matrix alone.
double cellSensitivity(EventColumns columns, const std::vector<FCSChannel>& channels,
                       const std::vector<std::string>& names, Compensation::Matrix& matrix, int64_t row,
                       int64_t column, int64_t target, double targetValue, std::span<const int64_t> events);

// Position of v on a logarithmic axis from 1 to top (1 at the top); values
// below 1 sit at the bottom.
double logAxisFraction(double v, double top);
// Inverse of logAxisFraction.
double logAxisValue(double t, double top);

// The fine-tune slider curve: sign(x)·sqrt(min(|x|, 1)), and its inverse sign(x)·x².
double signedSqrt(double x);
double signedSquare(double x);

}  // namespace CompMath
