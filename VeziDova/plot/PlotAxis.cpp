/*
 * Turns a scale name and its parameters into two opposite mapping functions with matching ticks,
 * and carries pixels back to data through them. PlotAxis::make picks one of three builders; each
 * captures its limits or table by value, so the functions never refer back to the builder's
 * locals. The pixel helpers divide by the plot area to get a fraction and flip it for y.
 * pixelsToData then holds the fraction inside the open ends, while the GateGesture functions let
 * an edge reach them. Two text helpers at the end shorten file names and long strings.
 */
#include "VeziDova/plot/PlotAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "base/Checked.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"

namespace {

constexpr double kOpen = PlotAxis::kOpenEdge;

// Axis settings come from workspace files; a parameter set far outside any
// instrument's range must still give a short tick list, never a loop that
// cannot end.
constexpr size_t kMaxLinearTicks = 1000;

// Indexed by the digit's value. The entries are strings because these characters take more than
// one byte in UTF-8.
constexpr std::array<const char*, 10> kSuperscriptDigits = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
constexpr const char* kSuperscriptMinus = "⁻";

// floor and ceil of a finite log10 as a whole number; decades of doubles lie
// within ±400, so the conversion cannot fail for finite input.
std::optional<int64_t> wholeFloor(double v) {
    // log10 gives minus infinity for zero and NaN for a negative number; both become "no value"
    // here, which the log tick functions answer with an empty list.
    if (!std::isfinite(v)) return std::nullopt;
    return base::checkedToInt64(std::floor(v));
}
std::optional<int64_t> wholeCeil(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return base::checkedToInt64(std::ceil(v));
}

double pow10(int64_t p) { return std::pow(10.0, static_cast<double>(p)); }

// "10" and the exponent when v is within 1 % of a power of ten.
std::optional<std::string> powerOfTenLabel(double v) {
    if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
    // The nearest whole exponent is tried, then checked by ratio: 1005 gives exponent 3 and is
    // 0.005 off, so it reads "10³"; 5 gives exponent 1 and is 0.5 off, so it gets no label.
    const std::optional<int64_t> p = base::roundToInt64(std::log10(v));
    if (!p) return std::nullopt;
    if (!(std::abs(v / pow10(*p) - 1) < 0.01)) return std::nullopt;
    return "10" + PlotAxis::superscript(*p);
}

void removeAll(std::string& s, std::string_view what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

PlotAxis linearAxis(const PlotTransform::Params& params, double channelMax) {
    const PlotTransform::LinearScale s = PlotTransform::linearScale(params, channelMax);
    const double lo = s.lo;
    const double span = s.hi - s.lo;
    PlotAxis axis;
    // Neither direction is clamped: a fraction of 1.2 maps to a fifth of the span above hi.
    axis.toDisp = [lo, span](double v) { return (v - lo) / span; };
    axis.toData = [lo, span](double t) { return lo + t * span; };
    axis.ticks = PlotAxis::linearTicks(s.lo, s.hi);
    return axis;
}

PlotAxis logAxis(const PlotTransform::Params& params, double channelMax) {
    const PlotTransform::LogScale s = PlotTransform::logScale(params, channelMax);
    const double lo = s.lo;
    const double l0 = std::log10(s.lo);
    const double span = std::log10(s.top) - l0;
    PlotAxis axis;
    axis.toDisp = [lo, l0, span](double v) {
        // Values at or below lo are raised to lo before the logarithm, so zero and negatives land
        // on fraction 0. NaN is let through and comes out as NaN.
        const double kept = std::isnan(v) || v > lo ? v : lo;
        return (std::log10(kept) - l0) / span;
    };
    axis.toData = [l0, span](double t) {
        // Fraction 0 itself already counts as open, so the round trip of lo gives -1e12 and not
        // lo.
        if (t <= 0) return -kOpen;
        if (t >= 1) return kOpen;
        return std::pow(10.0, l0 + t * span);
    };
    axis.ticks = PlotAxis::logTicks(s.lo, s.top);
    axis.minorTicks = PlotAxis::logMinorTicks(s.lo, s.top);
    axis.expTicks = true;
    return axis;
}

PlotAxis biexAxis(const PlotTransform::Params& params, double channelMax) {
    const FjBiexTable::Parameters p = PlotTransform::biexParameters(params, channelMax);
    const FjBiexTable::Table table = FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width);
    PlotAxis axis;
    // The table works on a scale of 0 to cr; dividing or multiplying by cr converts to and from
    // axis fractions.
    axis.toDisp = [table](double v) { return table.forward(v) / table.cr; };
    axis.toData = [table](double t) {
        if (t <= 0) return -kOpen;
        if (t >= 1) return kOpen;
        return table.inverse(t * table.cr);
    };
    axis.expTicks = true;

    // p.top is finite and above 0 (the table builder accepts nothing else),
    // so D lies between 1 and 308.
    const int64_t decades = wholeFloor(std::log10(std::max(p.top, 10.0))).value_or(1);
    const auto& toDisp = axis.toDisp;

    // At most one negative tick is made: the largest negative decade still on the axis, with 0.01
    // of slack at the low end. For a top of 262144, decades is 5 and the tries run from -100000
    // towards -10.
    for (int64_t d = decades; d >= 1; --d) {
        if (toDisp(-pow10(d)) >= -0.01) {
            axis.ticks.push_back(-pow10(d));
            break;
        }
    }
    axis.ticks.push_back(0);
    // Decades crowded against the last accepted tick are skipped; the next
    // decade is measured against that same tick.
    double last = toDisp(0);
    for (int64_t d = 1; d <= decades; ++d) {
        const double at = toDisp(pow10(d));
        // With zero at 0.25, a decade at 0.36 is skipped and one at 0.38 is accepted, which then
        // becomes the tick to measure from.
        if (at <= 1.01 && at - last >= 0.12) {
            axis.ticks.push_back(pow10(d));
            last = at;
        }
    }
    for (int64_t d = 1; d <= decades; ++d) {
        const double decade = pow10(d);
        // Only the position counts here, so a decade whose major tick was dropped for crowding
        // still gets its minor ticks. The negated test also skips NaN.
        if (!(toDisp(decade) <= 1.01)) continue;
        for (int i = 2; i <= 9; ++i) {
            const double v = i * decade;
            if (toDisp(v) <= 1.01) axis.minorTicks.push_back({v, i == 5});
        }
    }
    return axis;
}

}  // namespace

