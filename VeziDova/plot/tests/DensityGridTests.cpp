/*
 * Checks the density plot stage by stage: axis values become fractions, fractions become cell
 * counts, counts are smoothed and scaled, and the result becomes RGBA pixels or coloured dots.
 * Expected values are worked by hand, taken from plain serial versions of binning and blurring, or
 * obtained by a second route that has to agree. Grids are stored as col + row * n with row 0 at
 * the bottom, while images have row 0 at the top, so several tests pin the flip between them.
 * Random input comes from fixed seeds. The worker count is state shared beyond a single test, so a
 * test that changes it has to put it back to 0.
 */
#include "VeziDova/plot/MetalDensityComputeDensity.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/Dispatch.h"

namespace MDC = MetalDensityCompute;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Values pass through unchanged: the test's numbers are the axis fractions.
const MDC::AxisMap kIdentity = [](double v) { return v; };

// Stricter than == for zeros, since 0.0 and -0.0 have different bits. Two NaNs match only if their
// payloads match too, so NaN results are checked with isnan instead.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The channels are int rather than uint8_t so that a stream prints them as numbers and not as
// characters.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so a failed pixel comparison prints its four
// channels instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
// Row counts from the top of the image. For n = 3, row 2, col 0 the pixel starts at byte (2 * 3 +
// 0) * 4 = 24. Nothing is bounds-checked here, so the caller must pass a full n * n image.
Rgba pixel(const std::vector<uint8_t>& rgba, int64_t n, int64_t row, int64_t col) {
    const size_t i = static_cast<size_t>((row * n + col) * 4);
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Normally distributed events with a few NaN, infinite and off-scale values.
struct Events {
    std::vector<float> x, y;
    // Both values are drawn before any is replaced, so the special values do not shift the random
    // sequence of the later events.
    explicit Events(size_t count, uint32_t seed = 7) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> a(30000, 20000), b(2000, 5000);
        x.resize(count);
        y.resize(count);
        for (size_t i = 0; i < count; ++i) {
            x[i] = a(rng);
            y[i] = b(rng);
            // The three rules can hit the same index, and the later one wins. Index 0 meets all of
            // them: its x becomes NaN and then 1e30, and its y becomes infinity.
            if (i % 997 == 0) x[i] = std::numeric_limits<float>::quiet_NaN();
            if (i % 1009 == 0) y[i] = std::numeric_limits<float>::infinity();
            if (i % 1013 == 0) x[i] = 1e30f;
        }
    }
};

// The binning rule written out plainly, through the transform's own callback.
std::vector<int32_t> referenceCounts(const Events& e, const PlotTransform& tx, const PlotTransform& ty, int64_t n) {
    // Serial and free of tables, so it can stand as the expected result for the parallel binning.
    // x picks the column and y the row.
    std::vector<int32_t> counts(static_cast<size_t>(n * n), 0);
    auto cell = [n](double t) {
        // The clamp has to come before the cast below, because converting NaN or an infinite value
        // to an integer is undefined. NaN and negatives go to 0, values above 1 to 1.
        t = std::isnan(t) || t < 0 ? 0 : std::min(t, 1.0);
        // A fraction of exactly 1 gives floor(n) = n, one past the last cell, so it is pulled
        // back: with n = 4, t = 1 lands in cell 3.
        return std::min<int64_t>(static_cast<int64_t>(std::floor(t * n)), n - 1);
    };
    for (size_t i = 0; i < e.x.size(); ++i) ++counts[cell(tx.toDisp(e.x[i])) + cell(ty.toDisp(e.y[i])) * n];
    return counts;
}

// Sets the worker count for one scope. The destructor also runs when a failed ASSERT returns from
// the test early, so the setting does not leak into later tests.
class WorkerCount {
public:
    explicit WorkerCount(size_t n) { base::setWorkerCountForTesting(n); }
    ~WorkerCount() { base::setWorkerCountForTesting(0); }
};

// MARK: axis maps

