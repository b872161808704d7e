// ctest-labels: pptx
#include <gtest/gtest.h>

#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::ZipItem;

// The items are zipped in memory, so a test needs no file on disk, and limits replaces the default
// caps as a whole. The result can be null when the bytes cannot be indexed as a package, which is
// why callers assert on it before the first importSlide.
std::shared_ptr<OrvPPTXImport> importer(const std::vector<ZipItem>& items, PPTXImportLimits limits = {}) {
    return OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip(items)), {}, {}, limits);
}

// The text goes into the markup unescaped, so a caller must not pass & or < in it. Without spPr
// the box has no frame of its own, and the tests here rely on it still being imported.
std::string textBox(std::string_view text, std::string_view spPr = "") {
    return "<p:sp><p:spPr>" + std::string(spPr) + "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>" +
           std::string(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// Gives one entry per slide, in slide order, with an empty string for a slide that has no objects.
// The pointers are dereferenced unchecked: a slide without "annots", or one whose first object
// carries no "text", crashes the test instead of failing it.
std::vector<std::string> firstTexts(const std::vector<JSONObject>& slides) {
    std::vector<std::string> out;
    for (const JSONObject& s : slides) {
        const JSONValue::Array& annots = *s.find("annots")->ifArray();
        out.push_back(annots.empty() ? "" : *annots[0].ifObject()->find("text")->ifString());
    }
    return out;
}

// The square is 127000 EMU on a side, which is 10 points at 12700 EMU to the point. The x is in
// EMU too, and fill is raw XML put after the geometry.
std::string rectShape(std::string_view fill, int x = 0) {
    return "<p:sp><p:spPr><a:xfrm><a:off x=\"" + std::to_string(x) +
           "\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm><a:prstGeom prst=\"rect\"/>" + std::string(fill) +
           "</p:spPr></p:sp>";
}

TEST(PPTXDriver, SlidesComeInTheOrderOfTheSlideListAndByNumberWithoutIt) {
    // The package order is one, two, three, so the order expected below can come from nothing but
    // the rewritten slide list. Overwriting items[0] relies on deck() putting the presentation
    // part first.
    std::vector<ZipItem> items = pptxtest::deck({pptxtest::slideXml(textBox("one")), pptxtest::slideXml(textBox("two")),
                                                 pptxtest::slideXml(textBox("three"))});
    // The list names slide3, slide1, slide2.
    items[0].data = "<p:presentation " + std::string(pptxtest::kNs) +
                    "><p:sldIdLst><p:sldId id=\"1\" r:id=\"rId3\"/><p:sldId id=\"2\" r:id=\"rId1\"/>"
                    "<p:sldId id=\"3\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>";
    auto imp = importer(items);
    ASSERT_TRUE(imp);
    // The r:id decides the order, not the id attribute: the ids run 1, 2, 3 while the
    // relationships run rId3, rId1, rId2.
    EXPECT_EQ(firstTexts(imp->importSlide(0, 0, false)), (std::vector<std::string>{"three", "one", "two"}));

    std::vector<ZipItem> byName;
    // These numbers tell three orders apart. Package order would give 10, 9, 2 and sorting the
    // names as text would give 10, 2, 9, so 2, 9, 10 shows that the number itself is compared.
    for (int n : {10, 9, 2})
        byName.emplace_back("ppt/slides/slide" + std::to_string(n) + ".xml",
                            pptxtest::slideXml(textBox("s" + std::to_string(n))));
    auto fallback = importer(byName);
    ASSERT_TRUE(fallback);
    // The first two arguments are the drop position, which comes back unchanged as dropX and dropY
    // on the slide.
    const auto slides = fallback->importSlide(3, 4, false);
    EXPECT_EQ(firstTexts(slides), (std::vector<std::string>{"s2", "s9", "s10"}));
    // No sldSz: the default 720 × 540 points.
    EXPECT_EQ(*slides[0].find("width")->ifNumber(), 720);
    EXPECT_EQ(*slides[0].find("height")->ifNumber(), 540);
    EXPECT_NEAR(*slides[0].find("unitScale")->ifNumber(), 4.0 / 3.0, 1e-15);
    EXPECT_EQ(*slides[0].find("dropX")->ifNumber(), 3);
    EXPECT_EQ(*slides[0].find("dropY")->ifNumber(), 4);
}

TEST(PPTXDriver, ASlideWithoutShapeTreeIsLeftOutAndTheRestImport) {
    // Two kinds of bad slide come before the good one: well-formed XML with no shape tree, and
    // text that does not parse. Neither may stop the import, and neither may leave an empty slide
    // in the result, hence the size of 1.
    auto items = pptxtest::deck({"<p:sld " + std::string(pptxtest::kNs) + "><p:cSld/></p:sld>", "not xml <",
                                 pptxtest::slideXml(textBox("kept"))});
    auto imp = importer(items);
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(firstTexts(slides)[0], "kept");
    // 9144000 / 12700 = 720 points.
    EXPECT_EQ(*slides[0].find("width")->ifNumber(), 720);  // 9144000 EMU
    EXPECT_EQ(*slides[0].find("height")->ifNumber(), 540);
}

TEST(PPTXDriver, TargetsResolveAgainstTheirFolder) {
    // The base is a folder with its trailing slash. Each ".." takes one folder off it, so
    // "ppt/slides/" becomes "ppt/" before the rest of the target is appended.
    EXPECT_EQ(OrvPPTXImport::resolveTarget("ppt/slides/", "../slideLayouts/slideLayout2.xml"),
              "ppt/slideLayouts/slideLayout2.xml");
    // A leading slash starts from the package root and the base folder is ignored.
    EXPECT_EQ(OrvPPTXImport::resolveTarget("ppt/slides/", "/ppt/media/image1.png"), "ppt/media/image1.png");
    EXPECT_EQ(OrvPPTXImport::resolveTarget("ppt/slides/", "../../x.xml"), "x.xml");
    // Three steps up from a folder one level deep: the surplus ".." segments are dropped at the
    // root, so a result never begins with "..".
    EXPECT_EQ(OrvPPTXImport::resolveTarget("ppt/", "../../../x.xml"), "x.xml");
    // Segments that are "." or empty vanish, otherwise the path would not match the part's name in
    // the package.
    EXPECT_EQ(OrvPPTXImport::resolveTarget("ppt/slides/", "./a//b.xml"), "ppt/slides/a/b.xml");
    EXPECT_EQ(OrvPPTXImport::slideNumber("ppt/slides/slide12.xml"), 12);
    // Zero stands both for a name without digits and for a number too large to hold, so the long
    // digit string must not wrap round or throw.
    EXPECT_EQ(OrvPPTXImport::slideNumber("ppt/slides/slide.xml"), 0);
    EXPECT_EQ(OrvPPTXImport::slideNumber("slide99999999999999999999999.xml"), 0);
}

TEST(PPTXDriver, ExternalAndIncompleteRelationshipsAreSkipped) {
    // The target parts are absent from this package, because building the table does not depend on
    // their being there. Entry b has no Target, c is external, and a appears twice.
    std::vector<ZipItem> items{
        {"ppt/_rels/presentation.xml.rels",
         "<Relationships><Relationship Id=\"a\" Target=\"slides/x.xml\"/><Relationship Id=\"b\"/>"
         "<Relationship Id=\"c\" Target=\"http://example.com\" TargetMode=\"External\"/>"
         "<Relationship Id=\"a\" Target=\"slides/y.xml\"/></Relationships>"}};
    auto imp = importer(items);
    ASSERT_TRUE(imp);
    const auto table = imp->parseRelationshipsXml("ppt/_rels/presentation.xml.rels", "ppt/");
    // The later of the two entries named a wins, and its target has already been resolved against
    // "ppt/".
    EXPECT_EQ(table, (std::map<std::string, std::string>{{"a", "ppt/slides/y.xml"}}));
}

TEST(PPTXDriver, AlternateContentTakesItsFallback) {
    // The first block offers both branches and the second has a Choice alone. The mc prefix is
    // bound to a made-up URI, so the match cannot depend on the namespace's real address.
    const std::string tree = "<mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice>" + textBox("choice") +
                             "</mc:Choice><mc:Fallback>" + textBox("fallback") + "</mc:Fallback></mc:AlternateContent>"
                             "<mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice>" + textBox("only choice") +
                             "</mc:Choice></mc:AlternateContent>";
    auto imp = importer(pptxtest::deck({pptxtest::slideXml(tree)}));
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    const JSONValue::Array& annots = *slides[0].find("annots")->ifArray();
    // One object per block: reading both branches of the first would give three, and insisting on
    // a Fallback would give one.
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(*annots[0].ifObject()->find("text")->ifString(), "fallback");
    EXPECT_EQ(*annots[1].ifObject()->find("text")->ifString(), "only choice");
}

TEST(PPTXDriver, AGroupFillComesFromTheInnermostGroupWithAColour) {
    const std::string grpFill = "<a:grpFill/>";
    // The first shape sits in a noFill group inside a coloured one, the second in a coloured group
    // inside that same outer group, and the third outside all groups.
    const std::string tree =
        "<p:grpSp><p:grpSpPr><a:solidFill><a:srgbClr val=\"112233\"/></a:solidFill></p:grpSpPr>"
        "<p:grpSp><p:grpSpPr><a:noFill/></p:grpSpPr>" + rectShape(grpFill) + "</p:grpSp>"
        "<p:grpSp><p:grpSpPr><a:solidFill><a:srgbClr val=\"aabbcc\"/></a:solidFill></p:grpSpPr>" + rectShape(grpFill) +
        "</p:grpSp></p:grpSp>" + rectShape(grpFill);
    auto imp = importer(pptxtest::deck({pptxtest::slideXml(tree)}));
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    const JSONValue::Array& annots = *slides[0].find("annots")->ifArray();
    ASSERT_EQ(annots.size(), 3u);
    // The noFill group gives no colour, so the search goes on outwards and finds 112233. For the
    // second shape the inner aabbcc wins, and the colour comes out in upper case.
    EXPECT_EQ(*annots[0].ifObject()->find("fillColor")->ifString(), "#112233");
    EXPECT_EQ(*annots[1].ifObject()->find("fillColor")->ifString(), "#AABBCC");
    EXPECT_EQ(*annots[2].ifObject()->find("fillColor")->ifString(), "transparent");
    // Each group must take its entry off again when the walk leaves it. A leftover entry would
    // colour later shapes with the fill of a group that is already closed.
    EXPECT_TRUE(imp->groupFillStack.empty());
}

// A file may nest groups as deep as it likes; the walk must not follow it
// down the stack.
TEST(PPTXDriver, DeeplyNestedGroupsStopAtTheDepthCap) {
    std::string tree;
    const int depth = 5000;
    for (int i = 0; i < depth; ++i) tree += "<p:grpSp>";
    tree += rectShape("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>");
    for (int i = 0; i < depth; ++i) tree += "</p:grpSp>";
    // The green shape stands before the nest and outside it, so it shows that reaching the cap
    // drops the deep branch without losing its siblings.
    tree = rectShape("<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>") + tree;

    PPTXImportLimits deepParse;
    // The XML parser has a depth cap of its own. It is raised well above the 5000 groups so that
    // the tree reaches the group walk, whose separate cap is the one under test.
    deepParse.xml.maxDepth = 20000;
    auto imp = importer(pptxtest::deck({pptxtest::slideXml(tree)}), deepParse);
    ASSERT_TRUE(imp);
    auto slides = imp->importSlide(0, 0, false);
    ASSERT_EQ(slides.size(), 1u);
    // The one object is the green square; the red one, 5000 groups down, is not reached.
    EXPECT_EQ(slides[0].find("annots")->ifArray()->size(), 1u);

    // With the default caps the part is refused as a whole.
    auto strict = importer(pptxtest::deck({pptxtest::slideXml(tree)}));
    ASSERT_TRUE(strict);
    // Here the green square is lost as well, because the parser refuses the slide before any shape
    // is read.
    EXPECT_TRUE(strict->importSlide(0, 0, false).empty());

    // Shallow nesting imports both shapes.
    std::string shallow = "<p:grpSp><p:grpSp>" + rectShape("") + "</p:grpSp></p:grpSp>" + rectShape("");
    auto ok = importer(pptxtest::deck({pptxtest::slideXml(shallow)}));
    EXPECT_EQ(ok->importSlide(0, 0, false)[0].find("annots")->ifArray()->size(), 2u);
}

TEST(PPTXDriver, LayoutMasterAndThemeAreParsedOncePerImport) {
    const std::string layoutRels = pptxtest::relsXml({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}});
    const std::string masterRels = pptxtest::relsXml({{"rId1", "theme", "../theme/theme1.xml"}});
    const std::string slideRels = pptxtest::relsXml({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}});
    // All twenty slides lead to the same layout, master and theme, so any repeated parsing shows
    // up multiplied in the count below.
    std::vector<std::string> slides(20, pptxtest::slideXml(textBox("x")));
    auto items = pptxtest::deck(slides);
    // Slide parts are numbered from 1, so i starts there and runs up to and including the size.
    for (size_t i = 1; i <= slides.size(); ++i)
        items.emplace_back("ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels", slideRels);
    items.emplace_back("ppt/slideLayouts/slideLayout1.xml", pptxtest::slideXml(""));
    items.emplace_back("ppt/slideLayouts/_rels/slideLayout1.xml.rels", layoutRels);
    items.emplace_back("ppt/slideMasters/slideMaster1.xml", pptxtest::slideXml(""));
    items.emplace_back("ppt/slideMasters/_rels/slideMaster1.xml.rels", masterRels);
    items.emplace_back("ppt/theme/theme1.xml", "<a:theme " + std::string(pptxtest::kNs) + "/>");
    auto imp = importer(items);
    ASSERT_TRUE(imp);
    EXPECT_EQ(imp->importSlide(0, 0, false).size(), 20u);
    // presentation + its rels + 20 slides and their rels + layout, master,
    // theme and their rels.
    EXPECT_EQ(imp->partsParsed(), 2u + 40u + 5u);
}