PlotAxis PlotAxis::make(std::string_view name, const PlotTransform::Params& params, double channelMax) {
    switch (PlotTransform::kindForName(name)) {
        case PlotTransform::Kind::linear:
            return linearAxis(params, channelMax);
        case PlotTransform::Kind::log:
            return logAxis(params, channelMax);
        case PlotTransform::Kind::biex:
            break;
    }
    return biexAxis(params, channelMax);
}

// The same 1000 reads "10³" on an exponential axis and "1K" on a linear one. Zero and negative
// ticks have no power-of-ten form and fall through to the plain format.
std::string PlotAxis::tickLabel(const PlotAxis& axis, double value) {
    if (axis.expTicks) {
        if (std::optional<std::string> label = powerOfTenLabel(value)) return *label;
    }
    return formatTickValue(value);
}

std::string PlotAxis::formatTickValue(double value) {
    const double a = std::abs(value);
    // Also catches the negative zero that linearTicks can produce when it rounds a small negative
    // quotient up.
    if (a < 1e-9) return "0";
    if (a >= 1e6) {
        // One decimal is kept below ten million: 2500000 gives "2.5M", while 2000000 gives "2.0",
        // which is cut to "2M".
        std::string s = base::formatFixed(value / 1e6, a >= 1e7 ? 0 : 1);
        removeAll(s, ".0");
        return s + "M";
    }
    if (a >= 1000) return base::formatFixed(value / 1000, 0) + "K";
    if (a < 1) return base::formatFixed(value, 2);
    return base::formatFixed(value, 0);
}

std::string PlotAxis::formatLogTick(double value) {
    // NaN fails the first test but is not at or below zero either, so it goes to formatTickValue
    // instead of reading "0".
    if (!(value > 0)) return value <= 0 ? "0" : formatTickValue(value);
    if (std::optional<std::string> label = powerOfTenLabel(value)) return *label;
    return formatTickValue(value);
}

