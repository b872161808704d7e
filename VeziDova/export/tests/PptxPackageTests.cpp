// ctest-labels: export
#include "VeziDova/export/PptxPackage.h"

#include "VeziDova/codecs/PPTXMiniZip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

namespace {

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
    return v;
}

// The entries of a stored archive in file order, read from the local headers
// alone; a malformed archive fails the test.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::vector<uint8_t>& zip) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at + 4 <= zip.size() && le(zip, at, 4) == 0x04034B50u) {
        EXPECT_EQ(le(zip, at + 8, 2), 0u) << "stored";
        const size_t size = le(zip, at + 18, 4);
        EXPECT_EQ(le(zip, at + 22, 4), size) << "stored size equals the size";
        const size_t nameLength = le(zip, at + 26, 2);
        const size_t extraLength = le(zip, at + 28, 2);
        const size_t data = at + 30 + nameLength + extraLength;
        if (data + size > zip.size()) {
            ADD_FAILURE() << "entry runs past the end";
            break;
        }
        out.emplace_back(std::string(zip.begin() + static_cast<ptrdiff_t>(at + 30),
                                     zip.begin() + static_cast<ptrdiff_t>(at + 30 + nameLength)),
                         std::string(zip.begin() + static_cast<ptrdiff_t>(data),
                                     zip.begin() + static_cast<ptrdiff_t>(data + size)));
        at = data + size;
    }
    EXPECT_EQ(le(zip, at, 4), 0x02014B50u) << "the central directory follows the last entry";
    return out;
}

std::map<std::string, std::string> byName(const std::vector<std::pair<std::string, std::string>>& entries) {
    return {entries.begin(), entries.end()};
}

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> out;
    for (const auto& [name, data] : entries) out.push_back(name);
    return out;
}

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kPmlNamespaces =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const std::string kRelsRoot =
    kDecl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kEmptyGroup =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";
const std::string kFixedDefaults =
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
const std::string kFixedOverrides =
    "<Override PartName=\"/ppt/presentation.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
    "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml\"/>"
    "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml\"/>"
    "<Override PartName=\"/ppt/theme/theme1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
const std::string kSlideContentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

const std::vector<std::string> kFixedNames = {
    "[Content_Types].xml",
    "_rels/.rels",
    "docProps/core.xml",
    "docProps/app.xml",
    "ppt/presentation.xml",
    "ppt/_rels/presentation.xml.rels",
    "ppt/theme/theme1.xml",
    "ppt/slideMasters/slideMaster1.xml",
    "ppt/slideMasters/_rels/slideMaster1.xml.rels",
    "ppt/slideLayouts/slideLayout1.xml",
    "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
};

