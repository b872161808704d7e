// ctest-labels: export
#include "VeziDova/export/PPTXExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/Base64.h"

namespace {

using PathCmd = PptxSlideBuilder::PathCmd;
using TextRun = PptxSlideBuilder::TextRun;

// Pins down the slide XML that PPTXExport writes for each kind of layout object, and which path an
// object takes. Some tests compare literal XML or count fragments of it; others call a second
// PptxSlideBuilder directly with the expected geometry and compare the two bodies, which works
// because both start at shape id 2. appendNativeShape reports whether a kind has a native form,
// and appendObject turns to the picture hooks when it has none. Recorder stands in for those hooks
// and logs them in call order, so a test can tell an embedded image, a raster with an SVG twin and
// a plain raster apart.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The end point comes first and the control points after it. Any number can be left out, so tests
// can build commands with half a pair: cmd("C", 20, 10, 15, -5, 30, nullopt) ends at (20, 10) and
// has a second control point without a y.
BezierCmd2 cmd(const char* letter, std::optional<double> x, std::optional<double> y,
               std::optional<double> x1 = std::nullopt, std::optional<double> y1 = std::nullopt,
               std::optional<double> x2 = std::nullopt, std::optional<double> y2 = std::nullopt) {
    BezierCmd2 c;
    c.cmd = letter;
    c.x = x;
    c.y = y;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

Gradient twoStopGradient() {
    Gradient g;
    g.type = "linear";
    g.angle = 45;
    GradientStop a;
    a.pos = 0;
    a.color = "#ff0000";
    GradientStop b;
    b.pos = 1;
    b.color = "#0000ff";
    b.opacity = 0.5;
    g.stops = std::vector<GradientStop>{a, b};
    return g;
}

Gloss halo() {
    Gloss g;
    g.color = "#ffff00";
    g.sizePt = 3;
    g.opacity = 80;
    return g;
}

// Leaves size, opacity, dash and arrow settings unset, so a test that does not change them sees
// the exporter's defaults.
Annotation lineObject(const char* type, double x, double y, std::optional<double> x2, std::optional<double> y2) {
    Annotation a;
    a.type = type;
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    a.color = "#ff0000";
    return a;
}

// ----- Names and bounds -----

TEST(PPTXExport, ArrowEndNames) {
    // Names are matched with their case, and an unknown or absent one falls back to "triangle" or
    // "med" rather than failing.
    EXPECT_EQ(PPTXExport::arrowEndType("slim"), "stealth");
    EXPECT_EQ(PPTXExport::arrowEndType("classic"), "triangle");
    EXPECT_EQ(PPTXExport::arrowEndType("Slim"), "triangle");
    EXPECT_EQ(PPTXExport::arrowEndType(std::nullopt), "triangle");
    EXPECT_EQ(PPTXExport::arrowEndSize("small"), "sm");
    EXPECT_EQ(PPTXExport::arrowEndSize("large"), "lg");
    EXPECT_EQ(PPTXExport::arrowEndSize("medium"), "med");
    EXPECT_EQ(PPTXExport::arrowEndSize("LARGE"), "med");
    EXPECT_EQ(PPTXExport::arrowEndSize(std::nullopt), "med");
}

TEST(PPTXExport, BoundsOfPointsAndCommands) {
    using PPTXExport::Bounds;
    // Numbers after the second are ignored and a point with fewer than two is skipped: counting
    // {5} would have moved the right edge from 3 to 5.
    EXPECT_EQ(PPTXExport::pointsBounds({{3, 4}, {-1, 8, 99}, {5}, {2, -2}}), (Bounds{-1, -2, 3, 8}));
    EXPECT_EQ(PPTXExport::pointsBounds({}), (Bounds{}));
    // Control points count whatever the letter; a pair with one number
    // missing does not.
    EXPECT_EQ(PPTXExport::commandsBounds({cmd("M", 10, 10), cmd("C", 20, 10, 15, -5, 30, std::nullopt),
                                          cmd("Z", std::nullopt, std::nullopt, 0, 40)}),
              (Bounds{0, -5, 20, 40}));
    // A lone half pair leaves no point at all, so the result equals that of empty input.
    EXPECT_EQ(PPTXExport::commandsBounds({cmd("M", std::nullopt, 3)}), (Bounds{}));
}

// ----- Connectors -----

TEST(PPTXExport, LineIsWrittenAsConnectorWithFlipsDashAndAlpha) {
    PptxSlideBuilder builder(960, 540, 1);
    // The id and the number in the name both come from this counter. Starting away from its
    // default of 2 shows that it is read, and the check at the end that one line uses up one id.
    builder.nextShapeId = 7;
    // Less the origin (100, 50) the line runs from (10, 10) back to (0, 0). A connector stores
    // only a box, so the backward direction has to become flipH and flipV, and 10 pixels become 10
    // × 9525 = 95250 EMU.
    Annotation line = lineObject("line", 110, 60, 100, 50);
    line.size = 2;
    line.strokeOpacity = 0.5;
    // The object's opacity multiplies the stroke's: 0.5 × 0.8 = 0.4, written as 40000.
    line.opacity = 0.8;
    line.lineDash = "longDash";
    line.arrowHead = "both";  // a plain line never gets ends
    EXPECT_TRUE(PPTXExport::appendNativeShape(builder, line, 100, 50));
    EXPECT_EQ(builder.bodyXml,
              "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"7\" name=\"Line 7\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>\n"
              "<p:spPr><a:xfrm flipH=\"1\" flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/>"
              "</a:xfrm><a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"25400\"><a:solidFill>"
              "<a:srgbClr val=\"FF0000\"><a:alpha val=\"40000\"/></a:srgbClr></a:solidFill>"
              "<a:prstDash val=\"lgDash\"/></a:ln></p:spPr></p:cxnSp>");
    EXPECT_EQ(builder.nextShapeId, 8);
}

TEST(PPTXExport, ShapesAndFreeformsKeepTheirDash) {
    struct Case {
        std::string type;
        std::optional<std::string> dash;
        std::string written;  // empty: no dash element
    };
    // The program's dash names are translated, not copied: "shortDash" becomes sysDash and
    // "fineDot" sysDot. An unknown name such as "wavy" writes no dash element, just like an absent
    // one. The expected text runs on to the closing a:ln tag, so it also fixes the dash as the
    // last part of the line.
    const Case cases[] = {
        {"rect", "shortDash", "<a:prstDash val=\"sysDash\"/></a:ln>"},
        {"ellipse", "dot", "<a:prstDash val=\"dot\"/></a:ln>"},
        {"ellipse", "fineDot", "<a:prstDash val=\"sysDot\"/></a:ln>"},
        {"polygon", "dashDot", "<a:prstDash val=\"dashDot\"/></a:ln>"},
        {"rect", std::nullopt, ""},
        {"rect", "wavy", ""},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder builder(960, 540, 1);
        Annotation a;
        a.type = c.type;
        a.x = 10, a.y = 10, a.w = 40, a.h = 20;
        // A polygon takes its outline from its points; without them nothing would be written and
        // there would be no dash to find.
        if (c.type == "polygon") a.points = std::vector<std::vector<double>>{{10, 10}, {50, 10}, {30, 30}}, a.closed = true;
        a.color = "#000000";
        a.size = 2;
        a.lineDash = c.dash;
        EXPECT_TRUE(PPTXExport::appendNativeShape(builder, a, 0, 0)) << c.type;
        if (c.written.empty())
            EXPECT_EQ(builder.bodyXml.find("prstDash"), std::string::npos) << c.type;
        else
            EXPECT_NE(builder.bodyXml.find(c.written), std::string::npos) << c.type << "\n" << builder.bodyXml;
    }
}

TEST(PPTXExport, ArrowIsWrittenWithEndsAndWithoutDash) {
    // The scale multiplies positions as well: x = 5 becomes 5 × 9525 × 2 = 95250 EMU and the
    // length of 40 becomes 762000.
    PptxSlideBuilder builder(960, 540, 2);
    Annotation arrow = lineObject("arrow", 5, 0, 5, 40);
    arrow.color = "#00f";
    arrow.arrowHead = "both";
    arrow.arrowStyle = "slim";
    arrow.arrowSize = "large";
    // Set to show that an arrow drops its dash: the expected XML has no prstDash.
    arrow.lineDash = "dot";
    arrow.gloss = halo();
    EXPECT_TRUE(PPTXExport::appendNativeShape(builder, arrow, 0, 0));
    // A vertical line keeps a width of 0.01 pixels: 190.5 EMU at scale 2.
    EXPECT_EQ(builder.bodyXml,
              "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"2\" name=\"Line 2\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>\n"
              "<p:spPr><a:xfrm><a:off x=\"95250\" y=\"0\"/><a:ext cx=\"191\" cy=\"762000\"/></a:xfrm>"
              "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"25400\"><a:solidFill>"
              "<a:srgbClr val=\"0000FF\"/></a:solidFill><a:headEnd type=\"stealth\" w=\"lg\" len=\"lg\"/>"
              "<a:tailEnd type=\"stealth\" w=\"lg\" len=\"lg\"/></a:ln>" +
                  PptxSlideBuilder::glowXml(halo()) + "</p:spPr></p:cxnSp>");
}

TEST(PPTXExport, ConnectorVariants) {
    const Gradient gradient = twoStopGradient();
    // Left without its closing tag so a case can append the element that must come next, such as
    // the arrow end. A width of 3 gives 3 × 12700 = 38100 EMU.
    const std::string gradientLine = "<a:ln w=\"38100\">" + PptxSlideBuilder::gradientFillXml(gradient);
    // A missing colour, a transparent one and a width of zero all end in this same invisible line.
    const std::string noLine = "<a:ln w=\"0\"><a:noFill/></a:ln>";
    // Takes the object by value, so each case changes its own copy and the shared arrow stays as
    // it was.
    auto with = [](Annotation a, auto change) {
        change(a);
        return a;
    };
    const Annotation arrow = lineObject("arrow", 0, 0, 10, 0);
    struct Case {
        const char* what;
        Annotation object;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Two cases rest on arithmetic. Missing end coordinates count as 0, so the line from (30, 40)
    // goes back to (0, 0): both flips, 285750 by 381000 EMU. The turned line has its midpoint at
    // (5, 0), so a quarter turn puts its ends at (5, -5) and (5, 5); the width of 0.01 pixels is
    // then written as 95. Opacities are held between 0 and 1, which is why 1.5 writes no alpha and
    // -1 writes an alpha of 0.
    const Case cases[] = {
        {"arrow head absent: end only", arrow, {"<a:tailEnd type=\"triangle\" w=\"med\" len=\"med\"/>"},
         {"headEnd"}},
        {"arrow head at the start", with(arrow, [](Annotation& a) { a.arrowHead = "start"; }),
         {"<a:headEnd type=\"triangle\""}, {"tailEnd"}},
        {"unknown arrow head setting: end only", with(arrow, [](Annotation& a) { a.arrowHead = "Both"; }),
         {"<a:tailEnd"}, {"headEnd"}},
        {"line without an end point runs to the slide corner", lineObject("line", 30, 40, std::nullopt, std::nullopt),
         {"<a:xfrm flipH=\"1\" flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"285750\" cy=\"381000\"/>"}, {}},
        {"transparent stroke", with(arrow, [](Annotation& a) { a.color = "transparent"; }), {noLine}, {"tailEnd"}},
        {"no stroke colour", with(arrow, [](Annotation& a) { a.color.reset(); }), {noLine}, {}},
        {"zero width", with(arrow, [](Annotation& a) { a.size = 0; }), {noLine}, {}},
        {"gradient stroke without colour",
         with(arrow,
              [&](Annotation& a) {
                  // With the colour gone, the gradient alone must keep the stroke visible.
                  a.color.reset();
                  a.size = 3;
                  a.strokeGradient = gradient;
              }),
         {gradientLine + "<a:tailEnd"}, {"srgbClr val=\"FF0000\"/></a:solidFill>"}},
        {"gradient stroke of zero width",
         with(arrow,
              [&](Annotation& a) {
                  // Zero width wins over the gradient, so no gradFill may be left behind.
                  a.size = 0;
                  a.strokeGradient = gradient;
              }),
         {noLine}, {"gradFill"}},
        {"opaque stroke has no alpha", with(arrow, [](Annotation& a) { a.strokeOpacity = 1.5; }),
         {"<a:srgbClr val=\"FF0000\"/></a:solidFill>"}, {"alpha"}},
        {"negative opacity", with(arrow, [](Annotation& a) { a.opacity = -1; }), {"<a:alpha val=\"0\"/>"}, {}},
        // The renderer turns a line about its midpoint; the connector is
        // written with its ends turned, as a vertical line through (5, 0).
        {"rotated line", with(lineObject("line", 0, 0, 10, 0), [](Annotation& a) { a.rotation = 90; }),
         {"<a:xfrm><a:off x=\"47625\" y=\"-47625\"/><a:ext cx=\"95\" cy=\"95250\"/>"}, {"flip"}},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder builder(960, 540, 1);
        EXPECT_TRUE(PPTXExport::appendNativeShape(builder, c.object, 0, 0)) << c.what;
        // Counting exactly one also catches an element written twice, which a plain search would
        // let through.
        for (const std::string& part : c.present) EXPECT_EQ(count(builder.bodyXml, part), 1u) << c.what << ": " << part;
        for (const std::string& part : c.absent) EXPECT_EQ(count(builder.bodyXml, part), 0u) << c.what << ": " << part;
    }
}

// ----- Preset shapes and freeforms -----

// The object writer hands the shape writers the translated geometry and the
// combined opacities; a second builder called directly must come out the same.
TEST(PPTXExport, RectangleAndEllipseGoToThePresetShapeWriter) {
    Annotation rect;
    rect.type = "rect";
    rect.x = 150;
    rect.y = 80;
    rect.w = 40;
    rect.h = 30;
    rect.fillColor = "#336699";
    rect.fillOpacity = 0.5;
    rect.strokeOpacity = 0.25;
    rect.opacity = 0.8;
    // Fill colour and fill gradient are both set and both handed on; which of them shows is
    // decided in the shape writer.
    rect.fillGradient = twoStopGradient();
    rect.gloss = halo();
    PptxSlideBuilder got(960, 540, 1.5);
    EXPECT_TRUE(PPTXExport::appendNativeShape(got, rect, 100, 50));
    PptxSlideBuilder want(960, 540, 1.5);
    // The position is moved by the origin: 150 - 100 = 50 and 80 - 50 = 30. The opacities are
    // multiplied by the object's 0.8, giving 0.4 for the fill and 0.2 for the stroke. No colour
    // was set, so the stroke is passed as absent even though it has an opacity.
    want.addShape("rect", 50, 30, 40, 30, 0, std::string("#336699"), 0.4, std::nullopt, 1, 0.2, twoStopGradient(),
                  std::nullopt, halo());
    EXPECT_EQ(got.bodyXml, want.bodyXml);
    // The one gradient is the fill's; it must not turn up on the outline too.
    EXPECT_EQ(count(got.bodyXml, "<a:gradFill"), 1u);
    EXPECT_EQ(got.nextShapeId, 3);

    Annotation ellipse;
    ellipse.type = "ellipse";
    ellipse.x = 10;
    ellipse.w = 20;
    ellipse.h = 10;
    ellipse.rotation = -90;
    ellipse.color = "#000";
    ellipse.size = 3;
    PptxSlideBuilder gotEllipse(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(gotEllipse, ellipse, 0, 0));
    PptxSlideBuilder wantEllipse(960, 540, 1);
    // An unset fill becomes "none" and an unset y becomes 0.
    wantEllipse.addShape("ellipse", 10, 0, 20, 10, -90, "none", 1, std::string("#000"), 3, 1, std::nullopt,
                         std::nullopt, std::nullopt);
    EXPECT_EQ(gotEllipse.bodyXml, wantEllipse.bodyXml);
    // Angles are written in 60000ths of a degree and made positive first: -90 becomes 270, and 270
    // × 60000 = 16200000.
    EXPECT_EQ(count(gotEllipse.bodyXml, "rot=\"16200000\""), 1u);
}

TEST(PPTXExport, ShapeTextFollowsItsShape) {
    Annotation rect;
    rect.type = "rect";
    rect.id = "r1";
    rect.x = 10;
    rect.y = 10;
    rect.w = 200;
    rect.h = 100;
    rect.text = "inside";
    PptxSlideBuilder builder(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(builder, rect, 0, 0));
    const size_t shape = builder.bodyXml.find("name=\"Shape 2\"");
    const size_t box = builder.bodyXml.find("name=\"TextBox 3\"");
    ASSERT_NE(shape, std::string::npos);
    ASSERT_NE(box, std::string::npos);
    // Later elements of a slide are drawn over earlier ones, so the text box has to come after its
    // shape to stay visible over a fill.
    EXPECT_LT(shape, box);
    EXPECT_EQ(count(builder.bodyXml, ">inside</a:t>"), 1u);
    // The shape and its text box each use an id of their own, which moves the counter from 2 to 4.
    EXPECT_EQ(builder.nextShapeId, 4);

    // Lines carry no shape text.
    Annotation line = lineObject("line", 0, 0, 10, 10);
    line.text = "ignored";
    PptxSlideBuilder lineBuilder(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(lineBuilder, line, 0, 0));
    EXPECT_EQ(count(lineBuilder.bodyXml, "ignored"), 0u);
}

TEST(PPTXExport, PolygonBecomesFreeformRelativeToItsBounds) {
    Annotation polygon;
    polygon.type = "polygon";
    // Less the origin (100, 50) the usable points are (10, 20), (50, 10) and (30, 45), which gives
    // a box at (10, 10) of 40 by 35. Path coordinates are then taken from that corner, so the
    // first point becomes (0, 10). The third number of the first point is ignored.
    polygon.points = std::vector<std::vector<double>>{{110, 70, 5}, {150, 60}, {7}, {130, 95}};
    polygon.closed = true;
    polygon.fillColor = "#00ff00";
    polygon.rotation = 30;
    polygon.strokeOpacity = 0.5;
    PptxSlideBuilder got(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(got, polygon, 100, 50));
    // The point with one number is left out; the stroke defaults to black at
    // width 2.
    PptxSlideBuilder want(960, 540, 1);
    want.addFreeform(10, 10, 40, 35, 30, true,
                     {PathCmd::moveTo(0, 10), PathCmd::lineTo(40, 0), PathCmd::lineTo(20, 35)},
                     std::string("#00ff00"), 1, std::string("#000000"), 2, 0.5, std::nullopt, std::nullopt,
                     std::nullopt);
    EXPECT_EQ(got.bodyXml, want.bodyXml);
}

TEST(PPTXExport, BezierPathKeepsMovesLinesAndCubicsOnly) {
    Annotation path;
    path.type = "bezier";
    // The lower-case "c" is read as an absolute cubic, the same as "C". The first "L" has no y and
    // is dropped, and "Z" adds no command because closing is governed by the closed flag.
    path.commands = std::vector<BezierCmd2>{
        cmd("M", 0, 0),
        cmd("c", 30, 0, 10, -20, 20, -20),
        cmd("Q", 40, 40, 35, 30),  // no freeform counterpart; its points still bound the path
        cmd("L", 30, std::nullopt),
        cmd("L", 30, 10),
        cmd("Z", std::nullopt, std::nullopt),
    };
    // A transparent fill reaches the freeform writer as "none".
    path.fillColor = "transparent";
    path.color = "#123456";
    path.closed = false;
    path.strokeGradient = twoStopGradient();
    PptxSlideBuilder got(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(got, path, -5, 0));
    // Bounds after the shift: x 5 … 45, y −20 … 40.
    PptxSlideBuilder want(960, 540, 1);
    // The box is 45 - 5 = 40 wide and 40 + 20 = 60 high. Its corner is (5, -20), so the start (5,
    // 0) becomes (0, 20) and the last line's end (35, 10) becomes (30, 30). The bottom edge at 40
    // comes from the "Q" end point alone.
    want.addFreeform(5, -20, 40, 60, 0, false,
                     {PathCmd::moveTo(0, 20), PathCmd::cubicTo(10, 0, 20, 0, 30, 20), PathCmd::lineTo(30, 30)},
                     std::string("none"), 1, std::string("#123456"), 2, 1, std::nullopt, twoStopGradient(),
                     std::nullopt);
    EXPECT_EQ(got.bodyXml, want.bodyXml);
}

TEST(PPTXExport, EmptyOutlinesAreDealtWithByWritingNothing) {
    Annotation polygon;
    polygon.type = "polygon";
    Annotation noPoints = polygon;
    noPoints.points = std::vector<std::vector<double>>{};
    Annotation onlyMalformed = polygon;
    // Neither entry has two numbers, so the list is not empty but still has no usable point.
    onlyMalformed.points = std::vector<std::vector<double>>{{1}, {}};
    Annotation bezier;
    bezier.type = "bezier";
    Annotation noCommands = bezier;
    noCommands.commands = std::vector<BezierCmd2>{};
    int rasterCalls = 0;
    PPTXExport::ObjectHooks hooks;
    // Counts its calls and returns no raster. Were it reached, the slide would still be empty, so
    // only the counter can show it.
    hooks.objectRaster = [&](const Annotation&) {
        ++rasterCalls;
        return std::optional<PPTXExport::ObjectRaster>();
    };
    for (const Annotation& a : {polygon, noPoints, onlyMalformed, bezier, noCommands}) {
        PptxSlideBuilder builder(960, 540, 1);
        // True here means dealt with, not drawn. Returning false would send the empty outline on
        // to the raster path in appendObject.
        EXPECT_TRUE(PPTXExport::appendNativeShape(builder, a, 0, 0));
        PPTXExport::appendObject(builder, a, 0, 0, hooks);
        EXPECT_EQ(builder.bodyXml, "");
        // No id may be used up for an object that writes nothing.
        EXPECT_EQ(builder.nextShapeId, 2);
    }
    EXPECT_EQ(rasterCalls, 0);
}

TEST(PPTXExport, KindsWithoutNativeForm) {
    // False tells the caller to find another form, and nothing may have been written by then, or
    // the object would appear twice. "Rect" is in the list because type names are matched with
    // their case.
    for (const char* type : {"image", "pdf", "Rect", "widget"}) {
        Annotation a;
        a.type = type;
        a.w = 10;
        a.h = 10;
        PptxSlideBuilder builder(960, 540, 1);
        EXPECT_FALSE(PPTXExport::appendNativeShape(builder, a, 0, 0)) << type;
        EXPECT_EQ(builder.bodyXml, "") << type;
    }
    PptxSlideBuilder builder(960, 540, 1);
    // An object without any type is refused in the same way.
    EXPECT_FALSE(PPTXExport::appendNativeShape(builder, Annotation{}, 0, 0));
}

// ----- Text boxes -----

TEST(PPTXExport, ParagraphLineSpacing) {
    // The objects below set one more piece each, so the cases can follow the order of fallback:
    // the paragraph's own entry, then the object's mode, then a default.
    Annotation plain;
    Annotation points;
    points.lineSpacingMode = "pt";
    Annotation pointsSet = points;
    pointsSet.lineSpacingPt = 15;
    Annotation multiple;
    multiple.lineSpacing = 1.5;
    Annotation zeroMultiple;
    zeroMultiple.lineSpacing = 0;
    Annotation perParagraph = multiple;
    // One entry without a mode, one without a value and one complete. There are only three, so
    // index 3 lies past the end.
    perParagraph.paraLineSpacing = std::vector<ParaSpacing>{{"", 3.0}, {"pt", std::nullopt}, {"mult", 2.0}};
    struct Case {
        const char* what;
        // A reference, so the annotations above must stay alive as long as the cases do.
        const Annotation& object;
        int64_t index;
        double sizePt;
        ParaSpacing want;
    };
    // Points mode without a pitch uses 1.2 times the text size, 10 giving 12, and takes 16 when
    // the size is 0, giving 19.2. A multiple of zero counts as 1. A paragraph entry counts only if
    // it names a mode; one that does is returned as it is, even without a value. An index outside
    // the entries, negative ones included, falls back to the object.
    const Case cases[] = {
        {"nothing set", plain, 0, 12, {"mult", 1.0}},
        {"points without a pitch", points, 0, 10, {"pt", 12.0}},
        {"points without a pitch or size", points, 0, 0, {"pt", 19.2}},
        {"points with a pitch", pointsSet, 3, 10, {"pt", 15.0}},
        {"multiple", multiple, 0, 10, {"mult", 1.5}},
        {"multiple of zero", zeroMultiple, 0, 10, {"mult", 1.0}},
        {"paragraph entry without a mode", perParagraph, 0, 10, {"mult", 1.5}},
        {"paragraph entry without a value", perParagraph, 1, 10, {"pt", std::nullopt}},
        {"paragraph entry", perParagraph, 2, 10, {"mult", 2.0}},
        {"past the paragraph entries", perParagraph, 3, 10, {"mult", 1.5}},
        {"negative index", perParagraph, -1, 10, {"mult", 1.5}},
    };
    for (const Case& c : cases) {
        const ParaSpacing got = PPTXExport::paragraphLineSpacing(c.object, c.index, c.sizePt);
        EXPECT_EQ(got.mode, c.want.mode) << c.what;
        // Fatal on purpose: the values are dereferenced next, and both must be present for that.
        ASSERT_EQ(got.value.has_value(), c.want.value.has_value()) << c.what;
        if (got.value) {
            EXPECT_DOUBLE_EQ(*got.value, *c.want.value) << c.what;
        }
    }
}

// Size and colour stay unset, so the tests below see the defaults of 12 pt and black.
Annotation textObject(const char* text) {
    Annotation a;
    a.type = "text";
    a.x = 120;
    a.y = 80;
    a.text = text;
    return a;
}

TEST(PPTXExport, TextBoxIsSizedFromTheLayoutAndSpreadEvenly) {
    Annotation text = textObject("Hello");
    text.bold = true;
    // The spaces and the capital are deliberate: the run is expected to carry "double".
    text.underline = " Double ";
    text.script = "sup";
    text.size = 10;
    text.gloss = halo();
    // Points mode without a pitch, which at size 10 gives the 12 pt expected in the paragraph
    // spacing below.
    text.lineSpacingMode = "pt";
    PptxSlideBuilder got(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendNativeShape(got, text, 100, 50));

    Annotation shifted = text;
    shifted.x = 20;
    shifted.y = 30;
    // Measured with the program's own layout rather than fixed numbers, so the test holds whatever
    // font metrics the machine has. The object is first moved by the origin (100, 50), as the
    // exporter does.
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(shifted));
    // A layout of zero width would give an empty box on both sides and prove nothing.
    ASSERT_GT(layout.w, 0);
    // The box is 2 % larger than the layout, with the surplus split between opposite sides so the
    // text keeps its place. A layout 100 wide gives a box 102 wide that starts 1 further left.
    const double w = 1.02 * layout.w;
    // The height leaves out the inset above the first line, and the box's top is moved down by
    // that inset to match.
    const double h = 1.02 * (layout.bh - layout.topInset);
    TextRun run;
    run.text = "Hello";
    run.color = "#000000";
    run.bold = true;
    run.underline = "double";
    run.sizePt = 10;
    run.script = "sup";
    PptxSlideBuilder want(960, 540, 1);
    want.addTextBox(20 - (w - layout.w) / 2, 30 + layout.topInset - (h - (layout.bh - layout.topInset)) / 2, w, h, 0,
                    "left", false, std::string("#000000"), {{run}}, {ParaSpacing{"pt", 12.0}}, halo(),
                    PptxSlideBuilder::TextWrap::none);  // one line: it must not wrap elsewhere either
    EXPECT_EQ(got.bodyXml, want.bodyXml);
}

TEST(PPTXExport, TurnedTextBoxIsMovedToTurnAboutItsCentre) {
    // An unturned copy is measured here, since the box's width and height do not depend on the
    // rotation.
    const TextLayout::Result layout = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(textObject("Turn")));
    const double w = 1.02 * layout.w;
    const double h = 1.02 * (layout.bh - layout.topInset);
    const double x0 = 120 - (w - layout.w) / 2;
    const double y0 = 80 + layout.topInset - (h - (layout.bh - layout.topInset)) / 2;
    struct Case {
        double rotation;
        double centreX;
        double centreY;
    };
    // A turn too small to see moves nothing; a quarter turn puts the centre
    // at the corner plus (−H/2, W/2).
    const Case cases[] = {{0.00005, x0 + w / 2, y0 + h / 2}, {90, x0 - h / 2, y0 + w / 2}};
    // Single spacing as the share of a presentation's line (1.2 times the
    // 12 pt) that the face's own line makes.
    const AscentDescent face = TextLayout::fontMetrics(TextLayout::makeTextLayoutModel(textObject("Turn")), 16);
    // Sizes here are in pixels, 12 pt being 16. A face whose ascent and descent add up to 18 gives
    // 18 / 19.2 = 0.9375. The floor of 0.82 × 16 keeps a face with very small metrics from closing
    // up its lines.
    const double single = std::max(face.ascent + face.descent, 0.82 * 16) / (1.2 * 16);
    for (const Case& c : cases) {
        Annotation text = textObject("Turn");
        text.rotation = c.rotation;
        PptxSlideBuilder got(960, 540, 1);
        // Called directly, with no origin to subtract, so the object's own position is the one on
        // the slide.
        EXPECT_TRUE(PPTXExport::appendTextBox(got, text));
        TextRun run;
        run.text = "Turn";
        run.color = "#000000";
        run.sizePt = 12;
        PptxSlideBuilder want(960, 540, 1);
        // The file stores the corner of the unturned box and the angle, and the box turns about
        // its centre. The corner is therefore the wanted centre less half the size, not the turned
        // corner.
        want.addTextBox(c.centreX - w / 2, c.centreY - h / 2, w, h, c.rotation, "left", false, std::string("#000000"),
                        {{run}}, {ParaSpacing{"mult", single}}, Gloss{}, PptxSlideBuilder::TextWrap::none);
        EXPECT_EQ(got.bodyXml, want.bodyXml) << c.rotation;
    }
}

TEST(PPTXExport, RichTextBecomesParagraphsOfRuns) {
    struct Case {
        const char* html;
        std::vector<std::vector<std::string>> paragraphs;
    };
    // A div that holds only a line break stands for an empty line. It must stay as a paragraph
    // without runs, both between others and at the start, or the text below it would move up.
    const Case cases[] = {
        {"<div>a</div><div><br></div><div>b</div>", {{"a"}, {}, {"b"}}},
        {"<div><br></div><div><b>x</b>y</div>", {{}, {"x", "y"}}},
    };
    for (const Case& c : cases) {
        Annotation text = textObject("");
        text.html = c.html;
        text.color = "#ff0000";
        text.textAlign = "center";
        // An entry for the first paragraph only, so the 20 pt pitch, written as 2000, must appear
        // exactly once.
        text.paraLineSpacing = std::vector<ParaSpacing>{{"pt", 20.0}};
        // Makes sure the HTML yields styled runs at all; otherwise the paragraphs checked below
        // would not show how rich text is handled.
        const auto runs = TextLayout::styledRunsFromHTML(TextLayout::makeTextLayoutModel(text));
        ASSERT_TRUE(runs) << c.html;
        PptxSlideBuilder got(960, 540, 1);
        EXPECT_TRUE(PPTXExport::appendTextBox(got, text));
        // Paragraphs in order, each with its runs; every paragraph after the
        // first falls back to the object's own spacing (100 %).
        std::string order;
        // Flattens the XML into one string for comparison: the first case gives "[a,][][b,]". The
        // search text ends in ">", so it does not match a:pPr.
        for (size_t at = got.bodyXml.find("<a:p>"); at != std::string::npos; at = got.bodyXml.find("<a:p>", at + 1)) {
            const std::string paragraph = got.bodyXml.substr(at, got.bodyXml.find("</a:p>", at) - at);
            order += "[";
            for (size_t t = paragraph.find("<a:t>"); t != std::string::npos; t = paragraph.find("<a:t>", t + 1)) {
                order += paragraph.substr(t + 5, paragraph.find("</a:t>", t) - t - 5) + ",";
            }
            order += "]";
        }
        std::string want;
        for (const auto& paragraph : c.paragraphs) {
            want += "[";
            for (const std::string& run : paragraph) want += run + ",";
            want += "]";
        }
        EXPECT_EQ(order, want) << c.html;
        // Alignment is repeated on each paragraph, including the empty ones.
        EXPECT_EQ(count(got.bodyXml, "<a:pPr algn=\"ctr\">"), c.paragraphs.size()) << c.html;
        EXPECT_EQ(count(got.bodyXml, "<a:spcPts val=\"2000\"/>"), 1u) << c.html;
    }
}

// Imported text that changes font within the object names each run's own
// family: the object's for runs without a face of their own, the box's
// (Arial) for runs in the system faces.
TEST(PPTXExport, RunsInAFaceOfTheirOwnNameItsFamily) {
    Annotation text = textObject("");
    text.embeddedFontId = "B";
    // The family is expected without the style word, as "DejaVuSerif".
    text.fontName = "DejaVuSerif Bold";
    text.html = "<b>Dpkg</b><span data-face=\"M\" data-face-name=\"DejaVuSansMono\">--x</span>"
                "<span data-face=\"\" data-face-name=\"Helvetica\">y</span>";
    PptxSlideBuilder got(960, 540, 1);
    ASSERT_TRUE(PPTXExport::appendTextBox(got, text));
    std::vector<std::pair<std::string, std::string>> runs;  // text, typeface
    // Each run is cut out before it is searched, so a typeface can only be matched with the text
    // of its own run.
    for (size_t at = got.bodyXml.find("<a:r>"); at != std::string::npos; at = got.bodyXml.find("<a:r>", at + 1)) {
        const std::string run = got.bodyXml.substr(at, got.bodyXml.find("</a:r>", at) - at);
        const size_t t = run.find("<a:t>"), f = run.find("<a:latin typeface=\"");
        // The substr below relies on this match, so a run without text ends the test here.
        ASSERT_NE(t, std::string::npos);
        runs.emplace_back(run.substr(t + 5, run.find("</a:t>", t) - t - 5),
                          f == std::string::npos ? "" : run.substr(f + 19, run.find('"', f + 19) - f - 19));
    }
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::string>>{
                        {"Dpkg", "DejaVuSerif"}, {"--x", "DejaVuSansMono"}, {"y", "Arial"}}));
}

