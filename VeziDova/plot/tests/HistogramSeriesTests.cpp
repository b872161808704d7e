// ctest-labels: plot gating
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "VeziDova/plot/MetalDensityComputeHistogram.h"

namespace MDC = MetalDensityCompute;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const auto identity = [](double v) { return v; };

// Values that the identity transform puts into the given bins, `count` each.
std::vector<float> valuesInBins(std::initializer_list<std::pair<int, int>> binCounts) {
    std::vector<float> out;
    for (auto [bin, count] : binCounts) {
        for (int i = 0; i < count; ++i) out.push_back(static_cast<float>((bin + 0.5) / 200.0));
    }
    return out;
}

double peakOf(const MDC::HistogramBins& b) { return *std::max_element(b.begin(), b.end()); }

TEST(HistogramSeries, BinOfEachAxisFraction) {
    struct Case {
        double t;
        size_t bin;
    } cases[] = {
        {1.0, 199},    {-0.2, 0}, {kNaN, 0},  {0.9995, 199}, {0.999, 199}, {0.995, 199},
        {0.9949, 198}, {0.0, 0},  {0.005, 1}, {kInf, 199},   {-kInf, 0},   {1e300, 199},
    };
    for (const Case& c : cases) EXPECT_EQ(MDC::histogramBin(c.t), c.bin) << c.t;

    // The same cases through the counting pass, with the transform applied to
    // each value: a value of 1 lands in the last bin, NaN in the first.
    const std::vector<float> values = {1.0f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.9995f};
    const MDC::HistogramBins counts = MDC::histogramCounts(values, identity);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[199], 2);
    double total = 0;
    for (double c : counts) total += c;
    EXPECT_EQ(total, 4);
}

