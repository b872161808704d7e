/*
 * Checks how text inside a shape is placed, styled, edited as runs and exported as a text item.
 * Each test builds an Annotation, passes it to ShapeText functions and compares the results with
 * hand-worked numbers or with a layout from TextLayout::layoutCore. The tests share the fixture
 * and the rect() helper but no annotation, so they can run in any order.
 */
#include "VeziDova/annot/ShapeText.h"

#include <gtest/gtest.h>

#include "VeziDova/text/TextLayoutCore.h"
#include "testsupport/FakeFonts.h"

namespace {

class ShapeTextTest : public testsupport::FakeFontTest {};

// Sets the id and geometry and leaves the style fields unset, so a test that sets no style sees
// the defaults of ShapeText.
Annotation rect(double x, double y, double w, double h) {
    Annotation a;
    a.id = "s1";
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

TEST_F(ShapeTextTest, InnerBox) {
    Annotation a = rect(10, 20, 100, 40);
    a.text = "hi";
    const auto p = ShapeText::editPlacement(a);
    // The inset is 6 on each side: x is 10 + 6 = 16 and the width 100 - 2 * 6 = 88. The centre is
    // that of the shape, 10 + 100 / 2 = 60.
    EXPECT_EQ(p.innerX, 16);
    EXPECT_EQ(p.innerY, 26);
    EXPECT_EQ(p.innerW, 88);
    EXPECT_EQ(p.innerH, 28);
    EXPECT_EQ(p.centerX, 60);
    EXPECT_EQ(p.centerY, 40);
    const auto small = ShapeText::editPlacement(rect(0, 0, 10, 10));
    // An inset of 6 would leave 10 - 12 = -2, so the size is held at 1 and the box stays centred:
    // 5 - 0.5 = 4.5.
    EXPECT_EQ(small.innerX, 4.5);
    EXPECT_EQ(small.innerY, 4.5);
    EXPECT_EQ(small.innerW, 1);
    EXPECT_EQ(small.innerH, 1);
}

TEST_F(ShapeTextTest, FrameOfPaths) {
    Annotation poly;
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{10, 10}, {50, 10}, {30, 40}};
    const auto f = ShapeText::frame(poly);
    // The last two values are the centre of the bounding box, 10 + 40 / 2 = 30 and 10 + 30 / 2 =
    // 25, not the mean of the points, whose x would be the same but whose y would be 20.
    EXPECT_EQ(f, (ShapeText::Frame{10, 10, 40, 30, 30, 25}));
    Annotation line;
    line.type = "line";
    line.x = 1;
    line.y = 2;
    line.w = 4;
    line.h = 6;
    EXPECT_EQ(ShapeText::frame(line), (ShapeText::Frame{1, 2, 4, 6, 3, 5}));
}

TEST_F(ShapeTextTest, WhichShapesHoldText) {
    for (const char* kind : {"rect", "ellipse", "bezier", "polygon"}) EXPECT_TRUE(ShapeText::canHoldText(std::string(kind)));
    for (const char* kind : {"text", "line", "image"}) EXPECT_FALSE(ShapeText::canHoldText(std::string(kind)));
    EXPECT_FALSE(ShapeText::canHoldText(std::nullopt));
}

TEST_F(ShapeTextTest, BlankTextHasNoModel) {
    Annotation a = rect(0, 0, 100, 40);
    a.text = "   ";
    a.html = "";
    // Spaces alone and an empty html string count as no text, so the three optional results below
    // are empty as well.
    EXPECT_FALSE(ShapeText::hasShapeText(a));
    EXPECT_FALSE(ShapeText::baseModel(a));
    EXPECT_FALSE(ShapeText::placement(a));
    EXPECT_FALSE(ShapeText::renderItem(a));
    // Unlike baseModel, layoutModel gives a model for blank text too, with the inner width and the
    // default alignment.
    const TextLayout::Model m = ShapeText::layoutModel(a);
    EXPECT_EQ(m.w, 88);
    EXPECT_EQ(m.align, "center");
    EXPECT_EQ(m.opacity, 1);
}

TEST_F(ShapeTextTest, ModelFields) {
    Annotation a = rect(0, 0, 100, 40);
    a.text = "x";
    a.textColor = "#123456";
    a.textSize = 20;
    a.underline = " Double";
    a.textAlign = "right";
    a.opacity = 0.5;
    a.fillColor = "#ff0000";
    const auto m = ShapeText::baseModel(a);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->color, "#123456");
    EXPECT_EQ(m->sizePt, 20);
    // The underline style is trimmed and lowercased on the way into the model.
    EXPECT_EQ(m->underline, "double");
    EXPECT_EQ(m->align, "right");
    EXPECT_FALSE(m->autoWidth);
    EXPECT_EQ(m->opacity, 0.5);
    // The fill belongs to the shape and is not passed on as a background of the text.
    EXPECT_FALSE(m->fillColor);
    // baseModel carries the annotation's opacity, while layoutModel gives 1 for the same
    // annotation.
    EXPECT_EQ(ShapeText::layoutModel(a).opacity, 1);
}

