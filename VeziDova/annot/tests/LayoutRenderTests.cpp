#include "VeziDova/annot/LayoutRender.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutRenderTest, TextModelDefaults) {
    Annotation a;
    a.type = "text";
    const TextLayout::Model m = makeTextLayoutModel(a);
    EXPECT_EQ(m.text, "");
    EXPECT_FALSE(m.html);
    EXPECT_EQ(m.sizePt, 12);
    EXPECT_EQ(m.color, "#000000");
    EXPECT_EQ(m.align, "left");
    EXPECT_TRUE(m.autoWidth);
    EXPECT_EQ(m.w, 0);
    EXPECT_EQ(m.opacity, 1);
    EXPECT_FALSE(m.gloss);
    EXPECT_FALSE(m.paraLineSpacing);
    EXPECT_FALSE(m.paraSpaceBefore);
}

TEST(LayoutRenderTest, TextModelFields) {
    Annotation a;
    a.type = "text";
    a.text = "t";
    a.size = 20;
    a.underline = " Dotted ";
    a.textAlign = "center";
    a.autoWidth = false;
    a.w = 150;
    a.gloss = Gloss{std::string(""), std::nullopt, 50.0};
    a.paraLineSpacing = std::vector<ParaSpacing>{{std::string("pt"), 14.0}, {std::nullopt, 2.0}, {std::string("mult"), 1.5}};
    a.paraSpaceBefore = std::vector<ParaSpacing>{{std::nullopt, 0.0}, {std::nullopt, 6.0}};
    a.paraSpaceAfter = std::vector<ParaSpacing>{{std::nullopt, -3.0}};
    a.textSize = 99;  // shape text settings do not enter
    a.embeddedFontId = "f";
    const TextLayout::Model m = makeTextLayoutModel(a);
    EXPECT_EQ(m.sizePt, 20);
    EXPECT_EQ(m.underline, "dotted");
    EXPECT_EQ(m.align, "center");
    EXPECT_FALSE(m.autoWidth);
    EXPECT_EQ(m.w, 150);
    EXPECT_EQ(m.gloss, (TextLayout::GlossSpec{"#fff", std::nullopt, 50.0}));
    const std::map<int64_t, TextLayout::LineSpacing> spacing{{0, {"pt", 14}}, {2, {"mult", 1.5}}};
    EXPECT_EQ(m.paraLineSpacing, spacing);
    EXPECT_EQ(m.paraSpaceBefore, (std::map<int64_t, double>{{1, 8.0}}));
    EXPECT_FALSE(m.paraSpaceAfter);
    EXPECT_EQ(m.embeddedFontId, "f");
}

TEST(LayoutRenderTest, AnchorBoxes) {
    Annotation r;
    r.type = "ellipse";
    r.x = 10;
    r.w = 20;
    r.h = 4;
    EXPECT_EQ(LayoutRender::anchorPoint(r), (LayoutRender::AnchorBox{10, 0, 30, 4, 20, 2}));

    Annotation bez;
    bez.type = "bezier";
    bez.commands = std::vector<BezierCmd2>{{std::string("M"), 0.0, 0.0, {}, {}, {}, {}}, {std::string("c"), 10.0, 0.0, 5.0, -8.0, 5.0, 9.0}};
    EXPECT_EQ(LayoutRender::anchorPoint(bez), (LayoutRender::AnchorBox{0, -8, 10, 9, 5, 0.5}));

    Annotation poly;
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{5}, {1, 2}};
    EXPECT_FALSE(LayoutRender::anchorPoint(poly));
    poly.points = std::vector<std::vector<double>>{{1, 2}, {7}, {-3, 4, 99}};
    EXPECT_EQ(LayoutRender::localBounds(poly), (LayoutRender::Bounds{-3, 2, 1, 4}));

    Annotation line;
    line.type = "line";
    EXPECT_FALSE(LayoutRender::anchorPoint(line));
    EXPECT_FALSE(LayoutRender::anchorPoint(Annotation{}));
}

}  // namespace
