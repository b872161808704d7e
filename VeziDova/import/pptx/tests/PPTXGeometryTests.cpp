// ctest-labels: pptx
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::element;
using Adjust = std::map<std::string, double>;
const CGAffineTransform kIdentity = CGAffineTransform::identity;

// Works for polygon objects, whose points are [x, y] pairs. Curved objects carry "commands"
// instead, and calling this on one dereferences null.
std::vector<std::pair<double, double>> points(const JSONObject& d) {
    std::vector<std::pair<double, double>> out;
    for (const JSONValue& p : *d.find("points")->ifArray())
        out.emplace_back(*(*p.ifArray())[0].ifNumber(), *(*p.ifArray())[1].ifNumber());
    return out;
}

// These three readers also dereference unchecked: a missing key or a value of another type crashes
// the test rather than failing it.
std::string str(const JSONObject& d, const char* key) { return *d.find(key)->ifString(); }
double num(const JSONObject& d, const char* key) { return *d.find(key)->ifNumber(); }
// The reference points into d, so the object must outlive it. Using it on a temporary is fine
// within one expression, but the result must not be kept beyond that.
const JSONValue::Array& commands(const JSONObject& d) { return *d.find("commands")->ifArray(); }

// Stroke colour, stroke width and fill are fixed here, so a test that finds #445566 or
// "transparent" in a result can tell whether the fill was passed on or suppressed.
OrvPPTXImport::DictList preset(const std::string& prst, ShapeXfrm box, const Adjust& adjust = {},
                               const CGAffineTransform& t = kIdentity) {
    return OrvPPTXImport::presetGeometry(prst, box, t, "#112233", 2, "#445566", adjust);
}

// Lengths are divided by 12700 and angles by 60000: 127000 becomes 10 points and 5400000 becomes
// 90 degrees. The flip is taken from the literal "1", so flipH="true" is read as not flipped.
TEST(PPTXFrames, TheBoxIsReadFromOffsetExtentRotationAndFlips) {
    const auto box = OrvPPTXImport::readShapeXfrm(
        element("<p:spPr><a:xfrm rot=\"5400000\" flipH=\"true\" flipV=\"1\"><a:off x=\"127000\" y=\"254000\"/>"
                "<a:ext cx=\"1270000\" cy=\"635000\"/></a:xfrm></p:spPr>")
            .node);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (ShapeXfrm{10, 20, 100, 50, 90, false, true}));
    const auto noRot = OrvPPTXImport::readShapeXfrm(
        element("<p:spPr><a:xfrm rot=\"abc\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm></p:spPr>")
            .node);
    ASSERT_TRUE(noRot);
    // An unreadable rotation counts as none and the box is kept, whereas a missing extent or an
    // infinite offset below rejects the whole box.
    EXPECT_EQ(noRot->rot, 0);
    EXPECT_FALSE(OrvPPTXImport::readShapeXfrm(
        element("<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/></a:xfrm></p:spPr>").node));
    // 1e999 does not fit a double and becomes infinity, which must not reach later arithmetic.
    EXPECT_FALSE(OrvPPTXImport::readShapeXfrm(
        element("<p:spPr><a:xfrm><a:off x=\"0\" y=\"1e999\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm></p:spPr>").node));
}

