// Crop handle drags and the clamping of the crop insets.
// ctest-labels: layoutops

#include "VeziDova/layout/ImageCropGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ImageCropGeometry::clamp;
using ImageCropGeometry::dragHandle;

// The draft lists its insets as left, top, right, bottom. An inset grows as its edge moves inward,
// so a positive dx adds to the left inset and takes from the right one. The raw result may go
// negative; limiting it is the job of clamp.
TEST(ImageCropGeometryTest, DragHandle) {
    struct Case {
        const char* handle;
        double dx, dy;
        ImageCropDraft want;
    };
    const Case cases[] = {
        {"se", 10, 20, {0, 0, -10, -20}}, {"nw", 30, 40, {30, 40, 0, 0}}, {"e", 10, 20, {0, 0, -10, 0}},
        {"n", 10, 20, {0, 20, 0, 0}},     {"x", 10, 20, {0, 0, 0, 0}},    {"", 10, 20, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(dragHandle({}, c.handle, c.dx, c.dy), c.want) << c.handle;
    // Offsets add to the insets already there: left 1 + 5 = 6, bottom 4 - 6 = -2.
    EXPECT_EQ(dragHandle({1, 2, 3, 4}, "sw", 5, 6), (ImageCropDraft{6, 2, 3, -2}));
}

// Left and top are limited first, and right and bottom get what is left: 100 - 90 - 4 = 6.
TEST(ImageCropGeometryTest, Clamp) {
    struct Case {
        ImageCropDraft in;
        double w, h;
        ImageCropDraft want;
    };
    const Case cases[] = {
        {{0, 0, -10, -20}, 100, 100, {0, 0, 0, 0}},   // a crop never enlarges the image
        {{90, 0, 20, 0}, 100, 100, {90, 0, 6, 0}},    // 4 px remain
        {{5, 5, 5, 5}, 3, 3, {0, 0, 0, 0}},           // frame narrower than 4 px
        {{120, 0, 0, 0}, 100, 50, {96, 0, 0, 0}},
        {{0, 30, 0, 30}, 100, 50, {0, 30, 0, 16}},
        {{std::nan(""), 10, 10, 10}, 100, 100, {0, 10, 10, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp(c.in, c.w, c.h), c.want) << c.in.l << " " << c.in.r;
}

TEST(ImageCropGeometryTest, RemainingRect) {
    EXPECT_EQ(ImageCropGeometry::remainingRect({10, 20, 30, 40}, {100, 200, 300, 400}), CGRect(110, 220, 260, 340));
    // Insets that overlap (100 - 90 - 20 = -10) give width 0.
    EXPECT_EQ(ImageCropGeometry::remainingRect({90, 0, 20, 0}, {0, 0, 100, 50}), CGRect(90, 0, 0, 50));
}

}  // namespace