TEST(PPTXDriver, CroppingKeepsAtLeastOnePixel) {
    std::vector<uint8_t> px(4 * 3 * 4);
    // Each byte holds its own index, so the values in a result tell which source pixel they came
    // from.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i);
    // The left and right crops add up to 1.2 of the width, so by plain arithmetic nothing would
    // remain. The result is held at one pixel, since an image of zero width or height could not be
    // used.
    const auto all = OrvPPTXImport::cropRGBA(px, 4, 3, 0.6, 0.5, 0.6, 0.5);
    ASSERT_TRUE(all);
    EXPECT_EQ(std::get<1>(*all), 1);
    EXPECT_EQ(std::get<2>(*all), 1);
    // x0 = round(2.4) = 2, y0 = round(1.5) = 2.
    EXPECT_EQ(std::get<0>(*all), (std::vector<uint8_t>{40, 41, 42, 43}));

    const auto half = OrvPPTXImport::cropRGBA(px, 4, 3, 0.5, 0, 0, 0);
    ASSERT_TRUE(half);
    EXPECT_EQ(std::get<1>(*half), 2);
    EXPECT_EQ(std::get<2>(*half), 3);
    // Half of four columns is cut from the left, so the first pixel kept is column 2 of row 0, at
    // byte 2 × 4 = 8.
    EXPECT_EQ(std::get<0>(*half)[0], 8);
    // A width of 5 would need 5 × 3 × 4 = 60 bytes and the buffer has 48, so the crop is refused
    // rather than read past the end. A zero width is refused too.
    EXPECT_FALSE(OrvPPTXImport::cropRGBA(px, 5, 3, 0, 0, 0, 0));
    EXPECT_FALSE(OrvPPTXImport::cropRGBA(px, 0, 3, 0, 0, 0, 0));
}

