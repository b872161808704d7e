// ctest-labels: codecs
#include "VeziDova/import/svg/SelectionExportGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using SelectionExportGeometry::Bounds;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SelectionExportGeometry, PixelSize) {
    struct Case {
        Bounds b;
        int64_t w, h;
    };
    const Case cases[] = {
        {{0, 0, 10.2, 5}, 11, 5},
        {{3, 3, 3, 3}, 1, 1},
        {{10, 10, 0, 0}, 1, 1},        // inverted
        {{-4.5, -2, 0.25, 1}, 5, 3},
        {{0, 0, 0.001, 1.0000001}, 1, 2},
        {{0, kNaN, kNaN, 4}, 1, 1},
        {{-kInf, 0, kInf, 1e300}, SelectionExportGeometry::kMaxBoundsPixels, SelectionExportGeometry::kMaxBoundsPixels},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.b.pixelWidth(), c.w) << c.b.L << " " << c.b.R;
        EXPECT_EQ(c.b.pixelHeight(), c.h) << c.b.T << " " << c.b.B;
    }
}

TEST(SelectionExportGeometry, InkMargins) {
    auto gloss = [](std::optional<double> sizePt) { return std::optional<Gloss>(Gloss{"#fff", sizePt, 50}); };
    EXPECT_EQ(SelectionExportGeometry::glossMargin(std::nullopt), 0);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(std::nullopt)), 4);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(6)), 8);
    EXPECT_DOUBLE_EQ(SelectionExportGeometry::glossMargin(gloss(1.5)), 2);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(-3)), 0);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(kNaN)), 0);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(kInf)), 0);

    struct Case {
        std::optional<double> lineWidth;
        std::optional<Gloss> gloss;
        double margin;
    };
    const Case cases[] = {
        {1, std::nullopt, 2},
        {10, std::nullopt, 5},
        {std::nullopt, std::nullopt, 2},
        {3, std::nullopt, 2},
        {10, gloss(std::nullopt), 9},
        {1, gloss(6), 10},
        {kNaN, std::nullopt, 2},
        {-8, gloss(6), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionExportGeometry::strokeGlossMargin(c.lineWidth, c.gloss), c.margin)
            << c.lineWidth.value_or(-1);
}

}  // namespace