TEST(PPTXExport, PlainTextLinesBecomeParagraphs) {
    // There is no html here, so the text is split at its line feed.
    Annotation text = textObject("one\ntwo");
    text.color = "#00ff00";
    text.mono = true;
    PptxSlideBuilder builder(960, 540, 1);
    EXPECT_TRUE(PPTXExport::appendTextBox(builder, text));
    EXPECT_EQ(count(builder.bodyXml, "<a:p>"), 2u);
    EXPECT_EQ(count(builder.bodyXml, ">one</a:t>"), 1u);
    EXPECT_EQ(count(builder.bodyXml, ">two</a:t>"), 1u);
    // Colour belongs to runs, not to the box, so it has to be written once for each of the two
    // lines.
    EXPECT_EQ(count(builder.bodyXml, "00FF00"), 2u);
    EXPECT_GT(count(builder.bodyXml, "Courier New"), 0u);
    // No run may keep the default face beside the monospaced one.
    EXPECT_EQ(count(builder.bodyXml, "Arial"), 0u);
}

// ----- Picture forms -----

std::vector<uint8_t> pngBytes() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3}; }
// Like the bytes above, just a signature with filler. That is enough because the exporter goes by
// the leading bytes and copies the rest.
std::vector<uint8_t> jpegBytes() { return {0xFF, 0xD8, 0xFF, 0xE0, 9, 9}; }

