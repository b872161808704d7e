// Paper orientation and fit scale for content, sheet grips, guide hits and the
// placed size of new images.
// ctest-labels: layoutops

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "VeziDova/layout/LayoutSheetGeom.h"

namespace {

using LayoutSheetGeom::fitPrintScale;
using LayoutSheetGeom::orientedPaper;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LayoutSheetFitTest, OrientedPaper) {
    struct Case {
        std::optional<std::string_view> paper;
        double w, h;
        std::optional<std::string> want;
    };
    // The answer is an A4 text turned to suit the content, even for a 600x600 paper. Content wider
    // than tall gets landscape, and a square gets portrait. No text comes back for "auto" or for a
    // content side that is NaN or not above 0.
    const Case cases[] = {
        {"794x1123", 1000, 500, "1123x794"}, {std::nullopt, 1000, 500, "1123x794"},
        {"1123x794", 500, 1000, "794x1123"}, {"600x600", 500, 500, "794x1123"},
        {"auto", 1000, 500, std::nullopt},   {"794x1123", 0, 500, std::nullopt},
        {"794x1123", 500, -1, std::nullopt}, {"794x1123", std::nan(""), 500, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(orientedPaper(c.paper, c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(LayoutSheetFitTest, FitPrintScale) {
    struct Case {
        std::optional<std::string_view> paper;
        double w, h;
        std::optional<double> want;
    };
    // The scale is the tighter of the two side ratios as a whole percentage, with 10 as the least:
    // 794 / 1000 gives 79, 794 / 800 gives 99, and 794 / 20000 would be about 4 but stays at 10.
    // The paper is used in the orientation given, not turned to the content. A text that does not
    // hold exactly two usable sides gives no scale, whereas sheetSize fills in defaults.
    const Case cases[] = {
        {"794x1123", 1000, 500, 79},
        {std::nullopt, 1000, 500, 79},
        {"794x1123", 795, 1124, std::nullopt},  // within one unit: fits
        {"794x1123", 20000, 20000, 10},
        {"794x1123", 800, 1123, 99},
        {"794x1123", 0, 5000, std::nullopt},
        {"auto", 5000, 5000, std::nullopt},
        {"A4", 5000, 5000, std::nullopt},
        {"600x800x2", 5000, 5000, std::nullopt},
        {"x800", 5000, 5000, std::nullopt},
        {"600xabc", 5000, 5000, std::nullopt},
        {"0x800", 5000, 5000, std::nullopt},
        {"xx600xx800x", 1200, 800, 50},  // empty pieces dropped
        // Paper sides must be finite, content sizes numbers.
        {"infx800", 5000, 5000, std::nullopt},
        {"1e999x800", 5000, 5000, std::nullopt},
        {"nanx800", 5000, 5000, std::nullopt},
        {"794x1123", 1000, std::nan(""), std::nullopt},
        {"794x1123", kInf, 500, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitPrintScale(c.paper, c.w, c.h), c.want) << c.paper.value_or("(absent)") << " " << c.w << "x" << c.h;
}

TEST(LayoutSheetFitTest, SheetHandleHit) {
    struct Case {
        double x, y, w, h;
        std::optional<std::string> want;
    };
    // Grips reach beyond the edge by 12, so 812 hits and 813 misses on a sheet 800 wide, and also
    // inwards, as y 590 of 600 gives "s". Near both edges the corner wins. The start of an edge
    // does not respond: on the right edge y 8 misses and y 9 hits.
    const Case cases[] = {
        {800, 600, 800, 600, "se"},       {805, 300, 800, 600, "e"},        {400, 590, 800, 600, "s"},
        {400, 300, 800, 600, std::nullopt}, {4, 600, 800, 600, std::nullopt}, {792, 595, 800, 600, "se"},
        {812, 612, 800, 600, "se"},       {813, 300, 800, 600, std::nullopt}, {800, 8, 800, 600, std::nullopt},
        {800, 9, 800, 600, "e"},          {5, 5, 0, 600, std::nullopt},     {5, 5, 800, -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutSheetGeom::sheetHandleHit(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
}

TEST(LayoutSheetFitTest, GuideHit) {
    // The third argument is the horizontal guide's y and the fourth the vertical guide's x. A
    // distance of 3.5 hits and 4 does not. An absent guide cannot be hit.
    EXPECT_EQ(LayoutSheetGeom::guideHit(100, 53.5, 50, 100), "h");  // both near: horizontal wins
    EXPECT_EQ(LayoutSheetGeom::guideHit(103.5, 60, 50, 100), "v");
    EXPECT_EQ(LayoutSheetGeom::guideHit(104, 54, 50, 100), std::nullopt);
    EXPECT_EQ(LayoutSheetGeom::guideHit(100, 50, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(LayoutSheetGeom::guideHit(100, 50, std::nullopt, 99), "v");
}

TEST(LayoutSheetFitTest, DefaultImageSize) {
    struct Case {
        double pw, ph;
        std::optional<double> dx, dy;
        CGSize want;
    };
    // With both resolutions above 0 the size is pixels / resolution × 96: 1200 / 300 × 96 = 384.
    // If either is missing or 0, the longer side is brought down to 420, so 1200 × 800 becomes 420
    // × 280, while the smaller 100 × 50 is not enlarged. Sides end at 8 or more, which also
    // catches the NaN width.
    const Case cases[] = {
        {1200, 800, 300, 300, {384, 256}},
        {1200, 800, std::nullopt, std::nullopt, {420, 280}},
        {1200, 800, 300, std::nullopt, {420, 280}},
        {1200, 800, 300, 0, {420, 280}},
        {100, 50, std::nullopt, std::nullopt, {100, 50}},
        {3, 2, std::nullopt, std::nullopt, {8, 8}},
        {101, 1, 192, 192, {51, 8}},  // 50.5 rounds away from zero
        {0.5, 0.5, std::nullopt, std::nullopt, {8, 8}},
        // A resolution too small for a finite size places the image as if it had none.
        {1200, 800, 1e-320, 1e-320, {420, 280}},
        {std::nan(""), 800, std::nullopt, std::nullopt, {8, 420}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutSheetGeom::defaultImageSize(c.pw, c.ph, c.dx, c.dy), c.want) << c.pw;
}

TEST(LayoutSheetFitTest, ScaleRatio) {
    EXPECT_EQ(LayoutSheetGeom::scaleRatio(3, 2), 1.5);
    // A divisor of 0 or below gives 1, the factor that changes nothing, instead of an infinite or
    // negative ratio.
    EXPECT_EQ(LayoutSheetGeom::scaleRatio(3, 0), 1);
    EXPECT_EQ(LayoutSheetGeom::scaleRatio(3, -2), 1);
}

}  // namespace
