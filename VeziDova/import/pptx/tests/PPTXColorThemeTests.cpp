// ctest-labels: pptx
#include <gtest/gtest.h>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::element;
using pptxtest::ZipItem;

// The default package holds one entry that is no presentation part, so an importer made without
// arguments works from its built-in theme colours.
std::shared_ptr<OrvPPTXImport> importer(const std::vector<ZipItem>& items = {{"x", "y"}}) {
    return OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip(items)));
}

// One row: the colour element, the hex digits wanted without "#", and the opacity from 0 to 1. An
// empty hex means that the element must not resolve, and the row's opacity is then not compared.
struct ColorCase {
    const char* xml;
    std::optional<std::string> hex;
    double opacity;
};

TEST(PPTXColors, ElementsAndModifiersResolveOnTheDefaultTheme) {
    const auto imp = importer();
    // Modifier values are thousandths of a percent: bg1 is white, and lumMod 50000 halves its
    // luminance to 808080. Sums are clamped: 336699 has luminance 0.4, and lumOff 90000 takes it
    // to 1.3, so white. Hues are 60000ths of a degree, so 7200000 is 120 degrees, green. The
    // eight-digit value comes back in upper case with its shade not applied.
    const ColorCase cases[] = {
        {"<a:schemeClr val=\"bg1\"><a:lumMod val=\"50000\"/></a:schemeClr>", "808080", 1},
        {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>", "2F5597", 1},
        {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"60000\"/><a:lumOff val=\"40000\"/></a:schemeClr>", "8FAADC", 1},
        // Tints and shades mix in linear light: a quarter tint of black is
        // the mid grey other readers show (#8B8B8B), not #404040.
        {"<a:srgbClr val=\"FF0000\"><a:tint val=\"40000\"/></a:srgbClr>", "FFCBCB", 1},
        {"<a:srgbClr val=\"FF0000\"><a:shade val=\"50000\"/></a:srgbClr>", "BC0000", 1},
        {"<a:schemeClr val=\"tx1\"><a:tint val=\"75000\"/></a:schemeClr>", "898989", 1},
        {"<a:schemeClr val=\"tx1\"><a:tint val=\"50000\"/><a:lumMod val=\"50000\"/></a:schemeClr>", "5E5E5E", 1},
        {"<a:srgbClr val=\"808080\"><a:shade val=\"100000\"/></a:srgbClr>", "808080", 1},
        {"<a:srgbClr val=\"336699\"><a:lumOff val=\"90000\"/></a:srgbClr>", "FFFFFF", 1},
        {"<a:srgbClr val=\"80ff0000\"><a:shade val=\"50000\"/></a:srgbClr>", "80FF0000", 1},
        {"<a:srgbClr val=\"abcdef\"><a:alpha val=\"150000\"/></a:srgbClr>", "ABCDEF", 1},
        {"<a:srgbClr val=\"abcdef\"><a:alpha val=\"-10000\"/></a:srgbClr>", "ABCDEF", 0},
        {"<a:srgbClr val=\"abcdef\"><a:alpha val=\"25000\"/></a:srgbClr>", "ABCDEF", 0.25},
        {"<a:prstClr val=\"noSuchColour\"/>", "000000", 1},
        {"<a:prstClr val=\"darkSlateGray\"/>", "2F4F4F", 1},
        {"<a:schemeClr val=\"noSuchName\"/>", std::nullopt, 1},
        {"<a:schemeClr val=\"tx1\"/>", "000000", 1},
        {"<a:sysClr val=\"windowText\" lastClr=\"1f2e3d\"/>", "1F2E3D", 1},
        {"<a:scrgbClr r=\"100000\" g=\"50000\" b=\"0\"/>", "FF8000", 1},
        {"<a:scrgbClr r=\"100000\" g=\"x\" b=\"0\"/>", std::nullopt, 1},
        {"<a:hslClr hue=\"0\" sat=\"100000\" lum=\"50000\"/>", "FF0000", 1},
        {"<a:hslClr hue=\"7200000\" sat=\"100000\" lum=\"50000\"/>", "00FF00", 1},
        {"<a:unknownClr val=\"FF0000\"/>", std::nullopt, 1},
        // Only hex digits make a colour: the value goes into style attributes.
        {"<a:srgbClr val=\"FF0000;background:url(x)\"/>", std::nullopt, 1},
        {"<a:srgbClr val=\"FF00G0\"/>", std::nullopt, 1},
        {"<a:srgbClr val=\"&quot;&gt;&lt;b\"/>", std::nullopt, 1},
        {"<a:srgbClr val=\"FFF\"/>", std::nullopt, 1},
        {"<a:srgbClr val=\"\"/>", std::nullopt, 1},
        {"<a:sysClr val=\"x\" lastClr=\"12345z\"/>", std::nullopt, 1},
    };
    for (const ColorCase& c : cases) {
        // A pugi node is a handle that does not own its document, so the parsed element is held in
        // a local while its node is used.
        const auto e = element(c.xml);
        // Without this check a row whose XML failed to parse could pass as one that rightly gives
        // no colour.
        ASSERT_TRUE(e.node) << c.xml;
        const OrvPPTXImport::ResolvedColor r = imp->resolveColor(e.node);
        EXPECT_EQ(r.hex, c.hex) << c.xml;
        if (c.hex) {
            EXPECT_DOUBLE_EQ(r.opacity, c.opacity) << c.xml;
        }
    }
}

TEST(PPTXColors, FillsReadNoFillSolidGradientAndGroupFill) {
    auto imp = importer();
    // The parsed element is a temporary that lives until the end of the return expression, long
    // enough for readFill to use its node.
    auto fill = [&](const char* xml) { return imp->readFill(element(xml).node); };
    // An explicit noFill wins although a solid fill stands right beside it.
    EXPECT_TRUE(fill("<p:spPr><a:noFill/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></p:spPr>").noFill);
    const auto solid = fill("<p:spPr><a:solidFill><a:srgbClr val=\"FF0000\"><a:alpha val=\"50000\"/></a:srgbClr>"
                            "</a:solidFill></p:spPr>");
    EXPECT_EQ(solid.color, "#FF0000");
    EXPECT_DOUBLE_EQ(solid.opacity, 0.5);
    // Where one flat colour is asked for, a gradient answers with the colour of its stop.
    EXPECT_EQ(fill("<p:spPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst>"
                   "</a:gradFill></p:spPr>")
                  .color,
              "#00FF00");
    EXPECT_FALSE(fill("<p:spPr><a:grpFill/></p:spPr>").color);
    // A group fill takes the last entry of the stack, which is the innermost group's; with the
    // stack empty, as just above, it gives no colour.
    imp->groupFillStack = {"#111111", "#222222"};
    EXPECT_EQ(fill("<p:spPr><a:grpFill/></p:spPr>").color, "#222222");
    EXPECT_FALSE(imp->readFill(pugi::xml_node()).color);
}

TEST(PPTXColors, OutlinesNeedAFillAndMapTheirDash) {
    auto imp = importer();
    // The width of 25400 (2 pt) is dropped as well: a line that names no fill is not drawn, so it
    // reports width 0.
    const auto none = imp->readOutline(element("<p:spPr><a:ln w=\"25400\"/></p:spPr>").node);
    EXPECT_EQ(none.color, "transparent");
    EXPECT_EQ(none.width, 0);
    const auto line = imp->readOutline(
        element("<p:spPr><a:ln w=\"1270\"><a:solidFill><a:srgbClr val=\"0000ff\"/></a:solidFill>"
                "<a:prstDash val=\"sysDash\"/></a:ln></p:spPr>")
            .node);
    EXPECT_EQ(line.color, "#0000FF");
    // 1270 / 12700 is 0.1 pt, which is raised to the thinnest width allowed, 0.2 pt.
    EXPECT_DOUBLE_EQ(line.width, 0.2);
    EXPECT_EQ(line.dash, "shortDash");
    const auto defaultWidth = imp->readOutline(
        element("<p:spPr><a:ln w=\"wide\"><a:solidFill><a:srgbClr val=\"0000ff\"/></a:solidFill></a:ln></p:spPr>")
            .node);
    // A width that is not a number falls back to 0.75 pt, and the line is still drawn in its
    // colour.
    EXPECT_DOUBLE_EQ(defaultWidth.width, 0.75);
    EXPECT_FALSE(defaultWidth.dash);
}

TEST(PPTXColors, GradientsSortTheirStopsAndPlaceRadialCentres) {
    auto imp = importer();
    // The stops are written as 100%, 0%, 50% to show the sorting, and the middle one names an
    // unknown scheme colour. The angle is in 60000ths of a degree: 5400000 / 60000 = 90.
    const auto lin = imp->readGradientFill(
        element("<p:spPr><a:gradFill><a:gsLst><a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs>"
                "<a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"50000\"><a:schemeClr val=\"nope\"/></a:gs>"
                "</a:gsLst><a:lin ang=\"5400000\"/></a:gradFill></p:spPr>")
            .node);
    ASSERT_TRUE(lin);
    EXPECT_EQ(*lin->find("type")->ifString(), "linear");
    EXPECT_EQ(*lin->find("angle")->ifNumber(), 90);
    const JSONValue::Array& stops = *lin->find("stops")->ifArray();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(*stops[0].ifObject()->find("pos")->ifNumber(), 0);
    EXPECT_EQ(*stops[0].ifObject()->find("color")->ifString(), "#FF0000");
    EXPECT_EQ(*stops[1].ifObject()->find("pos")->ifNumber(), 0.5);
    // A stop whose colour does not resolve stays in the gradient as black, so the number and
    // places of the stops are kept.
    EXPECT_EQ(*stops[1].ifObject()->find("color")->ifString(), "#000000");
    EXPECT_EQ(*stops[2].ifObject()->find("mid")->ifNumber(), 0.5);

    const auto radial = imp->readGradientFill(
        element("<p:spPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
                "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:path path=\"circle\"/>"
                "</a:gradFill></p:spPr>")
            .node);
    ASSERT_TRUE(radial);
    EXPECT_EQ(*radial->find("type")->ifString(), "radial");
    EXPECT_EQ(*radial->find("cx")->ifNumber(), 0.5);
    EXPECT_NEAR(*radial->find("radius")->ifNumber(), 0.71, 1e-12);
    // A single stop, here without a colour, makes no gradient, so the result is empty.
    EXPECT_FALSE(imp->readGradientFill(
        element("<p:spPr><a:gradFill><a:gsLst><a:gs pos=\"0\"/></a:gsLst></a:gradFill></p:spPr>").node));
}

// Wraps the given elements in a theme root that declares the namespaces, as the package's one
// part.
std::vector<ZipItem> themed(const std::string& themeBody) {
    return {{"ppt/theme/theme1.xml", "<a:theme " + std::string(pptxtest::kNs) + ">" + themeBody + "</a:theme>"}};
}

TEST(PPTXTheme, SchemeLineStylesAndFontsAreRead) {
    // Besides valid entries the theme holds a colour name outside the usual scheme, a colour that
    // is not hex and a line width that is not a number.
    auto imp = importer(themed(
        "<a:themeElements><a:clrScheme><a:dk1><a:sysClr val=\"windowText\" lastClr=\"0a0b0c\"/></a:dk1>"
        "<a:accent1><a:srgbClr val=\"123456\"/></a:accent1><a:extra><a:srgbClr val=\"654321\"/></a:extra>"
        "<a:accent2><a:srgbClr val=\"bad;\"/></a:accent2></a:clrScheme>"
        "<a:fontScheme><a:majorFont><a:latin typeface=\"Heading\"/></a:majorFont><a:minorFont><a:latin "
        "typeface=\"Body\"/></a:minorFont></a:fontScheme><a:fmtScheme><a:lnStyleLst><a:ln w=\"12700\"/>"
        "<a:ln w=\"25400\"/><a:ln w=\"x\"/><a:ln w=\"38100\"/><a:ln w=\"50800\"/></a:lnStyleLst></a:fmtScheme>"
        "</a:themeElements>"));
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->themeColors.at("dk1"), "0A0B0C");
    EXPECT_EQ(imp->themeColors.at("accent1"), "123456");
    EXPECT_EQ(imp->themeColors.at("extra"), "654321");
    // The invalid accent2 leaves the default in place and does not erase it.
    EXPECT_EQ(imp->themeColors.at("accent2"), "ED7D31");
    // The width "x" is skipped and the later ones move up: 38100 / 12700 = 3 pt becomes the third
    // entry, not the fourth.
    EXPECT_EQ(imp->themeLineWidths, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(imp->themeMajorFont, "Heading");
    EXPECT_EQ(imp->themeMinorFont, "Body");
    // A typeface that starts with "+mn-" refers to the theme's minor font and "+mj-" to its major
    // font, whichever script follows.
    for (const char* script : {"latin", "ea", "cs"})
        EXPECT_EQ(imp->themeFont(element("<a:rPr><a:" + std::string(script) + " typeface=\"+mn-" + script + "\"/></a:rPr>").node),
                  "Body");
    // An empty latin typeface counts as not given, so the search goes on to the ea element.
    EXPECT_EQ(imp->themeFont(element("<a:rPr><a:latin typeface=\"\"/><a:ea typeface=\"+mj-ea\"/></a:rPr>").node),
              "Heading");

    // The style index counts from 1: index 2 picks the second width, 2 pt, while the colour comes
    // from the reference's own child.
    const auto ref2 = imp->styleLineRef(
        element("<p:sp><p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef></p:style></p:sp>").node);
    ASSERT_TRUE(ref2);
    EXPECT_EQ(ref2->color, "#123456");
    EXPECT_EQ(ref2->width, 2);
    const auto ref5 = imp->styleLineRef(
        element("<p:sp><p:style><a:lnRef idx=\"5\"><a:srgbClr val=\"000000\"/></a:lnRef></p:style></p:sp>").node);
    ASSERT_TRUE(ref5);
    // Index 5 lies past the four widths read; the line is still drawn, at 1 pt and not at the last
    // entry's 4.
    EXPECT_EQ(ref5->width, 1);
    EXPECT_FALSE(imp->styleLineRef(
        element("<p:sp><p:style><a:lnRef idx=\"0\"><a:srgbClr val=\"000000\"/></a:lnRef></p:style></p:sp>").node));
    // A reference without a colour child gives no line, just as index 0 does.
    EXPECT_FALSE(imp->styleLineRef(element("<p:sp><p:style><a:lnRef idx=\"1\"/></p:style></p:sp>").node));
}

TEST(PPTXTheme, AThemeWithoutColourSchemeKeepsEveryDefault) {
    auto imp = importer(themed("<a:themeElements><a:fontScheme><a:majorFont><a:latin typeface=\"H\"/></a:majorFont>"
                               "</a:fontScheme></a:themeElements>"));
    ASSERT_TRUE(imp);
    // Without a colour scheme the theme is passed over as a whole: its major font "H" is not taken
    // either, as the last check shows.
    EXPECT_EQ(imp->themeColors, pptxDefaultThemeColors());
    EXPECT_EQ(imp->themeLineWidths, (std::vector<double>{1, 1.5, 2}));
    EXPECT_FALSE(imp->themeMajorFont);
}

TEST(PPTXTheme, TheLayoutsPlaceholderValuesWinOverTheMasters) {
    // The layout sets just the alignment, so the size has to come from the master.
    const std::string layout = pptxtest::slideXml(
        "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:txBody><a:lstStyle><a:lvl1pPr "
        "algn=\"ctr\"/></a:lstStyle><a:p/></p:txBody></p:sp>");
    const std::string master =
        "<p:sldMaster " + std::string(pptxtest::kNs) +
        "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:txBody><a:lstStyle>"
        "<a:lvl1pPr algn=\"l\"><a:defRPr sz=\"4400\"/></a:lvl1pPr></a:lstStyle><a:p/></p:txBody></p:sp>"
        "</p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"1000\">"
        "<a:latin typeface=\"Serif\"/></a:defRPr></a:lvl1pPr></p:titleStyle><p:otherStyle><a:lvl1pPr><a:defRPr "
        "sz=\"1200\"/></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>";
    auto imp = importer({{"l.xml", layout}, {"m.xml", master}});
    ASSERT_TRUE(imp);
    OrvPPTXImport::PlaceholderTable table;
    // The order decides who wins: a value already in the table stays and later calls fill the
    // gaps. Reading the master first would leave the title aligned left.
    imp->readPlaceholderDefaults("l.xml", table);
    imp->readPlaceholderDefaults("m.xml", table);
    // Text styles go under keys without the colon, apart from the placeholder entries, so the 10
    // pt title style does not touch the 44 pt placeholder. The title style also serves ctrTitle.
    imp->readTextStyles("m.xml", table);
    ASSERT_TRUE(table.contains("title:"));
    EXPECT_EQ(table.at("title:").align, "ctr");
    EXPECT_EQ(table.at("title:").sizePt, 44);
    // The two kinds of entry are not merged in the table: the Serif face stays with the text
    // style.
    EXPECT_FALSE(table.at("title:").font);
    EXPECT_EQ(table.at("title").font, "Serif");
    EXPECT_EQ(table.at("ctrTitle").align, "r");
    EXPECT_EQ(table.at("_other").sizePt, 12);
}

}  // namespace