TEST(PptxPackage, EmptyPackageHasTheElevenFixedParts) {
    const auto entries = entriesOf(PptxPackage::write({}, {}));
    EXPECT_EQ(namesOf(entries), kFixedNames);
    auto part = byName(entries);

    EXPECT_EQ(part["[Content_Types].xml"],
              kDecl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
                  kFixedDefaults + kFixedOverrides + "</Types>");
    EXPECT_EQ(part["_rels/.rels"],
              kRelsRoot + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                  "officeDocument\" Target=\"ppt/presentation.xml\"/><Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
                  "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"" +
                  kRelType + "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
    EXPECT_EQ(part["docProps/core.xml"],
              kDecl +
                  "<cp:coreProperties "
                  "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Orvanta Layout</dc:title>"
                  "<dc:creator>Orvanta</dc:creator><cp:lastModifiedBy>Orvanta</cp:lastModifiedBy>"
                  "</cp:coreProperties>");
    EXPECT_EQ(part["docProps/app.xml"],
              kDecl +
                  "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                  "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                  "<Slides>0</Slides><Application>Orvanta</Application></Properties>");
    EXPECT_EQ(part["ppt/presentation.xml"],
              kDecl + "<p:presentation" + kPmlNamespaces +
                  "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                  "<p:sldIdLst></p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"5143500\"/>"
                  "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>");
    EXPECT_EQ(part["ppt/_rels/presentation.xml.rels"],
              kRelsRoot + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                  "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/></Relationships>");
    EXPECT_EQ(part["ppt/slideMasters/slideMaster1.xml"],
              kDecl + "<p:sldMaster" + kPmlNamespaces +
                  "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>" +
                  kEmptyGroup +
                  "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" "
                  "accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
                  "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>"
                  "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
                  "</p:sldMaster>");
    EXPECT_EQ(part["ppt/slideMasters/_rels/slideMaster1.xml.rels"],
              kRelsRoot + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                  "slideLayout\" Target=\"../slideLayouts/slideLayout1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                  kRelType + "theme\" Target=\"../theme/theme1.xml\"/></Relationships>");
    EXPECT_EQ(part["ppt/slideLayouts/slideLayout1.xml"],
              kDecl + "<p:sldLayout" + kPmlNamespaces + " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\">" +
                  "<p:spTree>" + kEmptyGroup +
                  "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>");
    EXPECT_EQ(part["ppt/slideLayouts/_rels/slideLayout1.xml.rels"],
              kRelsRoot + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                  "slideMaster\" Target=\"../slideMasters/slideMaster1.xml\"/></Relationships>");

    // Every part has the declaration and its own single line feed.
    for (const auto& [name, text] : entries) {
        EXPECT_EQ(text.rfind(kDecl, 0), 0u) << name;
        EXPECT_EQ(count(text, "\n"), 1u) << name;
    }
}

TEST(PptxPackage, ThemeSchemes) {
    const std::string theme = byName(entriesOf(PptxPackage::write({}, {})))["ppt/theme/theme1.xml"];
    EXPECT_EQ(theme.rfind(kDecl + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                  "name=\"Orvanta Theme\"><a:themeElements><a:clrScheme name=\"Orvanta\">"
                                  "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
                                  "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
                                  "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>",
                          0),
              0u)
        << theme;
    const char* pieces[] = {
        "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"2F6FED\"/></a:accent1>"
        "<a:accent2><a:srgbClr val=\"E8453C\"/></a:accent2><a:accent3><a:srgbClr val=\"1AA06D\"/></a:accent3>"
        "<a:accent4><a:srgbClr val=\"F0A000\"/></a:accent4><a:accent5><a:srgbClr val=\"9B59B6\"/></a:accent5>"
        "<a:accent6><a:srgbClr val=\"16A2B8\"/></a:accent6><a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink>"
        "<a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme>",
        "<a:fontScheme name=\"Orvanta\"><a:majorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"Meiryo\"/>"
        "<a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/><a:ea typeface=\"Meiryo\"/>"
        "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme>",
        "<a:lnStyleLst><a:ln w=\"6350\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
        "<a:ln w=\"12700\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>"
        "<a:ln w=\"19050\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst>",
        "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/>"
        "</a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>",
        "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>",
    };
    for (const char* piece : pieces) EXPECT_NE(theme.find(piece), std::string::npos) << piece;
    EXPECT_EQ(count(theme, "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"), 9u);
}

// Two slides of different sizes with pictures: the package lists both, in
// order, with their relationships and every medium, and takes the first
// slide's size.
TEST(PptxPackage, TwoSlidesWithMedia) {
    auto first = PptxSlideBuilder::create(794, 1123, 1);
    first->addPictureWithSvg(0, 0, 100, 100, 0, "s0_image1.png", "s0_image1.svg");
    auto second = PptxSlideBuilder::create(960, 540, 2);
    second->addPicture(1, 2, 3, 4, 0, "s1_image1.jpeg", false, false, std::nullopt);
    second->addPicture(1, 2, 3, 4, 0, "s1_image2.JPG", false, false, std::nullopt);
    const PptxPackage::Media media = {
        {"s0_image1.png", bytes("\x89PNG raster")},
        {"s0_image1.svg", bytes("<svg/>")},
        {"s1_image1.jpeg", bytes(std::string("\xFF\xD8\0jpeg", 7))},
        {"s1_image2.JPG", bytes("\xFF\xD8 jpg")},
    };

    const auto entries = entriesOf(PptxPackage::write({first, second}, media));
    std::vector<std::string> want = kFixedNames;
    for (const char* name : {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide2.xml",
                             "ppt/slides/_rels/slide2.xml.rels"})
        want.push_back(name);
    const std::vector<std::string> names = namesOf(entries);
    ASSERT_EQ(names.size(), want.size() + media.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<ptrdiff_t>(want.size())), want);

    auto part = byName(entries);
    EXPECT_EQ(part["ppt/slides/slide1.xml"], first->slideXml());
    EXPECT_EQ(part["ppt/slides/_rels/slide1.xml.rels"], first->relationshipsXml());
    EXPECT_EQ(part["ppt/slides/slide2.xml"], second->slideXml());
    EXPECT_EQ(part["ppt/slides/_rels/slide2.xml.rels"], second->relationshipsXml());
    for (const auto& [name, data] : media)
        EXPECT_EQ(part["ppt/media/" + name], std::string(data.begin(), data.end())) << name;

    EXPECT_EQ(part["[Content_Types].xml"],
              kDecl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
                  kFixedDefaults +
                  "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                  "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                  "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                  "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>" +
                  kFixedOverrides + "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"" +
                  kSlideContentType + "\"/><Override PartName=\"/ppt/slides/slide2.xml\" ContentType=\"" +
                  kSlideContentType + "\"/></Types>");
    EXPECT_EQ(part["ppt/presentation.xml"],
              kDecl + "<p:presentation" + kPmlNamespaces +
                  "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                  "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/></p:sldIdLst>"
                  "<p:sldSz cx=\"7562850\" cy=\"10696575\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
                  "</p:presentation>");
    EXPECT_EQ(part["ppt/_rels/presentation.xml.rels"],
              kRelsRoot + "<Relationship Id=\"rId1\" Type=\"" + kRelType +
                  "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                  kRelType + "slide\" Target=\"slides/slide1.xml\"/><Relationship Id=\"rId3\" Type=\"" + kRelType +
                  "slide\" Target=\"slides/slide2.xml\"/></Relationships>");
    EXPECT_NE(part["docProps/app.xml"].find("<Slides>2</Slides><Application>Orvanta</Application></Properties>"),
              std::string::npos);

    // Writing again from the same builders gives the same bytes.
    EXPECT_EQ(PptxPackage::write({first, second}, media), PptxPackage::write({first, second}, media));
}

