// ctest-labels: pptx
// Real presentations, read in place from the cache tools/testdata-pptx.sh
// unpacks them into, and packages our own exporter writes. The pinned values
// were read off the slide XML itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/export/PptxPackage.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace {

namespace fs = std::filesystem;

fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

const fs::path kOfficer = "usr/lib/R/site-library/officer";

// Passing 0, 0 and false brings in the whole deck: three slides and four in the tests below. A
// file that cannot be read and a package that create refuses both give an empty list, so callers
// check the number of slides before indexing. parsed is written only after a successful import,
// and the caller has to give it a starting value.
std::vector<JSONObject> importFile(const fs::path& file, size_t* parsed = nullptr) {
    const std::optional<std::string> bytes = base::readFile(file);
    if (!bytes) return {};
    auto imp = OrvPPTXImport::create(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!imp) return {};
    auto slides = imp->importSlide(0, 0, false);
    // The count is read after importSlide so that it includes the parts parsed while the slides
    // were converted.
    if (parsed) *parsed = imp->partsParsed();
    return slides;
}

// Returns a reference into the slide, so the slide must outlive it; passing a temporary and
// keeping the result would leave it dangling.
const JSONValue::Array& annots(const JSONObject& slide) { return *slide.find("annots")->ifArray(); }
// A missing key and a value that is not a string both read as "", so comparing with a non-empty
// text also proves that the key is there.
std::string str(const JSONValue& o, const char* key) {
    const JSONValue* v = o.ifObject()->find(key);
    return v && v->ifString() ? *v->ifString() : "";
}
// Unlike str, this needs the value to be an object in which the key holds a number.
double num(const JSONValue& o, const char* key) { return *o.ifObject()->find(key)->ifNumber(); }

std::vector<std::string> texts(const JSONObject& slide) {
    std::vector<std::string> out;
    for (const JSONValue& a : annots(slide))
        if (str(a, "type") == "text") out.push_back(str(a, "text"));
    return out;
}
size_t countOf(const JSONObject& slide, const char* type) {
    size_t n = 0;
    for (const JSONValue& a : annots(slide)) n += str(a, "type") == type ? 1 : 0;
    return n;
}

#define REQUIRE_FILE(path) ORV_REQUIRE(fs::exists(path), (path).string() + " is missing (run tools/testdata-pptx.sh)")

