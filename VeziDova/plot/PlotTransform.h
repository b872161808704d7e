#pragma once
// The data-to-display mapping of one plot axis: a data value goes to an axis
// fraction, 0 at the low end of the plotted range and 1 at the high end, on a
// linear, logarithmic or biexponential scale. Plot builders and gating call
// toDisp for every event, from many threads.
//
// The scale functions below resolve the transform description (name,
// parameters, channel maximum) into the constants of each scale; PlotAxis uses
// them too, so axes, gates and histogram bins always agree.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "VeziDova/plot/FjBiexTable.h"

struct PlotTransform {
    // Parameter dictionary: "linMin", "linMax", "logMin", "logMax", "fjMax",
    // "fjPos", "fjNeg", "fjWidth"; keys of other scales are ignored.
    using Params = std::map<std::string, double, std::less<>>;

    enum class Kind { linear, log, biex };

    // Plots and gates always use tables of this many channels.
    static constexpr double kBiexChannels = 4096;
    // The channel maximum used when the caller knows none (0, negative, NaN or
    // infinite): 2^18.
    static constexpr double kDefaultChannelMaximum = 262144;

    // Data value in, axis fraction out. Values outside the plotted range give
    // fractions below 0 or above 1; the logarithmic scale maps everything at
    // or below its low end to exactly 0.
    std::function<double(double)> toDisp;

    // "linear" and "log" select those scales (compared exactly, case
    // included); every other name selects the biexponential scale.
    static PlotTransform make(std::string_view name, const Params& params, double channelMax);

    struct LinearScale {
        double lo = 0;
        double hi = 1;
    };
    struct LogScale {
        double lo = 1;
        double top = 10;
    };

    static Kind kindForName(std::string_view name);
    static double channelMaximum(double channelMax);
    // Each present parameter that would leave the mapping without a finite,
    // non-empty range is treated as absent (see the implementation for each).
    static LinearScale linearScale(const Params& params, double channelMax);
    static LogScale logScale(const Params& params, double channelMax);
    // The five table parameters of the biexponential scale (channels 4096).
    static FjBiexTable::Parameters biexParameters(const Params& params, double channelMax);
};