TEST(PptxPackage, SlideSize) {
    struct Case {
        const char* what;
        double w, h, scale;
        std::string size;
    };
    const Case cases[] = {
        {"A4 portrait", 794, 1123, 1, "cx=\"7562850\" cy=\"10696575\""},
        {"scaled, halves away from zero", 0.5, 1, 1.5, "cx=\"7144\" cy=\"14288\""},  // 7143.75, 14287.5
        {"not finite falls back", std::nan(""), 540, 1, "cx=\"9144000\" cy=\"5143500\""},
        {"beyond 64 bits falls back", 1e300, 540, 1, "cx=\"9144000\" cy=\"5143500\""},
    };
    for (const Case& c : cases) {
        const auto part = byName(entriesOf(PptxPackage::write({PptxSlideBuilder::create(c.w, c.h, c.scale)}, {})));
        EXPECT_NE(part.at("ppt/presentation.xml").find("<p:sldSz " + c.size + "/>"), std::string::npos)
            << c.what << "\n" << part.at("ppt/presentation.xml");
    }
}

TEST(PptxPackage, ImageDefaultsFollowTheMediaExtensions) {
    const std::string png = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    const std::string jpeg = "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    const std::string jpg = "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>";
    const std::string gif = "<Default Extension=\"gif\" ContentType=\"image/gif\"/>";
    const std::string svg = "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>";
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string defaults;
    };
    const Case cases[] = {
        {"upper-case PNG", {"A.PNG"}, png},
        {"jpg and jpeg", {"a.jpg", "b.jpeg", "c.JPEG"}, jpeg + jpg},
        {"jpeg alone", {"b.jpeg"}, jpeg},
        {"gif and svg", {"x.svg", "y.gif"}, gif + svg},
        {"no extension, unknown extension, dot only in a folder", {"noext", "a.tiff", "dir.png/file", "z."}, ""},
    };
    for (const Case& c : cases) {
        PptxPackage::Media media;
        for (const std::string& name : c.names) media[name] = bytes("x");
        const auto entries = entriesOf(PptxPackage::write({}, media));
        auto part = byName(entries);
        const std::string& types = part["[Content_Types].xml"];
        EXPECT_NE(types.find(kFixedDefaults + c.defaults + "<Override "), std::string::npos) << c.what << "\n" << types;
        // Media entries keep their names unchanged.
        for (const std::string& name : c.names) EXPECT_EQ(part.count("ppt/media/" + name), 1u) << name;
    }
}