// Stands in for the media store and the renderer, and logs each call in order. The hooks capture
// this object by pointer and read raster and boxPng when they are called, so a test can reset
// either one to play a failed render. The recorder has to outlive the hooks.
struct Recorder {
    std::vector<std::string> calls;
    std::optional<Annotation> rasterObject;
    std::vector<uint8_t> imageBytes;
    std::string svgText;
    std::optional<PPTXExport::ObjectRaster> raster = PPTXExport::ObjectRaster{pngBytes(), 10, 20, 30, 40};
    std::optional<std::vector<uint8_t>> boxPng = pngBytes();

    PPTXExport::ObjectHooks hooks() {
        PPTXExport::ObjectHooks h;
        h.objectRaster = [this](const Annotation& a) {
            calls.push_back("object raster");
            // Keeps a copy of the object as the renderer sees it, which lets a test check that the
            // rotation was taken off first.
            rasterObject = a;
            return raster;
        };
        h.boxRaster = [this](double x, double y, double w, double hh) {
            // Coordinates are cut to whole numbers for the log, so a test has to cut its expected
            // values in the same way.
            calls.push_back("box raster " + std::to_string(static_cast<int>(x)) + " " +
                            std::to_string(static_cast<int>(y)) + " " + std::to_string(static_cast<int>(w)) + " " +
                            std::to_string(static_cast<int>(hh)));
            return boxPng;
        };
        h.pngMedia = [this](const std::vector<uint8_t>&) {
            calls.push_back("png");
            // The names returned by these hooks end up in the slide's relationship targets, which
            // is how a test can follow a picture back to its hook.
            return std::string("raster1.png");
        };
        h.svgMedia = [this](const std::vector<uint8_t>& svg) {
            calls.push_back("svg");
            svgText.assign(svg.begin(), svg.end());
            return std::string("vector1.svg");
        };
        h.imageMedia = [this](const std::vector<uint8_t>& bytes, std::string_view format) {
            calls.push_back("image " + std::string(format));
            imageBytes = bytes;
            return "image1." + std::string(format);
        };
        return h;
    }
};