TEST(PPTXGroups, ChildFramesMapIntoTheGroupBox) {
    // Returns the whole element, not its node, because a pugi node is just a handle and the
    // document behind it must stay alive while it is used.
    auto group = [](const std::string& attrs, const std::string& off, const std::string& ext, const std::string& chOff,
                    const std::string& chExt) {
        return element("<p:grpSp><p:grpSpPr><a:xfrm" + attrs + "><a:off " + off + "/><a:ext " + ext +
                       "/><a:chOff " + chOff + "/><a:chExt " + chExt + "/></a:xfrm></p:grpSpPr></p:grpSp>");
    };
    const CGAffineTransform parent{1, 0, 0, 1, 5, 7};
    // The child frame equals the group's box, so the group adds nothing and the parent must come
    // back exactly, not merely within a tolerance.
    const auto same = group("", "x=\"127000\" y=\"0\"", "cx=\"254000\" cy=\"254000\"", "x=\"127000\" y=\"0\"",
                            "cx=\"254000\" cy=\"254000\"");
    EXPECT_EQ(OrvPPTXImport::groupTransform(same.node, parent), parent);

    // A child space 10 points wide is stretched over a box 20 points wide at equal height, so x
    // doubles and y stays: (10, 10) goes to (20, 10).
    const auto wide = group("", "x=\"0\" y=\"0\"", "cx=\"254000\" cy=\"127000\"", "x=\"0\" y=\"0\"",
                            "cx=\"127000\" cy=\"127000\"");
    const CGPoint p = CGPoint{10, 10}.applying(OrvPPTXImport::groupTransform(wide.node, kIdentity));
    EXPECT_DOUBLE_EQ(p.x, 20);
    EXPECT_DOUBLE_EQ(p.y, 10);

    const auto flipped = group(" flipH=\"1\"", "x=\"0\" y=\"0\"", "cx=\"1270000\" cy=\"127000\"", "x=\"0\" y=\"0\"",
                               "cx=\"1270000\" cy=\"127000\"");
    // The box is 100 points wide and the flip mirrors about its centre at 50, so x = 10 lands on
    // 90.
    EXPECT_NEAR(CGPoint(10, 0).applying(OrvPPTXImport::groupTransform(flipped.node, kIdentity)).x, 90, 1e-9);

    // A rot of 30 is 30 / 60000 = 0.0005 degrees. Such a rotation is ignored, so the matrix stays
    // exactly the identity and keeps no stray sine terms.
    const auto tiny = group(" rot=\"30\"", "x=\"0\" y=\"0\"", "cx=\"127000\" cy=\"127000\"", "x=\"0\" y=\"0\"",
                            "cx=\"127000\" cy=\"127000\"");
    EXPECT_EQ(OrvPPTXImport::groupTransform(tiny.node, kIdentity), kIdentity);
    const auto tinyFlip = group(" rot=\"30\" flipV=\"1\"", "x=\"0\" y=\"0\"", "cx=\"127000\" cy=\"127000\"",
                                "x=\"0\" y=\"0\"", "cx=\"127000\" cy=\"127000\"");
    // Ignoring the tiny rotation must not skip the flip along with it: the vertical scale is still
    // −1.
    EXPECT_NEAR(OrvPPTXImport::groupTransform(tinyFlip.node, kIdentity).d, -1, 1e-9);

    const auto noChild = element("<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"5\" y=\"5\"/><a:ext cx=\"9\" cy=\"9\"/>"
                                 "</a:xfrm></p:grpSpPr></p:grpSp>");
    // Without a child frame there is nothing to map from, so the parent is returned and even the
    // group's own offset of 5 is not applied. A child extent of zero ends the same way, as it
    // would otherwise be a divisor.
    EXPECT_EQ(OrvPPTXImport::groupTransform(noChild.node, parent), parent);
    const auto zeroChild = group("", "x=\"0\" y=\"0\"", "cx=\"1\" cy=\"1\"", "x=\"0\" y=\"0\"", "cx=\"0\" cy=\"1\"");
    EXPECT_EQ(OrvPPTXImport::groupTransform(zeroChild.node, parent), parent);
}

