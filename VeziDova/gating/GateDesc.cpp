#include "VeziDova/gating/GateDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The test of a display-space form: the event's values are mapped through
// the axis transforms and `inside` decides on the mapped point. y is 0 when
// HasY is false, and is mapped all the same. Blocks map the values of events
// inside the columns only.
template <bool HasY, class Inside>
struct MappedTest {
    const float* xs;
    const float* ys;
    size_t limit;
    const PlotTransform::DirectMap* tx;
    const PlotTransform::DirectMap* ty;
    Inside inside;

    bool operator()(int64_t i) const {
        if (static_cast<uint64_t>(i) >= limit) return false;
        const double x = xs[i];
        double y = 0;
        if constexpr (HasY) y = ys[i];
        return inside((*tx)(x), (*ty)(y));
    }
    void mapBlock(const int32_t* indices, size_t count, double* u, double* v) const {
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
    bool decide(int32_t i, double u, double v) const {
        return static_cast<uint64_t>(static_cast<int64_t>(i)) < limit && inside(u, v);
    }
};

// Runs `run` with the display-space test of `inside` (always reading y when
// there is a column). Mappings that go through a function object of unknown
// kind are called one event at a time, for events inside the columns only.
template <class Inside, class Run>
auto runMappedTest(const Columns& c, const PlotTransform::DirectMap& tx, const PlotTransform::DirectMap& ty,
                   Inside inside, const Run& run) {
    if (tx.isDirect() && ty.isDirect()) {
        if (c.y) return run(MappedTest<true, Inside>{c.x, c.y, c.limit, &tx, &ty, inside});
        return run(MappedTest<false, Inside>{c.x, nullptr, c.xSize, &tx, &ty, inside});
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

// Builds the gate's test once (kind and form decided here, not per event) and
// hands it to run. Only for kinds that classify, on reachable channels.
template <class Run>
auto classify(const GateDesc& d, size_t events, std::span<const float> xs, std::optional<std::span<const float>> ys,
              const Run& run) {
    const Columns cols(xs, ys);
    const GateKind kind = d.kind();

    if (isBoxKind(kind)) {
        const double x0 = d.x0, x1 = d.x1, y0 = d.y0, y1 = d.y1;
        if (cols.y) {
            return runTest(cols, true,
                           [=](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }, run);
        }
        return runTest(cols, false, [=](double x, double) { return x0 <= x && x <= x1; }, run);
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
            if (banded) {
                return runMappedTest(cols, tx, ty, [banded](double u, double v) { return banded->contains(u, v); },
                                     run);
            }
            return runMappedTest(
                cols, tx, ty, [points](double u, double v) { return MetalGating::pointInPolygon(u, v, points); }, run);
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
        return runTest(cols, false, [=](double x, double) { return x0 <= x && x <= x1; }, run);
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