// Rotation, flip and opacity are all set, so a test can see for each whether it is written on the
// picture or already contained in the raster.
Annotation imageObject(const std::string& dataUrl) {
    Annotation a;
    a.type = "image";
    a.x = 150;
    a.y = 70;
    a.w = 64;
    a.h = 48;
    a.rotation = -90;
    a.flipH = true;
    a.opacity = 0.5;
    a.dataUrl = SharedText(dataUrl);
    return a;
}

TEST(PPTXExport, EmbeddedImageIsAPictureOfItsOwnBytes) {
    Recorder recorder;
    PptxSlideBuilder got(960, 540, 1);
    const Annotation image = imageObject("data:image/png;base64," + base::base64Encode(pngBytes()));
    PPTXExport::appendObject(got, image, 100, 50, recorder.hooks());
    // One call only: an image that can be embedded is neither rendered nor given an SVG twin.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"image png"}));
    EXPECT_EQ(recorder.imageBytes, pngBytes());
    PptxSlideBuilder want(960, 540, 1);
    // The position is less the origin: 150 - 100 = 50 and 70 - 50 = 20. Rotation, flip and opacity
    // all go on the picture, because the copied bytes know nothing of them.
    want.addPicture(50, 20, 64, 48, -90, "image1.png", true, false, 0.5);
    EXPECT_EQ(got.bodyXml, want.bodyXml);
    EXPECT_EQ(got.imageRelTargets, want.imageRelTargets);
    EXPECT_EQ(count(got.bodyXml, "<a:alphaModFix amt=\"50000\"/>"), 1u);
    EXPECT_EQ(count(got.bodyXml, "rot=\"16200000\""), 1u);

    // The bytes decide the format, not the declared media type.
    Recorder jpeg;
    PptxSlideBuilder jpegSlide(960, 540, 1);
    PPTXExport::appendObject(jpegSlide, imageObject("data:image/png;base64," + base::base64Encode(jpegBytes())), 0,
                             0, jpeg.hooks());
    EXPECT_EQ(jpeg.calls, (std::vector<std::string>{"image jpeg"}));
    EXPECT_EQ(jpegSlide.imageRelTargets.at(0).target, "../media/image1.jpeg");
}

