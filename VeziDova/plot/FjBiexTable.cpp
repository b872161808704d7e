/*
 * Turns five scale parameters into a pair of ascending lists and reads them in either direction by
 * linear interpolation. build replaces unusable parameters, lets construction derive the constants
 * (solveExponent supplies the last exponent), fills the lists and checks them before handing them
 * out. A finished table holds its lists through pointers to const data, so copies of it share
 * them. forward and inverse are the same lookup with the two lists swapped.
 */
#include "VeziDova/plot/FjBiexTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/plot/FjBiexTableCache.h"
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

// The last value is returned untested, so callers must pass one that is usable.
double pick(double wanted, double fallback, double last, bool (*usable)(double)) {
    if (usable(wanted)) return wanted;
    if (usable(fallback)) return fallback;
    return last;
}

bool finiteAndAscending(const std::vector<double>& x, const std::vector<double>& y) {
    for (size_t j = 0; j < x.size(); ++j) {
        if (!std::isfinite(x[j]) || !std::isfinite(y[j])) return false;
        // Equal neighbours fail too, because interpolate divides by their difference.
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
    // Stretches the whole-numbered entries over a fractional count: 2.5 channels give n = 2, a
    // step of 1.25 and positions 0, 1.25 and 2.5.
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
    // Subtracting the value at z puts data value 0 exactly there. Since a rises and b falls, the
    // entries above z ascend, and the mirror below gives the negative side the same spacing: with
    // z = 1390, x[0] is -x[2780].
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

}  // namespace

double Table::forward(double value) const {
    // A default-constructed table has no lists and answers NaN.
    if (!x || !y) return kNaN;
    return interpolate(*x, *y, value);
}

double Table::inverse(double channel) const {
    if (!x || !y) return kNaN;
    return interpolate(*y, *x, channel);
}

Parameters defaultParameters() {
    return {4096, 262144, defaultPositiveDecades(262144), 0, -1000};
}

double defaultPositiveDecades(double top) {
    // A top of 262144 gives about 4.42 decades; a top of 0 gives -inf, which ends up as 1, and a
    // negative top gives NaN and so 7.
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
    // Needs p.top to be settled already, since the last resort is derived from the chosen top and
    // not from the wanted one.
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
    // For the default parameters w is 3, posD about 2.92 and negD 1.5, so the ratio gives 4096 *
    // 1.5 / 4.42, cut to channel 1390. The cap at half the channels keeps the mirrored part of the
    // table within its upper part.
    const double byRatio = std::floor(p.channels * c.negD / (c.negD + c.posD));
    c.zeroChannel = base::checkedToInt64(std::max(0.0, std::min(half, byRatio))).value_or(0);
    // Rounding to a whole channel shifted the zero point, so posD is recomputed to make negD /
    // posD equal zeroChannel / channels. In the default case it becomes about 4.42. The constants
    // below depend on this value and must come after it.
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
    if (finiteAndAscending(*t.x, *t.y)) return t;
    Parameters safe = defaultParameters();
    // Keeping the channel count leaves the entry count and cr as the caller expects, even though
    // the scale itself is replaced.
    safe.channels = p.channels;
    return buildUsable(safe);
}

Table cachedTable(double channels, double top, double pos, double neg, double width) {
    return FjBiexTableCache::shared()->table(channels, top, pos, neg, width);
}

double solveExponent(double p, double w) {
    if (!(std::isfinite(p) && p > 0) || !std::isfinite(w)) return kNaN;
    if (w == 0) return p;
    // For w above 0 the function rises from -inf near 0 to 2wp at d = p, so 0 and p bracket
    // exactly one root. With p = 2 and w = 0.5 the first guess is 1, f is about 0.114 and the
    // slope 2.5, so the first step lands near 0.955.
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
            // A step too small to change the number means the precision of a double is used up.
            if (next == lo) return next;
        } else {
            step = f / df;
            next = d - step;
            if (next == d) return next;
        }
        if (std::fabs(step) < 1e-12) return next;
        f = w * next + 2 * std::log(next) + constant;
        // The function rises, so a negative value puts the root above next and moves the lower end
        // up.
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
    if (n < 2 || ys.size() < n || std::isnan(value)) return kNaN;
    if (value <= xs[0]) return ys[0] + (ys[1] - ys[0]) * (value - xs[0]) / (xs[1] - xs[0]);
    if (value >= xs[n - 1]) {
        return ys[n - 1] + (ys[n - 1] - ys[n - 2]) * (value - xs[n - 1]) / (xs[n - 1] - xs[n - 2]);
    }
    size_t lo = 0;
    size_t hi = n - 1;
    // Keeps xs[lo] <= value < xs[hi], which the end tests above have established, until the two
    // are neighbours.
    while (hi - lo >= 2) {
        const size_t mid = lo + (hi - lo) / 2;
        if (value >= xs[mid]) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return ys[lo] + (ys[hi] - ys[lo]) * ((value - xs[lo]) / (xs[hi] - xs[lo]));
}

// The values are used as given: an unusable set gets a different key from its replacement unless
// the caller runs usableParameters first.
std::string cacheKey(const Parameters& p) {
    std::string key = base::formatShortestWithFraction(p.channels);
    for (double v : {p.top, p.pos, p.neg, p.width}) {
        key += '|';
        key += base::formatShortestWithFraction(v);
    }
    return key;
}

}  // namespace FjBiexTable