std::string PlotAxis::superscript(int64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    // The sign is handled as a character, so n is never negated and even the smallest int64_t
    // works. -12 gives "⁻¹²".
    for (char c : digits) {
        if (c == '-') {
            out += kSuperscriptMinus;
        } else {
            out += kSuperscriptDigits[static_cast<size_t>(c - '0')];
        }
    }
    return out;
}

std::vector<double> PlotAxis::linearTicks(double lo, double hi) {
    const double raw = (hi - lo) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / magnitude;
    double step;
    // The raw step is rounded to 1, 2, 5 or 10 times its power of ten. For 0 to 262144, raw is
    // 52428.8 and r about 5.24, so the step is 50000 and the ticks run from 0 to 250000.
    if (r < 1.5) {
        step = magnitude;
    } else if (r < 3) {
        step = 2 * magnitude;
    } else if (r < 7) {
        step = 5 * magnitude;
    } else {
        step = 10 * magnitude;
    }
    // Equal limits give a step of 0 and reversed limits give NaN; both must be caught before the
    // division by step below.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(lo) || !std::isfinite(hi)) return {lo, hi};
    const double first = std::ceil(lo / step) * step;
    std::vector<double> ticks;
    if (first > hi) return ticks;
    // A step below the spacing of doubles near lo would never move on.
    for (double v = first; v <= hi && ticks.size() < kMaxLinearTicks; v += step) {
        if (!ticks.empty() && !(v > ticks.back())) break;
        ticks.push_back(v);
    }
    return ticks;
}

std::vector<double> PlotAxis::logTicks(double lo, double hi) {
    std::vector<double> ticks;
    if (!(lo > 0) || !std::isfinite(hi)) return ticks;
    // Rounding inwards keeps the powers inside the limits: 3 to 262144 gives exponents 1 to 5. For
    // 20 to 90, from is 2 and to is 1, so the list stays empty.
    const std::optional<int64_t> from = wholeCeil(std::log10(lo));
    const std::optional<int64_t> to = wholeFloor(std::log10(hi));
    if (!from || !to) return ticks;
    for (int64_t p = *from; p <= *to; ++p) ticks.push_back(pow10(p));
    return ticks;
}

std::vector<PlotAxis::MinorTick> PlotAxis::logMinorTicks(double lo, double hi) {
    std::vector<MinorTick> ticks;
    if (!(lo > 0 && lo < hi) || !std::isfinite(hi)) return ticks;
    // Rounds down, unlike logTicks, because the decade holding lo starts below it. For 30 to 200
    // this gives 30 to 90 from the first decade and 200 from the second.
    const std::optional<int64_t> from = wholeFloor(std::log10(lo));
    const std::optional<int64_t> to = wholeFloor(std::log10(hi));
    if (!from || !to) return ticks;
    for (int64_t p = *from; p <= *to; ++p) {
        const double decade = pow10(p);
        for (int i = 2; i <= 9; ++i) {
            const double v = i * decade;
            if (lo <= v && v <= hi) ticks.push_back({v, i == 5});
        }
    }
    return ticks;
}

std::vector<CGPoint> PlotAxis::pixelsToData(std::span<const CGPoint> pixels, const CGRect& plotArea,
                                            const PlotAxis& xAxis, const PlotAxis& yAxis) {
    auto held = [](double f) {
        // std::min and std::max would pass NaN through in this argument order, so it needs its own
        // test. It arises when a point on the origin is divided by a zero width.
        if (std::isnan(f)) return 1e-9;
        return std::max(std::min(f, 0.999999999), 1e-9);
    };
    std::vector<CGPoint> out;
    out.reserve(pixels.size());
    for (const CGPoint& p : pixels) {
        const double fx = held((p.x - plotArea.origin.x) / plotArea.size.width);
        const double fy = held(1 - (p.y - plotArea.origin.y) / plotArea.size.height);
        out.emplace_back(xAxis.toData(fx), yAxis.toData(fy));
    }
    return out;
}

