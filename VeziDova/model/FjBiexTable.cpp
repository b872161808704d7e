#include "VeziDova/model/FjBiexTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "VeziDova/model/FjBiexTableCache.h"
#include "base/Checked.h"
#include "base/NumberFormat.h"

namespace FjBiexTable {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool channelsUsable(double n) { return std::isfinite(n) && n >= kMinChannels; }
bool topUsable(double t) { return std::isfinite(t) && t > 0; }
bool posUsable(double p) { return std::isfinite(p) && p > 0 && p <= kMaxDecades; }
bool negUsable(double m) { return std::isfinite(m) && m <= kMaxDecades; }
bool widthUsable(double w) { return std::isfinite(w) && w <= 0; }

double pick(double wanted, double fallback, double last, bool (*usable)(double)) {
    if (usable(wanted)) return wanted;
    if (usable(fallback)) return fallback;
    return last;
}

bool finiteAndAscending(const std::vector<double>& x, const std::vector<double>& y) {
    for (size_t j = 0; j < x.size(); ++j) {
        if (!std::isfinite(x[j]) || !std::isfinite(y[j])) return false;
        if (j > 0 && !(x[j] > x[j - 1])) return false;
    }
    return true;
}

// The construction itself, for parameters that usableParameters has passed.
Table buildUsable(const Parameters& p) {
    const Construction c = construction(p);
    const int64_t n = c.wholeChannels;
    const int64_t z = c.zeroChannel;
    const double count = static_cast<double>(n + 1);
    const double step = p.channels / static_cast<double>(n);
    const double s = std::exp((c.p + c.q) * (c.negD / c.posD + c.widthCoefficient));

    std::vector<double> a(static_cast<size_t>(n + 1));
    std::vector<double> b(static_cast<size_t>(n + 1));
    auto y = std::make_shared<std::vector<double>>(static_cast<size_t>(n + 1));
    for (int64_t j = 0; j <= n; ++j) {
        const double jd = static_cast<double>(j);
        (*y)[j] = jd * step;
        // The divisor is the entry count, not the channel count: that is how
        // FlowJo spaces its table, and imported gates depend on it.
        a[j] = std::exp(c.p * jd / count);
        b[j] = std::exp(-c.q * jd / count) * s;
    }
    auto x = std::make_shared<std::vector<double>>(static_cast<size_t>(n + 1));
    const double d = a[z] - b[z];
    for (int64_t j = z; j <= n; ++j) (*x)[j] = (a[j] - b[j] - d) * c.minimum;
    // 2Z never exceeds n, so the mirror stays inside the table.
    for (int64_t j = 0; j < z; ++j) (*x)[j] = -(*x)[2 * z - j];

    Table t;
    t.cr = (*y)[n];
    t.x = std::move(x);
    t.y = std::move(y);
    return t;
}

// Grids are kept small enough to stay in the first-level cache with the
// table itself; the shapes tried are few, as each costs a pass over the table.
constexpr int64_t kMaxCells = int64_t{1} << 14;
constexpr int kMinShift = 8;
constexpr int kMaxShift = 52;

struct GridShape {
    double bias = 1;
    int shift = kMaxShift;
    int64_t center = 0;
    int64_t cells = 0;
    size_t widest = 0;  // the most inner entries one cell holds
};

// The cells and the fullest cell of one bias and shift; nothing when the grid
// would be too large.
std::optional<GridShape> tryShape(const std::vector<double>& x, double bias, int shift) {
    SearchGrid g;
    g.bias = bias;
    std::memcpy(&g.biasBits, &bias, sizeof bias);
    g.shift = shift;
    // Cells of the magnitudes at the two ends bound every inner value's.
    auto offsetCells = [&](double magnitude) {
        const double offset = magnitude + bias;
        uint64_t bits = 0;
        std::memcpy(&bits, &offset, sizeof bits);
        return static_cast<int64_t>((bits - g.biasBits) >> shift);
    };
    const size_t n = x.size();
    g.center = x[0] < 0 ? offsetCells(-x[0]) + 1 : 0;
    const int64_t above = x[n - 1] > 0 ? offsetCells(x[n - 1]) + 1 : 1;
    if (g.center > kMaxCells || above > kMaxCells - g.center) return std::nullopt;
    g.cells = g.center + above;
    // The cell is monotone in the value, so the values next to the ends
    // bound every inner value's cell.
    const auto firstCell = static_cast<int64_t>(g.cell(std::nextafter(x[0], x[n - 1])));
    const auto lastCell = static_cast<int64_t>(g.cell(std::nextafter(x[n - 1], x[0])));
    if (firstCell < 0 || lastCell >= g.cells) return std::nullopt;
    GridShape shape{bias, shift, g.center, g.cells, 0};
    size_t run = 0;
    size_t last = 0;
    for (size_t j = 1; j + 1 < n; ++j) {
        const size_t c = g.cell(x[j]);
        run = j > 1 && c == last ? run + 1 : 1;
        last = c;
        shape.widest = std::max(shape.widest, run);
    }
    return shape;
}

int stepsFor(size_t widest) {
    int steps = 0;
    while ((size_t{1} << steps) <= widest) ++steps;
    return steps;
}

// A shape whose cells are about as wide as the table's steps: the bias near
// the smallest step, the shift from the smallest step relative to the
// magnitude. A few neighbours of that estimate are tried and the one with the
// fewest search steps (then the fewest cells) is kept.
std::optional<GridShape> chooseShape(const std::vector<double>& x) {
    const size_t n = x.size();
    double smallest = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j + 1 < n; ++j) smallest = std::min(smallest, x[j + 1] - x[j]);
    double relative = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j + 1 < n; ++j) {
        const double magnitude = std::max(std::fabs(x[j]), std::fabs(x[j + 1])) + smallest;
        relative = std::min(relative, (x[j + 1] - x[j]) / magnitude);
    }
    if (!(smallest > 0) || !std::isfinite(smallest) || !(relative > 0) || !std::isfinite(relative)) return std::nullopt;
    const int estimate = std::clamp(static_cast<int>(std::floor(std::log2(relative))) + 52, kMinShift, kMaxShift);

    std::optional<GridShape> best;
    auto consider = [&](const std::optional<GridShape>& s) {
        if (!s) return;
        if (!best || stepsFor(s->widest) < stepsFor(best->widest) ||
            (stepsFor(s->widest) == stepsFor(best->widest) && s->cells < best->cells)) {
            best = s;
        }
    };
    for (int shift = std::max(estimate - 1, kMinShift); shift <= std::min(estimate + 2, kMaxShift); ++shift) {
        const double base = std::ldexp(smallest, 52 - shift);
        for (int k = -3; k <= 1; ++k) {
            const double bias = std::ldexp(base, k);
            if (std::isnormal(bias)) consider(tryShape(x, bias, shift));
        }
    }
    // Tables of an odd shape may need wider cells to fit the size limit.
    for (int shift = std::min(estimate + 3, kMaxShift); !best && shift <= kMaxShift; ++shift) {
        consider(tryShape(x, std::max(smallest, std::numeric_limits<double>::min()), shift));
    }
    return best;
}

}  // namespace

