#include "VeziDova/plot/MetalDensityComputeContour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/Dispatch.h"

namespace MDC = MetalDensityCompute;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const MDC::AxisMap kIdentity = [](double v) { return v; };

// Grid cell centres of a 2 × 2 grid over a 100 × 100 plot area at the origin
// lie at 25 and 75, so the edges of the one square run between them.
const PlotGPUData::Area kSquareArea{0, 0, 100, 100};

struct Segment {
    Float2 from;
    Float2 to;
};

// The centre line of each quad: vertices 0 and 1 straddle P0, 2 and 5
// straddle P1.
std::vector<Segment> segments(const std::vector<GeomVertexGPU>& v) {
    std::vector<Segment> out;
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
        out.push_back(
            {{(v[i].position.x + v[i + 1].position.x) / 2, (v[i].position.y + v[i + 1].position.y) / 2},
             {(v[i + 2].position.x + v[i + 5].position.x) / 2, (v[i + 2].position.y + v[i + 5].position.y) / 2}});
    }
    return out;
}

void expectNear(Float2 got, Float2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

TEST(ContourLevels, FractionsForEachCount) {
    struct Case {
        int64_t count;
        std::vector<double> fractions;
    } cases[] = {
        {6, {0.05, 0.15, 0.3, 0.5, 0.7, 0.9}},
        {5, {0.05, 0.2625, 0.475, 0.6875, 0.9}},
        {3, {0.05, 0.475, 0.9}},
        {2, {0.05, 0.9}},
        {1, {0.05, 0.9}},
        {0, {0.05, 0.9}},
        {-4, {0.05, 0.9}},
        {std::numeric_limits<int64_t>::min(), {0.05, 0.9}},
    };
    for (const Case& c : cases) {
        const auto got = MDC::contourLevels(c.count);
        ASSERT_EQ(got.size(), c.fractions.size()) << c.count;
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.fractions[k], 1e-15) << c.count << " level " << k;
    }
    EXPECT_EQ(&MDC::defaultContourLevels(), &MDC::defaultContourLevels());
    // A level count from a file cannot ask for unbounded work.
    const auto many = MDC::contourLevels(1'000'000'000);
    ASSERT_EQ(many.size(), static_cast<size_t>(MDC::kMaxContourLevels));
    EXPECT_DOUBLE_EQ(many.front(), 0.05);
    EXPECT_DOUBLE_EQ(many.back(), 0.9);
}

TEST(ContourLines, SaddlesJoinThroughAHighCentreOnly) {
    struct Case {
        const char* what;
        std::vector<double> grid;  // bl, br, tl, tr (row 0 is the bottom)
        double level;
        std::vector<Segment> want;
    } cases[] = {
        {"bl and tr inside, centre at the level", {4, 0, 0, 4}, 2, {{{25, 50}, {50, 25}}, {{50, 75}, {75, 50}}}},
        {"bl and tr inside, centre below",
         {4, 0, 0, 4},
         2.5,
         {{{25, 56.25f}, {43.75f, 75}}, {{75, 43.75f}, {56.25f, 25}}}},
        {"br and tl inside, centre at the level", {0, 4, 4, 0}, 2, {{{25, 50}, {50, 75}}, {{75, 50}, {50, 25}}}},
        {"br and tl inside, centre below",
         {0, 4, 4, 0},
         2.5,
         {{{56.25f, 75}, {75, 56.25f}}, {{25, 43.75f}, {43.75f, 25}}}},
    };
    for (const Case& c : cases) {
        const double levels[] = {1};
        const auto v = MDC::contourVertices(c.grid, 2, c.level, kSquareArea, levels, 1, true);
        const auto got = segments(v);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            expectNear(got[i].from, c.want[i].from, c.what);
            expectNear(got[i].to, c.want[i].to, c.what);
        }
    }
}

TEST(ContourLines, EachCaseGivesItsSegment) {
    // Corner values 1 inside, 0 outside, level 0.5: every crossing is mid-edge.
    const Float2 left{25, 50}, bottom{50, 75}, right{75, 50}, top{50, 25};
    struct Case {
        int kind;
        Segment want;
    } cases[] = {
        {1, {left, bottom}}, {14, {left, bottom}}, {2, {bottom, right}}, {13, {bottom, right}},
        {3, {left, right}},  {12, {left, right}},  {4, {right, top}},    {11, {right, top}},
        {6, {bottom, top}},  {9, {bottom, top}},   {7, {left, top}},     {8, {left, top}},
    };
    for (const Case& c : cases) {
        // Grid order: bl, br, tl, tr; case bits: bl 1, br 2, tr 4, tl 8.
        const std::vector<double> grid{double(c.kind & 1), double(c.kind >> 1 & 1), double(c.kind >> 3 & 1),
                                       double(c.kind >> 2 & 1)};
        const double levels[] = {0.5};
        const auto got = segments(MDC::contourVertices(grid, 2, 1, kSquareArea, levels, 1, true));
        ASSERT_EQ(got.size(), 1u) << c.kind;
        expectNear(got[0].from, c.want.from, "from");
        expectNear(got[0].to, c.want.to, "to");
    }
    for (double v : {0.0, 1.0}) {  // cases 0 and 15
        const std::vector<double> flat(4, v);
        const double levels[] = {0.5};
        EXPECT_TRUE(MDC::contourVertices(flat, 2, 1, kSquareArea, levels, 1, true).empty()) << v;
    }
}

