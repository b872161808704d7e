#include "VeziDova/gating/GateDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Checked.h"

namespace {

// The columns one test reads. An index at or past `limit` has no value in
// some column the test needs and is outside.
struct Columns {
    const float* x = nullptr;
    const float* y = nullptr;  // null: no y column
    size_t xSize = 0;
    size_t limit = 0;          // min of the sizes of the columns read

    Columns(std::span<const float> xs, std::optional<std::span<const float>> ys)
        : x(xs.data()), xSize(xs.size()), limit(xs.size()) {
        if (ys) {
            y = ys->data();
            limit = std::min(xs.size(), ys->size());
        }
    }
};

// A test over the event values at an index; y is 0 when HasY is false.
template <bool HasY, class Inside>
auto pointTest(const float* xs, const float* ys, size_t limit, Inside inside) {
    return [=](int64_t i) {
        if (static_cast<uint64_t>(i) >= limit) return false;
        const double x = xs[i];
        double y = 0;
        if constexpr (HasY) y = ys[i];
        return inside(x, y);
    };
}

// Data values whose display values lie outside a polygon's bounding box,
// told before they are mapped. Every scale is non-decreasing, so the data
// values below `xLow` map below the box's left edge; the limits are found on
// the mapping itself, by bisection, with a margin that dwarfs both the
// rounding of the scale's table interpolation and that of the even-odd
// rule's crossing points. An event these limits turn away is therefore
// outside by the rule as well; an event they let through is decided by it.
struct DataBox {
    double xLow = -std::numeric_limits<double>::infinity();
    double xHigh = std::numeric_limits<double>::infinity();
    double yLow = -std::numeric_limits<double>::infinity();
    double yHigh = std::numeric_limits<double>::infinity();

    // NaN passes: the rule puts it outside. Every comparison is made (no
    // short cut), so that the test compiles without branches: about half the
    // events are turned away, in no order a branch could foresee.
    bool excludes(double x, double y) const {
        return (x < xLow) | (x > xHigh) | (y < yLow) | (y > yHigh);
    }

    // Data values whose display point lies in a square around `centre` that
    // no edge comes near: the rule puts every such point inside, as it puts
    // the centre, so they need no mapping. Empty (no value holds) unless set.
    double innerXLow = std::numeric_limits<double>::infinity();
    double innerXHigh = -std::numeric_limits<double>::infinity();
    double innerYLow = std::numeric_limits<double>::infinity();
    double innerYHigh = -std::numeric_limits<double>::infinity();
    CGPoint centre{0, 0};

