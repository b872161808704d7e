#include "VeziDova/gating/GateDesc.h"

#include <algorithm>
#include <cmath>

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

// Runs `run` with the test of `inside`, reading y only when useY is set and
// a y column is there.
template <class Inside, class Run>
EventIndexList runTest(const Columns& c, bool useY, Inside inside, const Run& run) {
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

// Builds the gate's test once (kind and form decided here, not per event) and
// hands it to run; a kind that does not classify returns the input.
template <class Run>
EventIndexList classify(const GateDesc& d, std::span<const int32_t> indices, std::span<const float> xs,
                        std::optional<std::span<const float>> ys, const Run& run) {
    if (!d.classifies()) return EventIndexList(indices.begin(), indices.end());
    if (d.badChannel) return {};
    const Columns cols(xs, ys);
    const std::string& type = d.type;

    if (type == "rect" || type == "quad") {
        const double x0 = d.x0, x1 = d.x1, y0 = d.y0, y1 = d.y1;
        if (cols.y) {
            return runTest(cols, true,
                           [=](double x, double y) { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }, run);
        }
        return runTest(cols, false, [=](double x, double) { return x0 <= x && x <= x1; }, run);
    }
    if (type == "poly" || type == "freehand") {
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
        if (!d.polyDisp.empty() && d.xTrans && d.yTrans) {
            const auto& tx = d.xTrans->toDisp;
            const auto& ty = d.yTrans->toDisp;
            const std::span<const CGPoint> points = d.polyDisp;
            return runTest(
                cols, true,
                [&tx, &ty, points](double x, double y) { return MetalGating::pointInPolygon(tx(x), ty(y), points); },
                run);
        }
        const std::span<const CGPoint> points = d.poly;
        return runTest(cols, true, [points](double x, double y) { return MetalGating::pointInPolygon(x, y, points); },
                       run);
    }
    if (type == "ellipse") {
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
            const auto& tx = d.xTrans->toDisp;
            const auto& ty = d.yTrans->toDisp;
            return runTest(cols, true, [&tx, &ty, rule](double x, double y) { return rule(tx(x), ty(y)); }, run);
        }
        return runTest(cols, true, rule, run);
    }
    if (type == "range") {
        const double x0 = d.x0, x1 = d.x1;
        return runTest(cols, false, [=](double x, double) { return x0 <= x && x <= x1; }, run);
    }
    // "bisector"
    const double c = d.c;
    if (d.sideHi) return runTest(cols, false, [=](double x, double) { return x >= c; }, run);
    return runTest(cols, false, [=](double x, double) { return x < c; }, run);
}

}  // namespace

bool GateDesc::classifies() const {
    return type == "rect" || type == "quad" || type == "poly" || type == "freehand" || type == "ellipse" ||
           type == "range" || type == "bisector";
}

bool GateDesc::ellipseContains(double x, double y) const { return EllipseRule(*this)(x, y); }

EventIndexList GateDesc::selectEvents(std::span<const int32_t> indices, std::span<const float> x,
                                      std::optional<std::span<const float>> y, bool parallel) const {
    return classify(*this, indices, x, y, [&](const auto& test) {
        return MetalGating::filterIndicesWith(indices, test, parallel);
    });
}

EventIndexList GateDesc::selectEventsSerial(std::span<const int32_t> indices, std::span<const float> x,
                                            std::optional<std::span<const float>> y) const {
    return classify(*this, indices, x, y, [&](const auto& test) {
        EventIndexList out;
        out.reserve(indices.size());
        for (int32_t i : indices) {
            if (test(static_cast<int64_t>(i))) out.push_back(i);
        }
        return out;
    });
}