namespace GateGesture {

DataRect rectToData(double x0, double x1, double y0, double y1, const CGRect& plotArea, const PlotAxis& xAxis,
                    const PlotAxis& yAxis) {
    const double x = plotArea.origin.x;
    const double y = plotArea.origin.y;
    const double w = plotArea.size.width;
    const double h = plotArea.size.height;
    // The y edges swap: in an area from y 10 with height 200, pixels 60 and 160 give fractions
    // 0.75 and 0.25, and the 0.25 becomes the lower data y.
    return {xAxis.toData((x0 - x) / w), xAxis.toData((x1 - x) / w), yAxis.toData(1 - (y1 - y) / h),
            yAxis.toData(1 - (y0 - y) / h)};
}

EllipseFractions boxFractions(double cx, double cy, double width, double height, const CGRect& plotArea) {
    const double fx = (cx - plotArea.origin.x) / plotArea.size.width;
    const double hw = (width / 2) / plotArea.size.width;
    const double fy = 1 - (cy - plotArea.origin.y) / plotArea.size.height;
    const double hh = (height / 2) / plotArea.size.height;
    // Edges are opened before centre and radius are formed, so the closed side stays put: for
    // edges -1e12 and 0.4, centre plus radius is still 0.4 up to rounding. With both sides open
    // the centre is 0 and the radius 1e12.
    const auto [left, right] = openEdges(fx - hw, fx + hw);
    const auto [bottom, top] = openEdges(fy - hh, fy + hh);
    return {(left + right) / 2, (bottom + top) / 2, (right - left) / 2, (top - bottom) / 2};
}

double xPixelToData(double px, const CGRect& plotArea, const PlotAxis& xAxis) {
    return xAxis.toData((px - plotArea.origin.x) / plotArea.size.width);
}

double yPixelToData(double py, const CGRect& plotArea, const PlotAxis& yAxis) {
    return yAxis.toData(1 - (py - plotArea.origin.y) / plotArea.size.height);
}

// Takes fractions, not data values, and tests each edge only against its own end: (0.2, 1.3)
// becomes (0.2, 1e12).
std::pair<double, double> openEdges(double lower, double upper) {
    return {lower <= 0 ? -kOpen : lower, upper >= 1 ? kOpen : upper};
}

}  // namespace GateGesture

std::string shortFileName(std::string_view fileName) {
    std::string_view stem = fileName;
    const size_t slash = stem.find_last_of('/');
    const size_t dot = stem.find_last_of('.');
    // A leading dot starts a hidden name, not an extension.
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // A dot inside a directory name lies before nameStart and is ignored, so "run.2/tube" keeps
    // its full text.
    if (dot != std::string_view::npos && dot > nameStart) stem = stem.substr(0, dot);
    if (stem.find('_') == std::string_view::npos) return std::string(stem);
    std::string_view last;
    size_t start = 0;
    while (start <= stem.size()) {
        size_t end = stem.find('_', start);
        if (end == std::string_view::npos) end = stem.size();
        // Empty pieces never replace the last one found, so "A__7_" gives "7". A stem of
        // underscores alone leaves last empty and is returned whole.
        if (end > start) last = stem.substr(start, end - start);
        start = end + 1;
    }
    return std::string(last.empty() ? stem : last);
}

std::string fitTextMiddleEllipsis(std::string_view text, double limit,
                                  const std::function<double(std::string_view)>& measure) {
    // The offsets must include both ends of the text, which is why there is one cluster fewer than
    // there are entries.
    const std::vector<size_t> bounds = base::graphemeBoundaries(text);
    const size_t clusters = bounds.size() - 1;
    if (measure(text) <= limit || clusters < 3) return std::string(text);
    auto candidate = [&](size_t kept) {
        // An odd count gives the extra character to the head: of "ABCDEFG", keeping 5 yields
        // "ABC…FG".
        const size_t head = (kept + 1) / 2;
        const size_t tail = kept / 2;
        std::string s(text.substr(0, bounds[head]));
        s += "…";
        s += text.substr(bounds[clusters - tail]);
        return s;
    };
    // The shortest form, one character on each side, is the fallback and is returned even when it
    // is wider than limit.
    std::string best = candidate(2);
    size_t lo = 2;
    size_t hi = clusters - 1;
    // Binary search for the largest count that fits; it relies on measure not shrinking as more
    // characters are kept. With 10 clusters it tries 5 first, then 7 or 3.
    while (lo <= hi) {
        const size_t mid = (lo + hi) / 2;
        std::string c = candidate(mid);
        if (measure(c) <= limit) {
            best = std::move(c);
            lo = mid + 1;
        } else {
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    return best;
}