TEST_F(ShapeTextTest, VerticalAlignment) {
    Annotation a = rect(10, 20, 100, 40);
    a.text = "x";
    // Made-up block sizes: 3 of the 20 units lie above the text, which leaves 17 to be aligned.
    const double bh = 20, topInset = 3;
    a.vAlign = "bottom";
    auto p = ShapeText::editPlacement(a);
    // The bottom edges meet at 26 + 28 = 54, so the block starts at 34.
    EXPECT_EQ(p.layoutTop(bh, topInset) + bh, p.innerY + p.innerH);
    a.vAlign = "top";
    p = ShapeText::editPlacement(a);
    // The block starts above the inner box by the inset, at 23, so that the text itself starts at
    // 26.
    EXPECT_EQ(p.layoutTop(bh, topInset), p.innerY - topInset);
    a.vAlign = "centre";
    p = ShapeText::editPlacement(a);
    // A value other than the known names falls back to the middle here.
    EXPECT_EQ(p.vAlign, "middle");
    // The 17 units of text are centred in 28, then the inset is taken off: 26 + 5.5 - 3 = 28.5.
    EXPECT_EQ(p.layoutTop(bh, topInset), 26 + (28 - 17) / 2.0 - 3);
    // Taller than the box: equal overflow above and below.
    EXPECT_EQ(p.layoutTop(48, 0), 26 - 10);
}

TEST_F(ShapeTextTest, Rotation) {
    Annotation a = rect(10, 20, 100, 40);
    a.text = "x";
    auto p = ShapeText::editPlacement(a);
    const CGPoint still = ShapeText::placementOrigin(p, 20, 3);
    EXPECT_EQ(still, (CGPoint{p.innerX, p.layoutTop(20, 3)}));
    a.rotation = 180;
    p = ShapeText::editPlacement(a);
    const CGPoint turned = ShapeText::placementOrigin(p, 20, 3);
    // A half turn about the centre (60, 40) takes x to 120 - x, so 16 becomes 104. The comparison
    // has a tolerance because the sine of 180 degrees is not exactly zero in floating point.
    EXPECT_NEAR(turned.x, 2 * 60 - p.innerX, 1e-9);
    EXPECT_NEAR(turned.y, 2 * 40 - p.layoutTop(20, 3), 1e-9);
    const auto rotated = ShapeText::rotatedBlockOrigin(a, 20, 3);
    EXPECT_EQ(rotated.rotationDeg, 180);
    EXPECT_NEAR(rotated.origin.x, turned.x, 1e-9);
}

TEST_F(ShapeTextTest, TextRectAndOrigins) {
    Annotation a = rect(10, 20, 100, 40);
    a.text = "word";
    a.vAlign = "top";
    const auto r = TextLayout::layoutCore(ShapeText::layoutModel(a));
    const CGRect rect = ShapeText::textRect(a, r);
    EXPECT_EQ(rect.origin.x, 16);
    EXPECT_EQ(rect.origin.y, 26);
    EXPECT_EQ(rect.size.width, 88);
    // The height leaves out the inset above the text and does not fall below 2.
    EXPECT_EQ(rect.size.height, std::max(r.bh - r.topInset, 2.0));
    EXPECT_EQ(ShapeText::textOriginDesign(a, r), rect.origin);
    EXPECT_EQ(ShapeText::editBoxOrigin(a), (CGPoint{16, 26}));
    // The block origin includes the inset, so it lies topInset above the text origin.
    EXPECT_EQ(ShapeText::blockOrigin(a, r.bh, r.topInset), (CGPoint{16, 26 - r.topInset}));
}