double Table::inverse(double channel) const {
    if (!x || !y) return kNaN;
    return interpolate(*y, *x, channel);
}

Parameters defaultParameters() {
    return {4096, 262144, defaultPositiveDecades(262144), 0, -1000};
}

double defaultPositiveDecades(double top) {
    double pos = std::log10(top) - 1;
    if (std::isnan(pos)) return 7;
    pos = std::min(pos, 7.0);
    return std::max(pos, 1.0);
}

Parameters usableParameters(const Parameters& wanted, const Parameters& fallback) {
    const Parameters def = defaultParameters();
    Parameters p;
    p.channels = pick(wanted.channels, fallback.channels, def.channels, channelsUsable);
    p.channels = std::min(p.channels, kMaxChannels);
    p.top = pick(wanted.top, fallback.top, def.top, topUsable);
    p.pos = pick(wanted.pos, fallback.pos, defaultPositiveDecades(p.top), posUsable);
    p.neg = pick(wanted.neg, fallback.neg, def.neg, negUsable);
    p.width = pick(wanted.width, fallback.width, def.width, widthUsable);
    return p;
}

Construction construction(const Parameters& given) {
    const Parameters p = usableParameters(given, defaultParameters());
    Construction c;
    // A width basis of 0 gives log10(0) = -inf, which the range test turns
    // into 0.5 like every other width outside 0.5 … 3.
    c.w = std::log10(-p.width);
    if (!(c.w >= 0.5 && c.w <= 3)) c.w = 0.5;
    c.posD = p.pos - c.w / 2;
    c.negD = std::max(p.neg, 0.0) + c.w / 2;

    // posD + negD = pos + max(neg, 0) > 0 for usable parameters, so the ratio
    // is positive (or +inf, which the minimum absorbs) before it is truncated.
    const double half = std::floor(p.channels / 2);
    const double byRatio = std::floor(p.channels * c.negD / (c.negD + c.posD));
    c.zeroChannel = base::checkedToInt64(std::max(0.0, std::min(half, byRatio))).value_or(0);
    if (c.zeroChannel > 0) c.posD = p.channels * c.negD / static_cast<double>(c.zeroChannel);

    c.widthCoefficient = c.w / (2 * c.posD);
    c.p = kLn10 * c.posD;
    c.minimum = p.top / std::exp(c.p);
    c.q = solveExponent(c.p, c.widthCoefficient);
    c.wholeChannels = base::checkedToInt64(std::floor(p.channels)).value_or(0);
    return c;
}

