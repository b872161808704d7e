// ctest-labels: fcs-trust
// A display-space polygon turns away the events outside its bounding box
// before their values are mapped, and keeps those deep inside it without
// their mapping, by limits found in data space; on long lists a grid of
// cells over the box decides every event whose cell no edge crosses, again
// without its mapping. Whatever the
// scale, the events it keeps must be exactly those that mapping every event
// and testing it by the even-odd rule keeps: at the box's edges, at the
// vertices, for values no scale holds (NaN, infinities, the float range's
// ends), on one thread and split over workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/gating/GateDesc.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/PlotTransform.h"
#include "base/Dispatch.h"

namespace {

struct Scale {
    const char* name;
    const char* kind;
    PlotTransform::Params params;
};

void PrintTo(const Scale& s, std::ostream* os) { *os << s.name; }

struct Shape {
    const char* name;
    std::vector<CGPoint> data;  // vertices in data space
};

std::vector<float> around(double v) {
    const auto f = static_cast<float>(v);
    return {f, std::nextafter(f, -INFINITY), std::nextafter(f, INFINITY),
            std::nextafter(std::nextafter(f, -INFINITY), -INFINITY), std::nextafter(std::nextafter(f, INFINITY), INFINITY)};
}

// A data value that the scale maps to about u, by bisection (a scale
// either rises or falls).
double dataAt(const PlotTransform& t, double u) {
    double lo = -1e7, hi = 1e7;
    const bool rising = t.toDisp(hi) > t.toDisp(lo);
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        ((t.toDisp(mid) < u) == rising ? lo : hi) = mid;
    }
    return lo;
}

class PolygonDataBox : public ::testing::TestWithParam<Scale> {
protected:
    void TearDown() override {
        MetalGating::setActiveProcessorCountForTesting(0);
        base::setWorkerCount(0);
    }
};

TEST_P(PolygonDataBox, KeepsExactlyTheEventsThatMappingEveryEventKeeps) {
    const Scale& scale = GetParam();
    const PlotTransform t = PlotTransform::make(scale.kind, scale.params, 262144);
    const std::vector<Shape> shapes = {
        {"quadrilateral over the bulk", {{5000, 8000}, {170000, 30000}, {150000, 190000}, {20000, 140000}}},
        {"triangle about zero", {{-500, -300}, {2000, -100}, {800, 3000}}},
        {"thin sliver", {{1000, 1000}, {1001, 250000}, {1002, 1000}}},
        // Events deep inside a polygon are kept without their mapping: a
        // concave star whose vertex mean lies inside.
        {"concave star",
         {{60000, 20000}, {75000, 55000}, {110000, 60000}, {80000, 80000}, {90000, 120000}, {60000, 95000},
          {30000, 120000}, {40000, 80000}, {10000, 60000}, {45000, 55000}}},
    };
    for (const Shape& shape : shapes) {
        GateDesc d;
        d.type = "poly";
        d.poly = shape.data;
        for (const CGPoint& p : shape.data) d.polyDisp.push_back({t.toDisp(p.x), t.toDisp(p.y)});
        d.xTrans = t;
        d.yTrans = t;

        // Random events over the whole plot and beyond, every vertex value
        // with its neighbouring floats on each axis, and the values no
        // scale holds.
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> spread(-30000, 300000);
        std::vector<float> xs, ys;
        for (int i = 0; i < 60000; ++i) {
            xs.push_back(static_cast<float>(spread(rng)));
            ys.push_back(static_cast<float>(spread(rng)));
        }
        // As many again over the shape's own box and a tenth beyond it.
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        for (const CGPoint& p : shape.data)
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        std::uniform_real_distribution<double> nearX(x0 - (x1 - x0) / 10, x1 + (x1 - x0) / 10);
        std::uniform_real_distribution<double> nearY(y0 - (y1 - y0) / 10, y1 + (y1 - y0) / 10);
        for (int i = 0; i < 60000; ++i) {
            xs.push_back(static_cast<float>(nearX(rng)));
            ys.push_back(static_cast<float>(nearY(rng)));
        }
        std::vector<float> special;
        for (const CGPoint& p : shape.data)
            for (double v : {p.x, p.y})
                for (float f : around(v)) special.push_back(f);
        for (float f : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY,
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 1e-30f, -1e-30f})
            special.push_back(f);
        std::uniform_int_distribution<size_t> pick(0, special.size() - 1);
        for (float a : special)
            for (float b : special) {
                xs.push_back(a);
                ys.push_back(b);
            }
        // Across the middle on fine steps, through wherever a square of
        // sure events ends.
        const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        for (int i = -20000; i < 20000; ++i) {
            const double step = (x1 - x0) / 40000;
            xs.push_back(static_cast<float>(mx + i * step));
            ys.push_back(static_cast<float>(my + (i % 7) * step));
            xs.push_back(static_cast<float>(mx + (i % 5) * step));
            ys.push_back(static_cast<float>(my + i * (y1 - y0) / 40000));
        }
        // Along every edge in display space, a hair to either side of it and
        // on it, where the grid's cells must leave the events to the rule.
        for (size_t e = 0; e < d.polyDisp.size(); ++e) {
            const CGPoint p = d.polyDisp[e], q = d.polyDisp[(e + 1) % d.polyDisp.size()];
            for (int i = 0; i <= 4000; ++i) {
                const double f = i / 4000.0;
                for (double off : {-1e-4, -1e-7, 0.0, 1e-7, 1e-4}) {
                    xs.push_back(static_cast<float>(dataAt(t, p.x + (q.x - p.x) * f + off)));
                    ys.push_back(static_cast<float>(dataAt(t, p.y + (q.y - p.y) * f - off)));
                }
            }
        }
        for (int i = 0; i < 20000; ++i) {
            xs.push_back(special[pick(rng)]);
            ys.push_back(static_cast<float>(spread(rng)));
            xs.push_back(static_cast<float>(spread(rng)));
            ys.push_back(special[pick(rng)]);
        }

        EventIndexList expected;
        for (size_t i = 0; i < xs.size(); ++i)
            if (MetalGating::pointInPolygon(t.toDisp(xs[i]), t.toDisp(ys[i]), d.polyDisp))
                expected.push_back(static_cast<int32_t>(i));
        ASSERT_GT(expected.size(), 100u) << shape.name << ": the polygon must hold some events";
        ASSERT_LT(expected.size(), xs.size() / 2) << shape.name << ": and leave most out";

        const EventIndexList all = MetalGating::allIndices(static_cast<int64_t>(xs.size()));
        EXPECT_EQ(d.selectEvents(all, xs, ys, false), expected) << scale.name << ", " << shape.name << ", one thread";
        MetalGating::setActiveProcessorCountForTesting(4);
        base::setWorkerCount(4);
        EXPECT_EQ(d.selectEvents(all, xs, ys, true), expected) << scale.name << ", " << shape.name << ", split";
        std::vector<int32_t> into(xs.size());
        std::vector<int32_t> staging(xs.size());
        const size_t kept = d.selectInto(nullptr, xs.size(), xs, ys, true, into.data(), staging.data());
        into.resize(kept);
        EXPECT_EQ(into, expected) << scale.name << ", " << shape.name << ", into reused storage";
        EXPECT_EQ(d.selectAll(static_cast<int64_t>(xs.size()), xs, ys, true), expected)
            << scale.name << ", " << shape.name << ", every event without a list";
        MetalGating::setActiveProcessorCountForTesting(0);
        base::setWorkerCount(0);
    }
}