TEST(PptxPackage, MediaExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "png"},     {"A.PNG", "png"},   {"x.tar.GZ", "gz"}, {"noext", ""},
        {"dir.v2/file", ""}, {"dir/f.Svg", "svg"}, {"trailing.", ""}, {"", ""},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(PptxPackage::mediaExtension(name), want) << name;
}

TEST(PptxPackage, AbsentSlideIsWrittenEmpty) {
    auto second = PptxSlideBuilder::create(10, 10, 1);
    second->addPicture(0, 0, 1, 1, 0, "a.png", false, false, std::nullopt);
    const auto part = byName(entriesOf(PptxPackage::write({nullptr, second}, {{"a.png", bytes("p")}})));
    const PptxSlideBuilder empty(960, 540, 1);
    EXPECT_EQ(part.at("ppt/slides/slide1.xml"), empty.slideXml());
    EXPECT_EQ(part.at("ppt/slides/_rels/slide1.xml.rels"), empty.relationshipsXml());
    EXPECT_EQ(part.at("ppt/slides/slide2.xml"), second->slideXml());
    EXPECT_NE(part.at("ppt/presentation.xml").find("<p:sldSz cx=\"9144000\" cy=\"5143500\"/>"), std::string::npos);
}

// An independent reader opens the archive, every XML part parses, every part
// has a content type, and every image a slide refers to is in the package.
TEST(PptxPackage, UnzipAndXmllintAcceptThePackage) {
    ORV_REQUIRE_PROGRAM("unzip");
    ORV_REQUIRE_PROGRAM("xmllint");
    testsupport::ScratchDir dir("pptx");
    ASSERT_TRUE(dir.ok());

    auto first = PptxSlideBuilder::create(800, 600, 1.25);
    first->addPictureWithSvg(0, 0, 100, 100, 30, "s0_image1.png", "s0_image1.svg");
    Gloss gloss;
    gloss.color = "#ff0";
    gloss.sizePt = 2;
    first->addTextBox(10, 10, 100, 20, 0, "center", false, std::string("#000"),
                      {{PptxSlideBuilder::TextRun{"日本語 & <x>", {}, true, false, "double", 12, "sup", {}}}}, {}, gloss);
    auto second = PptxSlideBuilder::create(800, 600, 1.25);
    const std::string outer = second->takeBody();
    second->addShape("ellipse", 0, 0, 10, 10, 0, "#f00", 0.5, std::string("#000"), 1.0, 1);
    second->addLine(0, 0, 10, 10, std::string("#000"), 1.0, 1, true, false, "triangle", "med", std::string("dash"));
    second->closeGroup(outer, 0, 0, 10, 10);
    second->addPicture(0, 0, 10, 10, 0, "s1_image1.jpg", false, false, 0.5);
    const PptxPackage::Media media = {
        {"s0_image1.png", bytes("png")}, {"s0_image1.svg", bytes("<svg/>")}, {"s1_image1.jpg", bytes("jpg")}};

    const auto zip = PptxPackage::write({first, second}, media);
    const auto path = dir.write("out.pptx", std::span<const uint8_t>(zip));
    const auto test = testsupport::run(*testsupport::findProgram("unzip"), {"-tq", path.string()});
    EXPECT_EQ(test.exitCode, 0) << test.both();
    const auto list = testsupport::run(*testsupport::findProgram("unzip"), {"-Z1", path.string()});
    EXPECT_EQ(list.exitCode, 0) << list.both();

    const auto entries = entriesOf(zip);
    std::string listed;
    for (const auto& [name, data] : entries) listed += name + "\n";
    EXPECT_EQ(list.both(), listed);

    auto part = byName(entries);
    const std::string& types = part["[Content_Types].xml"];
    std::set<std::string> defaults;
    for (size_t at = types.find("<Default Extension=\""); at != std::string::npos;
         at = types.find("<Default Extension=\"", at + 1)) {
        const size_t from = at + 20;
        defaults.insert(types.substr(from, types.find('"', from) - from));
    }
    int file = 0;
    for (const auto& [name, data] : entries) {
        const bool overridden = types.find("PartName=\"/" + name + "\"") != std::string::npos;
        EXPECT_TRUE(overridden || defaults.contains(PptxPackage::mediaExtension(name))) << name << " has no type";
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        const auto xmlPath = dir.write("part" + std::to_string(file++) + ".xml", data);
        const auto r = testsupport::run(*testsupport::findProgram("xmllint"), {"--noout", xmlPath.string()});
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.both() << "\n" << data;
    }
    for (const auto& slide : {first, second})
        for (const auto& rel : slide->imageRelTargets)
            EXPECT_EQ(part.count("ppt/media/" + rel.target.substr(9)), 1u) << rel.target;
}

}  // namespace