TEST(PPTXDriver, PackagesThatCannotBeIndexedGiveNoImporter) {
    EXPECT_FALSE(OrvPPTXImport::create(pptxtest::bytes("plain text")));
    EXPECT_FALSE(OrvPPTXImport::create({}));
    // A readable zip without slides is a different case from unreadable bytes: it does give an
    // importer, and the import is simply empty.
    auto empty = importer({{"docProps/app.xml", "<x/>"}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->importSlide(0, 0, false).empty());
}

}  // namespace

namespace {

// Numbers that are finite in the file can overflow once scaled: such an
// object is left out rather than handed on with an infinity in it.
TEST(PPTXDriver, ObjectsWhoseNumbersOverflowAreLeftOut) {
    // Every number here fits a double, and the overflow comes from combining them. The group
    // scales x by 1e300 / 1e-5 = 1e305, and the child's offset of 1e300 EMU is about 7.9e295
    // points, so the product is far beyond the largest double, about 1.8e308.
    const std::string huge =
        "<p:grpSp><p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1e300\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/>"
        "<a:chExt cx=\"1e-5\" cy=\"1\"/></a:xfrm></p:grpSpPr><p:sp><p:spPr><a:xfrm><a:off x=\"1e300\" y=\"0\"/>"
        "<a:ext cx=\"1\" cy=\"1\"/></a:xfrm></p:spPr></p:sp></p:grpSp>";
    auto imp = importer(pptxtest::deck({pptxtest::slideXml(huge + rectShape(""))}));
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    // What remains is the ordinary square added after the group, so one overflowing object does
    // not cost the slide its others.
    EXPECT_EQ(slides[0].find("annots")->ifArray()->size(), 1u);
}

}  // namespace