TEST(HistogramSeries, MovingAverageTable) {
    struct Case {
        std::vector<double> in;
        int64_t radius;
        std::vector<double> out;
    } cases[] = {
        {{3, 0, 0}, 1, {1.5, 1, 0}},
        {{3, 0, 0}, 0, {3, 0, 0}},
        {{3, 0, 0}, -5, {3, 0, 0}},
        {{}, 1, {}},
        {{}, 0, {}},
        {{4}, 3, {4}},
        {{1, 2, 3, 4, 5}, 2, {2, 2.5, 3, 3.5, 4}},
        // A window wider than the array: every value is the mean of all.
        {{1, 2, 3, 6}, 1000, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(MDC::movingAverage(c.in, c.radius), c.out) << c.radius;
}

TEST(HistogramSeries, HugeRadiusActsLikeTwoHundred) {
    std::vector<double> bins(200);
    for (size_t i = 0; i < bins.size(); ++i) bins[i] = std::fmod(i * 37.0, 11.0) + 0.1 * static_cast<double>(i);
    const std::vector<double> at200 = MDC::movingAverage(bins, 200);
    for (int64_t r : {int64_t{201}, int64_t{100000}, std::numeric_limits<int64_t>::max()}) {
        EXPECT_EQ(MDC::movingAverage(bins, r), at200) << r;  // bit for bit
    }
}

TEST(HistogramSeries, NormalisationModes) {
    // Two series of one shape, 1,000 and 100 events.
    const std::vector<float> big = valuesInBins({{50, 600}, {51, 300}, {120, 100}});
    const std::vector<float> small = valuesInBins({{50, 60}, {51, 30}, {120, 10}});
    const std::vector<std::vector<float>> series = {big, small};
    for (const char* mode : {"group-peak", "own-peak", "area", "unknown"}) {
        const auto heights = MDC::normalizeHistograms(series, identity, 0.85, mode, 1);
        ASSERT_EQ(heights.size(), 2u) << mode;
        EXPECT_NEAR(peakOf(heights[0]), 0.85, 1e-12) << mode;
        const double ratio = peakOf(heights[1]) / peakOf(heights[0]);
        const bool grouped = std::string_view(mode) == "group-peak" || std::string_view(mode) == "unknown";
        EXPECT_NEAR(ratio, grouped ? 0.1 : 1.0, 1e-9) << mode;
        for (const auto& hs : heights) {
            for (double h : hs) EXPECT_TRUE(h >= 0 && h <= 1) << mode;
        }
    }
    EXPECT_TRUE(MDC::normalizeHistograms(std::vector<std::vector<float>>{}, identity, 0.85, "area", 1).empty());
}

TEST(HistogramSeries, PeakBelowOneDividesByOne) {
    // One event smoothed over three bins peaks at 1/3 (and 0.4 where noted):
    // "own-peak" and "group-peak" divide by 1, so heights stay that small.
    const std::vector<float> one = valuesInBins({{100, 1}});
    for (const char* mode : {"own-peak", "group-peak"}) {
        const auto heights = MDC::normalizeHistograms(std::vector<std::vector<float>>{one}, identity, 1.0, mode, 1);
        EXPECT_NEAR(peakOf(heights[0]), 1.0 / 3.0, 1e-15) << mode;
    }
    MDC::HistogramBins smoothed{};
    smoothed[10] = 0.4;
    const auto heights = MDC::normalizeSmoothedHistograms(std::vector<MDC::HistogramBins>{smoothed}, 1.0, "own-peak");
    EXPECT_DOUBLE_EQ(heights[0][10], 0.4);
}

TEST(HistogramSeries, AreaModeKeepsEmptySeriesFlat) {
    const std::vector<std::vector<float>> series = {{}, valuesInBins({{10, 5}, {80, 20}})};
    const auto heights = MDC::normalizeHistograms(series, identity, 0.85, "area", 1);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_EQ(peakOf(heights[0]), 0);
    EXPECT_NEAR(peakOf(heights[1]), 0.85, 1e-12);
}

TEST(HistogramSeries, HeightScaleClipsAndHostileScalesStayInRange) {
    const std::vector<float> values = valuesInBins({{20, 10}, {60, 6}, {100, 5}, {140, 4}});
    const std::vector<std::vector<float>> series = {values};
    const auto clipped = MDC::normalizeHistograms(series, identity, 2.0, "group-peak", 0);
    EXPECT_EQ(clipped[0][20], 1);
    EXPECT_EQ(clipped[0][60], 1);
    EXPECT_EQ(clipped[0][100], 1);  // exactly half the peak
    EXPECT_DOUBLE_EQ(clipped[0][140], 0.8);

    for (double scale : {kNaN, kInf, -kInf, -1.0, 1e308}) {
        for (const char* mode : {"group-peak", "own-peak", "area"}) {
            const auto heights = MDC::normalizeHistograms(series, identity, scale, mode, 1);
            for (double h : heights[0]) {
                EXPECT_TRUE(h >= 0 && h <= 1) << scale << " " << mode;
            }
        }
    }
}

TEST(HistogramSeries, SingleHistogramGeometry) {
    const float x0 = 10, y0 = 20, w = 400, h = 200;
    const std::vector<float> values = valuesInBins({{30, 40}, {31, 80}, {32, 40}, {150, 10}});
    const auto vertices = MDC::histogramVertices(values, identity, x0, y0, w, h, 0.85, 1);
    ASSERT_GE(vertices.size(), 1194u);
    EXPECT_LE(vertices.size(), 2u * 1194u);
    EXPECT_EQ(vertices.size() % 6, 0u);

    // Area colour bytes 47, 111, 237, 77; outline the same blue, opaque.
    const uint32_t area = 47u | 111u << 8 | 237u << 16 | 77u << 24;
    const uint32_t outline = 47u | 111u << 8 | 237u << 16 | 255u << 24;
    for (size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(vertices[i].packedColor, i < 1194 ? area : outline) << i;
        if (i >= 1194) break;
    }
    // The tallest bin reaches 85 % of the plot height; nothing goes below the
    // bottom edge or left of x0 in the area.
    float top = y0 + h;
    for (size_t i = 0; i < 1194; ++i) {
        top = std::min(top, vertices[i].position.y);
        EXPECT_LE(vertices[i].position.y, y0 + h);
        EXPECT_GE(vertices[i].position.x, x0);
        EXPECT_LE(vertices[i].position.x, x0 + 0.995f * w + 1e-3f);
    }
    EXPECT_NEAR(top, y0 + h - 0.85f * h, 1e-3);
    // Second triangle of step 31 ends at point 31 (the peak bin).
    EXPECT_NEAR(vertices[31 * 6 + 5].position.x, x0 + 31.0 / 200 * w, 1e-4);
    EXPECT_NEAR(vertices[31 * 6 + 5].position.y, y0 + h - 0.85 * h, 1e-3);

    // The single histogram ignores any group: it always scales to its own peak.
    const std::vector<float> few = valuesInBins({{30, 2}});
    const auto smallVertices = MDC::histogramVertices(few, identity, x0, y0, w, h, 0.85, 0);
    float smallTop = y0 + h;
    for (size_t i = 0; i < 1194; ++i) smallTop = std::min(smallTop, smallVertices[i].position.y);
    EXPECT_NEAR(smallTop, y0 + h - 0.85f * h, 1e-3);
}

TEST(HistogramSeries, EmptyValuesGiveAFlatCurveOnTheBottomEdge) {
    const auto vertices = MDC::histogramVertices(std::vector<float>{}, identity, 0, 0, 200, 100, 0.85, 1);
    // 199 zero-height area steps and 199 outline quads along the edge.
    ASSERT_EQ(vertices.size(), 2u * 1194u);
    for (size_t i = 0; i < 1194; ++i) EXPECT_EQ(vertices[i].position.y, 100.0f);
    for (size_t i = 1194; i < vertices.size(); ++i) EXPECT_NEAR(std::fabs(vertices[i].position.y - 100.0f), 0.7f, 1e-5);
}

TEST(HistogramSeries, FlatOutlineSegmentsShorterThanTheToleranceAreDropped) {
    // A plot area 0.01 px wide makes every segment 5e-5 px long.
    const auto vertices = MDC::histogramVertices(std::vector<float>{}, identity, 0, 0, 0.01f, 100, 0.85, 1);
    EXPECT_EQ(vertices.size(), 1194u);
}

// Half the distance between the two sides of the first outline quad after `skip` vertices.
float outlineHalfWidth(const std::vector<GeomVertexGPU>& v, size_t skip) {
    return std::fabs(v[skip].position.y - v[skip + 1].position.y) / 2;
}

TEST(HistogramSeries, OverlayLineWidths) {
    struct Case {
        float lineWidth;
        float halfWidth;
    } cases[] = {
        {0, 0.8f},
        {3, 1.5f},
        {-2, 0.8f},
        {std::numeric_limits<float>::quiet_NaN(), 0.8f},
        {std::numeric_limits<float>::infinity(), 0.8f},
    };
    for (const Case& c : cases) {
        // Empty series: every outline segment runs along the bottom edge.
        const std::vector<MDC::HistSeries> series = {{{}, {1, 0, 0, 0.5f}, {0, 0, 1, 1}, c.lineWidth}};
        const auto v = MDC::histogramOverlayVertices(series, identity, 0, 0, 200, 100, 0.85, "group-peak", 1);
        ASSERT_EQ(v.size(), 2u * 1194u) << c.lineWidth;
        EXPECT_NEAR(outlineHalfWidth(v, 1194), c.halfWidth, 1e-5) << c.lineWidth;
        for (const GeomVertexGPU& g : v) {
            EXPECT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y));
        }
    }
}

