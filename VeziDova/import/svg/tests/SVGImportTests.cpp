/*
 * Runs whole SVG documents through SVGImport::importDocument and compares the Annotation records
 * that come out, in document order. The helpers imported() and svg() wrap a fragment in a root
 * element, expectBox() compares positions within a tolerance, and keysOf() shows which fields a
 * record sets. The tests move from one mixed document to refused input, transforms and viewports,
 * then to each shape, text, paint, holes in paths and gradients. Expected coordinates are in the
 * root's user units after its viewBox origin has been subtracted. Where filled paths are split or
 * joined, the tests probe points with filledAt() instead of comparing vertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/import/svg/SVGImport.h"

namespace {

using Keys = std::set<std::string>;

// The fields a record sets.
Keys keysOf(const Annotation& a) {
    // Encoding the record and collecting its member names lets a test compare the exact set of
    // fields, so a field set by mistake fails as well as a missing one.
    Keys keys;
    // The encoded value has a name so that whatever ifObject() refers to stays alive for the whole
    // loop.
    const JSONValue encoded = a.encode();
    for (const auto& [key, value] : *encoded.ifObject()) keys.insert(key);
    return keys;
}

// The body and the root attributes are spliced in as they stand, so a body must be well formed and
// its attributes need single or double quotes of their own. Only the default namespace is declared
// here; a body that uses the xlink: prefix needs a root that declares it.
std::string svg(std::string_view body, std::string_view rootAttributes = "") {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + std::string(rootAttributes) + ">" + std::string(body) +
           "</svg>";
}

std::vector<Annotation> imported(std::string_view body, std::string_view rootAttributes = "") {
    return SVGImport::importDocument(svg(body, rootAttributes));
}

// The tolerance absorbs the rounding of transforms: the cosine of 90 degrees comes out near 6e-17
// rather than 0.
void expectBox(const Annotation& a, double x, double y, double w, double h, std::string_view what) {
    EXPECT_NEAR(a.xValue(), x, 1e-9) << what;
    EXPECT_NEAR(a.yValue(), y, 1e-9) << what;
    EXPECT_NEAR(a.wValue(), w, 1e-9) << what;
    EXPECT_NEAR(a.hValue(), h, 1e-9) << what;
}

// The raw string has its own delimiter because the document contains )" itself, as in the rotate
// attribute, which would end a plain raw string. The XML declaration has to be the very first
// text, so no line break may come before it.
constexpr std::string_view kMixedDocument = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     width="200mm" height="100mm" viewBox="10 20 100 50">
  <defs><clipPath id="clip"><rect width="5" height="5"/></clipPath></defs>
  <rect x="20" y="30" width="40" height="10" fill="red" stroke="#00F" stroke-width="2"/>
  <circle cx="60" cy="60" r="10" style="fill:none;stroke:green"/>
  <g transform="rotate(90 50 50)" clip-path="url(#clip)">
    <line x1="50" y1="50" x2="60" y2="50" stroke="black"/>
    <ellipse cx="60" cy="50" rx="4" ry="2"/>
  </g>
  <path d="M10 20 L30 20 L30 40 Z" fill="blue"/>
  <polyline points="10,20 22,20 22,32" fill="none" stroke="red"/>
  <text x="15" y="50" font-size="10">
    Hello <tspan font-weight="bold">world</tspan>
  </text>
  <image x="0" y="0" width="10" height="10"
         xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="/>
  <use xlink:href="#clip"/>
</svg>
)svg";

// Expected values follow from subtracting the viewBox origin (10, 20). The root's size of 200mm by
// 100mm over a 100 by 50 viewBox would suggest a factor of 2, and the sizes checked here would
// catch it if it were applied.
TEST(SVGImport, MixedDocumentInLayoutPixels) {
    const std::vector<Annotation> out = SVGImport::importDocument(kMixedDocument);
    // The image, the use and the clip path's rectangle bring nothing.
    ASSERT_EQ(out.size(), 7u);

    // The root's viewBox moves everything by (-10, -20) and does not scale.
    const Annotation& rect = out[0];
    // The exact field set also shows that a plain rectangle carries no rotation, whereas the
    // circle below carries one even when it is 0.
    EXPECT_EQ(keysOf(rect), (Keys{"type", "color", "fillColor", "size", "x", "y", "w", "h"}));
    EXPECT_EQ(rect.type, "rect");
    expectBox(rect, 10, 10, 40, 10, "rect");
    EXPECT_EQ(rect.color, "#0000FF");  // three digits keep their case
    EXPECT_EQ(rect.fillColor, "#ff0000");
    EXPECT_EQ(rect.size, 2);

    const Annotation& circle = out[1];
    EXPECT_EQ(keysOf(circle), (Keys{"type", "color", "fillColor", "size", "x", "y", "w", "h", "rotation"}));
    EXPECT_EQ(circle.type, "ellipse");
    // The box runs from centre minus radius: 60 - 10 - 10 = 40 across and 60 - 10 - 20 = 30 down,
    // with sides of twice the radius.
    expectBox(circle, 40, 30, 20, 20, "circle");
    EXPECT_EQ(circle.rotation, 0);
    EXPECT_EQ(circle.color, "#008000");
    EXPECT_EQ(circle.fillColor, "transparent");
    EXPECT_EQ(circle.size, 1);

    // The rotated group: the line turns about (50, 50).
    const Annotation& line = out[2];
    EXPECT_EQ(keysOf(line), (Keys{"type", "color", "size", "x", "y", "x2", "y2"}));
    EXPECT_EQ(line.type, "line");
    // The start (50, 50) is the pivot and only shifts, to (40, 30). The end (60, 50) turns to (50,
    // 60) and then shifts to (40, 40).
    EXPECT_NEAR(*line.x, 40, 1e-9);
    EXPECT_NEAR(*line.y, 30, 1e-9);
    EXPECT_NEAR(*line.x2, 40, 1e-9);
    EXPECT_NEAR(*line.y2, 40, 1e-9);
    EXPECT_EQ(line.color, "#000000");

    const Annotation& ellipse = out[3];
    EXPECT_EQ(ellipse.type, "ellipse");
    // The centre (60, 50) turns to (50, 60) and shifts to (40, 40). The box keeps the unturned
    // sides of 8 by 4 around that centre, giving 36 and 38, and the turn is held in the rotation
    // field.
    expectBox(ellipse, 36, 38, 8, 4, "rotated ellipse");
    EXPECT_NEAR(*ellipse.rotation, 90, 1e-9);
    EXPECT_EQ(ellipse.fillColor, "#000000");  // the default fill
    EXPECT_EQ(ellipse.color, "transparent");  // and no stroke

    const Annotation& path = out[4];
    EXPECT_EQ(keysOf(path), (Keys{"type", "color", "fillColor", "size", "points", "closed"}));
    EXPECT_EQ(path.type, "polygon");
    EXPECT_EQ(path.closed, true);
    EXPECT_EQ(path.fillColor, "#0000ff");
    // The triangle's own corners; the close adds no repeated point.
    EXPECT_EQ(*path.points, (std::vector<std::vector<double>>{{0, 0}, {20, 0}, {20, 20}}));

    const Annotation& polyline = out[5];
    EXPECT_EQ(polyline.type, "polygon");
    EXPECT_EQ(polyline.closed, false);
    EXPECT_EQ(*polyline.points, (std::vector<std::vector<double>>{{0, 0}, {12, 0}, {12, 12}}));
    EXPECT_EQ(polyline.color, "#ff0000");
    EXPECT_EQ(polyline.fillColor, "transparent");

    const Annotation& text = out[6];
    EXPECT_EQ(keysOf(text), (Keys{"type", "text", "x", "y", "w", "autoWidth", "textAlign", "size", "color",
                                  "fillColor", "rotation"}));
    EXPECT_EQ(text.type, "text");
    // The line breaks and indentation around the content are trimmed, and the tspan's text joins
    // the rest without its bold weight.
    EXPECT_EQ(text.text, "Hello world");
    EXPECT_NEAR(*text.x, 5, 1e-9);
    // The baseline 50 becomes 30 after the shift, and the box starts 0.85 of the font size above
    // it: 30 - 0.85 × 10 = 21.5.
    EXPECT_NEAR(*text.y, 30 - 8.5, 1e-9);  // the baseline moved up to the top of the box
    EXPECT_EQ(text.w, 2);
    EXPECT_EQ(text.autoWidth, true);
    EXPECT_EQ(text.textAlign, "left");
    EXPECT_EQ(text.size, 10);
    EXPECT_EQ(text.color, "#000000");
    EXPECT_EQ(text.fillColor, "transparent");
    EXPECT_EQ(text.rotation, 0);
}

// The import resolves inherited properties once per element on its way down
// the tree; the converters on their own look them up from the element to the
// root. Both must give the same objects.
TEST(SVGImport, DocumentWalkAgreesWithElementLookups) {
    // The document mixes what could make the two routes differ: style against attributes, an
    // unreadable width, visibility switched back on, a nested viewport and a rotated root. Six
    // objects remain, because the hidden rectangle, the one in the marker and the polygon with
    // display:none drop out.
    const std::string doc = svg(
        "<g transform='translate(3 4)' fill='red' stroke='blue' stroke-width='4' font-size='9' style='fill:lime'>"
        "  <rect width='5' height='6' style='stroke-width:x'/>"
        "  <g visibility='hidden'><rect width='1' height='1'/><circle r='2' visibility='visible' stroke='none'/></g>"
        "  <svg x='5' y='5' width='20' height='10' viewBox='0 0 2 2'><line x2='1' y2='1'/>"
        "    <text y='20' font-size='30'>t</text></svg>"
        "  <g display='none' transform='scale(2)'><path d='M0 0 L10 10' fill='none'/></g>"
        "  <marker><rect width='1' height='1'/></marker>"
        "  <polygon points='0,0 4,0 4,4' style='display:none'/>"
        "  <text x='2' y='30' fill='navy'>u<tspan>v</tspan></text>"
        "</g>",
        "viewBox='-5 -5 50 50' transform='rotate(10)'");
    const std::vector<Annotation> walked = SVGImport::importDocument(doc);
    ASSERT_EQ(walked.size(), 6u);

    const SVGElementRef root = SVGDOMParser::parse(doc);
    ASSERT_TRUE(root);
    // The base holds only the shift that undoes the viewBox origin of (-5, -5). The root's own
    // rotate(10) has to come from elementTransform, or the two lists would not match.
    const CGAffineTransform base = CGAffineTransform::translation(5, 5);
    std::vector<Annotation> looked;
    // The same filters that the document import applies are repeated here by hand: containers
    // whose content is not drawn, then hidden elements, then shapes that convert to nothing.
    for (const auto& e : root->elements({"rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "text"})) {
        if (e->isInside({"defs", "clipPath", "mask", "pattern", "symbol", "marker"})) continue;
        if (SVGStyleResolver::isHidden(*e)) continue;
        if (auto a = SVGImport::convertElement(*e, SVGImport::elementTransform(*e, *root, base))) looked.push_back(*a);
    }
    // The sizes have to match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(looked.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_TRUE(walked[i].equals(looked[i])) << i << ": " << walked[i].encode().ifObject()->size();
    EXPECT_EQ(walked[0].size, 1);  // the nearest stroke width decides, even when unreadable
    EXPECT_EQ(walked[0].fillColor, "#00ff00");
    EXPECT_EQ(walked[1].color, "transparent");
    // The nested viewport stretches by 20 / 2 = 10 across and 10 / 2 = 5 down, yet the font size
    // stays at the 30 that was written.
    EXPECT_EQ(walked[3].size, 30);
    EXPECT_EQ(walked[4].type, "polygon");  // a group's display does not hide its children
    EXPECT_EQ(walked[5].text, "uv");
}

// Element names below the root are case-sensitive, so RECT and Circle are not shapes. An SVG
// inside another root is not looked for, and a document cut short brings nothing, not even the
// rectangle that was complete.
TEST(SVGImport, DocumentsWithNothingToImport) {
    for (const std::string_view bytes : {
             std::string_view(""),
             std::string_view("plain text, not XML"),
             std::string_view("<html><body><svg><rect width='1' height='1'/></svg></body></html>"),
             std::string_view("<svg><rect width='1' height='1'/>"),  // cut short
             std::string_view("<svg><RECT width='1' height='1'/><Circle r='2'/></svg>"),
             std::string_view("<svg><image width='10' height='10' href='data:image/png;base64,AAAA'/></svg>"),
         })
        EXPECT_TRUE(SVGImport::importDocument(bytes).empty()) << bytes;
}

TEST(SVGImport, HostileDocumentsAreRefusedSafely) {
    // Entity a is ten characters and each letter up to k repeats the one before ten times, so &k;
    // stands for 10^11 characters. The rectangle after the text shows that the whole document is
    // refused, not just the text element.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " '";
        for (int k = 0; k < 10; ++k) laughs += std::string("&") + char(c - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><svg><text y='20'>&k;</text><rect width='1' height='1'/></svg>";
    EXPECT_TRUE(SVGImport::importDocument(laughs).empty());

    const std::string external =
        "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg><text y='20'>&x;</text></svg>";
    EXPECT_TRUE(SVGImport::importDocument(external).empty());

    // A complete document, so that its depth and not a missing end tag is the reason for refusal.
    std::string deep = "<svg>";
    for (int i = 0; i < 200000; ++i) deep += "<g transform='translate(1)'>";
    deep += "<rect width='1' height='1'/>";
    for (int i = 0; i < 200000; ++i) deep += "</g>";
    deep += "</svg>";
    EXPECT_TRUE(SVGImport::importDocument(deep).empty());

    // Just inside the nesting cap everything still comes through, with every
    // group's transform.
    std::string nested = "<svg>";
    // The root and the rectangle take one level each, which leaves the cap minus two for the
    // groups. Each group moves by 1, so the final x equals the number of groups and a lost
    // transform would show.
    const size_t groups = SVGDOMBuilder::kMaxDepth - 2;
    for (size_t i = 0; i < groups; ++i) nested += "<g transform='translate(1)'>";
    nested += "<rect width='1' height='1'/>";
    for (size_t i = 0; i < groups; ++i) nested += "</g>";
    nested += "</svg>";
    const auto out = SVGImport::importDocument(nested);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, double(groups));
}

TEST(SVGImport, NumbersPastRangeDropOnlyTheirObject) {
    // Lengths take no exponent, so large ones are written out.
    const std::string e10 = "10000000000";
    // This is 1.7e308, still finite as a double, but x plus width is 3.4e308 and is not. The check
    // therefore has to cover sums and not only the numbers as read.
    const std::string e308 = "17" + std::string(307, '0');
    // In the scaled group 1e300 × 1e10 = 1e310 overflows, and each shape there is dropped whole,
    // even a polyline whose first point stays at the origin. The last path has finite points but
    // spans 2e308. In a point list, by contrast, a number that cannot be read, such as 1e999,
    // costs only its own pair.
    const auto out = imported(
        "<g transform='scale(1e300)'><rect width='" + e10 + "' height='" + e10 + "'/><circle r='" + e10 + "'/>"
        "<polyline points='0,0 1e10,1e10'/><text y='" + e10 + "'>far</text><line x2='" + e10 + "'/>"
        "<path d='M0 0 L1e10 0'/></g>"
        "<rect x='" + e308 + "' width='" + e308 + "' height='1'/>"
        "<polyline points='0,0 1e999,5 10,10 20,20'/>"
        "<path d='M0 0 L1e308 0 L-1e308 0'/>"
        "<rect width='3' height='4'/>");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(*out[0].points, (std::vector<std::vector<double>>{{0, 0}, {10, 10}, {20, 20}}));
    EXPECT_EQ(out[1].type, "rect");
    expectBox(out[1], 0, 0, 3, 4, "plain rect");
}

// Transforms apply from the inside out: in the first case x is (1 + 5) × 2 = 12 and the sides
// double to 4. On the root only the viewBox origin counts, and two numbers are enough for it,
// while a single one is ignored.
TEST(SVGImport, GroupTransformsAndViewports) {
    struct Case {
        std::string_view body;
        std::string_view rootAttributes;
        double x, y, w, h;
    };
    // A nested svg scales each axis on its own: width 100 over 10 gives 10 and height 50 over 10
    // gives 5, so x = 10 + 1 × 10 = 20 and y = 10 + 2 × 5 = 20. Without usable sizes, or with a
    // viewBox of zero height, only its x and y apply, giving 11 and 12. A size of 100% reads as
    // plain 100, hence the factor 100 / 50 = 2.
    const Case cases[] = {
        {"<g transform='scale(2)'><g transform='translate(5 5)'><rect x='1' y='1' width='2' height='2'/></g></g>", "",
         12, 12, 4, 4},
        {"<rect x='1' y='1' width='2' height='2'/>", "viewBox='10 20 100 50' width='200mm'", -9, -19, 2, 2},
        {"<rect x='1' y='1' width='2' height='2'/>", "viewBox='10,20'", -9, -19, 2, 2},
        {"<rect x='1' y='1' width='2' height='2'/>", "viewBox='10'", 1, 1, 2, 2},
        {"<rect x='1' y='1' width='2' height='2'/>", "transform='translate(10 0)' viewBox='5 0 1 1'", 6, 1, 2, 2},
        // A rotation spans the box of the two mapped corners only.
        {"<rect width='10' height='4' transform='rotate(90)'/>", "", -4, 0, 4, 10},
        {"<svg x='10' y='10' width='100' height='50' viewBox='0 0 10 10'><rect x='1' y='2' width='1' height='1'/></svg>",
         "", 20, 20, 10, 5},
        {"<svg x='10' y='10' viewBox='0 0 10 10'><rect x='1' y='2' width='1' height='1'/></svg>", "", 11, 12, 1, 1},
        {"<svg x='10' y='10' width='20' viewBox='5 5 10 0'><rect x='1' y='2' width='1' height='1'/></svg>", "", 11, 12,
         1, 1},
        {"<svg x='10' width='100%' height='100%' viewBox='0 0 50 50'><rect width='5' height='5'/></svg>", "", 10, 0, 10,
         10},
        {"<svg transform='translate(1 1)' x='10'><rect width='5' height='5'/></svg>", "", 11, 1, 5, 5},
    };
    for (const Case& c : cases) {
        const auto out = imported(c.body, c.rootAttributes);
        // Each body holds one shape, and the fatal check guards the access to out[0].
        ASSERT_EQ(out.size(), 1u) << c.body;
        expectBox(out[0], c.x, c.y, c.w, c.h, c.body);
    }
    // The nested viewport maps its (10, 10) to (110, 60).
    const auto line =
        imported("<svg x='10' y='10' width='100' height='50' viewBox='0 0 10 10'><line x2='10' y2='10'/></svg>");
    // A line goes through the same viewport as two mapped points rather than as a box, so its ends
    // are checked separately.
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(*line[0].x, 10, 1e-9);
    EXPECT_NEAR(*line[0].y, 10, 1e-9);
    EXPECT_NEAR(*line[0].x2, 110, 1e-9);
    EXPECT_NEAR(*line[0].y2, 60, 1e-9);
    EXPECT_EQ(line[0].color, "transparent");  // a line without a stroke
    EXPECT_EQ(line[0].fillColor, std::nullopt);
}

// Both sides must be present, readable and above zero. A missing or unreadable side drops the
// rectangle, and units are cut off without conversion, so 2mm is 2.
TEST(SVGImport, RectangleGeometry) {
    EXPECT_TRUE(imported("<rect width='10'/>").empty());
    EXPECT_TRUE(imported("<rect height='10'/>").empty());
    EXPECT_TRUE(imported("<rect width='0' height='10'/>").empty());
    EXPECT_TRUE(imported("<rect width='10' height='-1'/>").empty());
    EXPECT_TRUE(imported("<rect width='10' height='px'/>").empty());
    const auto units = imported("<rect x='2mm' y='3pt' width='4px' height='5'/>");
    ASSERT_EQ(units.size(), 1u);
    expectBox(units[0], 2, 3, 4, 5, "units ignored");
    // Geometry never comes from style.
    EXPECT_TRUE(imported("<rect style='width:10;height:10'/>").empty());
}

TEST(SVGImport, RoundedRectanglesBecomeOutlines) {
    struct Case {
        std::string_view attributes;
        double rx, ry;
    };
    // A missing radius takes the value of the other before either is limited. With rx='50' both
    // are 50 and are then cut to half of 20 and half of 10. A negative rx counts as given, so it
    // becomes 0 instead of following ry.
    const Case cases[] = {
        {"rx='5'", 5, 5},       // ry follows rx
        {"ry='2'", 2, 2},       // and rx follows ry
        {"rx='4' ry='2'", 4, 2},
        {"rx='50'", 10, 5},     // at most half the sides
        {"rx='-3' ry='2'", 0, 2},
    };
    for (const Case& c : cases) {
        const auto out = imported("<rect x='100' y='200' width='20' height='10' " + std::string(c.attributes) + "/>");
        ASSERT_EQ(out.size(), 1u) << c.attributes;
        const Annotation& a = out[0];
        EXPECT_EQ(a.type, "polygon") << c.attributes;
        EXPECT_EQ(a.closed, true);
        EXPECT_EQ(a.fillColor, "#000000");
        // Each of the four edges has two ends, which makes 8 the least. The upper bound leaves
        // room for the points that flatten the corner arcs and catches a runaway subdivision.
        EXPECT_GE(a.points->size(), 8u);  // four edges, each between two corners
        EXPECT_LE(a.points->size(), 8u + 4 * 128u);
        // Every point is on the outline: on a straight edge, or on a corner
        // ellipse of the clamped radii (arcs flattened 0.1 radian a step).
        for (const auto& p : *a.points) {
            // Coordinates are taken relative to the rectangle's corner at (100, 200), so the
            // checks below work in a 20 by 10 frame.
            const double x = p[0] - 100, y = p[1] - 200;
            EXPECT_GE(x, -1e-9);
            EXPECT_LE(x, 20 + 1e-9);
            EXPECT_GE(y, -1e-9);
            EXPECT_LE(y, 10 + 1e-9);
            // Clamping to the rectangle inset by the radii gives the centre of the corner ellipse
            // for a point in a corner. With radii 4 and 2 a point near the top left gets the
            // centre (4, 2).
            const double cx = std::clamp(x, c.rx, 20 - c.rx), cy = std::clamp(y, c.ry, 10 - c.ry);
            const bool corner = (x < c.rx || x > 20 - c.rx) && (y < c.ry || y > 10 - c.ry);
            if (corner) {
                // Dividing by the radii turns the ellipse into a unit circle, so a point on it has
                // distance 1. A chord of 0.1 radian dips 1 - cos(0.05), about 0.00125, inside the
                // arc, which is well within the tolerance.
                const double e = std::hypot((x - cx) / c.rx, (y - cy) / c.ry);
                EXPECT_NEAR(e, 1, 0.005) << c.attributes << " at " << x << "," << y;
            } else {
                const bool onEdge = std::abs(x) < 1e-9 || std::abs(x - 20) < 1e-9 || std::abs(y) < 1e-9 ||
                                    std::abs(y - 10) < 1e-9;
                EXPECT_TRUE(onEdge) << c.attributes << " at " << x << "," << y;
            }
        }
        // The outline starts at the end of the top-left corner.
        EXPECT_NEAR(a.points->front()[0], 100 + c.rx, 1e-9) << c.attributes;
        EXPECT_NEAR(a.points->front()[1], 200, 1e-9) << c.attributes;
    }
}

TEST(SVGImport, CirclesAndEllipses) {
    struct Case {
        std::string_view body;
        double x, y, w, h, rotation;
    };
    // A circle under scale(2 1) becomes 40 by 20. The mirroring matrix turns the x axis round, so
    // it is recorded as a rotation of 180, with the centre moved from (10, 10) to (-10, 10) and
    // the box starting at -15.
    const Case cases[] = {
        {"<circle cx='50' cy='50' r='10' transform='rotate(30)'/>", 0, 0, 20, 20, 30},
        {"<circle r='10' transform='scale(2 1)'/>", -20, -10, 40, 20, 0},
        {"<ellipse cx='5' cy='6' rx='4' ry='3'/>", 1, 3, 8, 6, 0},
        {"<circle cx='10' cy='10' r='5' transform='matrix(-1 0 0 1 0 0)'/>", -15, 5, 10, 10, 180},
    };
    for (const Case& c : cases) {
        const auto out = imported(c.body);
        ASSERT_EQ(out.size(), 1u) << c.body;
        EXPECT_EQ(out[0].type, "ellipse");
        EXPECT_NEAR(out[0].wValue(), c.w, 1e-9) << c.body;
        EXPECT_NEAR(out[0].hValue(), c.h, 1e-9) << c.body;
        EXPECT_NEAR(*out[0].rotation, c.rotation, 1e-9) << c.body;
        // The x and y of the row turned by 30 degrees are placeholders and are not compared; its
        // position is checked through the centre below.
        if (c.rotation == 0 || c.rotation == 180) expectBox(out[0], c.x, c.y, c.w, c.h, c.body);
    }
    // The rotated circle stays centred on its mapped centre.
    const auto turned = imported("<circle cx='50' cy='50' r='10' transform='rotate(30)'/>");
    // The centre (50, 50) lands at about (18.3, 68.3). Adding 10, half the side, to the box's
    // corner gives that centre back.
    const double t = 30 * 3.141592653589793 / 180;
    EXPECT_NEAR(*turned[0].x + 10, 50 * std::cos(t) - 50 * std::sin(t), 1e-9);
    EXPECT_NEAR(*turned[0].y + 10, 50 * std::sin(t) + 50 * std::cos(t), 1e-9);

    // An ellipse needs both radii, unlike a rounded rectangle, where one stands in for the other.
    // A transform that flattens the shape to zero width removes it as well.
    for (const std::string_view nothing :
         {"<ellipse rx='4'/>", "<ellipse ry='4'/>", "<circle/>", "<circle r='0'/>", "<circle r='-2'/>",
          "<circle r='5' transform='scale(0 1)'/>"})
        EXPECT_TRUE(imported(nothing).empty()) << nothing;
}

// A record needs at least two points. A pair with an unreadable number is left out, so 'x,5' in
// the middle costs one point, while '0px,0 5,5' leaves a single point and imports nothing. Unlike
// lengths, these numbers may have an exponent but no unit. A path drops a vertex that repeats the
// one before it.
TEST(SVGImport, PolylinesPolygonsAndPaths) {
    struct Case {
        std::string_view body;
        std::vector<std::vector<double>> points;  // empty: nothing imported
        bool closed;
    };
    const Case cases[] = {
        {"<polyline points='0,0 10,0 10,10'/>", {{0, 0}, {10, 0}, {10, 10}}, false},
        {"<polygon points=' 0,0\n10,0\t10,10 '/>", {{0, 0}, {10, 0}, {10, 10}}, true},
        {"<polyline points='0,0 10'/>", {}, false},
        {"<polyline points='0,0 x,5 10,10'/>", {{0, 0}, {10, 10}}, false},
        {"<polyline points='0,0 5,5 7'/>", {{0, 0}, {5, 5}}, false},  // a last unpaired number is ignored
        {"<polyline points='1e1,0 2E1 0'/>", {{10, 0}, {20, 0}}, false},
        {"<polyline points='0px,0 5,5'/>", {}, false},
        {"<polyline points=''/>", {}, false},
        {"<polyline/>", {}, false},
        // Paths keep their own vertices: straight edges are not cut up.
        {"<path d='M0 0 L60 0'/>", {{0, 0}, {60, 0}}, false},
        {"<path d='M0 0 L10 0 Z'/>", {{0, 0}, {10, 0}}, true},
        {"<path d='M0 0 L10 0 L10 0 L10 10'/>", {{0, 0}, {10, 0}, {10, 10}}, false},
        {"<path d=''/>", {}, false},
        {"<path d='M5 5'/>", {}, false},
        {"<path d='junk'/>", {}, false},
    };
    for (const Case& c : cases) {
        const auto out = imported(c.body);
        // An empty list of points stands for no record at all, so the checks that read out[0] have
        // to be skipped.
        if (c.points.empty()) {
            EXPECT_TRUE(out.empty()) << c.body;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.body;
        EXPECT_EQ(out[0].type, "polygon");
        EXPECT_EQ(out[0].closed, c.closed) << c.body;
        EXPECT_EQ(out[0].fillColor, "#000000") << c.body;  // a polyline gets its fill too
        // The count must match before the loop reads both lists with one index.
        ASSERT_EQ(out[0].points->size(), c.points.size()) << c.body;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR((*out[0].points)[i][0], c.points[i][0], 1e-9) << c.body;
            EXPECT_NEAR((*out[0].points)[i][1], c.points[i][1], 1e-9) << c.body;
        }
    }
    const auto closedPath = imported("<path d='M0 0 L100 0 L100 100 Z'/><path d='M0 0 L100 0 L100 100'/>");
    ASSERT_EQ(closedPath.size(), 2u);
    EXPECT_EQ(closedPath[0].closed, true);
    EXPECT_EQ(closedPath[1].closed, false);
    // Paths are mapped point by point.
    const auto moved = imported("<path transform='translate(1 2) scale(2)' d='M0 0 L30 0'/>");
    // The scale applies first and the shift second: the end (30, 0) becomes (60, 0) and then (61,
    // 2).
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].points->back(), (std::vector<double>{61, 2}));
}

// The top of the box is the baseline minus 0.85 of the size, held at 0 or below the page's top
// edge: 5 - 10.2 becomes 0. A font size of 4 is raised to 6, and the raised size is also used for
// the offset, giving 100 - 5.1. Only the first number of an x list counts, and the position of a
// tspan is ignored.
TEST(SVGImport, TextBoxes) {
    struct Case {
        std::string_view body;
        std::string text;
        double x, y, size;
    };
    const Case cases[] = {
        {"<text x='3' y='5'>Hi</text>", "Hi", 3, 0, 12},  // never above the page
        {"<text y='100' font-size='4'>small</text>", "small", 0, 100 - 0.85 * 6, 6},
        {"<text x='10 20 30' y='50px' style='font-size:20px'>  two\n  lines  </text>", "two\n  lines", 10,
         50 - 17, 20},
        {"<g font-size='30'><text y='100'>A<tspan x='99'>B</tspan>C</text></g>", "ABC", 0, 100 - 25.5, 30},
        {"<text y='40'>\xe6\x97\xa5\xe6\x9c\xac</text>", "\xe6\x97\xa5\xe6\x9c\xac", 0, 40 - 10.2, 12},
    };
    for (const Case& c : cases) {
        const auto out = imported(c.body);
        ASSERT_EQ(out.size(), 1u) << c.body;
        EXPECT_EQ(out[0].text, c.text) << c.body;
        EXPECT_NEAR(*out[0].x, c.x, 1e-9) << c.body;
        EXPECT_NEAR(*out[0].y, c.y, 1e-9) << c.body;
        EXPECT_EQ(out[0].size, c.size) << c.body;
    }
    // Text that is blank after trimming brings no record. CDATA is not part of the text content,
    // so an element holding nothing else is blank too.
    EXPECT_TRUE(imported("<text x='1' y='20'> \n\t </text>").empty());
    EXPECT_TRUE(imported("<text y='20'><![CDATA[only cdata]]></text>").empty());
    const auto rotated = imported("<text y='20' transform='rotate(-45)' fill='teal' stroke='red'>x</text>");
    ASSERT_EQ(rotated.size(), 1u);
    EXPECT_NEAR(*rotated[0].rotation, -45, 1e-9);
    EXPECT_EQ(rotated[0].color, "#008080");  // painted with its fill
    EXPECT_EQ(rotated[0].fillColor, "transparent");
}

// The shapes that must survive have x set to 1, 2 and 3, and those that must not are left at 0 or
// carry no x, so a wrongly imported one changes the count or the order.
TEST(SVGImport, WhatIsSkipped) {
    const auto out = imported(
        "<defs><rect id='d' width='1' height='1'/></defs>"
        "<clipPath><rect width='1' height='1'/></clipPath>"
        "<mask><g><circle r='1'/></g></mask>"
        "<pattern><path d='M0 0 L10 0'/></pattern>"
        "<symbol><text>s</text></symbol>"
        "<marker><line x2='1'/></marker>"
        "<use href='#d'/>"
        "<rect width='1' height='1' style='display:none'/>"
        "<rect width='1' height='1' display='none'/>"
        "<g display='none'><rect x='1' width='1' height='1'/></g>"
        "<g visibility='hidden'><rect width='1' height='1'/><rect x='2' width='1' height='1' visibility='visible'/></g>"
        "<g style='visibility:collapse'><line x2='1'/></g>"
        "<rect x='3' width='1' height='1' fill='url(#gradient)'/>");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 1);  // a group's display does not hide its children
    EXPECT_EQ(out[1].x, 2);
    EXPECT_EQ(out[2].x, 3);
    EXPECT_EQ(out[2].fillColor, "#000000");  // gradients are not read
}

// The group's style beats its stroke attribute, so the first rectangle is red and not navy. The
// second takes its fill and width from its own attributes and inherits the rest.
TEST(SVGImport, InheritedPaint) {
    const auto out = imported(
        "<g fill='none' stroke='navy' stroke-width='3' style='stroke:rgb(255,0,0)'>"
        "<rect width='1' height='1'/><rect width='1' height='1' fill='hsl(120,100%,25%)' stroke-width='0.5pt'/></g>");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].color, "#ff0000");
    EXPECT_EQ(out[0].fillColor, "transparent");
    EXPECT_EQ(out[0].size, 3);
    EXPECT_EQ(out[1].fillColor, "#008000");
    EXPECT_EQ(out[1].size, 0.5);  // not scaled, unit ignored
}

TEST(SVGImport, ListSplitting) {
    // This splitter cuts at blanks and commas alone, so a tab stays inside its piece. The
    // coordinate splitter below also cuts at tabs and line breaks, and neither returns empty
    // pieces.
    EXPECT_EQ(SVGImport::splitNumberList(" 0, 0 ,,10  20"), (std::vector<std::string>{"0", "0", "10", "20"}));
    EXPECT_EQ(SVGImport::splitNumberList("1\t2"), (std::vector<std::string>{"1\t2"}));
    EXPECT_EQ(SVGImport::splitCoordinateList("1\t2\n3\r4,5 6"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(SVGImport::splitCoordinateList(" ,\n").empty());
}

}  // namespace

namespace {

// Even-odd containment in a record's polygon.
bool covers(const Annotation& a, double x, double y) {
    // Counts the edges that a ray running from the point towards larger x crosses; an odd count
    // means inside.
    bool inside = false;
    const auto& p = *a.points;
    // The index j trails i by one and starts at the last point, which closes the outline.
    // Comparing both ends with > y counts a shared corner once and leaves out horizontal edges, so
    // the division cannot meet a zero height.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            inside = !inside;
    return inside;
}

// Whether any filled record of the import covers the point.
bool filledAt(const std::vector<Annotation>& out, double x, double y) {
    // The filled area may be spread over several records, so one that covers the point is enough.
    // Records without points, such as rectangles and ellipses, do not take part.
    for (const Annotation& a : out)
        if (a.points && a.fillColor != "transparent" && covers(a, x, y)) return true;
    return false;
}

}  // namespace

TEST(SVGImport, SubpathsThatBoundHolesLeaveThemOpen) {
    // A 10 × 10 square, a 4 × 4 square inside it drawn the other way round or
    // the same way, and a square beside both.
    const std::string outer = "M0 0 H10 V10 H0 Z ";
    // The outer square runs right and then down, this one down and then right. Under the nonzero
    // rule their windings cancel inside the small square, 1 - 1 = 0, and leave a hole; the next
    // one adds up to 2 and stays filled. Under evenodd both count two crossings and leave a hole.
    const std::string against = "M3 3 V7 H7 V3 Z ";
    const std::string along = "M3 3 H7 V7 H3 Z ";
    const std::string beside = "M20 0 H24 V4 H20 Z";
    struct Case {
        std::string attributes;
        bool hole;
    };
    const Case cases[] = {
        {"d='" + outer + against + "'", true},
        {"d='" + outer + along + "'", false},  // nonzero: wound twice
        {"d='" + outer + along + "' fill-rule='evenodd'", true},
        {"d='" + outer + along + "' style='fill-rule:evenodd'", true},
        {"d='" + outer + against + beside + "'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto out = imported("<path fill='#336699' " + c.attributes + "/>");
        ASSERT_FALSE(out.empty());
        for (const Annotation& a : out) {
            EXPECT_EQ(a.type, "polygon");
            EXPECT_EQ(a.fillColor, "#336699");
            EXPECT_EQ(a.color, "transparent");  // the bridges are never stroked
            EXPECT_EQ(a.closed, true);
        }
        // Two points in the ring around the small square must be filled in all cases. Then (5, 5)
        // tests the hole itself and (15, 2) the gap between the large square and the one beside
        // it.
        EXPECT_TRUE(filledAt(out, 1, 1));
        EXPECT_TRUE(filledAt(out, 9, 5));
        EXPECT_EQ(filledAt(out, 5, 5), !c.hole);
        EXPECT_FALSE(filledAt(out, 15, 2));
        // The square at x 20 to 24 exists only where the path data contains M20, so the
        // expectation is read from the attributes.
        EXPECT_EQ(filledAt(out, 22, 2), c.attributes.find("M20") != std::string::npos);
    }
    // The fill rule is inherited.
    EXPECT_FALSE(filledAt(imported("<g fill-rule='evenodd'><path d='" + outer + along + "'/></g>"), 5, 5));
}

// Fill and stroke are separate records because the filled outline joins its hole with extra edges
// that must not be drawn. The open line from (20, 0) to (30, 5) encloses nothing, so it appears
// only among the outlines.
TEST(SVGImport, EverySubpathIsStrokedOnItsOwn) {
    const auto stroked = imported("<path stroke='#ff0000' fill='#00ff00' d='M0 0 H10 V10 H0 Z M3 3 V7 H7 V3 Z M20 0 L30 5'/>");
    // The filled area first, then the three outlines over it.
    ASSERT_EQ(stroked.size(), 4u);
    EXPECT_EQ(stroked[0].fillColor, "#00ff00");
    EXPECT_EQ(stroked[0].color, "transparent");
    const std::vector<std::vector<std::vector<double>>> outlines = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {3, 7}, {7, 7}, {7, 3}}, {{20, 0}, {30, 5}}};
    // Record 0 is the fill, so outline k is record k + 1. Only the first two subpaths end in Z and
    // are closed, and closing adds no repeated start point.
    for (size_t k = 0; k < outlines.size(); ++k) {
        const Annotation& a = stroked[k + 1];
        EXPECT_EQ(a.color, "#ff0000");
        EXPECT_EQ(a.fillColor, "transparent");
        EXPECT_EQ(*a.points, outlines[k]);
        EXPECT_EQ(a.closed, k < 2);
    }
    // Without a fill only the outlines come.
    const auto lines = imported("<path stroke='#000' fill='none' d='M0 0 L10 0 M0 5 L10 5'/>");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(*lines[1].points, (std::vector<std::vector<double>>{{0, 5}, {10, 5}}));
    EXPECT_EQ(lines[1].fillColor, "transparent");
}

TEST(SVGImport, GradientPaintsGiveTheirGradientOrFirstStop) {
    // The gradients cover stops given directly, stops borrowed through xlink:href and through
    // plain href, a lone stop, and two gradients that refer to each other. For that last pair the
    // search for stops has to end instead of going round.
    const std::string defs =
        "<defs><linearGradient id='across'><stop offset='0' stop-color='#ff0000'/>"
        "<stop offset='100%' style='stop-color:#0000ff;stop-opacity:0.5'/></linearGradient>"
        "<linearGradient id='down' xlink:href='#across' gradientUnits='userSpaceOnUse' x1='0' y1='0' x2='0' y2='20'/>"
        "<radialGradient id='round' href='#across'/>"
        "<linearGradient id='one'><stop offset='0.3' stop-color='rgb(0%,100%,0%)'/></linearGradient>"
        "<linearGradient id='loop' href='#loop2'/><linearGradient id='loop2' href='#loop'/>"
        "<pattern id='dots'/></defs>";
    // Builds its own root because the xlink: prefix must be declared, which svg() does not do. On
    // an empty result it returns a blank record, so that the failed count is reported without
    // reading a missing element.
    auto one = [&](const std::string& body) {
        const auto out = SVGImport::importDocument(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>" + defs + body +
            "</svg>");
        EXPECT_EQ(out.size(), 1u) << body;
        return out.empty() ? Annotation() : out[0];
    };
    // Turns the stops into tuples that can be compared in one go. The gradient and its stops must
    // exist, which is why callers assert fillGradient first.
    auto stopsOf = [](const Annotation& a) {
        std::vector<std::tuple<double, std::string, double>> out;
        for (const GradientStop& s : *a.fillGradient->stops) out.emplace_back(*s.pos, *s.color, *s.opacity);
        return out;
    };
    using Stops = std::vector<std::tuple<double, std::string, double>>;

    const Annotation across = one("<rect x='5' y='5' width='10' height='20' fill='url(#across)'/>");
    // The flat colour is set beside the gradient and equals its first stop.
    EXPECT_EQ(across.fillColor, "#ff0000");
    ASSERT_TRUE(across.fillGradient);
    EXPECT_EQ(across.fillGradient->type, "linear");
    EXPECT_NEAR(*across.fillGradient->angle, 0, 1e-9);
    EXPECT_EQ(stopsOf(across), (Stops{{0, "#ff0000", 1}, {1, "#0000ff", 0.5}}));

    // Inherited stops on a line in user space that spans half the object.
    const Annotation down = one("<path d='M0 0 H10 V40 H0 Z' fill='url( \"#down\" )'/>");
    // The address is found despite the blanks and quotes inside url().
    ASSERT_TRUE(down.fillGradient);
    EXPECT_NEAR(*down.fillGradient->angle, 90, 1e-9);
    const Stops downStops = stopsOf(down);
    ASSERT_EQ(downStops.size(), 2u);
    // The gradient line is 20 long and the shape 40 tall, so the stop at the end of the line moves
    // to 20 / 40 = 0.5 of the shape.
    EXPECT_NEAR(std::get<0>(downStops[1]), 0.5, 1e-9);

    const Annotation round = one("<ellipse cx='10' cy='5' rx='10' ry='5' fill='url(#round)'/>");
    ASSERT_TRUE(round.fillGradient);
    EXPECT_EQ(round.fillGradient->type, "radial");
    EXPECT_NEAR(*round.fillGradient->cx, 0.5, 1e-9);
    EXPECT_NEAR(*round.fillGradient->radius, 1, 1e-9);
    // The ellipse's box is 20 wide and 10 high, and 10 / 20 gives the aspect of 0.5.
    EXPECT_NEAR(*round.fillGradient->aspect, 0.5, 1e-9);

    struct Flat {
        std::string body;
        std::string fill, stroke;
    };
    // A stroke takes the first stop's colour and gets no gradient. A gradient that exists but
    // yields no stops paints nothing. An id that is missing, or belongs to something other than a
    // gradient, falls back to the colour after url() and, without one, to black.
    const Flat flats[] = {
        {"<rect width='4' height='4' fill='url(#one)'/>", "#00ff00", "transparent"},  // a single stop is a colour
        {"<rect width='4' height='4' fill='#123456' stroke='url(#across)'/>", "#123456", "#ff0000"},
        {"<rect width='4' height='4' fill='url(#loop)' stroke='#000'/>", "transparent", "#000000"},  // no stops, no paint
        {"<rect width='4' height='4' fill='url(#missing) #00ff00'/>", "#00ff00", "transparent"},
        {"<rect width='4' height='4' fill='url(#missing)'/>", "#000000", "transparent"},
        {"<rect width='4' height='4' fill='url(#dots)'/>", "#000000", "transparent"},
    };
    for (const Flat& f : flats) {
        const Annotation a = one(f.body);
        EXPECT_EQ(a.fillColor, f.fill) << f.body;
        EXPECT_EQ(a.color, f.stroke) << f.body;
        EXPECT_FALSE(a.fillGradient) << f.body;
    }
}
