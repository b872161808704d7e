// The vector geometry against Clipper measured in the same run:
// - union of 200 overlapping shapes (ellipses, turned rectangles, polygons,
//   Bézier blobs) over 2000 × 2000 design pixels, and decomposition of 64,
//   against Clipper's union of the same outlines (64 points per curve);
//   targets: union under 60 ms on 8 cores and within 4× of Clipper,
//   decomposition under 250 ms;
// - intersection of a 20,000-vertex and a 2,000-vertex non-convex polygon
//   against Clipper's intersection, with the plain edge-pair loop beside it;
// - fill regions and hole bridging of 10,000 rings (5,000 holed squares,
//   even-odd) against Clipper's even-odd PolyTree;
//   targets for both: within 2× of Clipper.

#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/geometry/tests/ClipperReference.h"
#include "VeziDova/geometry/tests/RandomShapes.h"
#include "base/Dispatch.h"

namespace {

// The generator is local, so the same count and seed rebuild the same shapes within a run. The
// raster and Clipper benchmarks rely on this: passing the same pair, such as 200 and 200, gives
// both engines the same work.
std::vector<Annotation> scatteredShapes(int count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(250, 1750);
    const RandomShapes::Kind kinds[] = {RandomShapes::Kind::ellipse, RandomShapes::Kind::rect,
                                        RandomShapes::Kind::polygon, RandomShapes::Kind::blob};
    std::vector<Annotation> shapes;
    // The kinds take turns, so 200 shapes hold 50 of each. The braces fix the order of the draws,
    // x before y.
    for (int i = 0; i < count; ++i) shapes.push_back(RandomShapes::make(rng, kinds[i % 4], {u(rng), u(rng)}, 50, 500));
    return shapes;
}

// Turns every path to positive orientation before they are pooled. Under the nonzero rule two
// overlapping paths of opposite direction would count +1 - 1 = 0 and leave their overlap empty;
// with equal directions it counts 2 and stays filled.
ClipperLib::Paths outlinePaths(const std::vector<Annotation>& shapes) {
    ClipperLib::Paths all;
    for (const Annotation& a : shapes) {
        for (auto& p : ClipperReference::paths(ShapeOutlines::outline(a))) {
            if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
            all.push_back(std::move(p));
        }
    }
    return all;
}

// The argument is the number of worker threads; 0 means one per processor.
void BM_RasterUnion200(benchmark::State& state) {
    const auto shapes = scatteredShapes(200, 200);
    // The worker count outlives this function, so it is set before the timed loop and put back to
    // 0 after it; otherwise the single-worker run would slow down the benchmarks that follow.
    base::setWorkerCountForTesting(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(VectorBoolean::combineByRaster("union", shapes));
    base::setWorkerCountForTesting(0);
}
// Wall-clock time is reported because the work may be spread over workers, whose time the main
// thread's CPU clock would not show.
BENCHMARK(BM_RasterUnion200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClipperUnion200(benchmark::State& state) {
    // Flattening, scaling and orienting happen here, outside the timed loop, so the figure covers
    // only what unite does.
    const ClipperLib::Paths paths = outlinePaths(scatteredShapes(200, 200));
    for (auto _ : state) benchmark::DoNotOptimize(ClipperReference::unite(paths, ClipperLib::pftNonZero));
}
BENCHMARK(BM_ClipperUnion200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RasterDecompose64(benchmark::State& state) {
    const auto shapes = scatteredShapes(64, 64);
    base::setWorkerCountForTesting(static_cast<size_t>(state.range(0)));
    size_t pieces = 0;
    // Keeps the piece count of the last pass. It is published as a counter beside the time, so a
    // change in speed can be told from a change in the result.
    for (auto _ : state) pieces = VectorBoolean::combineByRaster("decompose", shapes).size();
    base::setWorkerCountForTesting(0);
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_RasterDecompose64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clipper's side of the 64-shape comparison is a plain union, not a decomposition; the count and
// seed match those of the raster run.
void BM_ClipperUnion64(benchmark::State& state) {
    const ClipperLib::Paths paths = outlinePaths(scatteredShapes(64, 64));
    for (auto _ : state) benchmark::DoNotOptimize(ClipperReference::unite(paths, ClipperLib::pftNonZero));
}
BENCHMARK(BM_ClipperUnion64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Star polygons: simple, non-convex, with many reflex vertices.
PolygonIntersect::Polygon star(size_t n, CGPoint c, double r, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.5, 1.0);
    PolygonIntersect::Polygon p;
    for (size_t i = 0; i < n; ++i) {
        // The angle grows strictly through one full turn, so each edge stays in its own sector
        // around the centre and no two edges can cross, whatever the radii. With n = 4 the angles
        // are 0, 90, 180 and 270 degrees.
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        // The radius lies between half of r and r, drawn anew for each vertex; for r = 1000 that
        // is 500 to 1000. The jumps between neighbours make the reflex vertices.
        const double q = r * u(rng);
        p.push_back({c.x + q * std::cos(t), c.y + q * std::sin(t)});
    }
    return p;
}

// Built on the first call and then shared by reference, so the intersection benchmarks all work on
// identical vertices.
const PolygonIntersect::Polygon& bigStar() {
    static const auto p = star(20000, {0, 0}, 1000, 1);
    return p;
}
// The centre lies 500 units from the origin (400² + 300² = 500²) and the radii run from 450 to
// 900, against 500 to 1000 for the big star. Neither star can hold the other, so the outlines
// really cross.
const PolygonIntersect::Polygon& smallStar() {
    static const auto p = star(2000, {400, 300}, 900, 2);
    return p;
}

void BM_Intersect20000x2000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PolygonIntersect::intersect(bigStar(), smallStar()));
}
BENCHMARK(BM_Intersect20000x2000)->Unit(benchmark::kMillisecond);

void BM_IntersectPlainLoop20000x2000(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(PolygonIntersect::greinerHormann(bigStar(), smallStar(), SearchMode::plain));
    }
}
// The iteration count is fixed because the plain loop faces 20,000 × 2,000 = 40 million edge pairs
// a pass; left to itself, the library would choose how often to repeat it.
BENCHMARK(BM_IntersectPlainLoop20000x2000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ClipperIntersect20000x2000(benchmark::State& state) {
    ClipperLib::Paths a = ClipperReference::paths({bigStar()}), b = ClipperReference::paths({smallStar()});
    for (auto _ : state) {
        // Clipper keeps the paths it is given, so each pass needs a new object: a reused one would
        // gather duplicates, which cancel out under the even-odd rule. Adding the paths is
        // therefore part of the measured time.
        ClipperLib::Clipper c;
        c.AddPaths(a, ClipperLib::ptSubject, true);
        c.AddPaths(b, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ClipperIntersect20000x2000)->Unit(benchmark::kMillisecond);

// 5,000 squares of side 8 with a square hole of side 4, on a 100 × 50 lattice.
std::vector<PathFillRegions::Ring> holedSquares() {
    std::vector<PathFillRegions::Ring> rings;
    auto square = [&](double x, double y, double s) {
        PathFillRegions::Ring r;
        r.start = {x, y};
        r.commands = {PathFillRegions::Cmd::line({x + s, y}), PathFillRegions::Cmd::line({x + s, y + s}),
                      PathFillRegions::Cmd::line({x, y + s}), PathFillRegions::Cmd::line({x, y})};
        // The same ring as the commands above, but the commands return to the start with a fourth
        // line while the flattened form leaves the closing point out.
        r.flattened = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
        rings.push_back(std::move(r));
    };
    for (int i = 0; i < 5000; ++i) {
        // Integer division picks the row: i = 101 gives x = 10, y = 10. A pitch of 10 for squares
        // of side 8 leaves a gap of 2, so neighbours never touch.
        const double x = (i % 100) * 10, y = (i / 100) * 10;
        square(x, y, 8);
        // Inset by 2 on each side, 8 - 2 × 2 = 4. Both squares run the same way round, so only the
        // even-odd rule makes the inner one a hole; nonzero would fill it.
        square(x + 2, y + 2, 4);
    }
    return rings;
}

void BM_FillRegionsAndBridges10000(benchmark::State& state) {
    const auto rings = holedSquares();
    for (auto _ : state) {
        // Bridging runs on each region inside the timed loop, so the figure is the sum of both
        // steps.
        for (const PathFillRegions::Region& region : PathFillRegions::fillRegions(rings, true)) {
            benchmark::DoNotOptimize(PathFillRegions::bridgeHoles(region));
        }
    }
}
BENCHMARK(BM_FillRegionsAndBridges10000)->Unit(benchmark::kMillisecond);

void BM_FillRegionsPlainScan10000(benchmark::State& state) {
    const auto rings = holedSquares();
    for (auto _ : state) benchmark::DoNotOptimize(PathFillRegions::fillRegions(rings, true, SearchMode::plain));
}
// One pass only, for the same reason as the plain intersection loop: its repeat count is not left
// to the library.
BENCHMARK(BM_FillRegionsPlainScan10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ClipperPolyTree10000(benchmark::State& state) {
    ClipperLib::Paths paths;
    for (const auto& r : holedSquares()) {
        for (auto& p : ClipperReference::paths({r.flattened})) paths.push_back(std::move(p));
    }
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        // The tree records which contour lies inside which, the counterpart of regions with their
        // holes; a flat path list would leave that nesting out of the comparison.
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        benchmark::DoNotOptimize(tree.Total());
    }
}
BENCHMARK(BM_ClipperPolyTree10000)->Unit(benchmark::kMillisecond);

}  // namespace