TEST_F(ShapeTextTest, RunsOut) {
    Annotation a = rect(0, 0, 100, 40);
    a.text = "a\n\nb";
    a.textColor = "#00ff00";
    a.script = "sup";
    a.underline = "DOTTED";
    const auto runs = ShapeText::styledRuns(a);
    std::vector<std::string> texts;
    for (const auto& r : runs) texts.push_back(r.text);
    // Each line break is a run of its own, so an empty line shows up as two breaks in a row.
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "\n", "\n", "b"}));
    EXPECT_EQ(runs[0], (TextLayout::FlatRun{"a", "#00ff00", false, false, "dotted", 12, "sup"}));
    // A break keeps the colour, underline and size of the text but drops the script.
    EXPECT_EQ(runs[1], (TextLayout::FlatRun{"\n", "#00ff00", false, false, "dotted", 12, std::nullopt}));
    a.text.reset();
    EXPECT_TRUE(ShapeText::styledRuns(a).empty());
    a.html = "<b>x</b><br>y";
    // The three runs are "x", the break and "y".
    EXPECT_EQ(ShapeText::styledRuns(a).size(), 3u);
    EXPECT_EQ(ShapeText::caretStyle(a), (ShapeText::CaretStyle{"#00ff00", false, false, 12, "sup"}));
}

TEST_F(ShapeTextTest, RunsIn) {
    Annotation a = rect(0, 0, 100, 40);
    a.textColor = "#111111";
    const TextLayout::FlatRun blue{"ab", "#0000ff", true, false, " single ", 14, std::nullopt};
    TextLayout::FlatRun br = blue;
    br.text = "\n";
    TextLayout::FlatRun blue2 = blue;
    blue2.text = "cd";
    // The underline differs from that of the first run in case and spaces alone, so the runs still
    // count as equally styled.
    blue2.underline = "SINGLE";
    a.html = "<b>old</b>";
    ShapeText::applyRuns(a, {blue, br, blue2});
    // Uniform runs collapse to plain text: the old html is cleared and the common style moves into
    // the annotation's fields.
    EXPECT_EQ(a.text, "ab\ncd");
    EXPECT_FALSE(a.html);
    EXPECT_EQ(a.textColor, "#0000ff");
    EXPECT_EQ(a.bold, true);
    EXPECT_EQ(a.underline, "single");
    EXPECT_EQ(a.textSize, 14);

    TextLayout::FlatRun red = blue;
    red.color = "#ff0000";
    ShapeText::applyRuns(a, {blue, red});
    // Two colours do not fit into one set of style fields, so the runs are kept as html.
    ASSERT_TRUE(a.html);
    EXPECT_NE(a.html->find("#ff0000"), std::string::npos);
    EXPECT_EQ(a.textColor, "#0000ff");  // the style fields stay
    EXPECT_TRUE(ShapeText::runsAreBlank({br, TextLayout::FlatRun{" \t", "", false, false, {}, 12, {}}}));
    EXPECT_FALSE(ShapeText::runsAreBlank({blue}));
    ShapeText::clearText(a);
    EXPECT_FALSE(a.text);
    EXPECT_FALSE(a.html);
}

TEST_F(ShapeTextTest, ExportItem) {
    Annotation a = rect(10, 20, 100, 40);
    a.text = "hello";
    a.underline = "dashed";
    a.z = 3;
    a.opacity = 0.5;
    const auto item = ShapeText::renderItem(a);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "s1__shapetext");
    EXPECT_EQ(item->type, "text");
    EXPECT_EQ(item->w, 88);
    EXPECT_EQ(item->underline, "dashed");
    EXPECT_EQ(item->autoWidth, false);
    EXPECT_EQ(item->z, 3);
    EXPECT_EQ(item->rotation, 0);
    EXPECT_EQ(item->size, 12);
    EXPECT_EQ(item->color, "#000000");
    EXPECT_EQ(item->textAlign, "center");
    EXPECT_FALSE(item->h);
    // The vertical alignment is already worked into y, so the item carries neither a height nor an
    // alignment.
    EXPECT_FALSE(item->vAlign);
    const auto p = *ShapeText::placement(a);
    const auto r = TextLayout::layoutCore(p.model);
    EXPECT_EQ(item->x, p.innerX);
    EXPECT_EQ(item->y, p.layoutTop(r.bh, r.topInset));
}

}  // namespace
