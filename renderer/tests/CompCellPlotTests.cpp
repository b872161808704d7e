// The cell mini plot: dots on log axes for a tiny event set, events on one
// axis gathered into discs by pixel, the disc size from the count and the
// dot size factor, the bottom-left corner, axis tops of 1 or less, values
// beyond the top, unequal lists and values that are not numbers.

#include "renderer/CompCellPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "renderer/UIPrimitives.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

const Float4 kGrey{140 / 255.0f, 140 / 255.0f, 140 / 255.0f, 1};
const Float4 kBlack{0, 0, 0, 1};
const Float4 kRed{220 / 255.0f, 40 / 255.0f, 40 / 255.0f, 0.82f};

std::vector<GeomVertexGPU> dotAt(float px, float py, Float4 colour) {
    const uint32_t c = GeomVertexGPU::packColor(colour);
    return {{{px - 0.6f, py - 0.6f}, c}, {{px + 0.6f, py - 0.6f}, c}, {{px + 0.6f, py + 0.6f}, c},
            {{px - 0.6f, py - 0.6f}, c}, {{px + 0.6f, py + 0.6f}, c}, {{px - 0.6f, py + 0.6f}, c}};
}

std::vector<GeomVertexGPU> discAt(float x, float y, float r) {
    std::vector<GeomVertexGPU> g;
    appendFilledCircle(g, x, y, r, kRed, 24);
    return g;
}

void append(std::vector<GeomVertexGPU>& to, const std::vector<GeomVertexGPU>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(CompCellPlot, ATinyEventSetGivesDotsThenDiscsAlongTheAxes) {
    // Tops of 1000: a decade is a third of the cell.
    const std::vector<double> xs{10, 100, 0.5, 50, 1000};
    const std::vector<double> ys{100, 0.2, 30, 0, 1000};
    const std::vector<GeomVertexGPU> got = buildCompCellPlotGeom(xs, ys, 1000, 1000, 100, 100, 1.0, false);
    expectWellFormed(got, "plot");

    std::vector<GeomVertexGPU> want = dotAt(static_cast<float>(100.0 / 3), static_cast<float>(100 - 200.0 / 3), kGrey);
    append(want, dotAt(100, 0, kGrey));
    // 30 on the vertical axis: 100 - 49.24 rounds to 51; 50 and 100 on the
    // horizontal axis: 56.63 and 66.67 round to 57 and 67.
    append(want, discAt(0, 51, 1));
    append(want, discAt(57, 100, 1));
    append(want, discAt(67, 100, 1));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].position.x, want[i].position.x, 1e-4) << i;
        EXPECT_NEAR(got[i].position.y, want[i].position.y, 1e-4) << i;
        EXPECT_EQ(got[i].packedColor, want[i].packedColor) << i;
    }
}

TEST(CompCellPlot, EventsOnBothAxesAreCornerDotsGreyUnlessSelected) {
    const std::vector<double> xs{1, 0.3, -50};
    const std::vector<double> ys{1, -2, 0};
    std::vector<GeomVertexGPU> grey, black;
    for (int i = 0; i < 3; ++i) {
        append(grey, dotAt(0, 80, kGrey));
        append(black, dotAt(0, 80, kBlack));
    }
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, 1e5, 1e5, 80, 80, 0.8, false), grey);
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, 1e5, 1e5, 80, 80, 0.8, true), black);
}

TEST(CompCellPlot, ManyEventsAtOnePlaceShareOneDiscSizedByTheirCount) {
    struct Case {
        double dotScale;
        float radius;
    };
    const std::vector<double> xs(10, 1000);
    const std::vector<double> ys(10, 0.5);
    for (const Case c : {Case{0.3, 1}, Case{1.0, static_cast<float>(std::sqrt(10.0))},
                         Case{1.5, static_cast<float>(std::sqrt(10.0) * 1.5)}}) {
        const std::vector<GeomVertexGPU> got = buildCompCellPlotGeom(xs, ys, 1e5, 1e5, 100, 100, c.dotScale, false);
        // 1000 of 100000 is three fifths of the way across.
        EXPECT_EQ(got, discAt(60, 100, c.radius)) << c.dotScale;
        EXPECT_EQ(got.size(), 72u);
    }
}

TEST(CompCellPlot, TopsOfOneOrLessCountAsOnePointZeroOne) {
    const std::vector<double> xs{1.01};
    const std::vector<double> ys{1.01};
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, 0.5, 1, 50, 40, 1, false), dotAt(50, 0, kGrey));
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, -3, 1.01, 50, 40, 1, false), dotAt(50, 0, kGrey));
}

TEST(CompCellPlot, ValuesBeyondTheTopLandOutsideAndAreKept) {
    const std::vector<double> xs{1e6};
    const std::vector<double> ys{1e6};
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, 1000, 1000, 60, 60, 1, false), dotAt(120, -60, kGrey));
    // On an axis the disc stays at the cell's end.
    const std::vector<double> bottom{0};
    EXPECT_EQ(buildCompCellPlotGeom(xs, bottom, 1000, 1000, 60, 60, 1, false), discAt(60, 60, 1));
    EXPECT_EQ(buildCompCellPlotGeom(bottom, ys, 1000, 1000, 60, 60, 1, false), discAt(0, 0, 1));
}

TEST(CompCellPlot, OnlyPairsAreReadAndNonNumbersAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> xs{100, nan, inf, 10, 100, 100};
    const std::vector<double> ys{100, 100, 100, -inf, 100};
    std::vector<GeomVertexGPU> want = dotAt(100, 0, kGrey);
    append(want, dotAt(100, 0, kGrey));
    EXPECT_EQ(buildCompCellPlotGeom(xs, ys, 100, 100, 100, 100, 1, false), want);
    EXPECT_TRUE(buildCompCellPlotGeom({}, ys, 100, 100, 100, 100, 1, false).empty());
    // A dot size that is not a number still gives discs of radius 1.
    EXPECT_EQ(buildCompCellPlotGeom(std::vector<double>{0}, std::vector<double>{100}, 100, 100, 100, 100, nan, false),
              discAt(0, 0, 1));
}

}  // namespace