TEST(DensityAxisMap, GivesTheTransformsOwnValuesBitForBit) {
    struct Case {
        const char* name;
        PlotTransform::Params params;
        double channelMax;
    } cases[] = {
        {"linear", {}, 262144},
        {"linear", {{"linMin", -500}, {"linMax", 9000}}, 262144},
        {"log", {}, 262144},
        {"log", {{"logMin", 10}, {"logMax", 1e5}}, 1024},
        {"biex", {}, 262144},
        {"biex", {{"fjMax", 100000}, {"fjPos", 4.2}, {"fjNeg", 0.5}, {"fjWidth", -100}}, 262144},
        {"biex", {{"fjWidth", 7}, {"fjPos", kNaN}}, -1},  // unusable parameters fall back
    };
    // Both zeros, values too small to matter next to a table step, the edge of the default range
    // and both infinities, where a shortcut is likeliest to differ from the transform.
    std::vector<double> values{0.0,
                               -0.0,
                               1.0,
                               -1.0,
                               1e-300,
                               -1e-300,
                               262144,
                               262143.99,
                               1e30,
                               -1e30,
                               kInf,
                               -kInf,
                               std::numeric_limits<double>::denorm_min()};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> wide(-5000, 300000);
    for (int i = 0; i < 5000; ++i) values.push_back(wide(rng));
    for (const Case& c : cases) {
        const PlotTransform reference = PlotTransform::make(c.name, c.params, c.channelMax);
        const MDC::AxisMap map = MDC::AxisMap::forTransform(c.name, c.params, c.channelMax);
        std::vector<double> probe = values;
        if (std::string(c.name) == "biex") {
            // Every table entry and the points between neighbours.
            const auto p = PlotTransform::biexParameters(c.params, c.channelMax);
            // The table is fetched with the resolved parameters, not the raw ones, so the probes
            // also suit the case whose parameters are unusable.
            const auto table = FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width);
            for (size_t k = 0; k < table.x->size(); ++k) {
                probe.push_back((*table.x)[k]);
                // Entries and midpoints together test both an exact hit and the choice between two
                // neighbours. The size check keeps k + 1 from reading past the last entry.
                if (k + 1 < table.x->size()) probe.push_back(((*table.x)[k] + (*table.x)[k + 1]) / 2);
            }
        }
        for (double v : probe) {
            // ASSERT stops at the first mismatch, as one wrong table step could otherwise report
            // thousands of failures.
            ASSERT_TRUE(sameBits(map(v), reference.toDisp(v))) << c.name << " at " << v;
        }
        EXPECT_TRUE(std::isnan(map(kNaN))) << c.name;
    }
}