Table build(double channels, double top, double pos, double neg, double width) {
    const Parameters p = usableParameters({channels, top, pos, neg, width}, defaultParameters());
    Table t = buildUsable(p);
    if (!finiteAndAscending(*t.x, *t.y)) {
        Parameters safe = defaultParameters();
        safe.channels = p.channels;
        t = buildUsable(safe);
    }
    t.grid = SearchGrid::make(t.x);
    return t;
}

std::shared_ptr<const SearchGrid> SearchGrid::make(std::shared_ptr<const std::vector<double>> xs) {
    if (!xs || xs->size() < 3 || xs->size() - 2 > std::numeric_limits<uint32_t>::max()) return nullptr;
    const std::vector<double>& x = *xs;
    const size_t n = x.size();
    for (size_t j = 0; j < n; ++j) {
        if (!std::isfinite(x[j]) || (j > 0 && !(x[j] > x[j - 1]))) return nullptr;
    }
    const std::optional<GridShape> shape = chooseShape(x);
    if (!shape) return nullptr;

    auto grid = std::make_shared<SearchGrid>();
    grid->bias = shape->bias;
    std::memcpy(&grid->biasBits, &grid->bias, sizeof grid->bias);
    grid->shift = shape->shift;
    grid->center = shape->center;
    grid->cells = shape->cells;

    // start[c] is the last entry whose cell lies below c (entry 0 lies below
    // every value the grid is asked about), so a value of cell c is at or
    // above x[start[c]], and below the entry after the last one whose cell is
    // at most c. Only inner entries have a cell; the last one bounds every
    // search from above.
    const auto cells = static_cast<size_t>(grid->cells);
    grid->start.resize(cells + 1);
    size_t last = 0;
    for (size_t c = 0; c <= cells; ++c) {
        while (last + 1 <= n - 2 && grid->cell(x[last + 1]) < c) ++last;
        grid->start[c] = static_cast<uint32_t>(last);
    }
    // The entry of a value of cell c is at most start[c + 1]: the steps must
    // reach that far from start[c].
    size_t widest = 0;
    for (size_t c = 0; c < cells; ++c) widest = std::max<size_t>(widest, grid->start[c + 1] - grid->start[c]);
    grid->steps = stepsFor(widest);
    grid->x = std::move(xs);
    return grid;
}

Table cachedTable(double channels, double top, double pos, double neg, double width) {
    return FjBiexTableCache::shared()->table(channels, top, pos, neg, width);
}

double solveExponent(double p, double w) {
    if (!(std::isfinite(p) && p > 0) || !std::isfinite(w)) return kNaN;
    if (w == 0) return p;
    const double constant = w * p - 2 * std::log(p);
    double lo = 0;
    double hi = p;
    double d = p / 2;
    double lastStep = p;
    double f = w * d + 2 * std::log(d) + constant;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double df = 2 / d + w;
        double step;
        double next;
        if (((d - hi) * df - f) * ((d - lo) * df - f) >= 0 || std::fabs(2 * f) > std::fabs(lastStep * df)) {
            // Newton would leave the bracket or converges too slowly.
            step = (hi - lo) / 2;
            next = lo + step;
            if (next == lo) return next;
        } else {
            step = f / df;
            next = d - step;
            if (next == d) return next;
        }
        if (std::fabs(step) < 1e-12) return next;
        f = w * next + 2 * std::log(next) + constant;
        if (f < 0) {
            lo = next;
        } else {
            hi = next;
        }
        d = next;
        lastStep = step;
    }
    return d;
}

double interpolate(std::span<const double> xs, std::span<const double> ys, double value) {
    const size_t n = xs.size();
    if (n < 2 || ys.size() < n) return kNaN;
    return detail::interpolateIn(xs.data(), ys.data(), n, value, 0, n - 1);
}

std::string cacheKey(const Parameters& p) {
    std::string key = base::formatShortestWithFraction(p.channels);
    for (double v : {p.top, p.pos, p.neg, p.width}) {
        key += '|';
        key += base::formatShortestWithFraction(v);
    }
    return key;
}

}  // namespace FjBiexTable