TEST(PPTXRealFiles, TheOfficerExampleImportsThreeSlidesWithTheirTables) {
    const fs::path file = pptxCache() / kOfficer / "doc_examples/example.pptx";
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 3u);
    for (const JSONObject& s : slides) {
        EXPECT_EQ(*s.find("width")->ifNumber(), 720);
        EXPECT_EQ(*s.find("height")->ifNumber(), 540);
    }
    // Slide 1: title, body, two bullets, a 5 × 3 table (15 cells, four
    // borders each, no fills), a caption; the picture has no frame of its own.
    EXPECT_EQ(annots(slides[0]).size(), 80u);
    // 15 cells with four borders make 60 lines, and the 20 texts below bring the slide to its 80
    // annotations.
    EXPECT_EQ(countOf(slides[0], "line"), 60u);
    EXPECT_EQ(countOf(slides[0], "rect"), 0u);
    // The order matters as well: the bullets follow the body they belong to, the cells run row by
    // row, and the caption ends the list.
    EXPECT_EQ(texts(slides[0]),
              (std::vector<std::string>{"Title", "A table \nand some text\nand some list (1)\nand some list (2)", "•",
                                        "•", "Header 1", "Header 2", "Header 3", "A", "12.23", "blah blah", "B",
                                        "1.23", "blah blah blah", "B", "9.0", "Salut", "C", "6", "Hello",
                                        "R logo"}));
    // Title, body and two bullets take indices 0 to 3, so the first cell's borders are 4 to 7 and
    // its text is 8.
    const JSONValue& header1 = annots(slides[0])[4 + 4];  // after its cell's four borders
    EXPECT_EQ(str(header1, "text"), "Header 1");
    // The table starts 36 pt from the left and 171.25 pt from the top. The cell's insets of 7.2
    // and 3.6 pt put the text at (43.2, 174.85).
    EXPECT_NEAR(num(header1, "x"), 457200.0 / 12700 + 7.2, 1e-9);
    EXPECT_NEAR(num(header1, "y"), 2174875.0 / 12700 + 3.6, 1e-9);
    const JSONValue& firstBorder = annots(slides[0])[4];
    EXPECT_EQ(str(firstBorder, "color"), "#808080");
    // This border runs down the cell, and its length is one fifth of the table's height because
    // there are five rows: 167.2 / 5 = 33.44 pt.
    EXPECT_NEAR(num(firstBorder, "y2") - num(firstBorder, "y"), 2123440.0 / 12700 / 5, 1e-9);
    // The body shrinks to 32.5 % with a 20 % line reduction.
    const JSONValue& body = annots(slides[0])[1];
    EXPECT_EQ(str(body, "lineSpacingMode"), "mult");
    // The reduction is taken from full line spacing: 100 % less 20 % gives 0.8.
    EXPECT_NEAR(num(body, "lineSpacing"), 0.8, 1e-12);

    // Slide 2: title, a body of six paragraphs and the numbers of its ordered list.
    EXPECT_EQ(texts(slides[1]),
              (std::vector<std::string>{"Hi",
                                        "This is \nan unordered\nlist of paragraphs\n\nThis is an ordered\nlist of "
                                        "paragraphs",
                                        "1.", "2."}));

    // Slide 3: a 5 × 5 table with one horizontal and three vertical merges:
    // 21 cells drawn, four texts.
    EXPECT_EQ(annots(slides[2]).size(), 88u);
    // 25 grid cells less the four that merges cover leave 21, with four borders each; the four
    // texts make up the 88.
    EXPECT_EQ(countOf(slides[2], "line"), 84u);
    EXPECT_EQ(texts(slides[2]), (std::vector<std::string>{"a", "d", "c", "b"}));
    // "a" spans two of the five 1645920-EMU columns.
    const JSONValue::Array& cells = annots(slides[2]);
    // The five cells of the first row have no text and take 20 entries, so index 20 is the first
    // border of "a" and 21 is the horizontal one measured here. An extra object in the first row
    // would shift this index.
    const JSONValue& aTop = cells[4 * 5 + 1];
    EXPECT_NEAR(num(aTop, "x2") - num(aTop, "x"), 2 * 1645920.0 / 12700, 1e-9);
}