TEST(PPTXExport, ImageThatDoesNotDecodeIsRasteredUnturned) {
    const std::string png = base::base64Encode(pngBytes());
    const std::string unknown = base::base64Encode(std::string_view("BM\x01\x02\x03\x04", 6));
    // Four ways to miss: no base64 marker, a line feed after the data, no "data:" prefix, and
    // bytes of a format that is not embedded. The first three carry usable PNG bytes, so it is the
    // form of the URL that rules them out.
    for (const std::string& url : {"data:image/png," + png, "data:image/png;base64," + png + "\n",
                                   "image/png;base64," + png, "data:image/bmp;base64," + unknown}) {
        Recorder recorder;
        PptxSlideBuilder got(960, 540, 1);
        const Annotation image = imageObject(url);
        PPTXExport::appendObject(got, image, 100, 50, recorder.hooks());
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"object raster", "png"})) << url;
        ASSERT_TRUE(recorder.rasterObject);
        Annotation unrotated = image;
        // The rotation is the only difference allowed between the object and what the renderer
        // gets. Left in place, it would be applied twice, once in the raster and once by the
        // picture.
        unrotated.rotation.reset();
        EXPECT_EQ(*recorder.rasterObject, unrotated);
        // The raster shows flips and opacity already; the picture turns it.
        PptxSlideBuilder want(960, 540, 1);
        // The raster's own box is used, not the object's, and it is still in layout coordinates:
        // 10 - 100 = -90 and 20 - 50 = -30.
        want.addPicture(-90, -30, 30, 40, -90, "raster1.png", false, false, std::nullopt);
        EXPECT_EQ(got.bodyXml, want.bodyXml) << url;
    }
}

