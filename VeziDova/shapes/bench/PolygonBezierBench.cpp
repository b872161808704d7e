// The polygon-to-Bézier preview: 200 selected polygon outlines of 500 points
// each (100 jittered wavy circles, 100 jittered stars, made from a fixed
// seed) fitted with the adjust panel's settings by the preview's own code,
// one outline per task of a concurrent loop, as on every move of the angle
// slider.
//
// The reference, measured in the same run, is the same 200 fits in a plain
// serial loop. The targets: a preview under 16 ms (one frame), and at least
// four times the speed of the loop (BM_PreviewSerialLoop time /
// BM_PreviewConcurrent time; BM_PreviewConcurrent reports it as the counter
// "speedup" when the loop ran first in the same process). Times are medians
// of wall-clock iterations: the machine these run on is shared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "VeziDova/shapes/PolygonBezierPreview.h"

namespace {

constexpr size_t kOutlines = 200;
constexpr size_t kPoints = 500;
constexpr double kCornerAngle = 150;  // where the panel's slider starts

// Uniform in [-1, 1) from the generator's raw bits, the same on every library.
double jitter(std::mt19937& rng) { return static_cast<double>(rng()) / 2147483648.0 - 1.0; }

Annotation polygon(std::vector<std::vector<double>> points) {
    Annotation a;
    a.type = "polygon";
    a.closed = true;
    a.color = "#1f4e79";
    a.size = 1.5;
    a.points = std::move(points);
    return a;
}

// A circle whose radius swings with a few lobes, every point jittered.
Annotation wavyCircle(std::mt19937& rng, size_t index) {
    const double cx = 100 + 40.0 * static_cast<double>(index % 10), cy = 100 + 30.0 * static_cast<double>(index / 10);
    const double r = 60 + 20 * (jitter(rng) + 1), lobes = 3 + static_cast<double>(index % 5);
    std::vector<std::vector<double>> pts;
    for (size_t i = 0; i < kPoints; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i) / kPoints;
        const double rr = r * (1 + 0.12 * std::sin(lobes * a)) + 0.4 * jitter(rng);
        pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return polygon(std::move(pts));
}

// A star of five to nine tips, its edges sampled evenly, every point jittered.
Annotation star(std::mt19937& rng, size_t index) {
    const size_t tips = 5 + index % 5;
    const double cx = 100 + 40.0 * static_cast<double>(index % 10), cy = 400 + 30.0 * static_cast<double>(index / 10);
    const double outer = 80 + 20 * (jitter(rng) + 1), inner = outer * 0.45;
    std::vector<std::array<double, 2>> corners;
    for (size_t k = 0; k < 2 * tips; ++k) {
        const double a = std::numbers::pi * static_cast<double>(k) / static_cast<double>(tips);
        const double rr = k % 2 ? inner : outer;
        corners.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    std::vector<std::vector<double>> pts;
    const size_t perEdge = kPoints / corners.size();
    for (size_t k = 0; pts.size() < kPoints; ++k) {
        const auto& p = corners[k % corners.size()];
        const auto& q = corners[(k + 1) % corners.size()];
        for (size_t s = 0; s < perEdge && pts.size() < kPoints; ++s) {
            const double t = static_cast<double>(s) / static_cast<double>(perEdge);
            pts.push_back({p[0] + t * (q[0] - p[0]) + 0.3 * jitter(rng), p[1] + t * (q[1] - p[1]) + 0.3 * jitter(rng)});
        }
    }
    return polygon(std::move(pts));
}

const std::vector<Annotation>& selection() {
    static const std::vector<Annotation> outlines = [] {
        std::mt19937 rng(20240611);
        std::vector<Annotation> out;
        for (size_t i = 0; i < kOutlines; ++i) out.push_back(i % 2 ? star(rng, i / 2) : wavyCircle(rng, i / 2));
        return out;
    }();
    return outlines;
}


double medianOf(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Median wall time of the serial loop, once it has run.
double gLoopSeconds = 0;

size_t nodeCount(const std::vector<Annotation>& results) {
    size_t n = 0;
    for (const auto& r : results) n += r.nodes ? r.nodes->size() : 0;
    return n;
}

void BM_PreviewSerialLoop(benchmark::State& state) {
    const auto& outlines = selection();
    std::vector<Annotation> results(outlines.size());
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < outlines.size(); ++i) results[i] = PolygonBezierPreview::fitted(outlines[i], kCornerAngle);
        benchmark::DoNotOptimize(results.data());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    gLoopSeconds = medianOf(seconds);
    state.counters["median_ms"] = gLoopSeconds * 1e3;
    state.counters["nodes"] = static_cast<double>(nodeCount(results));
}

void BM_PreviewConcurrent(benchmark::State& state) {
    const auto& outlines = selection();
    std::vector<Annotation> results;
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        results = PolygonBezierPreview::fitAll(outlines, kCornerAngle);
        benchmark::DoNotOptimize(results.data());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = medianOf(seconds);
    state.counters["median_ms"] = median * 1e3;
    if (gLoopSeconds > 0) state.counters["speedup"] = gLoopSeconds / median;
    state.counters["nodes"] = static_cast<double>(nodeCount(results));
}

// Registered first, so that the concurrent preview can report its speed-up.
BENCHMARK(BM_PreviewSerialLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewConcurrent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