TEST(HistogramSeries, OverlayDrawsEachSeriesAreaThenOutlineInOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<MDC::HistSeries> series = {
        {valuesInBins({{40, 100}}), {1, 0, 0, 0.25f}, {1, 0, 0, 1}, 2},
        {valuesInBins({{160, 10}}), {0, 1, 0, 0.5f}, {nan, 0, -1, 1}, 1},
    };
    const auto v = MDC::histogramOverlayVertices(series, identity, 0, 0, 200, 100, 0.85, "group-peak", 1);
    // The first series' area comes first, its outline next, then the second's.
    ASSERT_GT(v.size(), 2 * 1194u);
    EXPECT_EQ(v.front().packedColor, GeomVertexGPU::packColor(series[0].fill));
    EXPECT_EQ(v.back().packedColor, GeomVertexGPU::packColor(series[1].stroke));
    EXPECT_EQ(v[1194].packedColor, GeomVertexGPU::packColor(series[0].stroke));
    size_t secondArea = 0;
    while (secondArea < v.size() && v[secondArea].packedColor != GeomVertexGPU::packColor(series[1].fill)) ++secondArea;
    EXPECT_GT(secondArea, 1194u);
    for (size_t i = secondArea; i < secondArea + 1194; ++i) {
        EXPECT_EQ(v[i].packedColor, GeomVertexGPU::packColor(series[1].fill));
    }
    // The second series holds a tenth of the events: a tenth of the height.
    float top = 100;
    for (size_t i = secondArea; i < secondArea + 1194; ++i) top = std::min(top, v[i].position.y);
    EXPECT_NEAR(100 - top, 8.5f, 1e-3);

    EXPECT_TRUE(
        MDC::histogramOverlayVertices(std::vector<MDC::HistSeries>{}, identity, 0, 0, 200, 100, 0.85, "group-peak", 1)
            .empty());
}

