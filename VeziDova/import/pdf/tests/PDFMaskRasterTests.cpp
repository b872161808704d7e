// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFMaskRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const std::vector<CGPoint> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(PDFMaskRaster, PolygonMaskUsesNonZeroWinding) {
    const auto square = rasterizePolygonMask(kSquare, 0, 0, 1, 10, 10);
    EXPECT_EQ(std::count(square.begin(), square.end(), 1), 100);
    std::vector<CGPoint> star;
    for (int k = 0; k < 5; ++k) {
        const double a = std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
        star.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
    }
    const auto m = rasterizePolygonMask(star, 0, 0, 1, 100, 100);
    EXPECT_EQ(m[50 * 100 + 50], 1);  // the central pentagon, which even-odd leaves out
    EXPECT_EQ(m[5 * 100 + 5], 0);
    EXPECT_TRUE(rasterizePolygonMask({{0, 0}, {1, 1}}, 0, 0, 1, 3, 3) == std::vector<uint8_t>(9, 0));
    // Far-away coordinates are clamped, not overflowed.
    const auto huge = rasterizePolygonMask({{-1e300, 0}, {1e300, 0}, {1e300, 10}, {-1e300, 10}}, 0, 0, 1, 4, 4);
    EXPECT_EQ(std::count(huge.begin(), huge.end(), 1), 16);
}

TEST(PDFMaskRaster, SoftMaskedFillResolutionAndRefusals) {
    const LumMask one{{255}, 1, 1};
    const auto thin = rasterizeSoftMaskedFill(kSquare, CGRect(0, 0, 0.005, 100), 1, 0, 0, 1, one);
    EXPECT_TRUE(thin.cannotRasterize);
    const std::vector<CGPoint> big{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const auto square = rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 1, 0, 0.5, 1, one);
    ASSERT_TRUE(square.raster);
    EXPECT_EQ(square.raster->width, 50);
    EXPECT_EQ(square.raster->height, 50);
    EXPECT_EQ(square.raster->rgba[0], 255);
    EXPECT_EQ(square.raster->rgba[2], 128);
    EXPECT_EQ(square.raster->rgba[3], 255);
    const std::vector<CGPoint> strip{{0, 0}, {100, 0}, {100, 1}, {0, 1}};
    const auto wide = rasterizeSoftMaskedFill(strip, CGRect(0, 0, 100, 1), 1, 0, 0, 1, one);
    EXPECT_FALSE(wide.raster);
    EXPECT_TRUE(wide.cannotRasterize);
    const auto hidden = rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 1, 0, 0, 1, LumMask{{0, 0, 0, 0}, 2, 2});
    EXPECT_FALSE(hidden.raster);
    EXPECT_FALSE(hidden.cannotRasterize);
    const auto faint = rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 1, 0, 0, 0.0005, one);
    EXPECT_FALSE(faint.raster);
    EXPECT_FALSE(faint.cannotRasterize);
}

TEST(PDFMaskRaster, MaskSamplesScaleToTheRaster) {
    const std::vector<CGPoint> big{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const LumMask halves{{255, 0}, 2, 1};
    const auto r = rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 0, 0, 0, 1, halves);
    ASSERT_TRUE(r.raster);
    ASSERT_EQ(r.raster->width, 50);  // never coarser than half a pixel per unit
    ASSERT_EQ(r.raster->height, 50);
    EXPECT_EQ(r.raster->rgba[3], 255);        // left half of the mask shows
    EXPECT_EQ(r.raster->rgba[49 * 4 + 3], 0);  // right half hides
}

// The page's pixel budget keeps masked fills as vectors once it is spent.
TEST(PDFMaskRaster, PixelBudget) {
    PDFContentBudget budget;
    budget.limits.maxPixels = 3000;
    const std::vector<CGPoint> big{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const LumMask one{{255}, 1, 1};
    EXPECT_TRUE(rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 1, 0, 0, 1, one, &budget).raster);
    const auto second = rasterizeSoftMaskedFill(big, CGRect(0, 0, 100, 100), 1, 0, 0, 1, one, &budget);
    EXPECT_FALSE(second.raster);
    EXPECT_TRUE(second.cannotRasterize);
}

}  // namespace
