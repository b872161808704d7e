// ctest-labels: layoutdoc
// Page bounds and unrotated frames of layout objects.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using LayoutRender::Bounds;

TEST(LayoutRenderBounds, RectanglesGrowByHalfTheStroke) {
    Annotation r = rect("r", 0, 0, 10, 10);
    r.size = 3;  // 4 px
    EXPECT_EQ(LayoutRender::annotationBounds(r), (Bounds{-2, -2, 12, 12}));
    // The 40 × 10 box turns about its centre (20, 5), which swaps the half sides: x covers 20 ± 5
    // and y covers 5 ± 20. Sine and cosine do not land exactly, hence the tolerance.
    Annotation wide = rect("w", 0, 0, 40, 10);
    wide.rotation = 90;
    const Bounds b = *LayoutRender::annotationBounds(wide);
    EXPECT_NEAR(b.minX, 15, 1e-4);
    EXPECT_NEAR(b.maxX, 25, 1e-4);
    EXPECT_NEAR(b.minY, -15, 1e-4);
    EXPECT_NEAR(b.maxY, 25, 1e-4);
}

// A negative width or height from a file: the box lies left of x or above y,
// ordered, and the stroke still grows it.
TEST(LayoutRenderBounds, NegativeSizesGiveOrderedBounds) {
    struct Case {
        const char* type;
        float w, h, rotation;
        std::optional<double> size;
        Bounds expected;
    };
    // In the turned row the box covers -40 to 0 by -10 to 0, so its centre is (-20, -5). At 90
    // degrees x covers -20 ± 5 and y covers -5 ± 20. Turning about x and y, or about a centre
    // taken from absolute sizes, would miss these numbers.
    const Case cases[] = {
        {"rect", -8, 10, 0, std::nullopt, {-8, 0, 0, 10}},
        {"rect", -8, 10, 0, 3.0, {-10, -2, 2, 12}},
        {"rect", 8, -10, 0, 3.0, {-2, -12, 10, 2}},
        {"rect", -40, -10, 90, std::nullopt, {-25, -25, -15, 15}},
        {"image", -20, -10, 0, std::nullopt, {-20, -10, 0, 0}},
        {"pdf", 20, -10, 0, std::nullopt, {0, -10, 20, 0}},
    };
    for (const Case& c : cases) {
        Annotation a = rect("a", 0, 0, c.w, c.h);
        a.type = c.type;
        a.size = c.size;
        if (c.rotation != 0) a.rotation = c.rotation;
        const Bounds b = *LayoutRender::annotationBounds(a);
        // Names the row in any failure below, as the four comparisons alone would not tell which
        // case broke.
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_NEAR(b.minX, c.expected.minX, 1e-4);
        EXPECT_NEAR(b.minY, c.expected.minY, 1e-4);
        EXPECT_NEAR(b.maxX, c.expected.maxX, 1e-4);
        EXPECT_NEAR(b.maxY, c.expected.maxY, 1e-4);
    }
}

TEST(LayoutRenderBounds, EllipsesLinesAndPaths) {
    Annotation e = rect("e", 0, 0, 40, 20);
    e.type = "ellipse";
    // The centre is (20, 10), so the turned ellipse covers x 10 to 30 and y -10 to 30.
    e.rotation = 90;
    const Bounds eb = *LayoutRender::annotationBounds(e);
    EXPECT_NEAR(eb.minX, 10, 1e-4);
    EXPECT_NEAR(eb.maxY, 30, 1e-4);

    Annotation l;
    l.type = "line";
    l.x = 0;
    l.y = 0;
    l.x2 = 10;
    l.y2 = 0;
    l.size = 30;  // the stroke does not count for lines
    EXPECT_EQ(LayoutRender::annotationBounds(l), (Bounds{0, 0, 10, 0}));
    // A line turns about its midpoint (5, 0), not its start: the ends go to (5, -5) and (5, 5).
    l.rotation = 90;
    const Bounds lb = *LayoutRender::annotationBounds(l);
    EXPECT_NEAR(lb.minY, -5, 1e-5);
    EXPECT_NEAR(lb.maxX - lb.minX, 0, 1e-5);

    Annotation bez;
    bez.type = "bezier";
    // The C command ends at (10, 0) with control points (2, -6) and (8, 6). The bounds take in the
    // control points themselves, although the curve stays within about 1.7 of y = 0, so the box
    // may be larger than the ink.
    bez.commands = std::vector<BezierCmd2>{{std::string("M"), 0.0, 0.0, {}, {}, {}, {}},
                                           {std::string("C"), 10.0, 0.0, 2.0, -6.0, 8.0, 6.0}};
    EXPECT_EQ(LayoutRender::annotationBounds(bez), (Bounds{0, -6, 10, 6}));

    Annotation poly;
    poly.type = "polygon";
    // The first point lacks its y. With one full pair left there is no box, and the three
    // functions answer with an empty optional rather than a box of zero size.
    poly.points = std::vector<std::vector<double>>{{4}, {1, 2}};
    EXPECT_FALSE(LayoutRender::localBounds(poly));
    EXPECT_FALSE(LayoutRender::annotationBounds(poly));
    EXPECT_FALSE(LayoutRender::unrotatedFrame(poly));
    EXPECT_FALSE(LayoutRender::annotationBounds(Annotation{}));
    Annotation other;
    other.type = "widget";
    EXPECT_FALSE(LayoutRender::annotationBounds(other));
}

TEST(LayoutRenderBounds, TextTurnsAboutItsPosition) {
    Annotation t;
    t.type = "text";
    t.text = "Hello";
    t.x = 100;
    t.y = 50;
    // The size of the text depends on the font, so the checks from here on compare edges with each
    // other or with the position instead of fixed numbers.
    const Bounds flat = *LayoutRender::annotationBounds(t);
    EXPECT_EQ(flat.minX, 100);
    EXPECT_EQ(flat.minY, 50);
    const auto frame = *LayoutRender::unrotatedFrame(t);
    // For text the frame's centre is the point it turns about, its x and y, and not the middle of
    // the box as for an image.
    EXPECT_EQ(frame.centerX, 100);
    EXPECT_EQ(frame.centerY, 50);
    EXPECT_GE(frame.minY, 50);
    EXPECT_EQ(frame.maxX, flat.maxX);
    t.rotation = 90;
    const Bounds turned = *LayoutRender::annotationBounds(t);
    // With y growing downwards, 90 degrees sends the text down from its position, and its height
    // then extends to the left. The small slack absorbs float rounding.
    EXPECT_LE(turned.maxX, 100.0001f);  // to the left of x
    EXPECT_LT(turned.minX, 100);
    EXPECT_EQ(LayoutRender::anchorPoint(t), LayoutRender::unrotatedFrame(t));
}

TEST(LayoutRenderBounds, ImagesAndRotatedBoxes) {
    Annotation img = rect("i", 10, 10, 20, 10);
    img.type = "image";
    img.size = 50;  // no stroke allowance
    EXPECT_EQ(LayoutRender::annotationBounds(img), (Bounds{10, 10, 30, 20}));
    EXPECT_EQ(LayoutRender::rotatedBounds({0, 0, 4, 2}, 0), (Bounds{0, 0, 4, 2}));
    // The last two numbers are the centre: 10 + 20 / 2 = 20 and 10 + 10 / 2 = 15.
    EXPECT_EQ(LayoutRender::unrotatedFrame(img), (LayoutRender::AnchorBox{10, 10, 30, 20, 20, 15}));
}

}  // namespace