TEST(PPTXExport, OtherKindsArePicturesWithAnSvgTwin) {
    Annotation pdf;
    pdf.type = "pdf";
    pdf.x = 200;
    pdf.y = 100;
    pdf.w = 50;
    pdf.h = 20;
    pdf.rotation = 45;
    // The same SVG export supplies the expected box and text, so the test does not depend on the
    // drawing itself.
    const auto svg = SVGExport::exportObject(pdf);
    ASSERT_TRUE(svg);
    Recorder recorder;
    PptxSlideBuilder got(960, 540, 1);
    PPTXExport::appendObject(got, pdf, 100, 50, recorder.hooks());
    const std::string box = "box raster " + std::to_string(static_cast<int>(svg->originX)) + " " +
                            std::to_string(static_cast<int>(svg->originY)) + " " +
                            std::to_string(static_cast<int>(svg->width)) + " " +
                            std::to_string(static_cast<int>(svg->height));
    // The order matters as well: the box raster is tried first, and the PNG is stored before the
    // SVG.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{box, "png", "svg"}));
    EXPECT_EQ(recorder.svgText, svg->text);
    PptxSlideBuilder want(960, 540, 1);
    // The rotation is 0 although the object is turned by 45 degrees, because the SVG and the
    // raster of its box already show the turn.
    want.addPictureWithSvg(svg->originX - 100, svg->originY - 50, svg->width, svg->height, 0, "raster1.png",
                           "vector1.svg");
    EXPECT_EQ(got.bodyXml, want.bodyXml);
    EXPECT_EQ(count(got.bodyXml, "rot=\"0\""), 1u);
    // One relationship for the PNG and one for its SVG twin.
    EXPECT_EQ(got.imageRelTargets.size(), 2u);

    // Without a box raster the object falls back to the turned raster.
    Recorder noBox;
    noBox.boxPng.reset();
    PptxSlideBuilder fallback(960, 540, 1);
    PPTXExport::appendObject(fallback, pdf, 100, 50, noBox.hooks());
    EXPECT_EQ(noBox.calls, (std::vector<std::string>{box, "object raster", "png"}));
    // Here the raster was made unturned, so the picture carries the angle: 45 × 60000 = 2700000.
    EXPECT_EQ(count(fallback.bodyXml, "rot=\"2700000\""), 1u);
    // The SVG is dropped along with the failed box raster, since it is only written beside a PNG.
    EXPECT_EQ(fallback.imageRelTargets.size(), 1u);
}