TEST(PPTXGroups, TransformedObjectsKeepPositiveBoxes) {
    JSONObject rect;
    rect.set("type", "rect");
    rect.set("x", 10.0);
    rect.set("y", 0.0);
    rect.set("w", 20.0);
    rect.set("h", 5.0);
    rect.set("size", 2.0);
    // The mirror sends the edges 10 and 30 to −10 and −30. The box is rebuilt from the smaller
    // edge, giving x = −30 with the width still +20. The factor 3 applies to the stroke size, 2 ×
    // 3 = 6, and not to the box.
    OrvPPTXImport::transformAnnotation(rect, 3, {-1, 0, 0, 1, 0, 0}, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(num(rect, "x"), -30);
    EXPECT_EQ(num(rect, "w"), 20);
    EXPECT_EQ(num(rect, "size"), 6);

    JSONObject text;
    text.set("type", "text");
    text.set("x", 0.0);
    text.set("y", 0.0);
    text.set("size", 10.0);
    text.set("text", "abcd");
    const auto b = OrvPPTXImport::annotationBounds(text);
    ASSERT_TRUE(b);
    // The text has no stored width, so its bounds are estimated from length and size: 4 characters
    // × 10 × 0.58 = 23.2 wide, and 10 × 1.2 = 12 high.
    EXPECT_NEAR(b->maxX - b->minX, 23.2, 1e-9);
    EXPECT_NEAR(b->maxY - b->minY, 12, 1e-9);
    // A position stored as a string is not converted. The object then has no bounds, and callers
    // must handle that result.
    text.set("x", "7");
    EXPECT_FALSE(OrvPPTXImport::annotationBounds(text));
}

TEST(PPTXPresets, NamesResolveToTheirConstructions) {
    const ShapeXfrm box{0, 0, 100, 40};
    const auto arrow = preset("rightArrow", box);
    ASSERT_EQ(arrow.size(), 1u);
    // The head fills the right half of the box at full height, and the shaft runs through the
    // middle half of the height, from 10 to 30. The seven points go round from the shaft's upper
    // left corner.
    EXPECT_EQ(points(arrow[0]), (std::vector<std::pair<double, double>>{
                                    {0, 10}, {50, 10}, {50, 0}, {100, 20}, {50, 40}, {50, 30}, {0, 30}}));
    EXPECT_TRUE(*arrow[0].find("closed")->ifBool());

    EXPECT_EQ(points(preset("flowChartDecision", box)[0]), points(preset("diamond", box)[0]));
    EXPECT_EQ(points(preset("flowChartMerge", box)[0]), points(preset("flowChartExtract", box)[0]));

    // This name comes out as the plain rectangle of its box, so the shape keeps its place and fill
    // on the slide.
    const auto wave = preset("wave", ShapeXfrm{3, 4, 30, 20});
    ASSERT_EQ(wave.size(), 1u);
    EXPECT_EQ(str(wave[0], "type"), "rect");
    EXPECT_EQ(num(wave[0], "x"), 3);
    EXPECT_EQ(num(wave[0], "h"), 20);
    EXPECT_EQ(str(wave[0], "fillColor"), "#445566");

    // A rect object cannot express rotation, so a turned rectangle becomes a polygon of its four
    // corners. 0.005 degrees still counts as unturned and 0.01 does not.
    EXPECT_EQ(str(preset("rect", ShapeXfrm{0, 0, 10, 10, 0.005})[0], "type"), "rect");
    const auto turned = preset("rect", ShapeXfrm{0, 0, 10, 10, 0.01});
    EXPECT_EQ(str(turned[0], "type"), "polygon");
    EXPECT_EQ(points(turned[0]).size(), 4u);
    // An off-diagonal matrix term as small as 1e-8 already means the sides may not be parallel to
    // the axes, so the rect form is given up.
    EXPECT_EQ(str(preset("rect", box, {}, {0, 1e-8, 0, 1, 0, 0})[0], "type"), "polygon");
    // Scaling and mirroring keep the sides parallel to the axes, so this one stays a rect. The
    // edges 0 and 10 go to 0 and −20, and the box is normalised to x = −20, width 20.
    const auto scaled = preset("rect", ShapeXfrm{0, 0, 10, 10}, {}, {-2, 0, 0, 1, 0, 0});
    EXPECT_EQ(str(scaled[0], "type"), "rect");
    EXPECT_EQ(num(scaled[0], "x"), -20);
    EXPECT_EQ(num(scaled[0], "w"), 20);
    EXPECT_EQ(str(preset("ellipse", ShapeXfrm{0, 0, 10, 10, 0, true})[0], "type"), "bezier");

    const auto hexagon = points(preset("hexagon", ShapeXfrm{0, 0, 100, 100})[0]);
    ASSERT_EQ(hexagon.size(), 6u);
    // The corners start at the top and advance by 60 degrees, so the second lies at −90 + 60 = −30
    // degrees, which is the −π/6 below.
    EXPECT_NEAR(hexagon[0].first, 50, 1e-9);
    EXPECT_NEAR(hexagon[0].second, 0, 1e-9);
    EXPECT_NEAR(hexagon[1].first, 50 + 50 * std::cos(-M_PI / 6), 1e-9);

    // A pair becomes two separate objects, one per side, because a single open outline cannot have
    // a gap in it.
    EXPECT_EQ(preset("bracketPair", box).size(), 2u);
    EXPECT_EQ(preset("bracePair", box).size(), 2u);
    EXPECT_FALSE(*preset("leftBracket", box)[0].find("closed")->ifBool());
}

TEST(PPTXPresets, LinesIgnoreRotationAndHonourFlips) {
    // The 45 degree rotation leaves no trace in the end points. The horizontal flip swaps the x
    // values, so the line runs from (10, 0) to (0, 20).
    const auto line = OrvPPTXImport::presetGeometry("line", ShapeXfrm{0, 0, 10, 20, 45, true}, kIdentity,
                                                    "transparent", 0.2, "transparent", {});
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(num(line[0], "x"), 10);
    EXPECT_EQ(num(line[0], "y"), 0);
    EXPECT_EQ(num(line[0], "x2"), 0);
    EXPECT_EQ(num(line[0], "y2"), 20);
    // A line has no fill to be seen by, so a transparent stroke falls back to black and the width
    // of 0.2 is raised to 0.5.
    EXPECT_EQ(str(line[0], "color"), "#000000");
    EXPECT_EQ(num(line[0], "size"), 0.5);
    EXPECT_FALSE(line[0].contains("fillColor"));
}

TEST(PPTXPresets, StarRatiosComeFromTheFirstAdjustValue) {
    const ShapeXfrm box{0, 0, 100, 100};
    // Outer and inner corners alternate from index 0, so p[1] is an inner one. Dividing its
    // distance from the centre by the outer radius of 50 gives the ratio.
    auto innerRadius = [&](const Adjust& a) {
        const auto p = points(preset("star5", box, a)[0]);
        return std::hypot(p[1].first - 50, p[1].second - 50) / 50;
    };
    EXPECT_NEAR(innerRadius({}), 0.38196, 1e-9);
    // The ratio is the adjust value over 50000. 60000 would give 1.2 and push the inner corners
    // outside the tips, so it is held at 0.99.
    EXPECT_NEAR(innerRadius({{"adj", 25000}}), 0.5, 1e-9);
    EXPECT_NEAR(innerRadius({{"adj", 60000}}), 0.99, 1e-9);
    // With both names present "adj" is used; adj1 would have given 0.2.
    EXPECT_NEAR(innerRadius({{"adj", 25000}, {"adj1", 10000}}), 0.5, 1e-9);
    EXPECT_EQ(points(preset("star32", box)[0]).size(), 64u);
}

TEST(PPTXCurves, ArcsPiesAndRingsFollowTheirAdjustValues) {
    const ShapeXfrm box{0, 0, 100, 100};
    const auto arc = preset("arc", box);
    ASSERT_EQ(arc.size(), 1u);
    // The default arc runs a quarter turn from the top of the box to its right side: one move and
    // one curve.
    ASSERT_EQ(commands(arc[0]).size(), 2u);
    const JSONObject& m = *commands(arc[0])[0].ifObject();
    EXPECT_NEAR(num(m, "x"), 50, 1e-9);
    EXPECT_NEAR(num(m, "y"), 0, 1e-9);
    EXPECT_NEAR(num(*commands(arc[0])[1].ifObject(), "x"), 100, 1e-9);
    EXPECT_FALSE(*arc[0].find("closed")->ifBool());
    // An arc stays open and unfilled even though preset() passes a fill colour.
    EXPECT_EQ(str(arc[0], "fillColor"), "transparent");

    const auto pie = preset("pie", box, {{"adj1", 0}, {"adj2", 5400000}});
    // The quarter turn takes a move and a curve, and the third command is the straight line that
    // makes the wedge.
    ASSERT_EQ(commands(pie[0]).size(), 3u);
    EXPECT_EQ(str(*commands(pie[0])[2].ifObject(), "cmd"), "L");
    EXPECT_TRUE(*pie[0].find("closed")->ifBool());

    // Equal angles mean a full turn, not an empty one: a move and four quarter curves. 16200000 is
    // 270 degrees, so the next case needs three curves and the move.
    EXPECT_EQ(commands(preset("arc", box, {{"adj1", 100}, {"adj2", 100}})[0]).size(), 5u);
    EXPECT_EQ(commands(preset("arc", box, {{"adj1", 0}, {"adj2", 16200000}})[0]).size(), 4u);

    // A degenerate block arc: no sweep on either ring.
    EXPECT_EQ(commands(preset("blockArc", box, {{"adj1", 0}, {"adj2", 0}})[0]).size(), 4u);
    const auto donut = preset("donut", box, {{"adj", 100000}});
    // The outer ring takes the first five commands, a move and four curves, so index 5 is where
    // the inner ring begins.
    const JSONObject& inner = *commands(donut[0])[5].ifObject();
    EXPECT_NEAR(num(inner, "x"), 50, 1e-9);

    // The adjust value is held between 0 and 50000 and applied to the shorter side: 20 × 0.5 = 10,
    // where an unclamped 80000 would give 16. The first command starts one radius in from the
    // left, and a negative value gives a radius of 0.
    const auto rounded = preset("roundRect", ShapeXfrm{0, 0, 100, 20}, {{"adj", 80000}});
    EXPECT_NEAR(num(*commands(rounded[0])[0].ifObject(), "x"), 10, 1e-9);
    const auto square = preset("roundRect", ShapeXfrm{0, 0, 100, 20}, {{"adj", -5}});
    EXPECT_NEAR(num(*commands(square[0])[0].ifObject(), "x"), 0, 1e-9);
}

// The fault this guards against: the segment count grows with the sweep.
TEST(PPTXCurves, HugeOrNonFiniteSweepsGiveNoOutline) {
    const ShapeXfrm box{0, 0, 100, 100};
    EXPECT_TRUE(preset("arc", box, {{"adj1", 0}, {"adj2", 1e300}}).empty());
    EXPECT_TRUE(preset("blockArc", box, {{"adj1", -1e300}, {"adj2", 0}}).empty());
    EXPECT_TRUE(preset("pie", box, {{"adj1", 0}, {"adj2", INFINITY}}).size() == 1u);  // absent: the default end
    // 1e15 is finite, yet at 5400000 per quarter turn it would ask for some 185 million curves, so
    // testing for infinity alone is not enough.
    EXPECT_FALSE(OrvPPTXImport::arcBezier("arc", box, kIdentity, {{"adj1", 0}, {"adj2", 1e15}}, "#000000", 1,
                                          "transparent"));

    // Both arcs are unusable, one through its size and the other through an infinite sweep. They
    // are skipped on their own, and as no curve is left, the path becomes a polygon of its two
    // remaining points.
    const auto geom = element(
        "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"100\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        "<a:arcTo wR=\"10\" hR=\"10\" stAng=\"0\" swAng=\"1e300\"/><a:arcTo wR=\"10\" hR=\"10\" stAng=\"0\" "
        "swAng=\"inf\"/><a:lnTo><a:pt x=\"5\" y=\"5\"/></a:lnTo></a:path></a:pathLst></a:custGeom>");
    const auto out = OrvPPTXImport::customGeometry(geom.node, box, kIdentity, "#000000", 1, "transparent");
    ASSERT_TRUE(out);
    EXPECT_EQ(str((*out)[0], "type"), "polygon");
    EXPECT_EQ(points((*out)[0]).size(), 2u);
}

TEST(PPTXCustomGeometry, PathsBecomePolygonsOrBeziers) {
    const ShapeXfrm box{0, 0, 100, 50};
    // The element is held in a local because customGeometry receives just a node that points into
    // it.
    auto custom = [&](const std::string& paths) {
        const auto e = element("<a:custGeom><a:pathLst>" + paths + "</a:pathLst></a:custGeom>");
        return OrvPPTXImport::customGeometry(e.node, box, kIdentity, "#000000", 1, "#FFFFFF");
    };
    const std::string tri = "<a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"10\" y=\"0\"/></a:lnTo>"
                            "<a:lnTo><a:pt x=\"10\" y=\"10\"/></a:lnTo><a:close/>";
    const auto poly = custom("<a:path w=\"10\" h=\"10\">" + tri + "</a:path>");
    ASSERT_TRUE(poly);
    EXPECT_EQ(str((*poly)[0], "type"), "polygon");
    EXPECT_TRUE(*(*poly)[0].find("closed")->ifBool());
    // The path's own 10 × 10 space is stretched over the 100 × 50 box, so x is multiplied by 10
    // and y by 5.
    EXPECT_EQ(points((*poly)[0]), (std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 50}}));

    const auto curved = custom("<a:path w=\"10\" h=\"10\" fill=\"none\" stroke=\"0\">" + tri +
                               "<a:cubicBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/>"
                               "</a:cubicBezTo></a:path>");
    ASSERT_TRUE(curved);
    EXPECT_EQ(str((*curved)[0], "type"), "bezier");
    // A move, two lines and a curve. The close element sets the closed flag and adds no command.
    EXPECT_EQ(commands((*curved)[0]).size(), 4u);
    EXPECT_EQ(str((*curved)[0], "fillColor"), "transparent");
    // A path with stroke="0" needs both a transparent colour and a size of 0, while its fill is
    // switched off separately by fill="none".
    EXPECT_EQ(str((*curved)[0], "color"), "transparent");
    EXPECT_EQ(num((*curved)[0], "size"), 0);

    // Without w and h the path's coordinates are taken as EMU: 1270000 / 12700 = 100 and 635000 /
    // 12700 = 50.
    const auto emu = custom("<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"1270000\" "
                            "y=\"635000\"/></a:lnTo></a:path>");
    ASSERT_TRUE(emu);
    EXPECT_EQ(points((*emu)[0])[1], (std::pair<double, double>{100, 50}));

    // Counts the curves of one arc by subtracting the leading move. A sweep needs one curve per
    // quarter turn whatever its direction, so −180 degrees takes two.
    auto arcCount = [&](const char* sweep) {
        const auto a = custom(std::string("<a:path w=\"10\" h=\"10\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
                                          "<a:arcTo wR=\"5\" hR=\"5\" stAng=\"0\" swAng=\"") +
                              sweep + "\"/></a:path>");
        return a ? commands((*a)[0]).size() - 1 : 0;
    };
    EXPECT_EQ(arcCount("5400000"), 1u);
    EXPECT_EQ(arcCount("21600000"), 4u);
    EXPECT_EQ(arcCount("-10800000"), 2u);

    // A lone move draws nothing, and with no other path the whole geometry is reported as absent.
    EXPECT_FALSE(custom("<a:path><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo></a:path>"));
    // The line before the first move has no starting point and is dropped, and so is the point
    // whose x names a guide instead of a number. That leaves (0, 0) and (1, 1), and the second
    // path becomes an object of its own.
    const auto late = custom("<a:path><a:lnTo><a:pt x=\"5\" y=\"5\"/></a:lnTo><a:moveTo><a:pt x=\"0\" y=\"0\"/>"
                             "</a:moveTo><a:lnTo><a:pt x=\"gd1\" y=\"0\"/></a:lnTo><a:lnTo><a:pt x=\"1\" y=\"1\"/>"
                             "</a:lnTo></a:path><a:path>" + tri + "</a:path>");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), 2u);
    EXPECT_EQ(points((*late)[0]).size(), 2u);
}

TEST(PPTXCustomGeometry, OnlyLiteralAdjustValuesAreRead) {
    const auto e = element("<a:prstGeom prst=\"star5\"><a:avLst><a:gd name=\"adj\" fmla=\"val 50000\"/>"
                           "<a:gd name=\"adj1\" fmla=\"val  25000\"/><a:gd name=\"adj2\" fmla=\"*/ 1 2 3\"/>"
                           "<a:gd name=\"adj3\" fmla=\"val x\"/><a:gd name=\"adj1\" fmla=\"val 7\"/>"
                           "<a:gd fmla=\"val 1\"/></a:avLst></a:prstGeom>");
    // A formula, a non-numeric value and an entry without a name are all left out, and the later
    // of two entries for adj1 wins. A null node gives an empty map, so shapes without adjust
    // values need no special case.
    EXPECT_EQ(OrvPPTXImport::evaluateGuides(e.node), (Adjust{{"adj", 50000}, {"adj1", 7}}));
    EXPECT_TRUE(OrvPPTXImport::evaluateGuides(pugi::xml_node()).empty());
}

}  // namespace
