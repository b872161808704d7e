/*
 * Checks how LayoutRender turns an annotation's geometry into bounds and an anchor box, and that
 * missing geometry gives none.
 */
#include "VeziDova/annot/LayoutRender.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutRenderTest, AnchorBoxes) {
    Annotation r;
    r.type = "ellipse";
    r.x = 10;
    r.w = 20;
    r.h = 4;
    EXPECT_EQ(LayoutRender::anchorPoint(r), (LayoutRender::AnchorBox{10, 0, 30, 4, 20, 2}));

    Annotation bez;
    bez.type = "bezier";
    // The control points count towards the box: its y range is -8 to 9, though both ends lie at 0.
    bez.commands = std::vector<BezierCmd2>{{std::string("M"), 0.0, 0.0, {}, {}, {}, {}}, {std::string("c"), 10.0, 0.0, 5.0, -8.0, 5.0, 9.0}};
    EXPECT_EQ(LayoutRender::anchorPoint(bez), (LayoutRender::AnchorBox{0, -8, 10, 9, 5, 0.5}));

    Annotation poly;
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{5}, {1, 2}};
    EXPECT_FALSE(LayoutRender::anchorPoint(poly));
    // {7} lacks a y and is skipped; the extra 99 is ignored.
    poly.points = std::vector<std::vector<double>>{{1, 2}, {7}, {-3, 4, 99}};
    EXPECT_EQ(LayoutRender::localBounds(poly), (LayoutRender::Bounds{-3, 2, 1, 4}));

    Annotation line;
    line.type = "line";
    EXPECT_FALSE(LayoutRender::anchorPoint(line));
    EXPECT_FALSE(LayoutRender::anchorPoint(Annotation{}));
}

}  // namespace