namespace {

// A slide with more objects than the budget keeps the first ones and names
// how many it left out; a slide within the budget reports nothing.
TEST(PPTXDriver, ASlideCutByTheObjectBudgetNamesWhatItLeftOut) {
    std::string tree;
    // Seven squares in a row, each shifted by its own width of 10 points, against a budget of
    // five.
    for (int i = 0; i < 7; ++i) tree += rectShape("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>", i * 127000);
    PPTXImportLimits limits;
    limits.maxObjectsPerSlide = 5;
    auto imp = importer(pptxtest::deck({pptxtest::slideXml(tree), pptxtest::slideXml(rectShape(""))}), limits);
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_EQ(slides[0].find("annots")->ifArray()->size(), 5u);
    const ImportReport report = ImportReport::fromJSON(slides[0].find(kImportReportKey));
    // The omitted objects are gathered into one entry with a count of 7 − 5 = 2, not one entry
    // apiece. The page is counted from 1.
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_EQ(report.entries()[0].kind, ImportOmissionKind::objectBudget);
    EXPECT_EQ(report.entries()[0].count, 2);
    EXPECT_EQ(report.entries()[0].page, 1);
    EXPECT_EQ(report.entries()[0].detail, "objects past 5");
    // For a slide within the budget the key is missing altogether, so a reader must test for null
    // before using it.
    EXPECT_EQ(slides[1].find(kImportReportKey), nullptr);
}

}  // namespace