// The package written as it is made holds the parts write() gives, byte for
// byte, each slide and medium out when added and the parts naming them all
// after the last slide; readers take it (unzip, our own reader).
TEST(PptxPackage, StreamedPackageHoldsTheSameParts) {
    auto first = PptxSlideBuilder::create(794, 1123, 1);
    first->addPicture(1, 2, 3, 4, 0, "s0_image1.png", false, false, std::nullopt);
    auto second = PptxSlideBuilder::create(960, 540, 2);
    second->addPicture(1, 2, 3, 4, 0, "s1_image1.gif", false, false, std::nullopt);
    const PptxPackage::Media media = {{"s0_image1.png", bytes("\x89PNG raster")}, {"s1_image1.gif", bytes("GIF89a")}};
    const auto whole = entriesOf(PptxPackage::write({first, nullptr, second}, media));

    std::vector<uint8_t> streamed;
    PptxPackage::StreamWriter package([&](std::span<const uint8_t> piece) {
        streamed.insert(streamed.end(), piece.begin(), piece.end());
    });
    package.addSlide(first.get());
    package.addMedium("s0_image1.png", media.at("s0_image1.png"));
    const size_t afterFirst = streamed.size();
    package.addSlide(nullptr);
    package.addSlide(second.get());
    package.addMedium("s1_image1.gif", media.at("s1_image1.gif"));
    EXPECT_EQ(package.slideCount(), 3u);
    package.finish();

    const auto entries = entriesOf(streamed);
    EXPECT_EQ(byName(entries), byName(whole));
    EXPECT_EQ(entries.size(), whole.size());
    const std::string out(streamed.begin(), streamed.begin() + static_cast<ptrdiff_t>(afterFirst));
    EXPECT_NE(out.find("ppt/slides/_rels/slide1.xml.rels"), std::string::npos) << "the first slide is out";
    EXPECT_NE(out.find("\x89PNG raster"), std::string::npos) << "and its picture";
    EXPECT_EQ(out.find("[Content_Types].xml"), std::string::npos);
    EXPECT_EQ(entries.back().first, kFixedNames.back()) << "the presentation's own parts come last";
    ASSERT_TRUE(PPTXMiniZip::init(streamed));
    EXPECT_TRUE(PPTXMiniZip::init(streamed)->entries().contains("ppt/slides/slide3.xml"));

    ORV_REQUIRE_PROGRAM("unzip");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const auto r = testsupport::runShell("unzip -t " + testsupport::shellQuoted(dir.write("streamed.pptx", streamed)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