TEST(PPTXRealFiles, TheOfficerTemplateHasLayoutsButNoSlide) {
    const fs::path file = pptxCache() / kOfficer / "template/template.pptx";
    REQUIRE_FILE(file);
    const std::optional<std::string> bytes = base::readFile(file);
    ASSERT_TRUE(bytes);
    // The package is opened here and not through importFile, whose empty list could also mean that
    // the file failed to open.
    auto imp = OrvPPTXImport::create(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(imp);
    EXPECT_TRUE(imp->importSlide(0, 0, false).empty());
}

TEST(PPTXRealFiles, TheReferenceDeckReadsTheSameStoredAndDeflated) {
    const fs::path stored = pptxCache() / "pandoc-reference-stored.pptx";
    const fs::path deflated = pptxCache() / "pandoc-reference-deflated.pptx";
    REQUIRE_FILE(stored);
    REQUIRE_FILE(deflated);
    // Only the stored deck is counted. The bound checked at the end is 2 + 8 + 8 + 3 = 21 parts;
    // parsing the shared master or theme again for every slide would push the count towards it or
    // past it.
    size_t parsed = 0;
    const auto a = importFile(stored, &parsed);
    const auto b = importFile(deflated);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    // Comparing the written JSON covers the whole slide, so any key that depends on how the
    // package was compressed shows up.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(writeJSON(JSONValue(a[i])), writeJSON(JSONValue(b[i]))) << "slide " << i + 1;
    EXPECT_EQ(*a[0].find("height")->ifNumber(), 405);
    EXPECT_EQ(texts(a[0]), (std::vector<std::string>{"Presentation Title", "Presentation Subtitle"}));
    EXPECT_EQ(texts(a[3]), (std::vector<std::string>{"Slide Title for Two-Content", "Some content on the left.",
                                                     "Some content on the right."}));
    // Four slides share one master and theme: presentation and its
    // relationships, four slides with theirs, the layouts used with theirs,
    // one master and its relationships, one theme.
    EXPECT_LE(parsed, 2u + 8u + 8u + 3u);
}

// Gives the fields the exported shapes share: a red stroke of 2 and a green fill. The callers
// below change what does not fit their type.
Annotation object(const char* type, double x, double y, double w, double h) {
    Annotation a;
    a.type = type;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = "#ff0000";
    a.size = 2;
    a.fillColor = "#00ff00";
    return a;
}

TEST(PPTXRealFiles, ExportedLayoutsImportBack) {
    // The builder's slide is 960 × 540 design pixels, which at 0.75 pt each should come back as
    // 720 × 405.
    auto builder = PptxSlideBuilder::create(960, 540, 1);
    Annotation rect = object("rect", 40, 80, 200, 100);
    Annotation ellipse = object("ellipse", 300, 60, 120, 80);
    Annotation line = object("line", 10, 20, 0, 0);
    // A line is given by its two end points, from (10, 20) to (110, 220), so its width and height
    // stay 0 and it has no fill.
    line.x2 = 110;
    line.y2 = 220;
    line.fillColor.reset();
    Annotation text = object("text", 500, 300, 0, 0);
    // With autoWidth the text has no box of its own, so width and height are unset instead of 0.
    text.w.reset();
    text.h.reset();
    text.text = "Round trip";
    text.size = 16;
    text.color = "#000000";
    text.fillColor = "transparent";
    text.autoWidth = true;
    // The order of this list is the order of drawing, and the kinds read back below have to follow
    // it.
    for (const Annotation& a : {rect, ellipse, line, text})
        ASSERT_TRUE(PPTXExport::appendNativeShape(*builder, a, 0, 0));
    const std::vector<uint8_t> package = PptxPackage::write({builder}, {});
    auto imp = OrvPPTXImport::create(package);
    ASSERT_TRUE(imp);
    const auto slides = imp->importSlide(0, 0, false);
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(*slides[0].find("width")->ifNumber(), 720);
    EXPECT_EQ(*slides[0].find("height")->ifNumber(), 405);
    const JSONValue::Array& got = annots(slides[0]);
    std::vector<std::string> kinds;
    for (const JSONValue& a : got) kinds.push_back(str(a, "type"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"rect", "ellipse", "line", "text"}));
    ASSERT_EQ(got.size(), 4u);
    // Design pixels are 0.75 pt; stroke widths and font sizes are points
    // on both sides.
    EXPECT_NEAR(num(got[0], "x"), 30, 0.01);
    EXPECT_NEAR(num(got[0], "y"), 60, 0.01);
    EXPECT_NEAR(num(got[0], "w"), 150, 0.01);
    EXPECT_NEAR(num(got[0], "h"), 75, 0.01);
    // The colours were exported in lower case and come back in upper case, so the comparison has
    // to use the importer's spelling.
    EXPECT_EQ(str(got[0], "fillColor"), "#00FF00");
    EXPECT_EQ(str(got[0], "color"), "#FF0000");
    EXPECT_NEAR(num(got[0], "size"), 2, 0.01);
    EXPECT_NEAR(num(got[1], "w"), 90, 0.01);
    // The end points survive as such and not only as a box: 10 × 0.75 = 7.5 for the start and 220
    // × 0.75 = 165 for the end.
    EXPECT_NEAR(num(got[2], "x"), 7.5, 0.01);
    EXPECT_NEAR(num(got[2], "y2"), 165, 0.01);
    EXPECT_EQ(str(got[3], "text"), "Round trip");
    EXPECT_NEAR(num(got[3], "size"), 16, 0.01);
}

}  // namespace