TEST(DensityAxisMap, StoredFloatsMapLikeTheirDoubles) {
    // The float path narrows the table search by the value's bits; it must
    // find the same entry for every float, so sweep the whole bit space, the
    // table entries rounded to floats and their neighbours.
    for (const PlotTransform::Params& params :
         {PlotTransform::Params{},
          PlotTransform::Params{{"fjMax", 4000}, {"fjPos", 2}, {"fjNeg", 1}, {"fjWidth", -5}}}) {
        const PlotTransform reference = PlotTransform::make("biex", params, 262144);
        const MDC::AxisMap map = MDC::AxisMap::forTransform("biex", params, 262144);
        std::vector<float> probe;
        // The counter is 64 bits wide because a 32-bit one would wrap and never pass the limit.
        // The step is odd, so the low mantissa bits vary as well as the high ones; it yields about
        // a million floats, NaN patterns among them.
        for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099)
            probe.push_back(std::bit_cast<float>(uint32_t(bits)));
        const auto p = PlotTransform::biexParameters(params, 262144);
        const auto table = FjBiexTable::cachedTable(p.channels, p.top, p.pos, p.neg, p.width);
        for (double x : *table.x) {
            const float f = static_cast<float>(x);
            // Rounding an entry to float can land on either side of the double, so both neighbours
            // are probed to cover the values just below and just above the step.
            probe.insert(probe.end(), {f, std::nextafter(f, -kInfF), std::nextafter(f, kInfF)});
        }
        probe.insert(probe.end(), {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
        for (float f : probe) {
            const double want = reference.toDisp(static_cast<double>(f));
            // The sweep contains NaN bit patterns, and a NaN may come back with another payload,
            // so two NaNs count as equal here.
            ASSERT_TRUE(sameBits(map.mapFloat(f), want) || (std::isnan(want) && std::isnan(map.mapFloat(f)))) << f;
        }
    }
    const MDC::AxisMap lin = MDC::AxisMap::forTransform("linear", {}, 1000);
    // 500 is exact as a float, so the float and double paths start from the same value and can be
    // compared without a tolerance.
    EXPECT_EQ(lin.mapFloat(500.0f), lin(500.0));
    EXPECT_TRUE(std::isnan(MDC::AxisMap().mapFloat(1)));
}

TEST(DensityAxisMap, CallbacksAndEmptyFunctions) {
    EXPECT_EQ(MDC::AxisMap([](double v) { return v * 2; })(3), 6);
    EXPECT_EQ(MDC::AxisMap(PlotTransform::make("linear", {{"linMin", 0}, {"linMax", 10}}, 10))(5), 0.5);
    // Calling an empty std::function would throw, so the map has to notice it and give NaN, the
    // same as a default-built map.
    EXPECT_TRUE(std::isnan(MDC::AxisMap(std::function<double(double)>())(1)));
    EXPECT_TRUE(std::isnan(MDC::AxisMap()(1)));
}

// MARK: binning

TEST(DensityGrid, ClampedFractionsPickTheirCells) {
    // The row is fixed by fy at floor(0.6 * 4) = 2, so only the column varies between the cases.
    const int64_t n = 4;
    struct Case {
        double tx;
        int32_t ix;
    } cases[] = {{1.0, 3},   {-0.5, 0}, {kNaN, 0},      {7, 3},   {kInf, 3},
                 {-kInf, 0}, {0.25, 1}, {0.2499999, 0}, {0.0, 0}, {0.999, 3}};
    for (const Case& c : cases) {
        // The map ignores its input and returns the fraction as a double, so a value such as
        // 0.2499999 reaches the binning without being rounded to float. It gives 0.9999996 after
        // scaling by 4, hence column 0.
        const MDC::AxisMap fx = [&](double) { return c.tx; };
        const MDC::AxisMap fy = [](double) { return 0.6; };
        const float one[] = {0};
        const MDC::CountGrid grid = MDC::binCounts(one, one, fx, fy, n, false);
        ASSERT_EQ(grid.counts.size(), 16u);
        // For tx = 1 this is 3 + 2 * 4 = 11. The loop below also checks that the other 15 cells
        // stay 0, so a point counted twice or in a second cell would show.
        const size_t expected = static_cast<size_t>(c.ix + 2 * n);
        for (size_t i = 0; i < grid.counts.size(); ++i)
            EXPECT_EQ(grid.counts[i], i == expected ? 1 : 0) << c.tx << " cell " << i;
    }
}

TEST(DensityGrid, EmptyInputGivesAFlatWhitePlot) {
    const MDC::CountGrid grid = MDC::binCounts({}, {}, kIdentity, kIdentity, 8, true);
    // The counts are all zero but the scale is 1, which keeps the later division by it defined.
    EXPECT_EQ(grid.counts, std::vector<int32_t>(64, 0));
    EXPECT_EQ(grid.scaleMax, 1);
    const auto smoothed = MDC::smoothCounts(grid.counts, 8, MDC::smoothingSigma(8));
    EXPECT_EQ(smoothed, std::vector<double>(64, 0.0));
    EXPECT_EQ(MDC::densityScaleMax(smoothed, 0, true), 1);
    for (bool mono : {true, false}) {
        // 8 * 8 cells of 4 bytes are 256 bytes, and 255 in each one means opaque white.
        EXPECT_EQ(MDC::densityRGBA(smoothed, 8, 1, 0.42, mono), std::vector<uint8_t>(256, 255));
    }
    EXPECT_TRUE(MDC::dotVertices({}, {}, kIdentity, kIdentity, {}, 8, 0.42, false, false).empty());
    EXPECT_TRUE(MDC::seriesDotVertices({}, kIdentity, kIdentity, {}).empty());
    // Pairs are taken up to the shorter array.
    const float xs[] = {0.5f, 0.5f, 0.5f};
    // Only one pair exists. Its fractions 0.5, 0.5 give column 1 and row 1 of a 2 grid, which is
    // index 1 + 1 * 2 = 3.
    EXPECT_EQ(MDC::binCounts(xs, std::span<const float>(xs, 1), kIdentity, kIdentity, 2, false).counts,
              (std::vector<int32_t>{0, 0, 0, 1}));
}

TEST(DensityGrid, GridOfOneCell) {
    const float x[] = {-3, 0.2f, 0.9f, 1e9f};
    const float y[] = {0.5f, 7, -1, 0.1f};
    const MDC::CountGrid grid = MDC::binCounts(x, y, kIdentity, kIdentity, 1, false);
    EXPECT_EQ(grid.counts, std::vector<int32_t>{4});
    EXPECT_EQ(grid.scaleMax, 4);
    const auto smoothed = MDC::smoothCounts(grid.counts, 1, MDC::smoothingSigma(1));
    // With a single cell each blur window reads that same cell over and over, so the mean is the
    // count itself.
    EXPECT_EQ(smoothed, std::vector<double>{4});
    const double scale = MDC::densityScaleMax(smoothed, 4, false);
    EXPECT_EQ(pixel(MDC::densityRGBA(smoothed, 1, scale, 0.42, true), 1, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(MDC::densityRGBA(smoothed, 1, scale, 0.42, false), 1, 0, 0), (Rgba{128, 0, 0, 255}));
}

TEST(DensityGrid, TwoPointsInOneCellOfA128Grid) {
    const float x[] = {0.5f, 0.501f};
    const float y[] = {0.3f, 0.3f};
    const MDC::CountGrid grid = MDC::binCounts(x, y, kIdentity, kIdentity, 128, false);
    // 0.5 * 128 = 64 and 0.501 * 128 = 64.128 share column 64, and 0.3 * 128 = 38.4 gives row 38.
    const size_t cell = 64 + 38 * 128;
    EXPECT_EQ(grid.counts[cell], 2);
    EXPECT_EQ(MDC::smoothingSigma(128), 2);
    const auto smoothed = MDC::smoothCounts(grid.counts, 128, MDC::smoothingSigma(128));
    // Sigma 2 gives windows of 5 cells. Over three passes, 19 of the 5 * 5 * 5 = 125 offset
    // triples sum to zero, so the centre keeps 19/125 along each axis. Two points then leave 2 *
    // 0.152 * 0.152 ≈ 0.0462.
    const double expected = 2 * (19.0 / 125) * (19.0 / 125);
    EXPECT_NEAR(smoothed[cell], expected, 1e-15);
    EXPECT_NEAR(smoothed[cell], 0.046, 0.0003);
    for (double v : smoothed) EXPECT_LE(v, smoothed[cell] + 1e-15);
    EXPECT_EQ(MDC::densityScaleMax(smoothed, 2, false), 1);  // the floor
}

TEST(DensityGrid, SmoothingRadiusFollowsTheGridSize) {
    // A single count spreads over 3r+1 cells each way after three passes of
    // radius r; radius 1 up to n = 95, 2 for 96 … 159, 3 from 160.
    struct Case {
        int64_t n;
        // The radii below agree with n / 64 rounded half up and held to at least 1: 95 / 64 ≈ 1.48
        // gives 1, 96 / 64 = 1.5 gives 2, and 160 / 64 = 2.5 gives 3.
        int64_t r;
    } cases[] = {{8, 1}, {95, 1}, {96, 2}, {159, 2}, {160, 3}, {1024, 16}};
    for (const Case& c : cases) {
        std::vector<int32_t> counts(static_cast<size_t>(c.n * c.n), 0);
        const int64_t mid = c.n / 2;
        counts[static_cast<size_t>(mid + mid * c.n)] = 1;
        const auto s = MDC::smoothCounts(counts, c.n, MDC::smoothingSigma(c.n));
        int64_t reach = 0;
        for (int64_t dx = 1; mid + dx < c.n; ++dx) {
            // The limit separates the real tail from rounding residue. Even at radius 16 the
            // outermost share along the row is 1 / 33^3 ≈ 3e-5 before the vertical passes, far
            // above 1e-15.
            if (s[static_cast<size_t>(mid + dx + mid * c.n)] > 1e-15) reach = dx;
        }
        // The grid edge can cut the spread short: n = 8 has only 3 cells to the right of the
        // middle, while n = 1024 has 511 and shows the full 48.
        EXPECT_EQ(reach, std::min(3 * c.r, c.n - 1 - mid)) << "n " << c.n;
    }
    // Sigma is rounded half away from zero; anything below 2 is radius 1.
    std::vector<int32_t> line(64 * 64, 0);
    line[32 + 32 * 64] = 1000;
    EXPECT_EQ(MDC::smoothCounts(line, 64, 1.49), MDC::smoothCounts(line, 64, -3));
    EXPECT_EQ(MDC::smoothCounts(line, 64, kNaN), MDC::smoothCounts(line, 64, 1));
    EXPECT_EQ(MDC::smoothCounts(line, 64, 2.5), MDC::smoothCounts(line, 64, 3));
    // 2.49 rounds down to radius 2, so this guards against a rounding that takes fractions up or
    // ignores them.
    EXPECT_NE(MDC::smoothCounts(line, 64, 2.49), MDC::smoothCounts(line, 64, 3));
}

// The moving mean written out directly: every window summed afresh.
std::vector<double> referenceBlur(const std::vector<double>& in, int64_t n, int64_t r) {
    // Clamping the coordinates repeats the edge cells outward. In a row 1, 2, 3 with r = 1 the
    // first mean is (1 + 1 + 2) / 3, not (1 + 2) / 2.
    auto at = [&](const std::vector<double>& g, int64_t row, int64_t col) {
        return g[static_cast<size_t>(std::clamp<int64_t>(col, 0, n - 1) + std::clamp<int64_t>(row, 0, n - 1) * n)];
    };
    std::vector<double> h(in.size()), v(in.size());
    for (int64_t row = 0; row < n; ++row)
        for (int64_t col = 0; col < n; ++col) {
            double s = 0;
            for (int64_t k = -r; k <= r; ++k) s += at(in, row, col + k);
            h[static_cast<size_t>(col + row * n)] = s / static_cast<double>(2 * r + 1);
        }
    for (int64_t row = 0; row < n; ++row)
        for (int64_t col = 0; col < n; ++col) {
            double s = 0;
            // The second stage reads h, not the input, so each result is a mean of row means over
            // a square window.
            for (int64_t k = -r; k <= r; ++k) s += at(h, row + k, col);
            v[static_cast<size_t>(col + row * n)] = s / static_cast<double>(2 * r + 1);
        }
    return v;
}

TEST(DensityGrid, BoxBlurIsAMovingMeanWithRepeatedEdges) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(0, 100);
    for (int64_t n : {1, 2, 5, 37, 200}) {
        std::vector<double> grid(static_cast<size_t>(n * n));
        for (double& g : grid) g = d(rng);
        // Radius 60 is wider than four of the five grids, so windows that hang over both edges at
        // once are covered too.
        for (int64_t r : {1, 2, 4, 7, 60}) {
            const auto got = MDC::boxBlur(grid, n, r);
            const auto want = referenceBlur(grid, n, r);
            ASSERT_EQ(got.size(), want.size());
            // A tolerance is needed because sums added up in another order round differently.
            for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-9) << "n " << n << " r " << r;
        }
    }
    const std::vector<double> odd{1, 2, 3};
    // Three values do not fill a 2 * 2 grid. A call with nothing to blur must return them as they
    // are, not padded to four.
    EXPECT_EQ(MDC::boxBlur(odd, 2, 0), odd);        // radius below 1: unchanged
    EXPECT_EQ(MDC::boxBlur(odd, 0, 3), odd);        // no grid size: unchanged
    EXPECT_EQ(MDC::boxBlur(odd, 2, 1).size(), 4u);  // held to n·n, the missing cell read as 0
}