TEST(PPTXExport, ObjectsWithoutVectorFormAreRasteredOrLeftOut) {
    Annotation untyped;
    untyped.x = 10;
    untyped.y = 10;
    untyped.w = 5;
    untyped.h = 5;
    Recorder recorder;
    PptxSlideBuilder got(960, 540, 1);
    PPTXExport::appendObject(got, untyped, 0, 0, recorder.hooks());
    // Without a type there is no SVG form either, so the box raster is not even asked for.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"object raster", "png"}));
    EXPECT_EQ(count(got.bodyXml, "name=\"Picture 2\""), 1u);

    Recorder failing;
    failing.raster.reset();
    PptxSlideBuilder empty(960, 540, 1);
    PPTXExport::appendObject(empty, untyped, 0, 0, failing.hooks());
    EXPECT_EQ(empty.bodyXml, "");
    // A failed raster must leave no trace: no XML, no id used up and no relationship to a file
    // that was not stored.
    EXPECT_EQ(empty.nextShapeId, 2);
    EXPECT_TRUE(empty.imageRelTargets.empty());

    // Hooks that are not set give nothing.
    PptxSlideBuilder unset(960, 540, 1);
    // The image itself could be embedded, but with no hook to store it, and none to raster it
    // instead, the object is left out without an error.
    PPTXExport::appendObject(unset, imageObject("data:image/png;base64," + base::base64Encode(pngBytes())), 0, 0,
                             PPTXExport::ObjectHooks{});
    EXPECT_EQ(unset.bodyXml, "");
}

}  // namespace
