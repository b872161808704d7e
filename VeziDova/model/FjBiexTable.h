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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace FjBiexTable {

// A grid of cells over the data range of a strictly ascending table that
// narrows the search for a value to the few entries its cell can hold. Every
// event of a display-space gate goes through the table twice, and the full
// binary search over 4097 entries was the largest cost of gating.
//
// A biexponential table is dense around zero and spreads out exponentially
// towards both ends. The cells follow that shape: the magnitude of a value is
// offset by `bias` and the bit pattern of the sum, which grows linearly in the
// value near the bias and like its logarithm far beyond it, is cut `shift`
// bits short; negative values take the cells below `center` in mirror. The
// cell of a value is therefore a monotone function of it, so the entry
// bracketing any value inside the table lies between the bounds its cell
// records: the narrowed search ends on the same pair of entries as the full
// one.
struct SearchGrid {
    // The list the grid was made for; a table uses the grid only while its
    // own x is this list.
    std::shared_ptr<const std::vector<double>> x;
    double bias = 1;
    uint64_t biasBits = 0;
    int shift = 52;
    int64_t center = 0;
    int64_t cells = 1;
    // cells + 1 entries: a value of cell c lies at or above x[start[c]] and
    // below x[start[c + 1] + 1].
    std::vector<uint32_t> start;
    // Halving steps that find the entry from start[c] in every cell: a fixed
    // count keeps the search free of branches that depend on the value.
    int steps = 0;

    // The grid of a finite, strictly ascending list of at least three
    // entries; null for any other list.
    static std::shared_ptr<const SearchGrid> make(std::shared_ptr<const std::vector<double>> xs);

    // For a value strictly inside the list. Its magnitude is below that of
    // the end on its side, so its cell lies between the cells of the values
    // next to the two ends, which make checks to be 0 and cells - 1 at most.
    size_t cell(double value) const {
        const double offset = std::fabs(value) + bias;
        uint64_t bits = 0;
        std::memcpy(&bits, &offset, sizeof bits);
        // offset >= bias > 0, and positive doubles order like their bits.
        const auto g = static_cast<int64_t>((bits - biasBits) >> shift);
        return static_cast<size_t>(center + (value < 0 ? -1 - g : g));
    }

    // The last entry at or below a value strictly inside the list, which
    // must be the grid's own (`starts` is start.data(), passed in so that
    // loops can keep it in a register).
    size_t floorEntry(const uint32_t* starts, const double* xs, size_t n, double value) const {
        size_t lo = starts[cell(value)];
        for (size_t step = size_t{1} << steps >> 1; step > 0; step >>= 1) {
            // Probes past the bracket read entries above the value and stay.
            const size_t probe = std::min(lo + step, n - 1);
            lo = xs[probe] <= value ? probe : lo;
        }
        return lo;
    }
};

// The piecewise-linear lookup of interpolate over plain arrays, with the
// search started from [lo, hi]. Callers guarantee n >= 2 and that the answer
// lies in that bracket (the whole table always qualifies).
namespace detail {
// The point on the segment from entry lo to entry lo + 1.
inline double interpolateAt(const double* xs, const double* ys, size_t lo, double value) {
    const size_t hi = lo + 1;
    return ys[lo] + (ys[hi] - ys[lo]) * ((value - xs[lo]) / (xs[hi] - xs[lo]));
}

inline double interpolateIn(const double* xs, const double* ys, size_t n, double value, size_t lo, size_t hi) {
    if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
    if (value <= xs[0]) return ys[0] + (ys[1] - ys[0]) * (value - xs[0]) / (xs[1] - xs[0]);
    if (value >= xs[n - 1]) {
        return ys[n - 1] + (ys[n - 1] - ys[n - 2]) * (value - xs[n - 1]) / (xs[n - 1] - xs[n - 2]);
    }
    // Written to compile to conditional moves: the direction taken at each
    // step depends on the event and is not predictable.
    while (hi - lo >= 2) {
        const size_t mid = lo + (hi - lo) / 2;
        const bool above = value >= xs[mid];
        lo = above ? mid : lo;
        hi = above ? hi : mid;
    }
    return interpolateAt(xs, ys, lo, value);
}
}  // namespace detail

struct Table {
    // Data values, strictly ascending, one more than the whole channel count.
    std::shared_ptr<const std::vector<double>> x;
    // Channel positions belonging to x: entry j is j * (N / floor(N)).
    std::shared_ptr<const std::vector<double>> y;
    // The last channel position (N for a whole channel count N).
    double cr = 0;
    // The search grid over x that build makes; absent, or made for another
    // list, the forward search runs over the whole table.
    std::shared_ptr<const SearchGrid> grid;

    size_t size() const { return x ? x->size() : 0; }
    // Data value to channel position; beyond either end the table is
    // extrapolated linearly from its two end entries.
    double forward(double value) const;
    // Channel position to data value, extrapolated the same way.
    double inverse(double channel) const;
};

// Table::forward over plain pointers, for loops over many values: the same
// result for every value. It refers to the table's lists, so the table must
// outlive it.
class ForwardLookup {
public:
    explicit ForwardLookup(const Table& table) {
        if (!table.x || !table.y || table.x->size() < 2 || table.y->size() < table.x->size()) return;
        xs_ = table.x->data();
        ys_ = table.y->data();
        n_ = table.x->size();
        if (table.grid && table.grid->x == table.x) grid_ = table.grid.get();
    }

    double operator()(double value) const {
        if (n_ == 0) return std::numeric_limits<double>::quiet_NaN();
        // Only values strictly inside the table have a cell; NaN and the
        // ends take interpolate's own branches.
        if (grid_ && value > xs_[0] && value < xs_[n_ - 1]) {
            return detail::interpolateAt(xs_, ys_, grid_->floorEntry(grid_->start.data(), xs_, n_, value), value);
        }
        return detail::interpolateIn(xs_, ys_, n_, value, 0, n_ - 1);
    }

    // operator() over count values, each result handed through finish
    // (a scaling, say) before it is stored; out may be in.
    template <class Finish>
    void many(const double* in, double* out, size_t count, const Finish& finish) const {
        if (!grid_) {
            for (size_t j = 0; j < count; ++j) out[j] = finish((*this)(in[j]));
            return;
        }
        // Copies in locals: the stores to out could otherwise alias the
        // grid's numbers and force them to be read again for every value.
        const SearchGrid g = numbersOf(*grid_);
        const uint32_t* starts = grid_->start.data();
        const double* xs = xs_;
        const double* ys = ys_;
        const size_t n = n_;
        for (size_t j = 0; j < count; ++j) {
            const double value = in[j];
            const double r = value > xs[0] && value < xs[n - 1]
                                 ? detail::interpolateAt(xs, ys, g.floorEntry(starts, xs, n, value), value)
                                 : detail::interpolateIn(xs, ys, n, value, 0, n - 1);
            out[j] = finish(r);
        }
    }

private:
    // The grid without its lists.
    static SearchGrid numbersOf(const SearchGrid& g) {
        SearchGrid s;
        s.bias = g.bias;
        s.biasBits = g.biasBits;
        s.shift = g.shift;
        s.center = g.center;
        s.cells = g.cells;
        s.steps = g.steps;
        return s;
    }

    const double* xs_ = nullptr;
    const double* ys_ = nullptr;
    size_t n_ = 0;
    const SearchGrid* grid_ = nullptr;
};

inline double Table::forward(double value) const { return ForwardLookup(*this)(value); }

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
