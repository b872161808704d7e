// ctest-labels: rtl
#include "VeziDova/export/PptxSlideBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

// Checks the slide XML, relationship list and unit conversions that PptxSlideBuilder produces,
// mostly by comparing exact strings. A typical test makes a builder with a page size and a pixel
// scale, calls writers that append to bodyXml, and then compares or searches that text. Shape and
// relationship ids come from running counters in the builder, so the expected ids depend on the
// calls made before. The static helpers are driven from tables of cases, and small local functions
// build inputs and expected fragments that several tests share. Two tests also write the results
// to a scratch directory and let xmllint parse them.
constexpr double kInf = std::numeric_limits<double>::infinity();
// These limits are the results expected when a conversion overflows. emu(1e300) has to give the
// largest value, as +infinity does, because a plain cast of an out-of-range double to int64_t is
// undefined behaviour in C++.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// Counts matches that do not overlap, because the next search starts behind the whole previous
// match: "aa" is found once in "aaa". The part must not be empty, or the search would stay at the
// same place and the loop would not end. Callers pass a trailing space, as in "<a:gs ", to keep
// "<a:gsLst>" from being counted.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Leaves the stop's midpoint unset; tests that want an eased gradient set mid on the returned
// value. An absent opacity is a case of its own here, and the tests expect it to come out like
// full opacity, with no alpha element.
GradientStop stop(double pos, std::string color, std::optional<double> opacity = std::nullopt) {
    GradientStop s;
    s.pos = pos;
    s.color = std::move(color);
    s.opacity = opacity;
    return s;
}

// ----- Units -----

