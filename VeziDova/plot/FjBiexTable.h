#pragma once
// The biexponential channel scale in FlowJo's formulation, realised as a lookup
// table from data values to channel positions. Plot axes, gates in display
// space, histogram bins, the channel scales of imported gates and the FlowJo
// import all read the same tables, so equal parameter sets share one table
// through FjBiexTableCache.
//
// The five parameters come from workspace and FlowJo files. A table must never
// hold a NaN or an infinity: a NaN table would put every event into one bin
// without any visible error. So every entry point first replaces each
// parameter that lies outside the builder's limits (see usableParameters)
// and the builder checks what it built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace FjBiexTable {

struct Table {
    // Data values, strictly ascending, one more than the whole channel count.
    std::shared_ptr<const std::vector<double>> x;
    // Channel positions belonging to x: entry j is j * (N / floor(N)).
    std::shared_ptr<const std::vector<double>> y;
    // The last channel position (N for a whole channel count N).
    double cr = 0;

    size_t size() const { return x ? x->size() : 0; }
    // Data value to channel position; beyond either end the table is
    // extrapolated linearly from its two end entries.
    double forward(double value) const;
    // Channel position to data value, extrapolated the same way.
    double inverse(double channel) const;
};

// channels: N; top: the data value at the top of the scale (T); pos: positive
// decades; neg: extra negative decades; width: the width basis (0 or negative;
// -1000 is the customary value).
struct Parameters {
    double channels = 0;
    double top = 0;
    double pos = 0;
    double neg = 0;
    double width = 0;
};

// Limits of the builder. 2^18 channels (262145 table entries, 4 MiB for both
// lists) is far above anything an instrument or FlowJo writes (256 and 4096
// are the usual counts) and keeps a hostile file from asking for gigabytes.
// The channel count only sets the table's resolution: mappings divide by `cr`,
// so a count above the limit is lowered to it rather than turned away. A
// caller that takes `cr` for the file's own channel range must then use its
// own count instead.
inline constexpr double kMinChannels = 2;
inline constexpr double kMaxChannels = 262144;
// The construction works with up to about three times pos + neg decades and
// raises e to ln 10 times that; 20 keeps it far from overflow, and no real
// scale comes anywhere near it.
inline constexpr double kMaxDecades = 20;

// The table a plot axis uses when it knows nothing: 4096 channels over
// 0 … 262144 with width basis -1000.
Parameters defaultParameters();

// Positive decades for a scale whose top is `top` when none are given:
// log10(top) - 1, at most 7, then at least 1; 7 when that is not a number.
double defaultPositiveDecades(double top);

// Each parameter of `wanted` that the builder cannot use is replaced by the
// one of `fallback`, and, should that be unusable too, by defaultParameters()
// (positive decades then from defaultPositiveDecades of the chosen top).
// Usable: channels finite and at least 2 (lowered to kMaxChannels above it);
// top finite and above 0; pos finite, above 0 and at most kMaxDecades; neg
// finite and at most kMaxDecades (a negative value counts as 0); width finite
// and not above 0.
Parameters usableParameters(const Parameters& wanted, const Parameters& fallback);

// The constants of the construction, exposed for the axis code and for tests.
// Unusable parameters are first replaced as build replaces them.
struct Construction {
    double w = 0;            // decades of the linear-like region, 0.5 … 3
    double posD = 0;         // positive decades after placing the zero channel
    double negD = 0;         // negative decades
    int64_t zeroChannel = 0; // Z: the channel that holds data value 0
    double widthCoefficient = 0;  // W = w / (2 posD)
    double p = 0;            // P = ln 10 * posD
    double minimum = 0;      // M = T / e^P
    double q = 0;            // Q, solved from P and W
    int64_t wholeChannels = 0;    // n = floor(N)
};
Construction construction(const Parameters& p);

// Builds the table. Unusable parameters are replaced as usableParameters does
// with defaultParameters() as the fallback; should the result still not be a
// finite, strictly ascending table (a top so small that neighbouring entries
// merge, or so large that they overflow), the table of defaultParameters() with
// the same channel count is returned instead.
Table build(double channels, double top, double pos, double neg, double width);

// The same table as build, shared through FjBiexTableCache::shared().
Table cachedTable(double channels, double top, double pos, double neg, double width);

// d in (0, P) with 2 ln d + W d + (W P - 2 ln P) = 0, by Newton steps kept
// inside a bisection bracket. P itself when W is 0; NaN when P is not a finite
// number above 0 or W is not finite.
double solveExponent(double p, double w);

// Piecewise-linear lookup of value in the ascending xs, returning the matching
// point of ys; below xs[0] (and at it) and above the last entry it
// extrapolates from the two end entries. NaN for a NaN value, for fewer than
// two entries in xs, or for fewer entries in ys than in xs.
double interpolate(std::span<const double> xs, std::span<const double> ys, double value);

// The cache key of a parameter set: each value as the shortest decimal that
// reads back to it, joined by "|".
std::string cacheKey(const Parameters& p);

}  // namespace FjBiexTable
