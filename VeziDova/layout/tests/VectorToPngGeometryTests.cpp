// ctest-labels: annot export
// The area a rasterised selection covers and the picture scale.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/layout/VectorToPngGeometry.h"

namespace {

using VectorToPngGeometry::Rect;

Annotation shape(std::string type, double x, double y, double w, double h, std::optional<double> size = {}) {
    Annotation a;
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.size = size;
    return a;
}

Annotation line(std::string type, double x, double y, double x2, double y2, double size) {
    Annotation a;
    a.type = std::move(type);
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    a.size = size;
    return a;
}

TEST(VectorToPngGeometry, RasterBoundsWidenEachObjectByItsStroke) {
    struct Case {
        const char* what;
        std::vector<Annotation> objects;
        std::optional<Rect> want;
    };
    const std::vector<Case> cases = {
        // Without a size only the 2-pixel margin is added.
        {"rect", {shape("rect", 10, 20, 100, 50)}, Rect{8, 18, 104, 54}},
        // size 3 pt is 4 px: an arrow gets 6 × 4 + 10 = 34, a line 4 / 2 + 2 = 4.
        {"arrow", {line("arrow", 100, 100, 200, 100, 3)}, Rect{66, 66, 168, 68}},
        {"line", {line("line", 100, 100, 200, 100, 3)}, Rect{96, 96, 108, 8}},
        {"union", {shape("rect", 0, 0, 10, 10), shape("image", 50, 60, 10, 10)}, Rect{-2, -2, 64, 74}},
        {"empty", {}, std::nullopt},
        {"no bounds", {shape("group", 0, 0, 10, 10), Annotation{}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = VectorToPngGeometry::rasterBounds(c.objects);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR(got->x, c.want->x, 1e-9) << c.what;
        EXPECT_NEAR(got->y, c.want->y, 1e-9) << c.what;
        EXPECT_NEAR(got->w, c.want->w, 1e-9) << c.what;
        EXPECT_NEAR(got->h, c.want->h, 1e-9) << c.what;
    }
}

TEST(VectorToPngGeometry, DegenerateAndHostileSizes) {
    // A point-sized line still gives a picture of at least one pixel a side.
    const auto dot = VectorToPngGeometry::rasterBounds({line("line", 5, 5, 5, 5, 0)});
    ASSERT_TRUE(dot);
    EXPECT_GE(dot->w, 1);
    EXPECT_GE(dot->h, 1);
    // A NaN stroke from a file neither poisons the union nor counts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto mixed = VectorToPngGeometry::rasterBounds({shape("rect", 10, 20, 100, 50), line("line", 0, 0, 1, 1, nan)});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(*mixed, (Rect{8, 18, 104, 54}));
}

TEST(VectorToPngGeometry, PixelScale) {
    EXPECT_DOUBLE_EQ(VectorToPngGeometry::pixelScale(500, 400, 300, 8000), 3.125);
    EXPECT_DOUBLE_EQ(VectorToPngGeometry::pixelScale(4000, 1000, 300, 8000), 2);
    EXPECT_DOUBLE_EQ(VectorToPngGeometry::pixelScale(10, 10, 1, 8000), 0.05);
    // The size limit may go below the dpi floor.
    EXPECT_DOUBLE_EQ(VectorToPngGeometry::pixelScale(800000, 10, 1, 8000), 0.01);
}

}  // namespace
