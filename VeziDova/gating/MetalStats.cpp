/*
 * Turns lists of event indices and float columns into population statistics and their display
 * text. computeBatch gates each requested population and passes its size or gathered column values
 * to value(), which picks the formula for the kind. statLines gets indices that are already gated
 * and calls the statistic functions directly. Each statistic skips non-finite values itself, while
 * counts and percentages come from the index lists, so an event with a NaN in the channel still
 * counts there.
 */
#include "VeziDova/gating/MetalStats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/EnumNames.h"
#include "base/NumberFormat.h"

namespace MetalStats {

namespace {

// Serves both directions, kind to name and name to kind. A new enumerator needs a row here and an
// entry in kAllKinds; raising only the size would add a value-initialised entry, count with an
// empty name.
constexpr std::array<std::pair<Kind, std::string_view>, 9> kKinds = {{
    {Kind::count, "count"},
    {Kind::pctParent, "pctParent"},
    {Kind::pctTotal, "pctTotal"},
    {Kind::median, "median"},
    {Kind::mean, "mean"},
    {Kind::geomean, "geomean"},
    {Kind::sd, "sd"},
    {Kind::cv, "cv"},
    {Kind::mode, "mode"},
}};

constexpr std::array<Kind, 9> kAllKinds = {Kind::count,   Kind::pctParent, Kind::pctTotal, Kind::median, Kind::mean,
                                           Kind::geomean, Kind::sd,        Kind::cv,       Kind::mode};

constexpr int kModeBins = 256;

// An empty parent gives 0 / 1 = 0 instead of NaN. The result is not capped at 100.
double share(int64_t count, int64_t of) {
    return static_cast<double>(count) * 100.0 / static_cast<double>(std::max<int64_t>(of, 1));
}

// Mean and finite-value count together, so that sd and cv see exactly the
// mean that the mean kind reports.
struct Moments {
    double mean = 0;
    int64_t n = 0;
};

// A mean of 0 with n of 0 stands for no data, so callers must test n before using the mean.
Moments moments(std::span<const float> values) {
    double sum = 0;
    int64_t n = 0;
    for (float f : values) {
        if (!std::isfinite(f)) continue;
        sum += static_cast<double>(f);
        ++n;
    }
    return {n > 0 ? sum / static_cast<double>(n) : 0.0, n};
}

// m.n is at least 1.
double deviation(std::span<const float> values, const Moments& m) {
    double squares = 0;
    for (float f : values) {
        if (!std::isfinite(f)) continue;
        const double d = static_cast<double>(f) - m.mean;
        squares += d * d;
    }
    // For 2, 4, 6 the mean is 4, the squares add up to 8 and 8 / 2 gives a deviation of 2. A
    // single value has d = 0, and the divisor 1 keeps that 0 / 0 from becoming NaN.
    const double divisor = m.n >= 2 ? static_cast<double>(m.n - 1) : 1.0;
    return std::sqrt(squares / divisor);
}

std::vector<float> gather(std::span<const int32_t> indices, std::span<const float> column) {
    std::vector<float> out;
    out.reserve(indices.size());
    for (int32_t i : indices) {
        // Dropped indices leave no gap, so the output can be shorter than indices and its
        // positions no longer match them. Population counts therefore have to come from the index
        // list.
        if (i >= 0 && static_cast<uint64_t>(i) < column.size()) out.push_back(column[static_cast<size_t>(i)]);
    }
    return out;
}

}  // namespace

std::string_view toString(Kind kind) { return base::enumName(kKinds, kind); }

std::optional<Kind> fromString(std::string_view raw) { return base::enumFromName(kKinds, raw); }

std::span<const Kind> allKinds() { return kAllKinds; }

bool needsValues(Kind kind) {
    switch (kind) {
        case Kind::count:
        case Kind::pctParent:
        case Kind::pctTotal:
            return false;
        // A newly added kind lands here and is treated as a value statistic unless it is listed
        // above.
        default:
            return true;
    }
}

// Column values reach 3.4e38, far past any integer type, so the large ones
// are written out in full rather than through an integer. The small ones keep
// three significant digits: scatter scaled to 0–3, or normalised data, would
// otherwise read 0, 1 or 2 in every cell. "%.2e" rounds the value once to
// those digits and tells where the first one lies; the fixed form then has
// its last digit at the same place, so it rounds the same way. Adding 0 turns
// a negative zero into "0".
std::string roundedText(std::optional<double> v) {
    if (!v) return "-";
    const double value = *v;
    if (!std::isfinite(value)) return "-";
    // Without this, zero would have exponent 0 and print with two decimals.
    if (value == 0) return "0";
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.2e", value);
    const char* e = std::strchr(scientific, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    // The exponent is read after rounding, so 999.6 becomes "1.00e+03" and prints as 1000, while
    // 999.4 becomes "9.99e+02" and prints as 999 with 2 - 2 = 0 decimals.
    if (exponent >= 3) return base::formatFixed(std::floor(value + 0.5) + 0.0, 0);
    return base::formatFixed(value, 2 - exponent);
}

std::optional<double> mean(std::span<const float> values) {
    const Moments m = moments(values);
    if (m.n == 0) return std::nullopt;
    return m.mean;
}

std::optional<double> median(std::span<const float> values) {
    // Widening to double keeps the order of floats, so selecting among the
    // floats picks the same elements as sorting a widened copy, in half the
    // memory.
    std::vector<float> v;
    v.reserve(values.size());
    for (float f : values)
        if (std::isfinite(f)) v.push_back(f);
    const size_t n = v.size();
    if (n == 0) return std::nullopt;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
    // Afterwards nothing before mid is larger than *mid, so the lower middle element is the
    // maximum of that part. For 7, 1, 5, 3 the upper is 5, the lower is 3 and the median 4. An
    // even n is at least 2 here, so that part is never empty.
    std::nth_element(v.begin(), mid, v.end());
    const double upper = static_cast<double>(*mid);
    if (n % 2 == 1) return upper;
    const double lower = static_cast<double>(*std::max_element(v.begin(), mid));
    return (lower + upper) * 0.5;
}

std::optional<double> geoMean(std::span<const float> values) {
    double logs = 0;
    int64_t k = 0;
    for (float f : values) {
        // Zero and negative values have no usable logarithm; they are left out of the divisor k
        // too, so -5, 0, 1, 100 gives 10.
        if (!std::isfinite(f) || !(f > 0)) continue;
        // Summing logarithms avoids the overflow or underflow that a running product of many
        // values would meet.
        logs += std::log(static_cast<double>(f));
        ++k;
    }
    if (k == 0) return std::nullopt;
    return std::exp(logs / static_cast<double>(k));
}

std::optional<double> standardDeviation(std::span<const float> values) {
    const Moments m = moments(values);
    if (m.n == 0) return std::nullopt;
    return deviation(values, m);
}

std::optional<double> mode(std::span<const float> values) {
    bool any = false;
    double lo = 0, hi = 0;
    for (float f : values) {
        if (!std::isfinite(f)) continue;
        const double v = f;
        // The first finite value sets both ends; starting from 0 would stretch the range to
        // include 0 even when no value lies there.
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!any) return std::nullopt;
    // Equal ends would make span 0 and the scaling below a division by zero.
    if (lo == hi) return lo;
    const double span = hi - lo;
    std::array<int64_t, kModeBins> bins{};
    for (float f : values) {
        if (!std::isfinite(f)) continue;
        // lo ≤ v ≤ hi keeps the scaled position within [0, 256].
        const double pos = std::clamp((static_cast<double>(f) - lo) / span * kModeBins, 0.0, double{kModeBins});
        // The maximum scales to exactly 256, one past the last bin, and is folded into bin 255.
        const int b = std::min(static_cast<int>(pos), kModeBins - 1);
        ++bins[static_cast<size_t>(b)];
    }
    int best = 0;
    for (int b = 1; b < kModeBins; ++b)
        if (bins[static_cast<size_t>(b)] > bins[static_cast<size_t>(best)]) best = b;
    // The result is a bin centre and need not occur in the data: over 0 to 512, bin 10 gives 512 *
    // 10.5 / 256 = 21.
    return lo + span * ((best + 0.5) / kModeBins);
}

std::optional<double> value(Kind kind, int64_t count, std::optional<int64_t> parent, int64_t total,
                            std::span<const float> values) {
    switch (kind) {
        case Kind::count:
            return static_cast<double>(count);
        case Kind::pctParent:
            return parent ? share(count, *parent) : 100.0;
        case Kind::pctTotal:
            return share(count, total);
        case Kind::median:
            return median(values);
        case Kind::mean:
            return mean(values);
        case Kind::geomean:
            return geoMean(values);
        case Kind::sd:
            return standardDeviation(values);
        case Kind::cv: {
            const Moments m = moments(values);
            if (m.n == 0) return std::nullopt;
            // A zero mean would divide by zero, so cv is reported as 0. A negative mean gives a
            // negative cv.
            if (m.mean == 0) return 0.0;
            return deviation(values, m) * 100.0 / m.mean;
        }
        case Kind::mode:
            return mode(values);
    }
    return std::nullopt;
}

std::vector<std::string> statLines(std::span<const int32_t> indices, int64_t parentCount,
                                   std::optional<std::span<const float>> column, const Config& config) {
    std::vector<std::string> lines;
    if (config.showPct) {
        const double t = share(static_cast<int64_t>(indices.size()), parentCount);
        // Shares below 1 get a second decimal: 3 of 1000 reads "0.30%", 25 of 200 reads "12.5%".
        // numOnly does not affect this line.
        lines.push_back(base::formatFixed(t, t < 1 ? 2 : 1) + "%");
    }

    std::optional<std::vector<float>> values;
    auto valueLine = [&](std::string_view label, std::optional<double> (*statistic)(std::span<const float>)) {
        // The column is gathered when the first value line asks for it and reused by the later
        // ones; with only the percentage shown it is never read.
        if (!values) values = column ? gather(indices, *column) : std::vector<float>{};
        const std::string number = roundedText(statistic(*values));
        if (config.numOnly) {
            lines.push_back(number);
        } else {
            lines.push_back(std::string(label) + config.mfiName + "  " + number);
        }
    };
    if (config.showMFI) valueLine("MFI ", median);
    if (config.showMedian) valueLine("Median ", median);
    if (config.showGeoMean) valueLine("GeoMean ", geoMean);
    if (config.showMode) valueLine("Mode ", mode);
    return lines;
}

std::vector<std::optional<double>> computeBatch(int64_t total, const GateDescTable& gates,
                                                std::span<const StatsTable::Request> requests, Kind kind,
                                                const ColumnSource& fetch, bool parallel) {
    PopulationMemo memo;
    std::vector<std::optional<double>> results;
    results.reserve(requests.size());
    // Every path through the body appends exactly one result, which keeps results[i] matched to
    // requests[i]. A new early exit must do the same.
    for (const StatsTable::Request& request : requests) {
        // Every event is counted without a list of them all.
        if (!request.popId && !needsValues(kind)) {
            // A negative total counts as 0 events. With no parent passed, pctParent comes out as
            // 100.
            results.emplace_back(value(kind, std::clamp<int64_t>(total, 0, MetalGating::kMaxEventCount), std::nullopt,
                                       total, {}));
            continue;
        }
        const PopulationIndices idx =
            GatesSnapshotSync::populationIndices(gates, request.popId, total, fetch, memo, parallel);
        // A null list means the population could not be computed and gives no result; an empty
        // list goes on and counts as 0.
        if (!idx) {
            results.emplace_back(std::nullopt);
            continue;
        }
        const int64_t count = static_cast<int64_t>(idx->size());

        if (kind == Kind::pctParent) {
            std::optional<int64_t> parentCount;
            if (request.popId) {
                if (auto gate = gates.find(*request.popId); gate != gates.end()) {
                    const PopulationIndices parent = GatesSnapshotSync::populationIndices(
                        gates, gate->second.parentId, total, fetch, memo, parallel);
                    // If the parent's list is null, parentCount stays empty and value() returns
                    // 100.
                    if (parent) parentCount = static_cast<int64_t>(parent->size());
                }
            }
            results.emplace_back(value(kind, count, parentCount, total, {}));
            continue;
        }
        if (!needsValues(kind)) {
            results.emplace_back(value(kind, count, std::nullopt, total, {}));
            continue;
        }

        // Only value kinds get this far, so a channel in a count or percentage request is ignored.
        const EventColumn column = request.chan && fetch ? fetch(*request.chan) : nullptr;
        if (!column) {
            results.emplace_back(0.0);
            continue;
        }
        const std::vector<float> values = gather(*idx, *column);
        results.emplace_back(value(kind, count, std::nullopt, total, values));
    }
    return results;
}

}  // namespace MetalStats