TEST(ContourLines, FlatGridsDrawNothing) {
    const std::vector<double> grid(16, 3.0);
    const double atLevel[] = {0.3};  // 0.3 × 10 = 3: every corner inside
    EXPECT_TRUE(MDC::contourVertices(grid, 4, 10, kSquareArea, atLevel, 1, false).empty());
    const double above[] = {0.9};
    EXPECT_TRUE(MDC::contourVertices(grid, 4, 10, kSquareArea, above, 1, false).empty());
}

TEST(ContourLines, NearlyEqualSamplesCrossAtTheMiddle) {
    // br is just inside, bl a hair below the level: the crossing would be at
    // p = 1; equal-enough samples put it in the middle of the edge instead.
    const std::vector<double> grid{1 - 1e-13, 1, 0, 0};
    const double levels[] = {1};
    const auto got = segments(MDC::contourVertices(grid, 2, 1, kSquareArea, levels, 1, true));
    ASSERT_EQ(got.size(), 1u);
    expectNear(got[0].from, {50, 75}, "bottom crossing");
}

TEST(ContourLines, QuadsAreLineWidthWideAroundTheSegment) {
    // Case 3 (bottom corners inside): a horizontal segment from left to right.
    const std::vector<double> grid{1, 1, 0, 0};
    const double levels[] = {0.5};
    const auto v = MDC::contourVertices(grid, 2, 1, kSquareArea, levels, 4, true);
    ASSERT_EQ(v.size(), 6u);
    // d = (50, 0); the normal (-dy, dx)/len · 2 = (0, 2).
    const Float2 want[] = {{25, 52}, {25, 48}, {75, 52}, {75, 52}, {25, 48}, {75, 48}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, want[i]) << i;
        EXPECT_EQ(v[i].packedColor, 0xFF000000u);
    }
    // A segment too short to see is dropped: a plot area of no width.
    EXPECT_TRUE(MDC::contourVertices(grid, 2, 1, PlotGPUData::Area{0, 0, 0, 0}, levels, 4, true).empty());
    // So is geometry that is not a number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MDC::contourVertices(grid, 2, 1, PlotGPUData::Area{nan, 0, 100, 100}, levels, 4, true).empty());
}

TEST(ContourLines, LevelColoursRunAlongTheRamp) {
    // A bump that every level crosses.
    std::vector<double> grid(9, 0.0);
    grid[4] = 10;
    const double half[] = {0.5};
    const auto one = MDC::contourVertices(grid, 3, 10, kSquareArea, half, 1, false);
    ASSERT_FALSE(one.empty());
    for (const auto& v : one) EXPECT_EQ(v.packedColor, 0xFF800000u);  // dark blue

    const auto levels = MDC::contourLevels(6);
    const auto six = MDC::contourVertices(grid, 3, 10, kSquareArea, levels, 1, false);
    ASSERT_FALSE(six.empty());
    EXPECT_EQ(six.front().packedColor, 0xFF800000u);
    EXPECT_EQ(six.back().packedColor, 0xFF000080u);  // dark red
    // Levels come in list order: one level's vertices, then the next's.
    std::vector<GeomVertexGPU> byLevel;
    for (double f : levels) {
        const double single[] = {f};
        const auto part = MDC::contourVertices(grid, 3, 10, kSquareArea, single, 1, true);
        byLevel.insert(byLevel.end(), part.begin(), part.end());
    }
    const auto mono = MDC::contourVertices(grid, 3, 10, kSquareArea, levels, 1, true);
    EXPECT_TRUE(mono == byLevel);
}

TEST(ContourLines, DegenerateInputsDrawNothing) {
    const std::vector<double> grid(16, 1.0);
    const double levels[] = {0.5};
    EXPECT_TRUE(MDC::contourVertices(std::vector<double>{5}, 1, 10, kSquareArea, levels, 1, true).empty());
    EXPECT_TRUE(MDC::contourVertices(grid, 5, 10, kSquareArea, levels, 1, true).empty());  // fewer than n·n values
    EXPECT_TRUE(MDC::contourVertices(grid, 4, 10, kSquareArea, {}, 1, true).empty());
    EXPECT_TRUE(MDC::contourVertices(grid, 0, 10, kSquareArea, levels, 1, true).empty());
    EXPECT_TRUE(
        MDC::contourVertices(grid, std::numeric_limits<int64_t>::max(), 10, kSquareArea, levels, 1, true).empty());
    // A NaN corner (top right) counts as outside and its crossings stay
    // finite: case 11, right to top.
    const std::vector<double> withNaN{4, 4, 4, kNaN};
    const double two[] = {0.5};
    const auto v = MDC::contourVertices(withNaN, 2, 4, kSquareArea, two, 1, true);
    ASSERT_EQ(v.size(), 6u);
    for (const auto& p : v) EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
    // A level scale that is not a number draws nothing.
    EXPECT_TRUE(MDC::contourVertices(withNaN, 2, kNaN, kSquareArea, two, 1, true).empty());
}