TEST(HistogramSeries, OutlinePaths) {
    const std::vector<MDC::HistSeries> series = {{valuesInBins({{1, 10}}), {}, {}, 0}, {{}, {}, {}, 0}};
    const auto paths = MDC::histogramOutlinePaths(series, identity, 10, 20, 200, 100, 1.0, "group-peak", 0);
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& p : paths) {
        ASSERT_EQ(p.size(), 202u);
        EXPECT_EQ(p.front(), CGPoint(10, 120));
        EXPECT_DOUBLE_EQ(p.back().x, 209);
        EXPECT_DOUBLE_EQ(p.back().y, 120);
    }
    EXPECT_DOUBLE_EQ(paths[0][2].x, 11);  // height 1 at j = 1
    EXPECT_DOUBLE_EQ(paths[0][2].y, 20);
    EXPECT_DOUBLE_EQ(paths[1][2].y, 120);
}

TEST(HistogramSeries, HostileInputsNeverMakeNonFiniteVertices) {
    const std::vector<float> values = {1e30f, -1e30f, std::numeric_limits<float>::infinity(), 0.5f};
    const float big = std::numeric_limits<float>::max();
    for (int64_t radius : {int64_t{-7}, int64_t{0}, int64_t{1}, std::numeric_limits<int64_t>::max()}) {
        for (double scale : {kNaN, kInf, 0.85}) {
            const auto v = MDC::histogramVertices(values, identity, -big, -big, big, big, scale, radius);
            ASSERT_GE(v.size(), 1194u);
            for (const GeomVertexGPU& g : v) EXPECT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y));
        }
    }
    // A plot area that is not finite has no geometry.
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(MDC::histogramVertices(values, identity, nanf, 0, 100, 100, 0.85, 1).empty());
    EXPECT_TRUE(MDC::histogramOutline(MDC::HistogramBins{}, 0, kInf, 10, 10).empty());
}

TEST(HistogramSeries, TransformsOfEveryFormCountTheSame) {
    const std::vector<float> values = {1, 10, 100, 1000, 5e4f, -3, 2e5f};
    const PlotTransform log = PlotTransform::make("log", {}, 262144);
    const auto viaLambda = MDC::histogramCounts(values, [&](double v) { return log.toDisp(v); });
    EXPECT_EQ(MDC::histogramCounts(values, log), viaLambda);
    EXPECT_EQ(MDC::histogramCounts(values, log.toDisp), viaLambda);
    // An empty transform cannot map anything: every value counts as NaN.
    const auto empty = MDC::histogramCounts(values, std::function<double(double)>{});
    EXPECT_EQ(empty[0], static_cast<double>(values.size()));
}

}  // namespace
