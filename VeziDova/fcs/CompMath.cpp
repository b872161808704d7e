/*
 * Applies the inverse of a spillover matrix to event data and searches for the matrix value that
 * brings a compensated median to a chosen level. Matching pairs a matrix index with a data column,
 * and the order of those pairs then indexes the reduced inverse. An event's measured values times
 * one column of that inverse give one compensated channel. The search reruns this path for each
 * trial value, writing it into the caller's matrix and restoring the old value at the end.
 */
#include "VeziDova/fcs/CompMath.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "VeziDova/fcs/CompensationDetail.h"
#include "base/Unicode.h"

namespace CompMath {

namespace {

// Value of column ci at event e widened to 64 bits; 0 where there is none.
double valueAt(EventColumns columns, int64_t ci, int64_t e) {
    if (ci < 0 || static_cast<uint64_t>(ci) >= columns.size()) return 0.0;
    const base::FloatColumn& col = columns[static_cast<size_t>(ci)];
    if (e < 0 || static_cast<uint64_t>(e) >= col.size()) return 0.0;
    return static_cast<double>(col[static_cast<size_t>(e)]);
}

bool usable(const std::vector<std::string>& names, const Compensation::Matrix& matrix,
            const std::vector<ChannelPair>& pairs) {
    return CompensationDetail::matrixIsSquare(names, matrix) && pairs.size() >= 2 &&
           pairs.size() <= CompensationDetail::kMaxMatchedChannels;
}

// Keeps only the rows and columns of matched channels, so the result is indexed by position in
// pairs: with matrix indices 0 and 2 matched, index 2 becomes position 1.
Compensation::Matrix inverseOf(const Compensation::Matrix& matrix, const std::vector<ChannelPair>& pairs) {
    std::vector<size_t> indices;
    indices.reserve(pairs.size());
    for (const ChannelPair& p : pairs) indices.push_back(static_cast<size_t>(p.mi));
    return CompensationDetail::subMatrixInverse(matrix, indices);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Pairs follow the order of names, and names without a channel are dropped. Case is ignored; if
// two channels share a name, the later one wins.
std::vector<ChannelPair> matchChannels(const std::vector<FCSChannel>& channels, const std::vector<std::string>& names) {
    std::unordered_map<std::string, int64_t> byName;
    for (size_t k = 0; k < channels.size(); ++k) byName[base::toUpper(channels[k].n)] = static_cast<int64_t>(k);
    std::vector<ChannelPair> pairs;
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = byName.find(base::toUpper(names[i]));
        if (it != byName.end()) pairs.push_back({static_cast<int64_t>(i), it->second});
    }
    return pairs;
}

std::vector<ChannelPair> compensatableChannels(const std::vector<FCSChannel>& channels,
                                               const std::vector<std::string>& names) {
    std::vector<ChannelPair> out;
    for (const ChannelPair& p : matchChannels(channels, names)) {
        if (p.ci < 0 || static_cast<uint64_t>(p.ci) >= channels.size()) continue;
        const std::string upper = base::toUpper(channels[static_cast<size_t>(p.ci)].n);
        // The prefix test also drops names such as fsc-a or SSC-H, since the name was put in upper
        // case first.
        if (startsWith(upper, "FSC") || startsWith(upper, "SSC") || startsWith(upper, "TIME")) continue;
        out.push_back(p);
    }
    return out;
}

std::vector<double> compensatedValues(EventColumns columns, const std::vector<FCSChannel>& channels,
                                      const std::vector<std::string>& names, const Compensation::Matrix& matrix,
                                      std::span<const int64_t> events, int64_t target) {
    std::vector<double> out(events.size(), 0.0);
    const std::vector<ChannelPair> pairs = matchChannels(channels, names);
    std::optional<size_t> c;
    for (size_t p = 0; p < pairs.size(); ++p) {
        if (pairs[p].ci == target) {
            c = p;
            break;
        }
    }
    // Without a match or a usable matrix the raw values are returned, so the caller still gets one
    // number per event.
    if (!c || !usable(names, matrix, pairs)) {
        for (size_t b = 0; b < events.size(); ++b) out[b] = valueAt(columns, target, events[b]);
        return out;
    }
    const Compensation::Matrix inv = inverseOf(matrix, pairs);
    for (size_t b = 0; b < events.size(); ++b) {
        double sum = 0.0;
        // With spill rows {1, 0.1} and {0, 1} the inverse is {1, -0.1} and {0, 1}; an event of 100
        // and 30 gives 100 × -0.1 + 30 = 20 for the second channel.
        for (size_t q = 0; q < pairs.size(); ++q) sum += valueAt(columns, pairs[q].ci, events[b]) * inv[q][*c];
        out[b] = sum;
    }
    return out;
}

std::map<int64_t, std::vector<double>> compensatedSample(EventColumns columns, const std::vector<FCSChannel>& channels,
                                                         const std::vector<std::string>& names,
                                                         const Compensation::Matrix& matrix,
                                                         std::span<const int64_t> events) {
    std::map<int64_t, std::vector<double>> out;
    const std::vector<ChannelPair> pairs = matchChannels(channels, names);
    // Unlike compensatedValues, this returns an empty map here, not raw values.
    if (!usable(names, matrix, pairs)) return out;
    const Compensation::Matrix inv = inverseOf(matrix, pairs);
    const size_t m = pairs.size();
    std::vector<std::vector<double>*> dest(m);
    for (size_t k = 0; k < m; ++k) {
        // Two names can match one channel; they then share a vector and the later pair's values
        // stay. Map nodes do not move on insertion, so the pointers in dest remain valid.
        auto [it, inserted] = out.try_emplace(pairs[k].ci);
        if (inserted) it->second.assign(events.size(), 0.0);
        dest[k] = &it->second;
    }
    std::vector<double> row(m);
    for (size_t b = 0; b < events.size(); ++b) {
        for (size_t q = 0; q < m; ++q) row[q] = valueAt(columns, pairs[q].ci, events[b]);
        for (size_t k = 0; k < m; ++k) {
            double sum = 0.0;
            for (size_t q = 0; q < m; ++q) sum += row[q] * inv[q][k];
            (*dest[k])[b] = sum;
        }
    }
    return out;
}

// Takes a copy so the caller's order survives. 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5, and an empty
// list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    // NaNs would break the ordering that the sort relies on; keep them last.
    auto numbersEnd = std::partition(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
    std::sort(values.begin(), numbersEnd);
    const size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

double cellSensitivity(EventColumns columns, const std::vector<FCSChannel>& channels,
                       const std::vector<std::string>& names, Compensation::Matrix& matrix, int64_t row,
                       int64_t column, int64_t target, double targetValue, std::span<const int64_t> events) {
    if (row < 0 || static_cast<uint64_t>(row) >= matrix.size()) return 0.0;
    std::vector<double>& cells = matrix[static_cast<size_t>(row)];
    if (column < 0 || static_cast<uint64_t>(column) >= cells.size()) return 0.0;
    double& cell = cells[static_cast<size_t>(column)];

    const double start = cell;
    auto measure = [&](double v) {
        cell = v;
        return median(compensatedValues(columns, channels, names, matrix, events, target));
    };
    const double y = targetValue;
    double lo = start - 0.8;
    double hi = start + 0.8;
    double mLo = measure(lo);
    const double mHi = measure(hi);
    double answer;
    // The same sign at both ends means the target is not bracketed, and the end whose median is
    // closer is taken.
    if ((mLo - y) * (mHi - y) > 0) {
        answer = std::fabs(mLo - y) < std::fabs(mHi - y) ? lo : hi;
    } else {
        for (int step = 0; step < 30; ++step) {
            const double mid = (hi + lo) * 0.5;
            const double mMid = measure(mid);
            // A sign change or an exact hit between lo and mid keeps the lower half. Thirty
            // halvings shrink the 1.6 wide range to about 1.5e-9.
            if ((mMid - y) * (mLo - y) <= 0) {
                hi = mid;
            } else {
                lo = mid;
                mLo = mMid;
            }
        }
        answer = (lo + hi) * 0.5;
    }
    cell = start;
    return answer;
}

// Values up to 1 map to 0, and the floor of 1.01 keeps the divisor above zero. With top 10000, 100
// gives 2 / 4 = 0.5.
double logAxisFraction(double v, double top) {
    return std::log10(std::max(v, 1.0)) / std::log10(std::max(top, 1.01));
}

double logAxisValue(double t, double top) { return std::pow(10.0, t * std::log10(std::max(top, 1.01))); }

// Clamps to the range -1 to 1 and keeps the sign: -0.25 gives -0.5, and -4 gives -1.
double signedSqrt(double x) {
    if (x >= 0) return std::sqrt(std::min(x, 1.0));
    return -std::sqrt(std::min(-x, 1.0));
}

double signedSquare(double x) {
    if (x >= 0) return x * x;
    return -(x * x);
}

}  // namespace CompMath
