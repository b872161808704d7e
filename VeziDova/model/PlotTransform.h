#pragma once
// The data-to-display mapping of one plot axis: a data value goes to an axis
// fraction, 0 at the low end of the plotted range and 1 at the high end, on a
// linear, logarithmic or biexponential scale. Plot builders and gating call
// toDisp for every event, from many threads.
//
// The scale functions below resolve the transform description (name,
// parameters, channel maximum) into the constants of each scale; PlotAxis uses
// them too, so axes, gates and histogram bins always agree.

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "VeziDova/model/FjBiexTable.h"

class JSONValue;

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

    // The number-valued entries of a keyed record (the "params" of an axis
    // transform descriptor). Entries of any other kind are left out; a value
    // that is absent or not a keyed record gives an empty map.
    static Params doubleParams(const JSONValue* value);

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

    // The mappings `make` stores in toDisp, named so that loops over many
    // events can find them there and call them inline.
    struct LinearMap {
        double lo = 0;
        double span = 1;
        double operator()(double v) const { return (v - lo) / span; }
    };
    struct LogMap {
        double lo = 1;
        double l0 = 0;
        double span = 1;
        double operator()(double v) const {
            // NaN stays NaN; everything at or below the low end is 0.
            const double kept = std::isnan(v) || v > lo ? v : lo;
            return (std::log10(kept) - l0) / span;
        }
    };
    struct BiexMap {
        FjBiexTable::Table table;
        double operator()(double v) const { return table.forward(v) / table.cr; }
    };

    // toDisp for a loop over many values: a mapping that `make` built is
    // called directly, any other through toDisp. The results are those of
    // toDisp. Refers to the transform's own storage, so the transform must
    // outlive it and keep its toDisp meanwhile.
    class DirectMap {
    public:
        explicit DirectMap(const PlotTransform& t);

        double operator()(double v) const {
            switch (kind_) {
                case Form::biex:
                    return biexScaled(v);
                case Form::linear:
                    return linear_(v);
                case Form::log:
                    return log_(v);
                case Form::other:
                    break;
            }
            return (*other_)(v);
        }

        // Maps count values; out may be in. One loop per scale, so that the
        // lookups of successive values overlap.
        void mapMany(const double* in, double* out, size_t count) const {
            switch (kind_) {
                case Form::biex:
                    if (crInverse_ != 0) {
                        const double inverse = crInverse_;
                        biex_.many(in, out, count, [inverse](double c) { return c * inverse; });
                    } else {
                        const double cr = cr_;
                        biex_.many(in, out, count, [cr](double c) { return c / cr; });
                    }
                    return;
                case Form::linear:
                    for (size_t j = 0; j < count; ++j) out[j] = linear_(in[j]);
                    return;
                case Form::log:
                    for (size_t j = 0; j < count; ++j) out[j] = log_(in[j]);
                    return;
                case Form::other:
                    break;
            }
            for (size_t j = 0; j < count; ++j) out[j] = (*other_)(in[j]);
        }

        // False when the mapping goes through toDisp itself.
        bool isDirect() const { return kind_ != Form::other; }

    private:
        double biexScaled(double v) const {
            return crInverse_ != 0 ? biex_(v) * crInverse_ : biex_(v) / cr_;
        }

        enum class Form { linear, log, biex, other };
        Form kind_ = Form::other;
        LinearMap linear_;
        LogMap log_;
        FjBiexTable::ForwardLookup biex_{FjBiexTable::Table{}};
        double cr_ = 0;
        // 1 / cr when cr is a power of two (4096 on every plot axis): the
        // product is then the quotient exactly, and much quicker. 0 otherwise.
        double crInverse_ = 0;
        const std::function<double(double)>* other_ = nullptr;
    };
};