// A column shorter than the list (read later than the count): the events
// past its end are outside, those before it as the rule says, whichever of
// the two columns is short and however the list is split.
TEST_P(PolygonDataBox, EventsPastTheEndOfAShortColumnAreOutside) {
    const Scale& scale = GetParam();
    const PlotTransform t = PlotTransform::make(scale.kind, scale.params, 262144);
    GateDesc d;
    d.type = "poly";
    d.poly = {{5000, 8000}, {170000, 30000}, {150000, 190000}, {20000, 140000}};
    for (const CGPoint& p : d.poly) d.polyDisp.push_back({t.toDisp(p.x), t.toDisp(p.y)});
    d.xTrans = t;
    d.yTrans = t;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> spread(-30000, 300000);
    constexpr size_t kEvents = 300000, kShort = kEvents - 4321;
    std::vector<float> longer, shorter;
    for (size_t i = 0; i < kEvents; ++i) longer.push_back(static_cast<float>(spread(rng)));
    for (size_t i = 0; i < kShort; ++i) shorter.push_back(static_cast<float>(spread(rng)));
    // The first event deep inside: a reading of the events past the end
    // that fell back on it would keep them.
    longer[0] = shorter[0] = 90000;
    const EventIndexList all = MetalGating::allIndices(static_cast<int64_t>(kEvents));
    for (const bool shortX : {true, false}) {
        const std::vector<float>& xs = shortX ? shorter : longer;
        const std::vector<float>& ys = shortX ? longer : shorter;
        EventIndexList expected;
        for (size_t i = 0; i < kShort; ++i)
            if (MetalGating::pointInPolygon(t.toDisp(xs[i]), t.toDisp(ys[i]), d.polyDisp))
                expected.push_back(static_cast<int32_t>(i));
        ASSERT_GT(expected.size(), 1000u) << scale.name;
        ASSERT_EQ(expected.front(), 0) << scale.name << ": the first event must be inside";
        const char* which = shortX ? "short x" : "short y";
        EXPECT_EQ(d.selectEvents(all, xs, ys, false), expected) << scale.name << ", " << which << ", one thread";
        MetalGating::setActiveProcessorCountForTesting(4);
        base::setWorkerCount(4);
        EXPECT_EQ(d.selectEvents(all, xs, ys, true), expected) << scale.name << ", " << which << ", split";
        EXPECT_EQ(d.selectAll(static_cast<int64_t>(kEvents), xs, ys, true), expected)
            << scale.name << ", " << which << ", every event without a list";
        MetalGating::setActiveProcessorCountForTesting(0);
        base::setWorkerCount(0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PolygonDataBox,
    ::testing::Values(Scale{"linear", "linear", {{"linMin", -5000}, {"linMax", 262144}}},
                      Scale{"linear reversed", "linear", {{"linMin", 262144}, {"linMax", 1000}}},
                      Scale{"log", "log", {}}, Scale{"log 100 to 10^5", "log", {{"logMin", 100}, {"logMax", 1e5}}},
                      Scale{"biexponential", "biex", {}},
                      Scale{"biexponential narrow", "biex", {{"fjWidth", -1}, {"fjPos", 2}, {"fjNeg", 1}}}),
    [](const ::testing::TestParamInfo<Scale>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