TEST(DensityGrid, ScaleMaximum) {
    struct Case {
        std::vector<double> grid;
        int64_t points;
        bool byCount;
        // Where byCount is set and there are points, the rows fit peak * points / 5000 with a
        // floor of 1: 40 * 10000 / 5000 = 80, while 40 * 10 / 5000 = 0.08 rises to 1. NaN cells
        // are skipped when the peak is sought.
        double scale;
    } cases[] = {
        {{0, 40, 3}, 10000, true, 80},
        {{0, 40, 3}, 1000, true, 8},
        {{0, 40, 3}, 10, true, 1},  // never below 1
        {{0, 40, 3}, 0, true, 40},  // no points: the plain peak
        {{0, 40, 3}, 10000, false, 40},
        {{0.2, 0.5}, 5, false, 1},
        {{kNaN, 2, kNaN}, 5, false, 2},
        {{}, 100, false, 1},
        {{-7}, -5, true, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MDC::densityScaleMax(c.grid, c.points, c.byCount), c.scale);
}

// MARK: images

TEST(DensityImage, PixelsByShareOfTheScaleMaximum) {
    // A 1-cell image shows one grid value against a scale maximum of 100.
    struct Case {
        double value;
        double gamma;
        bool mono;
        // Mono rows follow 255 * (1 - l) with l = share^gamma, so 0.1^0.42 gives 255 * 0.62 ≈ 158.
        // Coloured rows below 5 % mix white with the ramp by share / 0.05: at 2 % the weight is
        // 0.4, and blue is 0.6 * 255 + 0.4 * 148 ≈ 212.
        Rgba px;
    } cases[] = {
        {0, 0.42, true, {255, 255, 255, 255}},
        {0, 0.42, false, {255, 255, 255, 255}},
        {100, 1, true, {0, 0, 0, 255}},
        {250, 1, true, {0, 0, 0, 255}},  // above the maximum: clamped
        {-4, 1, true, {255, 255, 255, 255}},
        {kNaN, 1, false, {255, 255, 255, 255}},
        {50, 1, true, {128, 128, 128, 255}},     // 127.5 rounds up
        {10, 0.42, true, {158, 158, 158, 255}},  // l = 0.1^0.42 ≈ 0.38
        // 2 % of the maximum: jet(0.02) = (0, 0, 148) blended 40 % into white.
        {2, 1, false, {153, 153, 212, 255}},
        {5, 1, false, {0, 0, 179, 255}},  // 5 % and above: the ramp colour itself, jet(0.05) = (0, 0, 178.5)
        {50, 1, false, {128, 255, 128, 255}},
        {100, 1, false, {128, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const std::vector<double> grid{c.value};
        EXPECT_EQ(pixel(MDC::densityRGBA(grid, 1, 100, c.gamma, c.mono), 1, 0, 0), c.px)
            << c.value << " mono " << c.mono;
    }
    EXPECT_NEAR(std::pow(0.1, 0.42), 0.38, 0.001);
}

TEST(DensityImage, BottomGridRowIsTheLastImageRowAndScaleFallsBackToOne) {
    // Grid cell (0, 0) is bottom left; image row 0 is the top.
    const std::vector<double> grid{5, 0, 0, 0, 0, 0, 0, 0, 2};
    // Dividing by any of these would give infinite, negative or NaN shares, so the image has to
    // use 1 in their place.
    for (double scale : {0.0, -3.0, kNaN}) {
        const auto rgba = MDC::densityRGBA(grid, 3, scale, 1, true);
        EXPECT_EQ(pixel(rgba, 3, 2, 0), (Rgba{0, 0, 0, 255})) << scale;  // 5 / 1 clamps to black
        // The 2 is grid index 8, which is column 2 of the top grid row and therefore lands in
        // image row 0.
        EXPECT_EQ(pixel(rgba, 3, 0, 2), (Rgba{0, 0, 0, 255})) << scale;
        EXPECT_EQ(pixel(rgba, 3, 0, 0), (Rgba{255, 255, 255, 255})) << scale;
    }
    // A grid shorter than n·n: the missing cells are empty.
    const auto shortImage = MDC::densityRGBA(std::vector<double>{1}, 2, 1, 1, true);
    // The size is asserted first because the pixel reads below index the buffer without a check.
    // The one given cell is bottom left, so it appears in image row 1.
    ASSERT_EQ(shortImage.size(), 16u);
    EXPECT_EQ(pixel(shortImage, 2, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel(shortImage, 2, 0, 1), (Rgba{255, 255, 255, 255}));
}

TEST(DensityImage, JetRampAndCountColours) {
    struct Case {
        double t;
        // Red sits in the lowest byte and blue in the third, so 0x000080 is dark red. A position
        // outside 0 to 1, or NaN, gives 0 instead of being clamped to an end of the ramp.
        uint32_t packed;
    } cases[] = {
        {0, 0x800000},                                      // dark blue
        {0.25, 0xFF8000},                                   // R 0, G 0.5, B 1 → 0, 128, 255
        {0.5, 0x80FF80},  {0.75, 0x0080FF}, {1, 0x000080},  // dark red
        {-1, 0},          {2, 0},           {kNaN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MDC::jetColor(c.t), c.packed) << c.t;
    // The expected colours fit a ramp position of (count - 1) / (peak - 1): count 1 of 10 is at 0
    // and count 10 at 1. With a peak of 1 that divisor would be 0, which is why the case after
    // next needs its own answer.
    EXPECT_EQ(MDC::countColor(1, 10, 1), 0x800000u);
    EXPECT_EQ(MDC::countColor(10, 10, 1), 0x000080u);
    EXPECT_EQ(MDC::countColor(5, 1, 1), 0x800000u);  // a peak of 1 colours everything as the lowest count
    EXPECT_EQ(MDC::countColor(kNaN, 10, 1), 0x800000u);

    // countsToRGBA: empty cells white, others on the ramp, rows flipped.
    const std::vector<int32_t> counts{1, 0, 0, 10};
    const auto rgba = MDC::countsToRGBA(counts, 2, 10, 1);
    // Index 0 is the bottom-left cell with count 1, so it shows in the last image row in the
    // lowest colour; the 10 at index 3 shows top right.
    EXPECT_EQ(pixel(rgba, 2, 1, 0), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(pixel(rgba, 2, 0, 1), (Rgba{128, 0, 0, 255}));
    EXPECT_EQ(pixel(rgba, 2, 0, 0), (Rgba{255, 255, 255, 255}));

    const float x[] = {0.1f, 0.9f, 0.9f};
    const float y[] = {0.1f, 0.9f, 0.9f};
    const auto grid = MDC::binCounts(x, y, kIdentity, kIdentity, 2, false);
    // The one-call route has to give the same bytes as binning first and then colouring with the
    // scale that the grid carries.
    EXPECT_EQ(MDC::countDensityRGBA(x, y, kIdentity, kIdentity, 2, 1, false),
              MDC::countsToRGBA(grid.counts, 2, grid.scaleMax, 1));
}

// MARK: dots

TEST(DensityDots, PlainDotsAreBlackAtTheirPlotPositions) {
    const PlotGPUData::Area area{10, 20, 100, 50};
    const float x[] = {0.5f, -1, 2, std::numeric_limits<float>::quiet_NaN()};
    const float y[] = {0.25f, 1, 0, 0.5f};
    const auto dots = MDC::dotVertices(x, y, kIdentity, kIdentity, area, 16, 0.42, false, true);
    // Fractions are clamped, then y is turned over because plot y grows downwards: the first point
    // is at 10 + 0.5 * 100 = 60 and 20 + (1 - 0.25) * 50 = 57.5. NaN goes to the left edge, x =
    // 10.
    const Float2 want[] = {{60, 57.5f}, {10, 20}, {110, 70}, {10, 45}};
    ASSERT_EQ(dots.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dots[i].position, want[i]) << i;
        EXPECT_EQ(dots[i].color, (Float4{0, 0, 0, 1}));
    }
}

TEST(DensityDots, PseudoColourDotsTakeTheRawCountOfTheirCell) {
    const PlotGPUData::Area area{0, 0, 100, 100};
    // Three points in one cell of a 4 grid, one alone.
    const float x[] = {0.1f, 0.75f, 0.12f, 0.14f};
    const float y[] = {0.1f, 0.75f, 0.12f, 0.14f};
    // Colours pass through 8-bit channels before they become floats, so the half-bright end of the
    // ramp is 128 / 255 and not 0.5.
    const Float4 darkRed{128 / 255.0f, 0, 0, 1};
    const Float4 darkBlue{0, 0, 128 / 255.0f, 1};
    // Points 0, 2 and 3 share cell (0, 0), giving a count of 3, which is also the peak. Point 1 is
    // alone in cell (3, 3), so it takes the lowest colour. The dots keep their input order.
    auto dots = MDC::dotVertices(x, y, kIdentity, kIdentity, area, 4, 1, false, false);
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[0].color, darkRed);
    EXPECT_EQ(dots[1].color, darkBlue);
    EXPECT_EQ(dots[2].color, darkRed);
    EXPECT_EQ(dots[1].position, (Float2{75, 25}));
    // By count with 4 points the peak falls to the floor of 1: all lowest.
    dots = MDC::dotVertices(x, y, kIdentity, kIdentity, area, 4, 1, true, false);
    for (const auto& d : dots) EXPECT_EQ(d.color, darkBlue);
    // Mid counts with a gamma: count 2 of peak 3 gives q = 0.5.
    const float x2[] = {0.1f, 0.1f, 0.1f, 0.6f, 0.6f};
    dots = MDC::dotVertices(x2, x2, kIdentity, kIdentity, area, 4, 2, false, false);
    // The two points at 0.6 have count 2 against a peak of 3, so (2 - 1) / (3 - 1) = 0.5, and the
    // gamma of 2 takes that to 0.5^2 = 0.25.
    const uint32_t quarter = MDC::jetColor(0.25);
    EXPECT_EQ(dots[3].color,
              (Float4{static_cast<float>(quarter & 0xFF) / 255.0f, static_cast<float>(quarter >> 8 & 0xFF) / 255.0f,
                      static_cast<float>(quarter >> 16) / 255.0f, 1}));
}

TEST(DensityDots, SeriesInOrderWithTheirColours) {
    const PlotGPUData::Area area{0, 0, 10, 10};
    std::vector<MDC::PointSeries> series(3);
    series[0] = {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f}, {1, 0, 0, 1}};  // two pairs
    series[1] = {{}, {0.5f}, {0, 1, 0, 1}};
    series[2] = {{0.9f}, {0.1f}, {0, 0, 1, 0.5f}};
    const auto dots = MDC::seriesDotVertices(series, kIdentity, kIdentity, area);
    // The series give 2, 0 and 1 dots: each is cut to its shorter array, so the second, which has
    // no x values, adds nothing and does not shift the third.
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].position, (Float2{1, 5}));
    EXPECT_EQ(dots[1].color, (Float4{1, 0, 0, 1}));
    EXPECT_EQ(dots[2].position, (Float2{9, 9}));
    // The alpha of 0.5 has to survive, as series colours are passed on whole and not forced
    // opaque.
    EXPECT_EQ(dots[2].color, (Float4{0, 0, 1, 0.5f}));
}

// MARK: hostile sizes and threads

TEST(DensityGrid, GridSizesFromFilesAreHeldToALimit) {
    struct Case {
        int64_t asked;
        // Sizes are held to 1 … 1024. Without an upper limit n * n would overflow for the largest
        // request, and a smaller one could still ask for a huge allocation.
        int64_t used;
    } cases[] = {{0, 1},
                 {-7, 1},
                 {1, 1},
                 {1024, 1024},
                 {1025, 1024},
                 {int64_t{1} << 40, 1024},
                 {std::numeric_limits<int64_t>::max(), 1024},
                 {std::numeric_limits<int64_t>::min(), 1}};
    const float v[] = {0.5f, 2};
    for (const Case& c : cases) {
        EXPECT_EQ(MDC::usableGridSize(c.asked), c.used);
        const auto grid = MDC::binCounts(v, v, kIdentity, kIdentity, c.asked, false);
        EXPECT_EQ(grid.n, c.used);
        EXPECT_EQ(grid.counts.size(), static_cast<size_t>(c.used * c.used));
        // Each stage is given the size that was asked for, not the one used, so all of them must
        // arrive at the same limit or their buffers would not fit together. The sigma of 1e300 is
        // also far outside the range of an integer radius.
        const auto s = MDC::smoothCounts(grid.counts, c.asked, 1e300);
        EXPECT_EQ(s.size(), grid.counts.size());
        EXPECT_EQ(MDC::densityRGBA(s, c.asked, 1, 1, true).size(), grid.counts.size() * 4);
        // With no counts at all the image still has its full size, so callers can rely on the
        // length.
        EXPECT_EQ(MDC::countsToRGBA({}, c.asked, 1, 1).size(), grid.counts.size() * 4);
    }
    // Radii far past the grid stay cheap and keep the mean of a flat grid.
    const std::vector<double> flat(9, 3.0);
    // 2 * r + 1 would overflow for this radius, so it has to be cut down before the window width
    // is worked out.
    for (double v : MDC::boxBlur(flat, 3, std::numeric_limits<int64_t>::max())) EXPECT_DOUBLE_EQ(v, 3);
    for (double v : MDC::smoothCounts(std::vector<int32_t>(9, 3), 3, kInf)) EXPECT_DOUBLE_EQ(v, 3);
}

TEST(DensityGrid, ParallelBinningCountsExactlyAndIgnoresThreadCount) {
    const Events e(400000);
    // These transforms feed the reference through toDisp, while the maps below feed the code under
    // test. A difference in the counts can therefore come from the mapping or from the binning.
    const auto tx = PlotTransform::make("biex", {}, 262144);
    const auto ty = PlotTransform::make("biex", {{"fjWidth", -100}}, 262144);
    const MDC::AxisMap fx = MDC::AxisMap::forTransform("biex", {}, 262144);
    const MDC::AxisMap fy = MDC::AxisMap::forTransform("biex", {{"fjWidth", -100}}, 262144);
    const PlotGPUData::Area area{3, 4, 300, 200};
    for (int64_t n : {1, 7, 256}) {
        const auto want = referenceCounts(e, tx, ty, n);
        std::vector<uint8_t> firstImage;
        std::vector<PointVertexGPU> firstDots;
        for (size_t workers : {1, 3, 8}) {
            WorkerCount w(workers);
            const auto grid = MDC::binCounts(e.x, e.y, fx, fy, n, false);
            // Counts are integers, so they can be compared exactly, and an increment lost between
            // threads would show up here.
            ASSERT_EQ(grid.counts, want) << "n " << n << " workers " << workers;
            const auto smoothed = MDC::smoothCounts(grid.counts, n, MDC::smoothingSigma(n));
            const auto image = MDC::densityRGBA(smoothed, n, MDC::densityScaleMax(smoothed, 400000, true), 0.42, false);
            const auto dots = MDC::dotVertices(e.x, e.y, fx, fy, area, n, 0.42, false, false);
            // Images and dots have no separate reference. The run with one worker is kept, and the
            // runs with 3 and 8 workers must repeat it exactly, rounding and dot order included.
            if (firstImage.empty()) {
                firstImage = image;
                firstDots = dots;
            } else {
                EXPECT_EQ(image, firstImage);
                EXPECT_TRUE(dots == firstDots);
            }
        }
    }
}

TEST(DensityGrid, TransformCallbacksAndTheFastMapGiveTheSameGrid) {
    const Events e(60000, 21);
    const auto t = PlotTransform::make("log", {}, 262144);
    // Passing the transform itself builds an axis map around its callback, so the two calls differ
    // only in how a value is turned into a fraction.
    const auto viaCallback = MDC::binCounts(e.x, e.y, t, t, 64, true);
    const auto viaMap = MDC::binCounts(e.x, e.y, MDC::AxisMap::forTransform("log", {}, 262144),
                                       MDC::AxisMap::forTransform("log", {}, 262144), 64, true);
    EXPECT_EQ(viaCallback.counts, viaMap.counts);
    EXPECT_EQ(viaCallback.scaleMax, viaMap.scaleMax);
}

TEST(DensityGrid, KeptBuffersGiveTheSameResults) {
    const Events e(70000, 5);
    const MDC::AxisMap fx = MDC::AxisMap::forTransform("biex", {}, 262144);
    const MDC::AxisMap fy = MDC::AxisMap::forTransform("log", {}, 262144);
    // Buffers left over from a larger build, full of stale values.
    MDC::CountGrid grid{.n = 9, .counts = std::vector<int32_t>(300 * 300, 77), .scaleMax = 5};
    // smoothed starts too large and scratch far too small, so the calls have to shrink one and
    // grow the other; the -1 and 4 would spoil the result if any stale cell were read.
    std::vector<double> smoothed(300 * 300, -1.0), scratch(10, 4.0);
    std::vector<uint8_t> rgba(300 * 300 * 4, 9);
    // The second size is smaller, so that round runs on buffers still holding real results of the
    // first, which are harder to tell from good values than the filler.
    for (int64_t n : {256, 200}) {
        MDC::binCountsInto(e.x, e.y, fx, fy, n, true, grid);
        const MDC::CountGrid fresh = MDC::binCounts(e.x, e.y, fx, fy, n, true);
        EXPECT_EQ(grid.n, fresh.n);
        EXPECT_EQ(grid.counts, fresh.counts);
        EXPECT_EQ(grid.scaleMax, fresh.scaleMax);
        // Reads the reused counts, so an error left in them by the binning would carry on into the
        // smoothing and the image.
        MDC::smoothCountsInto(grid.counts, n, 3.2, smoothed, scratch);
        EXPECT_EQ(smoothed, MDC::smoothCounts(fresh.counts, n, 3.2));
        MDC::densityRGBAInto(smoothed, n, 7, 0.42, false, rgba);
        EXPECT_EQ(rgba, MDC::densityRGBA(smoothed, n, 7, 0.42, false));
    }
}

// MARK: floats from Base64

TEST(DensityValues, FloatsFromBase64) {
    // The bytes are little-endian: 00 00 80 3F is 0x3F800000, the float 1. Only whole groups of
    // four count, so the last three bytes are dropped.
    const uint8_t oneAndAHalf[] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xC0};  // 1.0f and 3 stray bytes
    EXPECT_EQ(MDC::floatsFromBase64(base::base64Encode(oneAndAHalf)), std::vector<float>{1.0f});
    const uint8_t two[] = {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xBF};
    EXPECT_EQ(MDC::floatsFromBase64(base::base64Encode(two)), (std::vector<float>{2.0f, -1.0f}));
    // Three bytes decode correctly but do not make up one float, so the result is empty, just as
    // it is for text that cannot be decoded.
    EXPECT_TRUE(MDC::floatsFromBase64(base::base64Encode(std::string_view("abc"))).empty());
    EXPECT_TRUE(MDC::floatsFromBase64("not base64!").empty());
    EXPECT_TRUE(MDC::floatsFromBase64("").empty());
}

}  // namespace
