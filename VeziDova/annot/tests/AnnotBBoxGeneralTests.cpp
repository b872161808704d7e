// ctest-labels: annot
#include "VeziDova/annot/AnnotBBoxGeneral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using AnnotBBoxGeneral::Bounds;
using AnnotBBoxGeneral::designBounds;

// Fills in bare annotations by kind and checks the box that designBounds computes for each, edge
// by edge. The line, box and shape cases state their expected edges as numbers. The text cases lay
// the same annotation out with TextLayout first and derive the expected box from that result,
// which is why they run on the fake font fixture.
Annotation object(const char* type) {
    Annotation a;
    a.type = type;
    return a;
}

// The tolerance leaves room for rounding where a box has been turned.
void expectNear(const Bounds& got, const Bounds& want) {
    EXPECT_NEAR(got.minX, want.minX, 1e-9);
    EXPECT_NEAR(got.minY, want.minY, 1e-9);
    EXPECT_NEAR(got.maxX, want.maxX, 1e-9);
    EXPECT_NEAR(got.maxY, want.maxY, 1e-9);
}

// Kind names match by case: "Rect" has no bounds, while "rect" further down does. An annotation
// without a type has none either, even with a coordinate set.
TEST(AnnotBBoxGeneral, KindsWithoutBounds) {
    Annotation untyped;
    untyped.x = 1;
    EXPECT_FALSE(designBounds(untyped));
    EXPECT_FALSE(designBounds(object("group")));
    EXPECT_FALSE(designBounds(object("Rect")));
}

TEST(AnnotBBoxGeneral, LinesAndBoxesTurnAboutTheirCentre) {
    struct Case {
        const char* type;
        double x, y, w, h, x2, y2;
        std::optional<double> rotation;
        Bounds want;
    };
    // A quarter turn swaps the half extents about the centre. The 100 by 50 image has its centre
    // at (50, 25), so x runs over 50 ± 25 and y over 25 ± 50, which gives 25 to 75 and -25 to 75.
    const Case cases[] = {
        {"line", 10, 20, 0, 0, 0, 0, std::nullopt, {0, 0, 10, 20}},
        {"line", 10, 20, 0, 0, 0, 0, 0.0, {0, 0, 10, 20}},
        // Turned about the midpoint (5, 10).
        {"arrow", 10, 20, 0, 0, 0, 0, 90.0, {-5, 5, 15, 15}},
        {"image", 0, 0, 100, 50, 0, 0, 90.0, {25, -25, 75, 75}},
        {"pdf", 5, 6, 10, 20, 0, 0, std::nullopt, {5, 6, 15, 26}},
        // Stored as it is: an inverted box stays inverted.
        {"image", 0, 0, -10, 5, 0, 0, std::nullopt, {0, 0, -10, 5}},
    };
    for (const Case& c : cases) {
        Annotation a = object(c.type);
        // Boxes also get x2 and y2 of 0 here, and these must not count: the pdf box starts at (5,
        // 6), not at the origin.
        a.x = c.x, a.y = c.y, a.w = c.w, a.h = c.h, a.x2 = c.x2, a.y2 = c.y2;
        a.rotation = c.rotation;
        SCOPED_TRACE(c.type);
        const std::optional<Bounds> b = designBounds(a);
        ASSERT_TRUE(b);
        expectNear(*b, c.want);
    }
}

// A rotation that is not a number still yields a box, so a caller can't take a returned value to
// mean finite edges.
TEST(AnnotBBoxGeneral, NaNRotationGivesNaNBounds) {
    for (const char* type : {"line", "image"}) {
        Annotation a = object(type);
        a.x2 = 10, a.w = 10, a.h = 10;
        a.rotation = std::numeric_limits<double>::quiet_NaN();
        const std::optional<Bounds> b = designBounds(a);
        ASSERT_TRUE(b) << type;
        EXPECT_TRUE(std::isnan(b->minX) && std::isnan(b->maxY)) << type;
    }
}

TEST(AnnotBBoxGeneral, ShapesTakeTheOutlineBoundsWithHalfTheStroke) {
    Annotation r = object("rect");
    r.x = 0, r.y = 0, r.w = 10, r.h = 10, r.size = 3;  // 4 px stroke
    expectNear(*designBounds(r), {-2, -2, 12, 12});
    Annotation p = object("polygon");
    // No size is set here, and the box is exactly the extent of the points.
    p.points = std::vector<std::vector<double>>{{0, 0}, {30, 0}, {30, 10}};
    expectNear(*designBounds(p), {0, 0, 30, 10});
}

class AnnotBBoxGeneralText : public testsupport::FakeFontTest {};

TEST_F(AnnotBBoxGeneralText, TextTurnsAboutItsAnchor) {
    Annotation t = object("text");
    t.text = "Hello";
    t.size = 12;
    t.x = 0, t.y = 0;
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(t));
    // Without a real width and height the comparisons below would hold for an empty box too.
    ASSERT_GT(r.w, 0);
    ASSERT_GT(r.bh, 0);
    expectNear(*designBounds(t), {0, r.topInset, r.w, r.bh});

    // A quarter turn about (0, 0), not about the box centre: the box lies left
    // of the anchor and below it.
    t.rotation = 90;
    // The turn takes (x, y) to (-y, x), so the vertical span topInset to bh becomes the horizontal
    // span -bh to -topInset, and the width runs down from 0.
    expectNear(*designBounds(t), {-r.bh, 0, -r.topInset, r.w});

    // A box 100 wide and 20 high (15 pt lines of the fake fonts) without top
    // inset.
    Annotation box = object("text");
    box.text = "Hi";
    box.size = 15;
    box.w = 100;
    box.autoWidth = false;
    box.rotation = 90;
    const TextLayout::Result b = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(box));
    ASSERT_EQ(b.w, 100);
    ASSERT_EQ(b.bh, 20);
    ASSERT_EQ(b.topInset, 0);
    expectNear(*designBounds(box), {-20, 0, 0, 100});

    // Unturned, the anchor is simply added to the layout box.
    t.rotation = 0;
    t.x = 10, t.y = 20;
    expectNear(*designBounds(t), {10, 20 + r.topInset, 10 + r.w, 20 + r.bh});
}

}  // namespace