    // NaN fails: it is mapped and decided by the rule.
    bool holdsInside(double x, double y) const {
        return (x >= innerXLow) & (x <= innerXHigh) & (y >= innerYLow) & (y <= innerYHigh);
    }
};

// Doubles in the order of their values as integers, so that bisection over
// them ends in 64 steps whatever their magnitude.
int64_t orderedKey(double v) {
    int64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits >= 0 ? bits : std::numeric_limits<int64_t>::min() - bits;
}

double fromOrderedKey(int64_t key) {
    const int64_t bits = key >= 0 ? key : std::numeric_limits<int64_t>::min() - key;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The largest data value whose display value is below `edge` (below: true),
// or the smallest whose display value is above it (below: false); none when
// every finite value, or no value, is on that side.
std::optional<double> limitOf(const PlotTransform::DirectMap& map, double edge, bool below) {
    const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    const auto outside = [&](double v) {
        const double u = map(v);
        return below ? u < edge : u > edge;
    };
    if (below ? !outside(lowest) || outside(highest) : outside(lowest) || !outside(highest)) return std::nullopt;
    // Keys: outside at `in` on one end, not outside at `out` on the other.
    int64_t in = orderedKey(below ? lowest : highest), out = orderedKey(below ? highest : lowest);
    const auto apart = [](int64_t a, int64_t b) {
        return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                     : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    };
    while (apart(in, out) > 1) {
        const int64_t mid = in / 2 + out / 2 + ((in % 2 + out % 2) / 2);
        if (outside(fromOrderedKey(mid)))
            in = mid;
        else
            out = mid;
    }
    return fromOrderedKey(in);
}

// The distance from c to the segment from p to q.
double segmentDistance(CGPoint c, CGPoint p, CGPoint q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((c.x - p.x) * dx + (c.y - p.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(c.x - (p.x + t * dx), c.y - (p.y + t * dy));
}

// Gives the box an inner square (see DataBox) around the mean of the
// vertices, when the rule puts that point inside and no edge comes near it.
// The square's corners keep a distance of `margin` from every edge, which,
// like the outer limits' margin, dwarfs the rounding of the rule's crossing
// points: on the square no crossing comparison can come out other than the
// geometry says, and as no edge meets it, the rule's parity there is the
// centre's. Its data limits are found on the mappings themselves, so every
// data value inside them maps inside the square.
void setInnerSquare(DataBox& box, std::span<const CGPoint> points, const PlotTransform::DirectMap& tx,
                    const PlotTransform::DirectMap& ty, double margin) {
    CGPoint c{0, 0};
    for (const CGPoint& p : points) c.x += p.x, c.y += p.y;
    c.x /= static_cast<double>(points.size());
    c.y /= static_cast<double>(points.size());
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !MetalGating::pointInPolygon(c.x, c.y, points)) return;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
        nearest = std::min(nearest, segmentDistance(c, points[j], points[i]));
    // The square's half width: its corners lie within `reach` of the centre.
    const double reach = nearest - 4 * margin;
    if (!(reach > 0) || !std::isfinite(reach)) return;
    const double half = reach / std::sqrt(2.0) * (1 - 1e-9);
    // A side that every finite value is on is bounded by the finite values.
    // Only for rising scales: a reversed one keeps no square.
    const double lowest = std::numeric_limits<double>::lowest(), highest = std::numeric_limits<double>::max();
    if (!(tx(lowest) < tx(highest)) || !(ty(lowest) < ty(highest))) return;
    const auto lowLimit = [&](const PlotTransform::DirectMap& map, double edge) -> std::optional<double> {
        if (map(lowest) > edge) return lowest;
        return limitOf(map, edge, false);
    };
    const auto highLimit = [&](const PlotTransform::DirectMap& map, double edge) -> std::optional<double> {
        if (map(highest) < edge) return highest;
        return limitOf(map, edge, true);
    };
    const auto xLow = lowLimit(tx, c.x - half), xHigh = highLimit(tx, c.x + half);
    const auto yLow = lowLimit(ty, c.y - half), yHigh = highLimit(ty, c.y + half);
    if (!xLow || !xHigh || !yLow || !yHigh) return;
    // The limits themselves must map into the square.
    if (!(tx(*xLow) > c.x - half && tx(*xHigh) < c.x + half && ty(*yLow) > c.y - half && ty(*yHigh) < c.y + half))
        return;
    box.innerXLow = *xLow;
    box.innerXHigh = *xHigh;
    box.innerYLow = *yLow;
    box.innerYHigh = *yHigh;
    box.centre = c;
}

// The data-space limits of a display-space polygon, or nothing when they
// cannot be had safely (a vertex that is not finite, fewer than three).
std::optional<DataBox> dataBoxOf(std::span<const CGPoint> points, const PlotTransform::DirectMap& tx,
                                 const PlotTransform::DirectMap& ty) {
    if (points.size() < 3) return std::nullopt;
    double u0 = points[0].x, u1 = u0, v0 = points[0].y, v1 = v0;
    for (const CGPoint& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
        u0 = std::min(u0, p.x), u1 = std::max(u1, p.x), v0 = std::min(v0, p.y), v1 = std::max(v1, p.y);
    }
    const auto margin = [](double lo, double hi) {
        return 1e-9 * std::max({1.0, std::abs(lo), std::abs(hi), hi - lo});
    };
    const double mu = margin(u0, u1), mv = margin(v0, v1);
    if (!std::isfinite(mu) || !std::isfinite(mv)) return std::nullopt;
    DataBox box;
    if (const auto a = limitOf(tx, u0 - mu, true)) box.xLow = *a;
    if (const auto b = limitOf(tx, u1 + mu, false)) box.xHigh = *b;
    if (const auto a = limitOf(ty, v0 - mv, true)) box.yLow = *a;
    if (const auto b = limitOf(ty, v1 + mv, false)) box.yHigh = *b;
    setInnerSquare(box, points, tx, ty, std::max(mu, mv));
    return box;
}

// The test of a display-space form: the event's values are mapped through
// the axis transforms and `inside` decides on the mapped point. y is 0 when
// HasY is false, and is mapped all the same. Blocks map the values of events
// inside the columns only, and with a data box only those inside it: the
// others are outside without the cost of their mapping.
template <bool HasY, class Inside>
struct MappedTest {
    const float* xs;
    const float* ys;
    size_t limit;
    const PlotTransform::DirectMap* tx;
    const PlotTransform::DirectMap* ty;
    Inside inside;
    const DataBox* box = nullptr;

    bool operator()(int64_t i) const {
        if (static_cast<uint64_t>(i) >= limit) return false;
        const double x = xs[i];
        double y = 0;
        if constexpr (HasY) y = ys[i];
        if (box && box->excludes(x, y)) return false;
        return inside((*tx)(x), (*ty)(y));
    }
    void mapBlock(const int32_t* indices, size_t count, double* u, double* v) const {
        uint8_t sure[MetalGating::kTestBlock];
        mapBlockSure(indices, count, u, v, sure);
        if (!box) return;
        // A sure event's point is the square's centre, which the rule holds.
        for (size_t j = 0; j < count; ++j) {
            u[j] = sure[j] ? box->centre.x : u[j];
            v[j] = sure[j] ? box->centre.y : v[j];
        }
    }
    void mapBlockSure(const int32_t* indices, size_t count, double* u, double* v, uint8_t* sure) const {
        if (box) return mapBlockInBox(indices, count, u, v, sure);
        std::memset(sure, 0, count);
        for (size_t j = 0; j < count; ++j) {
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(indices[j]));
            const bool present = i < limit;
            u[j] = present ? xs[i] : 0.0;
            double y = 0;
            if constexpr (HasY) y = present ? ys[i] : 0.0;
            v[j] = y;
        }
        tx->mapMany(u, u, count);
        ty->mapMany(v, v, count);
    }
    // The events inside the box and outside its inner square are gathered,
    // mapped together and put back; those in the square are sure, and the
    // others get NaN, which no polygon holds.
    void mapBlockInBox(const int32_t* indices, size_t count, double* u, double* v, uint8_t* sure) const {
        double gx[MetalGating::kTestBlock], gy[MetalGating::kTestBlock];
        uint8_t at[MetalGating::kTestBlock];
        size_t kept = 0;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (size_t j = 0; j < count; ++j) {
            const auto i = static_cast<uint64_t>(static_cast<int64_t>(indices[j]));
            u[j] = v[j] = nan;
            sure[j] = 0;
            if (i >= limit) continue;
            const double x = xs[i];
            double y = 0;
            if constexpr (HasY) y = ys[i];
            const bool inner = box->holdsInside(x, y);
            sure[j] = inner ? 1 : 0;
            gx[kept] = x;
            gy[kept] = y;
            at[kept] = static_cast<uint8_t>(j);
            kept += box->excludes(x, y) | inner ? 0 : 1;
        }
        tx->mapMany(gx, gx, kept);
        ty->mapMany(gy, gy, kept);
        for (size_t k = 0; k < kept; ++k) {
            u[at[k]] = gx[k];
            v[at[k]] = gy[k];
        }
    }
    bool decide(int32_t i, double u, double v) const {
        return static_cast<uint64_t>(static_cast<int64_t>(i)) < limit && inside(u, v);
    }
};

// Runs `run` with the display-space test of `inside` (always reading y when
// there is a column). Mappings that go through a function object of unknown
// kind are called one event at a time, for events inside the columns only.
// A data box, where given, turns events away before their mapping.
template <class Inside, class Run>
auto runMappedTest(const Columns& c, const PlotTransform::DirectMap& tx, const PlotTransform::DirectMap& ty,
                   Inside inside, const Run& run, const DataBox* box = nullptr) {
    if (tx.isDirect() && ty.isDirect()) {
        if (c.y) return run(MappedTest<true, Inside>{c.x, c.y, c.limit, &tx, &ty, inside, box});
        return run(MappedTest<false, Inside>{c.x, nullptr, c.xSize, &tx, &ty, inside, box});
    }
    auto mapped = [&tx, &ty, inside](double x, double y) { return inside(tx(x), ty(y)); };
    if (c.y) return run(pointTest<true>(c.x, c.y, c.limit, mapped));
    return run(pointTest<false>(c.x, nullptr, c.xSize, mapped));
}

// Runs `run` with the test of `inside`, reading y only when useY is set and
// a y column is there.
template <class Inside, class Run>
auto runTest(const Columns& c, bool useY, Inside inside, const Run& run) {
    if (useY && c.y) return run(pointTest<true>(c.x, c.y, c.limit, inside));
    return run(pointTest<false>(c.x, nullptr, c.xSize, inside));
}

struct EllipseRule {
    double cx, cy, cosA, sinA, rx2, ry2;

    explicit EllipseRule(const GateDesc& d)
        : cx(d.cx), cy(d.cy), cosA(std::cos(d.angle)), sinA(std::sin(d.angle)), rx2(d.rx * d.rx), ry2(d.ry * d.ry) {}

    bool operator()(double px, double py) const {
        const double dx = px - cx;
        const double dy = py - cy;
        const double a = cosA * dx + sinA * dy;
        const double b = cosA * dy - sinA * dx;
        return a * a / rx2 + b * b / ry2 <= 1;
    }
};

// A channel coordinate as a whole number; nothing when it is not finite or
// does not fit 64 bits, which puts the event outside.
std::optional<int64_t> channelPoint(const std::function<double(double)>& map, double v) {
    return base::roundToInt64(map(v));
}

// Whether a polygon is worth sorting into bands for this many events: the
// bands cost about one pass over the edges per vertex to build.
bool worthBands(size_t events, size_t vertices) { return vertices >= 4 && events >= 8 * vertices; }

// Below this many events a data box costs more than it saves.
constexpr size_t kDataBoxEvents = 4096;

// Builds the gate's test once (kind and form decided here, not per event) and
// hands it to run. Only for kinds that classify, on reachable channels. The
// rectangle and range tests make every comparison (& rather than &&): with
// no short cut they compile without branches, which on events in no order
// would be foreseen wrongly about every other time.
template <class Run>
auto classify(const GateDesc& d, size_t events, std::span<const float> xs, std::optional<std::span<const float>> ys,
              const Run& run) {
    const Columns cols(xs, ys);
    const GateKind kind = d.kind();

    if (isBoxKind(kind)) {
        const double x0 = d.x0, x1 = d.x1, y0 = d.y0, y1 = d.y1;
        if (cols.y) {
            return runTest(cols, true,
                           [=](double x, double y) -> bool { return (x0 <= x) & (x <= x1) & (y0 <= y) & (y <= y1); }, run);
        }
        return runTest(cols, false, [=](double x, double) -> bool { return (x0 <= x) & (x <= x1); }, run);
    }
    if (isPolygonKind(kind)) {
        if (!d.polyChan.empty() && d.fjChanX && d.fjChanY) {
            const auto& fx = d.fjChanX;
            const auto& fy = d.fjChanY;
            const std::span<const CGPoint> points = d.polyChan;
            return runTest(
                cols, true,
                [&fx, &fy, points](double x, double y) {
                    const auto gx = channelPoint(fx, x);
                    const auto gy = channelPoint(fy, y);
                    if (!gx || !gy) return false;
                    return MetalGating::pointOnOrInPolygon(static_cast<double>(*gx), static_cast<double>(*gy),
                                                           points);
                },
                run);
        }
        const bool display = !d.polyDisp.empty() && d.xTrans && d.yTrans;
        const std::span<const CGPoint> points = display ? std::span<const CGPoint>(d.polyDisp) : d.poly;
        std::optional<MetalGating::PolygonBands> bands;
        if (worthBands(events, points.size())) bands.emplace(points);
        const MetalGating::PolygonBands* banded = bands && bands->usable() ? &*bands : nullptr;
        if (display) {
            const PlotTransform::DirectMap tx(*d.xTrans);
            const PlotTransform::DirectMap ty(*d.yTrans);
            // Half the events that reach a polygon commonly lie outside its
            // box; the box pays for its limits' few hundred mappings on long
            // lists only.
            std::optional<DataBox> box;
            if (cols.y && tx.isDirect() && ty.isDirect() && events >= kDataBoxEvents) box = dataBoxOf(points, tx, ty);
            const DataBox* boxed = box ? &*box : nullptr;
            if (banded) {
                return runMappedTest(cols, tx, ty, [banded](double u, double v) { return banded->contains(u, v); },
                                     run, boxed);
            }
            return runMappedTest(
                cols, tx, ty, [points](double u, double v) { return MetalGating::pointInPolygon(u, v, points); }, run,
                boxed);
        }
        if (banded) {
            return runTest(cols, true, [banded](double x, double y) { return banded->contains(x, y); }, run);
        }
        return runTest(cols, true, [points](double x, double y) { return MetalGating::pointInPolygon(x, y, points); },
                       run);
    }
    if (kind == GateKind::ellipse) {
        if (d.ellRaster && d.fjChanX && d.fjChanY) {
            const auto& fx = d.fjChanX;
            const auto& fy = d.fjChanY;
            const FjEllipseRaster& raster = *d.ellRaster;
            return runTest(
                cols, true,
                [&fx, &fy, &raster](double x, double y) {
                    const auto gx = channelPoint(fx, x);
                    const auto gy = channelPoint(fy, y);
                    return gx && gy && raster.contains(*gx, *gy);
                },
                run);
        }
        const EllipseRule rule(d);
        if (d.space == "disp" && d.xTrans && d.yTrans) {
            const PlotTransform::DirectMap tx(*d.xTrans);
            const PlotTransform::DirectMap ty(*d.yTrans);
            return runMappedTest(cols, tx, ty, rule, run);
        }
        return runTest(cols, true, rule, run);
    }
    if (kind == GateKind::range) {
        const double x0 = d.x0, x1 = d.x1;
        return runTest(cols, false, [=](double x, double) -> bool { return (x0 <= x) & (x <= x1); }, run);
    }
    // GateKind::bisector
    const double c = d.c;
    if (d.sideHi) return runTest(cols, false, [=](double x, double) { return x >= c; }, run);
    return runTest(cols, false, [=](double x, double) { return x < c; }, run);
}

}  // namespace

bool GateDesc::classifies() const {
    return kind() != GateKind::other;
}

bool GateDesc::ellipseContains(double x, double y) const { return EllipseRule(*this)(x, y); }

EventIndexList GateDesc::selectEvents(std::span<const int32_t> indices, std::span<const float> x,
                                      std::optional<std::span<const float>> y, bool parallel) const {
    if (!classifies()) return EventIndexList(indices.begin(), indices.end());
    if (badChannel) return {};
    return classify(*this, indices.size(), x, y, [&](const auto& test) {
        return MetalGating::filterIndicesWith(indices, test, parallel);
    });
}

EventIndexList GateDesc::selectEventsSerial(std::span<const int32_t> indices, std::span<const float> x,
                                            std::optional<std::span<const float>> y) const {
    return selectEvents(indices, x, y, false);
}

size_t GateDesc::selectInto(const int32_t* indices, size_t n, std::span<const float> x,
                            std::optional<std::span<const float>> y, bool parallel, int32_t* out,
                            int32_t* staging) const {
    if (!classifies()) {
        if (indices) {
            if (indices != out) std::memmove(out, indices, n * sizeof(int32_t));
        } else {
            for (size_t p = 0; p < n; ++p) out[p] = static_cast<int32_t>(p);
        }
        return n;
    }
    if (badChannel) return 0;
    return classify(*this, n, x, y, [&](const auto& test) {
        return MetalGating::filterInto(indices, n, test, parallel, out, staging);
    });
}