TEST(ContourLines, LargeGridsIgnoreThreadCount) {
    const int64_t n = 300;
    std::vector<int32_t> counts(static_cast<size_t>(n * n), 0);
    std::mt19937 rng(5);
    std::normal_distribution<double> d(150, 40);
    for (int i = 0; i < 200000; ++i) {
        const int64_t x = std::clamp<int64_t>(static_cast<int64_t>(d(rng)), 0, n - 1);
        const int64_t y = std::clamp<int64_t>(static_cast<int64_t>(d(rng) * 0.7), 0, n - 1);
        ++counts[static_cast<size_t>(x + y * n)];
    }
    const auto grid = MDC::smoothCounts(counts, n, MDC::smoothingSigma(n));
    const double scale = MDC::densityScaleMax(grid, 200000, false);
    const auto levels = MDC::contourLevels(6);
    std::vector<GeomVertexGPU> first;
    for (size_t workers : {1, 4, 8}) {
        base::setWorkerCountForTesting(workers);
        const auto v = MDC::contourVertices(grid, n, scale, {5, 5, 400, 300}, levels, 1, false);
        ASSERT_FALSE(v.empty());
        ASSERT_EQ(v.size() % 6, 0u);
        if (first.empty()) first = v;
        EXPECT_TRUE(v == first) << workers;
    }
    base::setWorkerCountForTesting(0);
    // Level by level the same vertices come out.
    std::vector<GeomVertexGPU> byLevel;
    for (double f : levels) {
        const double single[] = {f};
        auto part = MDC::contourVertices(grid, n, scale, {5, 5, 400, 300}, single, 1, true);
        byLevel.insert(byLevel.end(), part.begin(), part.end());
    }
    const auto mono = MDC::contourVertices(grid, n, scale, {5, 5, 400, 300}, levels, 1, true);
    EXPECT_TRUE(mono == byLevel);
}

TEST(ContourDots, OnlyPointsInCellsBelowTheThreshold) {
    // A 2 × 2 grid: bottom-left 0.5, bottom-right exactly 1, top row 2.
    const std::vector<double> grid{0.5, 1, 2, 2};
    const float x[] = {0.25f, 0.75f, 0.25f, -3, std::numeric_limits<float>::quiet_NaN()};
    const float y[] = {0.25f, 0.25f, 0.75f, 0.1f, 0.2f};
    const PlotGPUData::Area area{10, 10, 100, 100};
    const auto dots = MDC::contourDotVertices(x, y, kIdentity, kIdentity, area, 2, grid, 1);
    // Points 0, 3 and 4 lie in the bottom-left cell (below 1); point 1's cell
    // equals the threshold and is left out.
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].position, (Float2{35, 85}));
    EXPECT_EQ(dots[1].position, (Float2{10, 100}));
    EXPECT_EQ(dots[2].position, (Float2{10, 90}));
    for (const auto& d : dots) EXPECT_EQ(d.color, (Float4{0, 0, 0, 1}));
    // Just above the cell's value it is drawn.
    EXPECT_EQ(MDC::contourDotVertices(x, y, kIdentity, kIdentity, area, 2, grid, std::nextafter(1.0, 2.0)).size(), 4u);
    EXPECT_TRUE(MDC::contourDotVertices(x, y, kIdentity, kIdentity, area, 2, grid, kNaN).empty());
    EXPECT_TRUE(MDC::contourDotVertices({}, {}, kIdentity, kIdentity, area, 2, grid, 1).empty());
    EXPECT_TRUE(MDC::contourDotVertices(x, y, kIdentity, kIdentity, area, 3, grid, 1).empty());  // grid too short
}

TEST(ContourDots, ManyPointsKeepInputOrderOnAnyThreadCount) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-0.1f, 1.1f);
    std::vector<float> x(150000), y(150000);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = u(rng);
        y[i] = u(rng);
    }
    std::vector<double> grid(64 * 64);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<double>(i % 7);
    const PlotGPUData::Area area{0, 0, 640, 640};
    std::vector<PointVertexGPU> serial;
    for (size_t i = 0; i < x.size(); ++i) {
        const double tx = MDC::clampFraction(x[i]), ty = MDC::clampFraction(y[i]);
        if (3 > grid[static_cast<size_t>(MDC::cellOf(tx, 64) + MDC::cellOf(ty, 64) * 64)])
            serial.emplace_back(MDC::plotPosition(tx, ty, area), Float4{0, 0, 0, 1});
    }
    for (size_t workers : {1, 8}) {
        base::setWorkerCountForTesting(workers);
        EXPECT_TRUE(MDC::contourDotVertices(x, y, kIdentity, kIdentity, area, 64, grid, 3) == serial) << workers;
    }
    base::setWorkerCountForTesting(0);
}

}  // namespace