TEST(PptxUnits, ConversionsRoundHalvesAwayFromZero) {
    // The conversion has already run when a row is built, so got holds its result and the loop
    // merely compares. Both members are int64_t, which keeps the limit values exact; a double
    // could not hold kMax64.
    struct Case {
        const char* what;
        int64_t got;
        int64_t want;
    };
    // The halves show the rounding rule: −0.5 × 9525 = −4762.5 must give −4763, where adding 0.5
    // and taking the floor would give −4762. Fractions are clamped to 0..1 and then scaled by
    // 100000, so 0.123456 becomes 12345.6 and then 12346. NaN is treated differently by the two
    // kinds: a length becomes 0, a fraction becomes the full 100000.
    const Case cases[] = {
        {"emu 1", PptxUnits::emu(1), 9525},
        {"emu 0.5", PptxUnits::emu(0.5), 4763},  // 4762.5
        {"emu -0.5", PptxUnits::emu(-0.5), -4763},
        {"emu 0.25", PptxUnits::emu(0.25), 2381},  // 2381.25
        {"emu NaN", PptxUnits::emu(std::nan("")), 0},
        {"emu +inf", PptxUnits::emu(kInf), kMax64},
        {"emu -inf", PptxUnits::emu(-kInf), kMin64},
        {"emu 1e300", PptxUnits::emu(1e300), kMax64},
        {"pt 1", PptxUnits::emuFromPoints(1), 12700},
        {"pt 0.125", PptxUnits::emuFromPoints(0.125), 1588},  // 1587.5
        {"pt -0.125", PptxUnits::emuFromPoints(-0.125), -1588},
        {"pt 3", PptxUnits::emuFromPoints(3), 38100},
        {"fraction 0.5", PptxUnits::fraction(0.5), 50000},
        {"fraction 0.123456", PptxUnits::fraction(0.123456), 12346},
        {"fraction below 0", PptxUnits::fraction(-0.2), 0},
        {"fraction 1", PptxUnits::fraction(1), 100000},
        {"fraction above 1", PptxUnits::fraction(1.7), 100000},
        {"fraction NaN", PptxUnits::fraction(std::nan("")), 100000},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // An inch has 914400 EMU. At 96 pixels and 72 points to the inch that makes 914400 / 96 = 9525
    // for a pixel and 914400 / 72 = 12700 for a point.
    EXPECT_EQ(PptxUnits::emuPerPx, 9525);
    EXPECT_EQ(PptxUnits::emuPerPt, 12700);
    EXPECT_EQ(PptxUnits::eastAsianTypeface, "Meiryo");
}

TEST(PptxUnits, AnglesReduceIntoOneTurn) {
    // Angles are written in 60000ths of a degree, so a full turn is 21600000 and the result must
    // stay below it. For −90 the product is −5400000, and one turn added gives 16200000; −450
    // gives −27000000, which reduces to the same angle. Rounding has to come before the reduction,
    // or values just under a full turn could come out as 21600000 instead of 0. The fraction 1/64
    // is exact in binary, so 937.5 is a true half.
    const std::pair<double, int64_t> cases[] = {
        {0, 0},
        {-90, 16200000},
        {360, 0},
        {-360, 0},
        {45.5, 2730000},
        {720.5, 30000},
        {-450, 16200000},
        {1.0 / 64, 938},         // 937.5 rounds up
        {-1.0 / 64, 21599062},   // −937.5 rounds to −938 before the turn is added
        {-0.00001, 21599999},    // −0.6 units
        {-0.000001, 0},          // −0.06 units round to zero, not to a full turn
        {359.9999999, 0},        // 21599999.994 rounds to a full turn
        {std::nan(""), 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const auto& [degrees, want] : cases) EXPECT_EQ(PptxUnits::angle(degrees), want) << degrees;
    // Multiplied by 60000 these values lie far outside int64_t, and 9.3e18 is already above its
    // limit before that, so the reduction cannot go through a plain integer cast. Neighbouring
    // doubles are many degrees apart at this size, which is why the test asks for a result within
    // one turn and not for a certain angle.
    for (const double big : {1e300, -1e300, 9.3e18, -4.1e17}) {
        const int64_t a = PptxUnits::angle(big);
        EXPECT_GE(a, 0) << big;
        EXPECT_LT(a, 21600000) << big;
    }
}

// ----- Pictures, ids and relationships -----

TEST(PptxSlideBuilder, FreshBuilderStartsShapesAtTwoAndRelationshipsAtOne) {
    // Shape ids begin at 2 because the slide's root group takes id 1 in slideXml. Relationship
    // numbers can begin at 1 because the layout's relationship has the fixed id rIdLayout and uses
    // no number.
    const auto b = PptxSlideBuilder::create(960, 540, 1);
    EXPECT_EQ(b->widthPx, 960);
    EXPECT_EQ(b->heightPx, 540);
    EXPECT_EQ(b->pxScale, 1);
    EXPECT_EQ(b->bodyXml, "");
    EXPECT_TRUE(b->imageRelTargets.empty());
    // One plain picture uses up one shape id and one relationship number, so both counters are
    // expected to move on by exactly one.
    b->addPicture(0, 0, 10, 10, 0, "s0_image1.png", false, false, std::nullopt);
    EXPECT_NE(b->bodyXml.find("<p:cNvPr id=\"2\" name=\"Picture 2\"/>"), std::string::npos) << b->bodyXml;
    EXPECT_NE(b->bodyXml.find("r:embed=\"rId1\""), std::string::npos) << b->bodyXml;
    EXPECT_EQ(b->nextShapeId, 3);
    EXPECT_EQ(b->nextRelNum, 2);
}

TEST(PptxSlideBuilder, PictureIsWrittenInFull) {
    // Positions and sizes are multiplied by the builder's scale before the conversion: −10.25 × 2
    // × 9525 = −195262.5, rounded to −195263, and 50.5 × 2 × 9525 = 962025. Rotation and opacity
    // are not scaled; 0.5 becomes 50000 of 100000.
    PptxSlideBuilder b(800, 600, 2);
    b.addPicture(-10.25, 20, 100, 50.5, -90, "s0_image1.png", true, true, 0.5);
    EXPECT_EQ(b.bodyXml,
              "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"Picture 2\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>\n"
              "<p:blipFill><a:blip r:embed=\"rId1\"><a:alphaModFix amt=\"50000\"/></a:blip>"
              "<a:stretch><a:fillRect/></a:stretch></p:blipFill>\n"
              "<p:spPr><a:xfrm flipH=\"1\" flipV=\"1\" rot=\"16200000\"><a:off x=\"-195263\" y=\"381000\"/>"
              "<a:ext cx=\"1905000\" cy=\"962025\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
              "</p:spPr></p:pic>");
    // Stops the test here if the count is wrong, so that the index below cannot read past the end
    // of the vector.
    ASSERT_EQ(b.imageRelTargets.size(), 1u);
    EXPECT_EQ(b.imageRelTargets[0], (PptxSlideBuilder::ImageRelTarget{"rId1", "../media/s0_image1.png"}));
}

TEST(PptxSlideBuilder, PictureOpacityFlipsAndExtents) {
    struct Case {
        const char* what;
        double w, h;
        bool flipH, flipV;
        std::optional<double> opacity;
        std::string blip;
        std::string xfrm;
    };
    // The expected picture reference when no alpha is written, which holds for a missing opacity
    // and for values of 1 and above. An opacity below 0 is clamped and still written, as amt="0",
    // because leaving it out would make the picture opaque.
    const std::string plainBlip = "<a:blip r:embed=\"rId1\"/>";
    const Case cases[] = {
        {"no opacity", 10, 10, false, false, std::nullopt, plainBlip,
         "<a:xfrm rot=\"0\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/>"},
        {"opaque", 10, 10, false, false, 1.0, plainBlip, "<a:xfrm rot=\"0\">"},
        {"more than opaque", 10, 10, false, false, 1.5, plainBlip, "<a:xfrm rot=\"0\">"},
        {"below zero", 10, 10, false, false, -0.3, "<a:blip r:embed=\"rId1\"><a:alphaModFix amt=\"0\"/></a:blip>",
         "<a:xfrm rot=\"0\">"},
        {"width 0", 0, 10, false, false, std::nullopt, plainBlip, "<a:ext cx=\"1\" cy=\"95250\"/>"},
        {"negative height", 10, -3, false, false, std::nullopt, plainBlip, "<a:ext cx=\"95250\" cy=\"1\"/>"},
        {"tiny width rounds to 0", 0.00001, 10, false, false, std::nullopt, plainBlip, "<a:ext cx=\"1\" cy=\"95250\"/>"},
        {"flipH only", 10, 10, true, false, std::nullopt, plainBlip, "<a:xfrm flipH=\"1\" rot=\"0\">"},
        {"flipV only", 10, 10, false, true, std::nullopt, plainBlip, "<a:xfrm flipV=\"1\" rot=\"0\">"},
    };
    for (const Case& c : cases) {
        // A new builder for each row keeps the relationship at rId1, which the expected blip
        // strings rely on.
        PptxSlideBuilder b(100, 100, 1);
        b.addPicture(0, 0, c.w, c.h, 0, "a.png", c.flipH, c.flipV, c.opacity);
        // The blip is searched for together with the tags on both sides of it, so an unexpected
        // alpha element would make the match fail. The extents in the rows have a floor of 1: a
        // width of 0.00001 gives 0.095 EMU, rounds to 0 and is raised to 1, and a negative height
        // ends there too.
        EXPECT_NE(b.bodyXml.find("<p:blipFill>" + c.blip + "<a:stretch>"), std::string::npos) << c.what << "\n"
                                                                                              << b.bodyXml;
        EXPECT_NE(b.bodyXml.find(c.xfrm), std::string::npos) << c.what << "\n" << b.bodyXml;
    }
}

// A tiled picture is a shape filled with the picture's tile: the copies'
// scale is to the picture at 96 pixels an inch, and the offset is given from
// the alignment that needs the least of it (whole periods taken off; a
// mirrored tiling's period is two copies).
TEST(PptxSlideBuilder, TiledPictureTakesTheAlignmentThatNeedsTheLeastOffset) {
    // Copies 30 × 10 design pixels of a 40 × 40 picture.
    const struct {
        const char* what;
        double boxW, boxH, x, y;
        bool flipX;
        // Holds the attributes of the tile element. The scales compare a copy with the picture's
        // own size, in 1000ths of a percent: 30 / 40 gives 75000 and 10 / 40 gives 25000. The
        // offsets tx and ty are in EMU.
        const char* tile;
    } cases[] = {
        {"at the corner", 100, 55, 0, 0, false, "tx=\"0\" ty=\"0\" sx=\"75000\" sy=\"25000\" flip=\"none\" algn=\"tl\""},
        {"centred", 100, 55, 35, 22.5, false, "tx=\"0\" ty=\"0\" sx=\"75000\" sy=\"25000\" flip=\"none\" algn=\"ctr\""},
        // Every alignment of a 90 × 50 box lies whole copies from the corner.
        {"whole periods off", 90, 50, 63, -17, false,
         "tx=\"28575\" ty=\"28575\" sx=\"75000\" sy=\"25000\" flip=\"none\" algn=\"tl\""},
        {"mirrored copies repeat every second", 90, 50, 30, 0, true,
         "tx=\"0\" ty=\"0\" sx=\"75000\" sy=\"25000\" flip=\"x\" algn=\"t\""},
    };
    // In the centred row a copy in the middle of the box starts at (100 − 30) / 2 = 35 and (55 −
    // 10) / 2 = 22.5, just where the tiling does, so ctr needs no offset. In the third row 63
    // leaves 3 after two periods of 30, and −17 becomes 3 after adding two periods of 10; 3 × 9525
    // = 28575. In the mirrored row the period is 60, so x = 30 cannot be reduced, but it is the
    // centre position (90 − 30) / 2.
    for (const auto& c : cases) {
        PptxSlideBuilder b(800, 600, 1);
        b.addTiledPicture(5, 6, c.boxW, c.boxH, 0, "s0_image1.jpeg", 40, 40,
                          ImageFillTiling::Tiling{c.x, c.y, 30, 10, c.flipX, false, {}}, false, false, std::nullopt);
        EXPECT_NE(b.bodyXml.find(std::string("<a:tile ") + c.tile + "/>"), std::string::npos) << c.what << "\n"
                                                                                             << b.bodyXml;
        EXPECT_NE(b.bodyXml.find("<a:prstGeom prst=\"rect\">"), std::string::npos) << c.what;
        // The shape's own place, 5 × 9525 and 6 × 9525, must be the same in all rows: the tiling
        // offset moves the copies inside the box and not the box itself.
        EXPECT_NE(b.bodyXml.find("<a:off x=\"47625\" y=\"57150\"/>"), std::string::npos) << c.what;
    }
    // An outline becomes the shape's own path, on a grid of 100000.
    PptxSlideBuilder b(800, 600, 1);
    // Outline points are fractions of the box, so 0.5 becomes 50000 on the grid whatever the box
    // measures. The first point of a contour is written as a move, the others as lines, and the
    // contour is closed.
    b.addTiledPicture(0, 0, 100, 50, 0, "a.jpeg", 40, 40,
                      ImageFillTiling::Tiling{0, 0, 20, 10, false, false, {{{0.5, 0}, {1, 1}, {0, 1}}}}, false, false,
                      std::nullopt);
    EXPECT_NE(b.bodyXml.find("<a:path w=\"100000\" h=\"100000\"><a:moveTo><a:pt x=\"50000\" y=\"0\"/></a:moveTo>"
                             "<a:lnTo><a:pt x=\"100000\" y=\"100000\"/></a:lnTo><a:lnTo><a:pt x=\"0\" "
                             "y=\"100000\"/></a:lnTo><a:close/></a:path>"),
              std::string::npos)
        << b.bodyXml;
}

TEST(PptxSlideBuilder, PictureWithSvgTwinTakesIdThenRasterThenSvgRelationship) {
    PptxSlideBuilder b(100, 100, 1);
    // The first picture uses up shape id 2 and rId1. The second one then has to show the running
    // counters and cannot pass with fixed start values.
    b.addPicture(0, 0, 1, 1, 0, "first.png", false, false, std::nullopt);
    b.addPictureWithSvg(1, 2, 3, 4, 45.5, "s0_image2.png", "s0_image2.svg");
    // The search starts at index 1 to skip the tag at the very beginning of the body, so the
    // substring holds the second picture alone.
    const std::string second = b.bodyXml.substr(b.bodyXml.find("<p:pic>", 1));
    // The blip itself refers to the raster image, and the SVG is named in an extension inside it,
    // so a reader that does not know the extension still has a picture to show. This fixes the
    // order of the relationships: raster first as rId2, then SVG as rId3. The rotation is 45.5 ×
    // 60000 = 2730000.
    EXPECT_EQ(second,
              "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture 3\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>\n"
              "<p:blipFill><a:blip r:embed=\"rId2\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
              "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
              "r:embed=\"rId3\"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill>\n"
              "<p:spPr><a:xfrm rot=\"2730000\"><a:off x=\"9525\" y=\"19050\"/><a:ext cx=\"28575\" cy=\"38100\"/>"
              "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>");
    const std::vector<PptxSlideBuilder::ImageRelTarget> want = {
        {"rId1", "../media/first.png"}, {"rId2", "../media/s0_image2.png"}, {"rId3", "../media/s0_image2.svg"}};
    EXPECT_EQ(b.imageRelTargets, want);
    EXPECT_EQ(b.nextShapeId, 4);
}

TEST(PptxSlideBuilder, SameMediaTwiceGetsTwoRelationships) {
    PptxSlideBuilder b(100, 100, 1);
    // Names are not merged: a second call with the same file adds another entry with a new id and
    // the same target. A caller that wants to share a relationship has to keep the returned id.
    EXPECT_EQ(b.addImageRelationship("x.png"), "rId1");
    EXPECT_EQ(b.addImageRelationship("x.png"), "rId2");
    EXPECT_EQ(b.bodyXml, "");  // a relationship alone writes no shape
    EXPECT_EQ(b.nextShapeId, 2);
    ASSERT_EQ(b.imageRelTargets.size(), 2u);
    EXPECT_EQ(b.imageRelTargets[0].target, b.imageRelTargets[1].target);
}

// ----- Groups -----

TEST(PptxSlideBuilder, GroupWrapsChildrenRestoresOuterBodyAndTakesIdAfterChildren) {
    PptxSlideBuilder b(100, 100, 1);
    b.append("<outer/>");
    // Set by hand to a value other than the start value, so the ids 5, 6 and 7 below prove that
    // the writers take them from this counter.
    b.nextShapeId = 5;
    // The first step of building a group: takeBody hands over what has been written so far and
    // leaves the body empty, and the children are then appended on their own. The caller must keep
    // the returned text and give it to closeGroup, since the builder no longer holds it.
    const std::string outer = b.takeBody();
    EXPECT_EQ(outer, "<outer/>");
    EXPECT_EQ(b.bodyXml, "");
    b.addPicture(0, 0, 1, 1, 0, "a.png", false, false, std::nullopt);  // id 5
    b.addPicture(0, 0, 1, 1, 0, "b.png", false, false, std::nullopt);  // id 6
    const std::string children = b.bodyXml;
    // The four numbers are the left, top, right and bottom edges. The width is (30.5 − 10) × 9525
    // = 195262.5, rounded to 195263, and the height 20 − 20 = 0 is raised to 1. The child frame
    // repeats the outer frame, so children keep their slide coordinates and are neither moved nor
    // scaled. The group takes its id at this point, after its children, which makes it 7.
    b.closeGroup(outer, 10, 20, 30.5, 20);
    EXPECT_EQ(b.bodyXml,
              "<outer/><p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"7\" name=\"Group 7\"/><p:cNvGrpSpPr/><p:nvPr/>"
              "</p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x=\"95250\" y=\"190500\"/><a:ext cx=\"195263\" cy=\"1\"/>"
              "<a:chOff x=\"95250\" y=\"190500\"/><a:chExt cx=\"195263\" cy=\"1\"/></a:xfrm></p:grpSpPr>" +
                  children + "</p:grpSp>");
    EXPECT_EQ(b.nextShapeId, 8);
}

TEST(PptxSlideBuilder, GroupsNestAndScaleWithTheBuilder) {
    PptxSlideBuilder b(100, 100, 2);
    b.append("<back/>");
    const std::string outer = b.takeBody();
    b.append("<child1/>");
    // Taken while the outer group is still open, so this text holds child1, which belongs to the
    // outer group and stands before the inner one.
    const std::string inner = b.takeBody();
    b.append("<child2/>");
    // Groups must be closed in the reverse order of their takeBody calls, each with its own saved
    // text. Closing the inner one puts child1 back in front of it, and this whole body then
    // becomes the content of the outer group.
    b.closeGroup(inner, 1, 1, 2, 2);  // id 2
    b.closeGroup(outer, -1, 0, 3, 4);  // id 3
    const std::string& x = b.bodyXml;
    ASSERT_EQ(x.rfind("<back/><p:grpSp>", 0), 0u) << x;
    // The outer group has the higher id because it is closed last, yet its header must come first
    // in the text. The positions therefore have to rise in the order group 3, child1, group 2,
    // child2.
    const size_t outerGroup = x.find("name=\"Group 3\"");
    const size_t child1 = x.find("<child1/>");
    const size_t innerGroup = x.find("name=\"Group 2\"");
    const size_t child2 = x.find("<child2/>");
    EXPECT_LT(outerGroup, child1);
    EXPECT_LT(child1, innerGroup);
    EXPECT_LT(innerGroup, child2);
    EXPECT_EQ(count(x, "<p:grpSp>"), 2u);
    EXPECT_TRUE(x.ends_with("<child2/></p:grpSp></p:grpSp>")) << x;
    // Edges are scaled like other lengths. The outer width is (3 − (−1)) × 2 × 9525 = 76200 and
    // its left edge −1 × 2 × 9525 = −19050.
    EXPECT_NE(x.find("<a:off x=\"-19050\" y=\"0\"/><a:ext cx=\"76200\" cy=\"76200\"/>"), std::string::npos) << x;
    EXPECT_NE(x.find("<a:off x=\"19050\" y=\"19050\"/><a:ext cx=\"19050\" cy=\"19050\"/>"), std::string::npos) << x;
}

// ----- Colours and fills -----

TEST(PptxSlideBuilder, HexColor) {
    // A missing or empty colour gives black. Otherwise one leading "#" is dropped, a rest of
    // exactly three characters is doubled, and the result is upper-cased. For "##abc" the rest is
    // "#abc", four characters, so nothing is doubled; "#" alone leaves an empty string and not
    // black. Characters are counted, not bytes. The split literals keep a hexadecimal escape from
    // swallowing the digits after it.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"#abc", "AABBCC"},
        {"abc", "AABBCC"},
        {"#1f497d", "1F497D"},
        {"1F497D", "1F497D"},
        {std::nullopt, "000000"},
        {"", "000000"},
        {"#", ""},
        {"##abc", "#ABC"},           // only one "#" is dropped
        {"#ab", "AB"},
        {"#abcd", "ABCD"},
        {"red", "RREEDD"},           // no check that the digits are hexadecimal
        {"rgb(1,2,3)", "RGB(1,2,3)"},
        {"#\xC3\xA9" "12", "\xC3\x89\xC3\x89" "1122"},  // three characters, one of them two bytes
    };
    for (const auto& [color, want] : cases) EXPECT_EQ(PptxSlideBuilder::hexColor(color), want) << color.value_or("-");
}

// Colours are read from workspace files; whatever they hold must not break
// out of the attribute or make the part unreadable.
TEST(PptxSlideBuilder, HexColorKeepsOutsideTextInsideItsAttribute) {
    // The order of the steps matters. Doubling comes before escaping, so "a&b" still counts as
    // three characters and gives two references. Upper-casing also comes before it, because &QUOT;
    // would not be a predefined XML entity. Tab, line feed and carriage return are written as
    // character references, since a parser turns raw ones in an attribute into spaces. The
    // explicit length 3 keeps the NUL byte in the string.
    const std::pair<std::string, std::string> cases[] = {
        {"#a\"/><x y=\"", "A&quot;/&gt;&lt;X Y=&quot;"},  // references are written after upper-casing
        {"a&b", "AA&amp;&amp;BB"},
        {"#f\tf\n0", "F&#9;F&#10;0"},
        {"1\r2", "11&#13;&#13;22"},
        {std::string("a\0b", 3) + "c", "A\xEF\xBF\xBD" "BC"},
        {"\xFF" "12", "\xEF\xBF\xBD\xEF\xBF\xBD" "1122"},  // the broken byte counts as one character
    };
    for (const auto& [color, want] : cases) EXPECT_EQ(PptxSlideBuilder::hexColor(color), want) << color;
}

TEST(PptxSlideBuilder, SolidFill) {
    struct Case {
        std::optional<std::string> color;
        std::optional<double> opacity;
        std::string want;
    };
    // No fill is chosen for a missing colour and for the exact words "none" and "transparent",
    // whatever the opacity; "Transparent" is taken as a colour. An empty string is not the same as
    // a missing colour and gives black. The alpha element is left out from opacity 1 upwards and
    // is clamped to 0 below zero.
    const Case cases[] = {
        {std::nullopt, 0.5, "<a:noFill/>"},
        {"none", std::nullopt, "<a:noFill/>"},
        {"transparent", 1.0, "<a:noFill/>"},
        {"Transparent", std::nullopt, "<a:solidFill><a:srgbClr val=\"TRANSPARENT\"/></a:solidFill>"},
        {"#ff0000", 0.5, "<a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"},
        {"#ff0000", 1.0, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"},
        {"#ff0000", 2.0, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"},
        {"#ff0000", std::nullopt, "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"},
        {"#0f0", -1.0, "<a:solidFill><a:srgbClr val=\"00FF00\"><a:alpha val=\"0\"/></a:srgbClr></a:solidFill>"},
        {"#0f0", 0.0, "<a:solidFill><a:srgbClr val=\"00FF00\"><a:alpha val=\"0\"/></a:srgbClr></a:solidFill>"},
        {"", std::nullopt, "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PptxSlideBuilder::solidFillXml(c.color, c.opacity), c.want)
            << c.color.value_or("-") << " " << c.opacity.value_or(-99);
}

// ----- Gradients -----

TEST(PptxSlideBuilder, GradientStop) {
    // Position and opacity are clamped to 0..1 before scaling, so 1.2 gives 100000 and −0.1 gives
    // 0. An opaque stop keeps separate opening and closing colour tags, unlike the self-closing
    // tag of a solid fill, and the exact comparisons here depend on that.
    const std::pair<LayoutRender::ExportStop, std::string> cases[] = {
        {{0.25, "#123456", 1}, "<a:gs pos=\"25000\"><a:srgbClr val=\"123456\"></a:srgbClr></a:gs>"},
        {{0.5, "#abc", 0.25}, "<a:gs pos=\"50000\"><a:srgbClr val=\"AABBCC\"><a:alpha val=\"25000\"/></a:srgbClr></a:gs>"},
        {{1.2, "#000000", 1}, "<a:gs pos=\"100000\"><a:srgbClr val=\"000000\"></a:srgbClr></a:gs>"},
        {{-0.1, "#000000", -2}, "<a:gs pos=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"0\"/></a:srgbClr></a:gs>"},
    };
    for (const auto& [s, want] : cases) EXPECT_EQ(PptxSlideBuilder::gradientStopXml(s), want) << s.position;
}

TEST(PptxSlideBuilder, LinearGradientIsWrittenInFull) {
    Gradient g;
    // No type and no angle are set, so the defaults apply: a linear gradient at 90°, written as 90
    // × 60000 = 5400000.
    g.stops = std::vector<GradientStop>{stop(1, "#0000ff", 0.5), stop(0, "#ff0000")};  // sorted on the way
    EXPECT_EQ(PptxSlideBuilder::gradientFillXml(g),
              "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst>"
              "<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"></a:srgbClr></a:gs>"
              "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"><a:alpha val=\"50000\"/></a:srgbClr></a:gs>"
              "</a:gsLst><a:lin ang=\"5400000\" scaled=\"1\"/></a:gradFill>");
}

TEST(PptxSlideBuilder, GradientGeometry) {
    struct Case {
        const char* what;
        std::optional<std::string> type;
        std::optional<double> angle, cx, cy, radius;
        std::string want;
    };
    // In the radial rows each inset is the distance from the centre to that edge minus half the
    // radius, clamped at 0. With centre 0.1, 0.8 and radius 0.5 the left side gives 0.1 − 0.25,
    // clamped to 0, the top 0.8 − 0.25 = 0.55, the right 0.9 − 0.25 = 0.65 and the bottom 0.2 −
    // 0.25, clamped to 0. A missing radius and a radius of 0 both give 0.5 − 0.375 = 0.125, which
    // is a radius of 0.75. The centre is clamped to 0..1 first.
    const Case cases[] = {
        {"linear default angle", "linear", {}, {}, {}, {}, "<a:lin ang=\"5400000\" scaled=\"1\"/>"},
        {"no type is linear", {}, 90.0, {}, {}, {}, "<a:lin ang=\"5400000\" scaled=\"1\"/>"},
        {"other type is linear", "conic", 0.0, {}, {}, {}, "<a:lin ang=\"0\" scaled=\"1\"/>"},
        {"negative angle", "linear", -90.0, {}, {}, {}, "<a:lin ang=\"16200000\" scaled=\"1\"/>"},
        {"angle past a turn", "linear", 450.0, {}, {}, {}, "<a:lin ang=\"5400000\" scaled=\"1\"/>"},
        {"radial default", "radial", {}, 0.5, 0.5, {}, "<a:fillToRect l=\"12500\" t=\"12500\" r=\"12500\" b=\"12500\"/>"},
        {"radial radius 0", "radial", {}, 0.5, 0.5, 0.0, "<a:fillToRect l=\"12500\" t=\"12500\" r=\"12500\" b=\"12500\"/>"},
        {"radial radius 1", "radial", {}, 0.5, 0.5, 1.0, "<a:fillToRect l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"},
        {"radial off centre", "radial", {}, 0.1, 0.8, 0.5, "<a:fillToRect l=\"0\" t=\"55000\" r=\"65000\" b=\"0\"/>"},
        {"radial centre clamped", "radial", {}, 2.0, -1.0, 0.5, "<a:fillToRect l=\"75000\" t=\"0\" r=\"0\" b=\"75000\"/>"},
    };
    for (const Case& c : cases) {
        Gradient g;
        g.type = c.type;
        g.angle = c.angle;
        g.cx = c.cx;
        g.cy = c.cy;
        g.radius = c.radius;
        g.fx = 0.9;  // focus and aspect are not written
        g.aspect = 3;
        g.stops = std::vector<GradientStop>{stop(0, "#ffffff"), stop(1, "#000000")};
        const std::string xml = PptxSlideBuilder::gradientFillXml(g);
        EXPECT_NE(xml.find(c.want), std::string::npos) << c.what << "\n" << xml;
        // An empty optional compares unequal to the text, so a row without a type takes the linear
        // branch. Both branches also check that the element of the other kind is absent.
        if (c.type == "radial") {
            EXPECT_NE(xml.find("</a:gsLst><a:path path=\"circle\"><a:fillToRect "), std::string::npos) << xml;
            EXPECT_TRUE(xml.ends_with("</a:path></a:gradFill>")) << xml;
            EXPECT_EQ(xml.find("<a:lin"), std::string::npos) << xml;
        } else {
            EXPECT_EQ(xml.find("<a:path"), std::string::npos) << xml;
        }
    }
}

TEST(PptxSlideBuilder, GradientWritesEveryResolvedStop) {
    Gradient eased;
    GradientStop first = stop(0, "#000000");
    first.mid = 0.2;  // a midpoint away from the middle adds seven stops
    eased.stops = std::vector<GradientStop>{first, stop(1, "#ffffff")};
    const std::string xml = PptxSlideBuilder::gradientFillXml(eased);
    // Two given stops and seven added ones make nine. They divide the span into eighths, so the
    // first added stop is at 12500 and the last at 87500.
    EXPECT_EQ(count(xml, "<a:gs "), 9u) << xml;
    EXPECT_NE(xml.find("<a:gs pos=\"12500\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a:gs pos=\"87500\">"), std::string::npos) << xml;

    Gradient none;  // no stops: the default pair
    EXPECT_EQ(count(PptxSlideBuilder::gradientFillXml(none), "<a:gs "), 2u);
}

// ----- Glow and line spacing -----

TEST(PptxSlideBuilder, Glow) {
    // The opacity of a Gloss is a percentage from 0 to 100, not a fraction as for fills: 12.3456
    // ends as 12346 of 100000. The size is in points, and since glowXml is called without a
    // builder no pixel scale enters: 3 × 12700 = 38100.
    struct Case {
        std::optional<std::string> color;
        std::optional<double> sizePt, opacity;
        std::string want;
    };
    const Case cases[] = {
        {"#ffff00", 3.0, 50.0,
         "<a:effectLst><a:glow rad=\"38100\"><a:srgbClr val=\"FFFF00\"><a:alpha val=\"50000\"/></a:srgbClr>"
         "</a:glow></a:effectLst>"},
        {"#ffff00", 3.0, 100.0, "<a:effectLst><a:glow rad=\"38100\"><a:srgbClr val=\"FFFF00\"/></a:glow></a:effectLst>"},
        {"#ffff00", 3.0, 250.0, "<a:effectLst><a:glow rad=\"38100\"><a:srgbClr val=\"FFFF00\"/></a:glow></a:effectLst>"},
        {"#ffff00", 3.0, {}, "<a:effectLst><a:glow rad=\"38100\"><a:srgbClr val=\"FFFF00\"/></a:glow></a:effectLst>"},
        {"#fff", 0.125, -5.0,
         "<a:effectLst><a:glow rad=\"1588\"><a:srgbClr val=\"FFFFFF\"><a:alpha val=\"0\"/></a:srgbClr>"
         "</a:glow></a:effectLst>"},
        {"#fff", 1.0, 12.3456,
         "<a:effectLst><a:glow rad=\"12700\"><a:srgbClr val=\"FFFFFF\"><a:alpha val=\"12346\"/></a:srgbClr>"
         "</a:glow></a:effectLst>"},
        {std::nullopt, 3.0, 50.0, ""},
        {"#fff", std::nullopt, 50.0, ""},
        {"#fff", 0.0, 50.0, ""},
        {"#fff", -2.0, 50.0, ""},
        {"#fff", std::nan(""), 50.0, ""},
    };
    // The rows that expect an empty string cover a missing colour, a missing size and a size that
    // is not above 0. NaN belongs to them, so the test on the size must be one that NaN fails; a
    // check for size <= 0 would let it through.
    for (const Case& c : cases) {
        Gloss g;
        g.color = c.color;
        g.sizePt = c.sizePt;
        g.opacity = c.opacity;
        EXPECT_EQ(PptxSlideBuilder::glowXml(g), c.want)
            << c.color.value_or("-") << " " << c.sizePt.value_or(-99) << " " << c.opacity.value_or(-99);
    }
}

TEST(PptxSlideBuilder, LineSpacing) {
    struct Case {
        double pxScale;
        std::optional<std::string> mode;
        std::optional<double> value;
        bool present;
        std::string want;
    };
    // The mode "pt" gives hundredths of a point multiplied by the pixel scale: 12 × 2 × 100 =
    // 2400. Another mode that is present, even "PT" or an empty string, is read as a multiple and
    // written as a percentage without the scale. A missing mode is different and gives no element,
    // as do a missing value, NaN and values that are not above 0.
    const Case cases[] = {
        {2, "pt", 12.0, true, "<a:lnSpc><a:spcPts val=\"2400\"/></a:lnSpc>"},
        {1, "pt", 12.125, true, "<a:lnSpc><a:spcPts val=\"1213\"/></a:lnSpc>"},  // 1212.5
        {2, "mult", 1.5, true, "<a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc>"},  // pxScale plays no part
        {1, "PT", 2.0, true, "<a:lnSpc><a:spcPct val=\"200000\"/></a:lnSpc>"},
        {1, "", 1.0, true, "<a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc>"},
        {1, "pt", 0.0, true, ""},
        {1, "mult", -1.0, true, ""},
        {1, "mult", std::nan(""), true, ""},
        {1, std::nullopt, 1.5, true, ""},
        {1, "pt", std::nullopt, true, ""},
        {1, "pt", 12.0, false, ""},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder b(10, 10, c.pxScale);
        std::optional<ParaSpacing> spacing;
        // With present false the whole optional stays empty, which is not the same input as a
        // ParaSpacing whose own fields are empty.
        if (c.present) spacing = ParaSpacing{c.mode, c.value};
        EXPECT_EQ(b.lineSpacingXml(spacing), c.want) << c.mode.value_or("-") << " " << c.value.value_or(-99);
    }
}

// ----- Parts -----

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

TEST(PptxSlideBuilder, SlidePartWrapsTheBodyUnchanged) {
    PptxSlideBuilder b(10, 10, 1);
    b.append("<p:sp>\n</p:sp>");
    // The body goes in after the root group's properties and before the shape tree is closed. The
    // root group has id 1 and an all-zero frame, whose equal child frame leaves the shapes'
    // coordinates as they are.
    EXPECT_EQ(b.slideXml(),
              kDecl +
                  "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:bg><p:bgPr>"
                  "<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg><p:spTree>"
                  "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
                  "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
                  "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>"
                  "<p:sp>\n</p:sp>"
                  "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
    EXPECT_EQ(count(b.slideXml(), "\n"), 2u);  // the declaration's and the body's own
}

TEST(PptxSlideBuilder, RelationshipPartListsLayoutThenImagesInOrder) {
    PptxSlideBuilder b(10, 10, 1);
    // The layout relationship stands first and is there even for a slide without pictures. The
    // part is asked for before and after images are added, so it has to be built from the current
    // list at each of these calls.
    const std::string head =
        kDecl +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdLayout\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
        "Target=\"../slideLayouts/slideLayout1.xml\"/>";
    EXPECT_EQ(b.relationshipsXml(), head + "</Relationships>");
    b.addImageRelationship("s0_image1.png");
    b.addImageRelationship("s0_image1.svg");
    const std::string image = "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" ";
    EXPECT_EQ(b.relationshipsXml(), head + "<Relationship Id=\"rId1\" " + image +
                                        "Target=\"../media/s0_image1.png\"/><Relationship Id=\"rId2\" " + image +
                                        "Target=\"../media/s0_image1.svg\"/></Relationships>");
}

// An independent parser reads what the builder writes: every picture kind,
// nested groups, and fills made from hostile colour text.
TEST(PptxSlideBuilder, XmllintReadsThePartsAsWellFormed) {
    // The program's path is dereferenced further down without a check of its own, so this line has
    // to come before that use.
    ORV_REQUIRE_PROGRAM("xmllint");
    testsupport::ScratchDir dir("pptx");
    ASSERT_TRUE(dir.ok());

    // The scale of 1.5 brings fractions into the coordinates, and the calls add a zero width,
    // negative positions and a rotation of 725°, more than two turns. The first picture ends up
    // outside both groups, the SVG picture in the outer group and the third picture in the inner
    // one.
    PptxSlideBuilder b(794, 1123, 1.5);
    b.addPicture(-5, 10, 0, 40, -30, "s0_image1.png", true, false, 0.25);
    const std::string outer = b.takeBody();
    b.addPictureWithSvg(1, 2, 3, 4, 725, "s0_image2.png", "s0_image2.svg");
    const std::string inner = b.takeBody();
    b.addPicture(0, 0, 1, 1, 0, "s0_image3.jpeg", false, true, std::nullopt);
    b.closeGroup(inner, 0, 0, 1, 1);
    b.closeGroup(outer, -10, -10, 50, 50);

    Gradient radial;
    radial.type = "radial";
    radial.stops = std::vector<GradientStop>{stop(0, "#a\"/><b c='&"), stop(0.5, "\x01\xFF<", 0.3), stop(1, "#abc")};
    // A midpoint away from the middle makes the gradient add stops of its own, so colours worked
    // out between these odd texts go through the parser as well.
    radial.stops->front().mid = 0.1;
    Gloss gloss;
    gloss.color = "\"><!--";
    gloss.sizePt = 2;
    gloss.opacity = 40;
    // The helpers return bare elements with the prefix a. To parse them as a document of their own
    // they need a single root element, and it must declare that prefix.
    std::string fragments = "<a:root xmlns:a=\"" + std::string(PptxXmlText::drawingMLNamespace) + "\">";
    fragments += PptxSlideBuilder::solidFillXml(std::string("x\"\t\n\r&<>\x02y"), 0.5);
    fragments += PptxSlideBuilder::gradientFillXml(radial);
    fragments += PptxSlideBuilder::glowXml(gloss);
    fragments += b.lineSpacingXml(ParaSpacing{"pt", 11.0});
    fragments += "</a:root>";

    const std::pair<const char*, std::string> parts[] = {
        {"slide1.xml", b.slideXml()}, {"slide1.xml.rels", b.relationshipsXml()}, {"fragments.xml", fragments}};
    for (const auto& [name, text] : parts) {
        const auto path = dir.write(name, text);
        // With --noout xmllint does not print the document, so what it does print is a complaint.
        // The output is compared with an empty string in addition to the exit code, because some
        // messages, such as those on namespaces, can leave the exit code at 0.
        const auto r = testsupport::run(*testsupport::findProgram("xmllint"), {"--noout", path.string()});
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.both() << "\n" << text;
        EXPECT_EQ(r.both(), "") << name;
    }
}

// ----- Preset shapes, freeforms and lines -----

Gradient linearGradient(double angle) {
    // The type stays unset, which gives a linear gradient. The expected text kRedBlue45 is written
    // for these two stops and an angle of 45, so a change to the stops has to be made in both
    // places.
    Gradient g;
    g.angle = angle;
    g.stops = std::vector<GradientStop>{stop(0, "#ff0000"), stop(1, "#0000ff")};
    return g;
}

// The fill expected from linearGradient(45): 45 × 60000 = 2700000. The fill and the outline tests
// both build their expected strings from it.
const std::string kRedBlue45 =
    "<a:gradFill flip=\"none\" rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"></a:srgbClr>"
    "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"></a:srgbClr></a:gs></a:gsLst>"
    "<a:lin ang=\"2700000\" scaled=\"1\"/></a:gradFill>";

TEST(PptxSlideBuilder, PresetShapeWithGradientFillRotationOutlineAndHalo) {
    PptxSlideBuilder b(800, 600, 2);
    b.nextShapeId = 5;
    Gloss halo;
    halo.color = "#fff";
    halo.sizePt = 2;
    // The gradient must win over the green fill and its opacity, neither of which appears in the
    // result. The outline width is scaled, 1.5 × 2 × 12700 = 38100, while the halo is not, 2 ×
    // 12700 = 25400.
    b.addShape("roundRect", 10, 20.5, 30, 40, -90, "#00ff00", 0.5, std::string("#00f"), 1.5, 0.25,
               linearGradient(45), std::nullopt, halo);
    EXPECT_EQ(b.bodyXml,
              "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Shape 5\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>\n"
              "<p:spPr><a:xfrm rot=\"16200000\"><a:off x=\"190500\" y=\"390525\"/><a:ext cx=\"571500\" cy=\"762000\"/>"
              "</a:xfrm><a:prstGeom prst=\"roundRect\"><a:avLst/></a:prstGeom>" +
                  kRedBlue45 +
                  "<a:ln w=\"38100\"><a:solidFill><a:srgbClr val=\"0000FF\"><a:alpha val=\"25000\"/></a:srgbClr>"
                  "</a:solidFill></a:ln><a:effectLst><a:glow rad=\"25400\"><a:srgbClr val=\"FFFFFF\"/></a:glow>"
                  "</a:effectLst></p:spPr>\n<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>");
    EXPECT_EQ(b.nextShapeId, 6);

    // Without a gradient the fill colour and its opacity are used; a tiny box
    // keeps an extent of 1, and −90° and 270° are the same turn.
    PptxSlideBuilder tiny(100, 100, 1);
    // The width 0.00005 × 9525 = 0.48 rounds to 0 and is raised to 1, as is the negative height.
    // Without an outline colour an explicit empty line is written, although a width is given.
    tiny.addShape("ellipse", 0, 0, 0.00005, -3, 270, "#00ff00", 0.5, std::nullopt, 1.0, 1);
    EXPECT_EQ(tiny.bodyXml,
              "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Shape 2\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>\n"
              "<p:spPr><a:xfrm rot=\"16200000\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></a:xfrm>"
              "<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"00FF00\">"
              "<a:alpha val=\"50000\"/></a:srgbClr></a:solidFill><a:ln w=\"0\"><a:noFill/></a:ln></p:spPr>\n"
              "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>");
}

TEST(PptxSlideBuilder, FreeformWithACubicIsWrittenInFull) {
    PptxSlideBuilder b(100, 100, 1);
    // Path points are in the same pixels as the box and count from its top left corner. The path's
    // w and h repeat the extents, so a unit of the path is one EMU: x = 5 becomes 47625. A cubic
    // lists its two control points before its end point, and the flag true adds the closing
    // element.
    b.addFreeform(1, 2, 10, 20, 0, true,
                  {PptxSlideBuilder::PathCmd::moveTo(0, 0), PptxSlideBuilder::PathCmd::lineTo(10, 0),
                   PptxSlideBuilder::PathCmd::cubicTo(10, 5, 5, 20, 0, 20)},
                  std::string("none"), std::nullopt, std::nullopt, std::nullopt, 1);
    EXPECT_EQ(b.bodyXml,
              "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Freeform 2\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>\n"
              "<p:spPr><a:xfrm rot=\"0\"><a:off x=\"9525\" y=\"19050\"/><a:ext cx=\"95250\" cy=\"190500\"/></a:xfrm>"
              "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
              "<a:pathLst><a:path w=\"95250\" h=\"190500\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
              "<a:lnTo><a:pt x=\"95250\" y=\"0\"/></a:lnTo><a:cubicBezTo><a:pt x=\"95250\" y=\"47625\"/>"
              "<a:pt x=\"47625\" y=\"190500\"/><a:pt x=\"0\" y=\"190500\"/></a:cubicBezTo><a:close/></a:path>"
              "</a:pathLst></a:custGeom><a:noFill/><a:ln w=\"0\"><a:noFill/></a:ln></p:spPr>\n"
              "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>");
}

TEST(PptxSlideBuilder, FreeformScalesItsPathAndChoosesItsFill) {
    struct Case {
        const char* what;
        std::optional<std::string> color;
        std::optional<double> opacity;
        std::optional<Gradient> gradient;
        std::string fill;
    };
    const Case cases[] = {
        {"no colour", std::nullopt, std::nullopt, std::nullopt, "<a:noFill/>"},
        {"none", "none", 0.5, std::nullopt, "<a:noFill/>"},
        {"transparent", "transparent", std::nullopt, std::nullopt, "<a:noFill/>"},
        {"solid", "#abc", std::nullopt, std::nullopt, "<a:solidFill><a:srgbClr val=\"AABBCC\"/></a:solidFill>"},
        {"faded", "#abc", 0.5, std::nullopt,
         "<a:solidFill><a:srgbClr val=\"AABBCC\"><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill>"},
        {"gradient wins over none", "none", std::nullopt, linearGradient(45), kRedBlue45},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder b(100, 100, 1.5);
        // The width 0.00003 × 1.5 × 9525 = 0.43 rounds to 0 and is raised to 1 in the extent and
        // in the path alike, so the two stay equal. Points may lie outside the box and are not
        // clamped, as the one at x = −1 shows.
        b.addFreeform(-2, 0, 0.00003, 4, 0, false,
                      {PptxSlideBuilder::PathCmd::moveTo(1, 1), PptxSlideBuilder::PathCmd::lineTo(-1, 2.5)}, c.color,
                      c.opacity, std::nullopt, std::nullopt, 1, c.gradient);
        const std::string& xml = b.bodyXml;
        EXPECT_NE(xml.find("<a:off x=\"-28575\" y=\"0\"/><a:ext cx=\"1\" cy=\"57150\"/>"), std::string::npos)
            << c.what << "\n" << xml;
        // 1.5 × 9525 = 14287.5 rounds away from zero on both sides.
        EXPECT_NE(xml.find("<a:path w=\"1\" h=\"57150\"><a:moveTo><a:pt x=\"14288\" y=\"14288\"/></a:moveTo>"
                           "<a:lnTo><a:pt x=\"-14288\" y=\"35719\"/></a:lnTo></a:path>"),
                  std::string::npos)
            << c.what << "\n" << xml;
        EXPECT_EQ(count(xml, "<a:close/>"), 0u) << c.what;
        EXPECT_NE(xml.find("</a:custGeom>" + c.fill + "<a:ln w=\"0\"><a:noFill/></a:ln></p:spPr>"),
                  std::string::npos)
            << c.what << "\n" << xml;
    }
}

TEST(PptxSlideBuilder, Outline) {
    const std::string none = "<a:ln w=\"0\"><a:noFill/></a:ln>";
    // Stops in the middle of the colour tag, so that a row can end it at once with "/>" or go on
    // with an alpha child. The width is 1 point × scale 2 × 12700 = 25400.
    const std::string redHead = "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"";
    struct Case {
        const char* what;
        std::optional<std::string> color;
        std::optional<double> width;
        double opacity;
        std::optional<Gradient> gradient;
        std::string want;
    };
    // The width is decided first: missing, zero, negative or NaN gives no line, even with a
    // gradient. With a usable width the gradient comes next and makes the colour irrelevant,
    // including "transparent" and a missing one. The opacity argument acts on a plain colour and
    // leaves a gradient's stops unchanged.
    const Case cases[] = {
        {"width 0", "#f00", 0.0, 1, std::nullopt, none},
        {"negative width", "#f00", -1.0, 1, std::nullopt, none},
        {"width NaN", "#f00", std::nan(""), 1, std::nullopt, none},
        {"no width", "#f00", std::nullopt, 1, std::nullopt, none},
        {"transparent", "transparent", 1.0, 1, std::nullopt, none},
        {"none", "none", 1.0, 1, std::nullopt, none},
        {"no colour", std::nullopt, 1.0, 1, std::nullopt, none},
        {"opaque", "#f00", 1.0, 1, std::nullopt, redHead + "/></a:solidFill></a:ln>"},
        {"above 1", "#f00", 1.0, 1.5, std::nullopt, redHead + "/></a:solidFill></a:ln>"},
        {"half", "#f00", 1.0, 0.5, std::nullopt,
         redHead + "><a:alpha val=\"50000\"/></a:srgbClr></a:solidFill></a:ln>"},
        {"negative", "#f00", 1.0, -0.5, std::nullopt,
         redHead + "><a:alpha val=\"0\"/></a:srgbClr></a:solidFill></a:ln>"},
        {"gradient without colour", std::nullopt, 1.0, 1, linearGradient(45),
         "<a:ln w=\"25400\">" + kRedBlue45 + "</a:ln>"},
        {"gradient over transparent", "transparent", 0.5, 0.5, linearGradient(45),
         "<a:ln w=\"12700\">" + kRedBlue45 + "</a:ln>"},
        {"gradient but width 0", "#f00", 0.0, 1, linearGradient(45), none},
    };
    PptxSlideBuilder b(100, 100, 2);
    for (const Case& c : cases) EXPECT_EQ(b.outlineXml(c.color, c.width, c.opacity, c.gradient), c.want) << c.what;
}

TEST(PptxSlideBuilder, LineWithArrowHeadsIsWrittenInFull) {
    PptxSlideBuilder b(100, 100, 1);
    // The line runs from right to left, so the box starts at the smaller x, 20 × 9525 = 190500,
    // and flipH restores the direction. A level line has no height, and the expected 95 is 0.01
    // pixel: 0.01 × 9525 = 95.25.
    b.addLine(100, 50, 20, 50, std::string("#000"), 1.0, 1, true, true, "triangle", "med", std::string("dash"));
    EXPECT_EQ(b.bodyXml,
              "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"2\" name=\"Line 2\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>\n"
              "<p:spPr><a:xfrm flipH=\"1\"><a:off x=\"190500\" y=\"476250\"/><a:ext cx=\"762000\" cy=\"95\"/>"
              "</a:xfrm><a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom><a:ln w=\"12700\"><a:solidFill>"
              "<a:srgbClr val=\"000000\"/></a:solidFill><a:prstDash val=\"dash\"/>"
              "<a:headEnd type=\"triangle\" w=\"med\" len=\"med\"/><a:tailEnd type=\"triangle\" w=\"med\" len=\"med\"/>"
              "</a:ln></p:spPr></p:cxnSp>");
}

TEST(PptxSlideBuilder, LineFlipsEndsAndHalo) {
    Gloss halo;
    halo.color = "#ff0";
    halo.sizePt = 1;
    halo.opacity = 50;
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        std::optional<std::string> color;
        bool head, tail;
        std::optional<std::string> dash;
        std::string xfrm, ln;
    };
    // The box is the smallest one around both points, and the flips say which corner the line
    // starts from: from (0, 10) to (5, 0) needs flipV. At scale 2 the smallest extent is 0.01 × 2
    // × 9525 = 190.5, rounded to 191. When the colour gives no outline, arrow heads and dash
    // disappear with it.
    const Case cases[] = {
        {"up and right: flipV", 0, 10, 5, 0, "#f00", false, true, std::nullopt,
         "<a:xfrm flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"190500\"/></a:xfrm>",
         "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
         "<a:tailEnd type=\"stealth\" w=\"lg\" len=\"lg\"/></a:ln>"},
        {"both flips", 5, 5, 0, 0, "#f00", true, false, std::nullopt,
         "<a:xfrm flipH=\"1\" flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"95250\" cy=\"95250\"/></a:xfrm>",
         "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
         "<a:headEnd type=\"stealth\" w=\"lg\" len=\"lg\"/></a:ln>"},
        {"vertical, no flips", 3, 1, 3, 2, "#f00", false, false, "sysDot",
         "<a:xfrm><a:off x=\"57150\" y=\"19050\"/><a:ext cx=\"191\" cy=\"19050\"/></a:xfrm>",
         "<a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:prstDash val=\"sysDot\"/>"
         "</a:ln>"},
        {"no outline drops the ends", 0, 0, 1, 1, "transparent", true, true, "dash",
         "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"19050\" cy=\"19050\"/></a:xfrm>",
         "<a:ln w=\"0\"><a:noFill/></a:ln>"},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder b(100, 100, 2);
        b.addLine(c.x1, c.y1, c.x2, c.y2, c.color, 1.0, 1, c.head, c.tail, "stealth", "lg", c.dash, std::nullopt,
                  halo);
        // The halo is expected right behind the line element in all rows, also in the one whose
        // outline is empty.
        EXPECT_NE(b.bodyXml.find("\n<p:spPr>" + c.xfrm + "<a:prstGeom prst=\"line\"><a:avLst/></a:prstGeom>" + c.ln +
                                 "<a:effectLst><a:glow rad=\"12700\"><a:srgbClr val=\"FFFF00\"><a:alpha val=\"50000\"/>"
                                 "</a:srgbClr></a:glow></a:effectLst></p:spPr></p:cxnSp>"),
                  std::string::npos)
            << c.what << "\n" << b.bodyXml;
        // The slope of a line comes from its box and flips alone, so a rotation attribute would
        // turn it a second time.
        EXPECT_EQ(count(b.bodyXml, "rot="), 0u) << c.what;
    }
}

TEST(PptxSlideBuilder, ShapeWritersTakeConsecutiveIdsAndAppendWithoutLineFeeds) {
    PptxSlideBuilder b(100, 100, 1);
    b.addShape("rect", 0, 0, 1, 1, 0, "#fff", std::nullopt, std::nullopt, std::nullopt, 1);
    // An empty command list is accepted and still takes a shape id, as the name "Freeform 3"
    // shows.
    b.addFreeform(0, 0, 1, 1, 0, false, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
    b.addLine(0, 0, 1, 1, std::nullopt, std::nullopt, 1, false, false, "none", "med", std::nullopt);
    b.addTextBox(0, 0, 1, 1, 0, "left", false, std::nullopt, {}, {}, Gloss{});
    EXPECT_NE(b.bodyXml.find("name=\"Shape 2\""), std::string::npos);
    EXPECT_NE(b.bodyXml.find("name=\"Freeform 3\""), std::string::npos);
    EXPECT_NE(b.bodyXml.find("name=\"Line 4\""), std::string::npos);
    EXPECT_NE(b.bodyXml.find("name=\"TextBox 5\""), std::string::npos);
    EXPECT_EQ(b.nextShapeId, 6);
    // Two line feeds inside each shape (one in a line), none between them.
    EXPECT_EQ(count(b.bodyXml, "\n"), 7u);
    EXPECT_EQ(b.bodyXml.find("</p:sp><p:sp>") != std::string::npos, true);
    EXPECT_TRUE(b.imageRelTargets.empty());
}

// ----- Text boxes -----

PptxSlideBuilder::TextRun textRun(std::string text, double sizePt = 12) {
    // The other fields keep their defaults, so the run has no colour of its own and takes the one
    // given for the box.
    PptxSlideBuilder::TextRun r;
    r.text = std::move(text);
    r.sizePt = sizePt;
    return r;
}

// Builds the expected XML of one run. The attributes must come in the order size, bold, italic,
// underline, baseline, the colour as six upper-case digits, and the text already escaped. The glow
// goes between the fill and the typefaces. Latin and complex scripts share one typeface, while
// East Asian text has its own. The language matters too: in the first text box test "E = mc" is
// expected as en-US, but a run of just "2" and an empty run as ja-JP.
std::string runXml(const std::string& attrs, const std::string& hex, const std::string& text,
                   const std::string& latin = "Arial", const std::string& glow = "",
                   const std::string& lang = "en-US") {
    return "<a:r><a:rPr lang=\"" + lang + "\" " + attrs + " dirty=\"0\"><a:solidFill><a:srgbClr val=\"" + hex +
           "\"/></a:solidFill>" + glow + "<a:latin typeface=\"" + latin + "\"/><a:ea typeface=\"Meiryo\"/>" +
           "<a:cs typeface=\"" + latin + "\"/></a:rPr><a:t>" + text + "</a:t></a:r>";
}

TEST(PptxSlideBuilder, TextBoxWithTwoRunsIsWrittenInFull) {
    PptxSlideBuilder b(960, 540, 1.5);
    auto plain = textRun("E = mc");
    plain.bold = true;
    auto power = textRun("2", 8);
    power.color = "#f00";
    power.italic = true;
    power.underline = " Double ";
    power.script = "sup";
    // Font sizes are scaled and written in hundredths of a point: 12 × 1.5 × 100 = 1800. The
    // underline name is trimmed and lower-cased before it is matched, so " Double " gives dbl. Two
    // paragraphs meet a list of one spacing, and the second simply gets none. Its single empty run
    // is kept, so the paragraph still carries a font size.
    b.addTextBox(10, 20, 200, 30, 0, "center", false, std::string("#333"), {{plain, power}, {textRun("")}},
                 {ParaSpacing{"mult", 1.5}}, Gloss{});
    EXPECT_EQ(b.bodyXml,
              "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"TextBox 2\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>\n"
              "<p:spPr><a:xfrm rot=\"0\"><a:off x=\"142875\" y=\"285750\"/><a:ext cx=\"2857500\" cy=\"428625\"/>"
              "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>"
              "</p:spPr>\n<p:txBody><a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\" anchor=\"t\">"
              "<a:noAutofit/></a:bodyPr><a:lstStyle/>"
              "<a:p><a:pPr algn=\"ctr\"><a:lnSpc><a:spcPct val=\"150000\"/></a:lnSpc></a:pPr>" +
                  runXml("sz=\"1800\" b=\"1\" i=\"0\"", "333333", "E = mc") +
                  runXml("sz=\"1200\" b=\"0\" i=\"1\" u=\"dbl\" baseline=\"30000\"", "FF0000", "2", "Arial", "",
                         "ja-JP") +
                  "</a:p><a:p><a:pPr algn=\"ctr\"></a:pPr>" + runXml("sz=\"1800\" b=\"0\" i=\"0\"", "333333", "", "Arial", "", "ja-JP") +
                  "</a:p></p:txBody></p:sp>");
}

TEST(PptxSlideBuilder, RightToLeftParagraphsAreMarkedAndSetFromTheRight) {
    struct Case {
        const char* what;
        const char* align;
        const char* text;
        // One entry for each paragraph; a missing or empty entry leaves the choice to the
        // paragraph's text.
        std::vector<std::string> directions;
        const char* pPr;
    };
    const Case cases[] = {
        {"hebrew", "left", "שלום", {}, "<a:pPr algn=\"r\" rtl=\"1\">"},
        {"arabic after digits", "left", "12 سلام", {}, "<a:pPr algn=\"r\" rtl=\"1\">"},
        {"latin", "left", "plain", {}, "<a:pPr algn=\"l\">"},
        {"latin set right to left", "left", "plain", {"rtl"}, "<a:pPr algn=\"r\" rtl=\"1\">"},
        {"hebrew set left to right", "left", "שלום", {"ltr"}, "<a:pPr algn=\"l\">"},
        {"centred", "center", "שלום", {""}, "<a:pPr algn=\"ctr\" rtl=\"1\">"},
        {"right", "right", "שלום", {}, "<a:pPr algn=\"r\" rtl=\"1\">"},
    };
    // An explicit "rtl" or "ltr" wins over the text. Without one the letters decide, and leading
    // digits do not count as left to right, as "12 سلام" shows. In a right-to-left paragraph the
    // alignment "left" is written as r, whereas centre and right stay as they are.
    for (const Case& c : cases) {
        PptxSlideBuilder b(960, 540, 1);
        b.addTextBox(0, 0, 100, 20, 0, c.align, false, std::string("#000"), {{textRun(c.text)}}, {}, Gloss{},
                     PptxSlideBuilder::TextWrap::none, c.directions);
        EXPECT_NE(b.bodyXml.find(std::string(c.pPr) + "</a:pPr>"), std::string::npos) << c.what << "\n" << b.bodyXml;
        // The text goes out as stored.
        EXPECT_NE(b.bodyXml.find(std::string("<a:t>") + c.text + "</a:t>"), std::string::npos) << c.what;
    }
}

TEST(PptxSlideBuilder, TextRunAttributes) {
    struct Case {
        const char* what;
        std::optional<std::string> underline, script;
        double sizePt;
        std::string attrs;
    };
    // Script names must match exactly, so "super" and "Sup" have no effect. Underline names are
    // more lenient: case is ignored, an unknown one such as "wavy" becomes a single line, and
    // "none" or an empty text gives no attribute. Both attributes may stand together, underline
    // first. The last row gives 10.335 × 1.5 × 100 = 1550.25, hence 1550.
    const Case cases[] = {
        {"plain", std::nullopt, std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\""},
        {"sub", std::nullopt, "sub", 12, "sz=\"1800\" b=\"0\" i=\"0\" baseline=\"-25000\""},
        {"super is not sup", std::nullopt, "super", 12, "sz=\"1800\" b=\"0\" i=\"0\""},
        {"Sup is not sup", std::nullopt, "Sup", 12, "sz=\"1800\" b=\"0\" i=\"0\""},
        {"wavy is single", "wavy", std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\" u=\"sng\""},
        {"none", "none", std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\""},
        {"empty", "", std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\""},
        {"thick", "thick", std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\" u=\"heavy\""},
        {"dotted", "DOTTED", std::nullopt, 12, "sz=\"1800\" b=\"0\" i=\"0\" u=\"dotted\""},
        {"dashed then sub", "dashed", "sub", 12, "sz=\"1800\" b=\"0\" i=\"0\" u=\"dash\" baseline=\"-25000\""},
        {"size rounds", std::nullopt, std::nullopt, 10.335, "sz=\"1550\" b=\"0\" i=\"0\""},  // 1550.25
    };
    for (const Case& c : cases) {
        PptxSlideBuilder b(100, 100, 1.5);
        auto r = textRun("x", c.sizePt);
        r.underline = c.underline;
        r.script = c.script;
        b.addTextBox(0, 0, 10, 10, 0, "left", false, std::nullopt, {{r}}, {}, Gloss{});
        EXPECT_NE(b.bodyXml.find("<a:p><a:pPr algn=\"l\"></a:pPr>" + runXml(c.attrs, "000000", "x") + "</a:p>"),
                  std::string::npos)
            << c.what << "\n" << b.bodyXml;
    }
}

TEST(PptxSlideBuilder, TextBoxAlignmentTypefaceRotationAndEmptyParagraphs) {
    struct Case {
        const char* what;
        std::string align;
        double rotation;
        std::string algn, rot;
    };
    // The alignment words are compared exactly, and whatever is not recognised falls back to left.
    // The rows with −90 and 270 must give the same rotation, since both are the same position
    // within a turn.
    const Case cases[] = {
        {"right", "right", -90, "r", "16200000"},
        {"capital Center is left", "Center", 270, "l", "16200000"},
        {"anything else", "justify", 45.5, "l", "2730000"},
    };
    for (const Case& c : cases) {
        PptxSlideBuilder b(100, 100, 1);
        // Even with no paragraphs one empty paragraph is written, because a text body must contain
        // at least one. Its properties tag closes itself, unlike that of a paragraph that was
        // given without runs. The width of 0 is raised to 1.
        b.addTextBox(0, 0, 0, 5, c.rotation, c.align, false, std::nullopt, {}, {}, Gloss{});
        EXPECT_NE(b.bodyXml.find("<a:xfrm rot=\"" + c.rot + "\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"47625\"/>"),
                  std::string::npos)
            << c.what << "\n" << b.bodyXml;
        EXPECT_NE(b.bodyXml.find("<a:lstStyle/><a:p><a:pPr algn=\"" + c.algn + "\"/></a:p></p:txBody></p:sp>"),
                  std::string::npos)
            << c.what << "\n" << b.bodyXml;
    }

    // Empty runs beside others are dropped; a paragraph without runs keeps its
    // paragraph element; monospace text uses Courier New for Latin script.
    PptxSlideBuilder b(100, 100, 1);
    b.addTextBox(0, 0, 10, 10, 0, "right", true, std::nullopt, {{textRun(""), textRun("a"), textRun("")}, {}}, {},
                 Gloss{});
    const std::string mono = runXml("sz=\"1200\" b=\"0\" i=\"0\"", "000000", "a", "Courier New");
    EXPECT_NE(b.bodyXml.find("<a:lstStyle/><a:p><a:pPr algn=\"r\"></a:pPr>" + mono +
                             "</a:p><a:p><a:pPr algn=\"r\"></a:pPr></a:p></p:txBody>"),
              std::string::npos)
        << b.bodyXml;
    EXPECT_EQ(count(b.bodyXml, "<a:r>"), 1u);
}

TEST(PptxSlideBuilder, TextBoxSpacingsGlowAndEscaping) {
    PptxSlideBuilder b(100, 100, 2);
    Gloss gloss;
    gloss.color = "#0f0";
    gloss.sizePt = 3;
    auto tricky = textRun("a<b & \"c\" 'd' >", 6);
    tricky.color = "#123456";
    // Three paragraphs meet two spacings, the second of them with no fields set, so the last two
    // paragraphs get no spacing for different reasons. The first gives 12 × 2 × 100 = 2400. The
    // run with its own colour keeps it, and the others take the box colour. The glow is repeated
    // in each run, and its radius 3 × 12700 = 38100 ignores the scale of 2.
    b.addTextBox(0, 0, 10, 10, 0, "left", false, std::string("#fff"), {{tricky}, {textRun("x", 6)}, {textRun("y", 6)}},
                 {ParaSpacing{"pt", 12.0}, ParaSpacing{}}, gloss);
    const std::string glow = "<a:effectLst><a:glow rad=\"38100\"><a:srgbClr val=\"00FF00\"/></a:glow></a:effectLst>";
    const std::string attrs = "sz=\"1200\" b=\"0\" i=\"0\"";
    EXPECT_NE(b.bodyXml.find("<a:lstStyle/>"
                             "<a:p><a:pPr algn=\"l\"><a:lnSpc><a:spcPts val=\"2400\"/></a:lnSpc></a:pPr>" +
                             runXml(attrs, "123456", "a&lt;b &amp; &quot;c&quot; 'd' &gt;", "Arial", glow) +
                             "</a:p><a:p><a:pPr algn=\"l\"></a:pPr>" + runXml(attrs, "FFFFFF", "x", "Arial", glow) +
                             "</a:p><a:p><a:pPr algn=\"l\"></a:pPr>" + runXml(attrs, "FFFFFF", "y", "Arial", glow) +
                             "</a:p></p:txBody>"),
              std::string::npos)
        << b.bodyXml;

    // A halo with a colour but no size is no halo.
    gloss.sizePt = 0;
    PptxSlideBuilder plain(100, 100, 1);
    plain.addTextBox(0, 0, 10, 10, 0, "left", false, std::nullopt, {{textRun("x")}}, {}, gloss);
    EXPECT_EQ(count(plain.bodyXml, "effectLst"), 0u) << plain.bodyXml;
}

TEST(PptxSlideBuilder, TextContentThatXmlCannotCarryIsReplaced) {
    // In element text a tab and a line feed may stand as they are, unlike in the colour
    // attributes. Control characters such as NUL and BEL are not allowed in XML 1.0 even as
    // references, so U+FFFD takes their place. Input is plain text and not markup, which is why
    // "&amp;" is escaped once more. The last row drops one private-use character and keeps
    // another, so not all of them may be removed.
    const std::pair<std::string, std::string> cases[] = {
        {"plain 日本語", "plain 日本語"},
        {"tab\tand\nline", "tab\tand\nline"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"&amp;", "&amp;amp;"},
        // A glyph an imported PDF drew without text has none on a slide.
        {"ab\U00100005c\uF8FF", "abc\uF8FF"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(PptxSlideBuilder::escapedText(text), want) << text;
}

// What the shape and text writers produce, hostile names and text included,
// reads back through an independent parser.
TEST(PptxSlideBuilder, XmllintReadsShapesAndTextAsWellFormed) {
    ORV_REQUIRE_PROGRAM("xmllint");
    testsupport::ScratchDir dir("pptx");
    ASSERT_TRUE(dir.ok());

    PptxSlideBuilder b(794, 1123, 1.5);
    Gloss halo;
    halo.color = "#fff";
    halo.sizePt = 1;
    halo.opacity = 30;
    b.addShape("rect\"/><x y='", 1, 2, 3, 4, 5, "#f0f", 0.3, std::string("#000"), 2.0, 0.5, linearGradient(10),
               linearGradient(20), halo);
    // Taken after the first shape, so that shape stays outside the group, which then holds the
    // freeform and the line.
    const std::string outer = b.takeBody();
    b.addFreeform(0, 0, 5, 5, 0, true,
                  {PptxSlideBuilder::PathCmd::moveTo(0, 0), PptxSlideBuilder::PathCmd::cubicTo(1, 2, 3, 4, 5, 5)},
                  std::string("#abc"), 0.5, std::string("#def"), 1.0, 0.2);
    // The arrow type, its size and the dash name all end up in attributes, so each of them is
    // given characters that have to be escaped there.
    b.addLine(0, 0, 10, 10, std::string("#000"), 1.0, 1, true, true, "arrow\"<", "med&", std::string("<dash>"));
    b.closeGroup(outer, 0, 0, 10, 10);
    auto run = textRun(std::string("x<y>&\"z\"\x01\xC3", 12));
    run.underline = "double";
    run.script = "sub";
    run.color = "\"/>";
    b.addTextBox(0, 0, 100, 20, 0, "center", false, std::string("#00f"), {{run, textRun("b")}, {}}, {}, halo);
    b.addTextBox(0, 0, 100, 20, 0, "left", true, std::nullopt, {}, {}, Gloss{});

    // xmllint checks here that the part is well formed and not that it follows the presentation
    // schema. The order of elements and attributes is held by the exact comparisons in the tests
    // above.
    const auto path = dir.write("slide1.xml", b.slideXml());
    const auto r = testsupport::run(*testsupport::findProgram("xmllint"), {"--noout", path.string()});
    EXPECT_EQ(r.exitCode, 0) << r.both() << "\n" << b.slideXml();
    EXPECT_EQ(r.both(), "");
}

}  // namespace
