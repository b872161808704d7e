// ctest-labels: pptx pptx-wild rtl
// Real presentations, read in place from the cache tools/testdata-pptx.sh
// unpacks them into, and packages our own exporter writes. The pinned values
// were read off the slide XML itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/export/PptxPackage.h"
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/layout/ImportPlacement.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace {

namespace fs = std::filesystem;

fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

const fs::path kOfficer = "usr/lib/R/site-library/officer";

// Stands in for the program's decoder: every raster picture comes in as
// 2 × 2 grey pixels, so that where it is placed can be seen.
std::optional<RgbaImageData> anyPicture(std::span<const uint8_t>, std::string_view) {
    return RgbaImageData{std::vector<uint8_t>(16, 128), 2, 2};
}

std::vector<JSONObject> importFile(const fs::path& file, size_t* parsed = nullptr,
                                   OrvPPTXImport::ImageDecode decode = {}) {
    const std::optional<std::string> bytes = base::readFile(file);
    if (!bytes) return {};
    auto imp = OrvPPTXImport::create(std::vector<uint8_t>(bytes->begin(), bytes->end()), std::move(decode));
    if (!imp) return {};
    auto slides = imp->importSlide(0, 0, false);
    if (parsed) *parsed = imp->partsParsed();
    return slides;
}

const JSONValue::Array& annots(const JSONObject& slide) { return *slide.find("annots")->ifArray(); }
std::string str(const JSONValue& o, const char* key) {
    const JSONValue* v = o.ifObject()->find(key);
    return v && v->ifString() ? *v->ifString() : "";
}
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
    const auto slides = importFile(file, nullptr, anyPicture);
    ASSERT_EQ(slides.size(), 3u);
    for (const JSONObject& s : slides) {
        EXPECT_EQ(*s.find("width")->ifNumber(), 720);
        EXPECT_EQ(*s.find("height")->ifNumber(), 540);
    }
    // Slide 1: title, body, two bullets, a 5 × 3 table (15 cells, each
    // filled by the table style, four borders each), a caption and the
    // picture of a picture placeholder. The master's background is plain
    // white, the page itself. The body's paragraphs stand on two list
    // levels, each indented by its own margin: one object each.
    EXPECT_EQ(annots(slides[0]).size(), 99u);
    EXPECT_EQ(countOf(slides[0], "line"), 60u);
    EXPECT_EQ(countOf(slides[0], "rect"), 15u);
    EXPECT_EQ(countOf(slides[0], "image"), 1u);
    EXPECT_EQ(texts(slides[0]),
              (std::vector<std::string>{"Title", "A table", "and some text", "and some list (1)", "and some list (2)",
                                        "•", "•", "Header 1", "Header 2", "Header 3", "A", "12.23", "blah blah", "B",
                                        "1.23", "blah blah blah", "B", "9.0", "Salut", "C", "6", "Hello",
                                        "R logo"}));
    const JSONValue& header1 = annots(slides[0])[7 + 5];  // after its cell's fill and four borders
    EXPECT_EQ(str(header1, "text"), "Header 1");
    EXPECT_NEAR(num(header1, "x"), 457200.0 / 12700 + 7.2, 1e-9);
    EXPECT_NEAR(num(header1, "y"), 2174875.0 / 12700 + 3.6, 1e-9);
    const JSONValue& firstBorder = annots(slides[0])[8];
    // The table style's borders are the theme's light colour, 1 pt.
    EXPECT_EQ(str(firstBorder, "color"), "#FFFFFF");
    EXPECT_NEAR(num(firstBorder, "size"), 1, 1e-9);
    EXPECT_NEAR(num(firstBorder, "y2") - num(firstBorder, "y"), 2123440.0 / 12700 / 5, 1e-9);
    // The table style (medium, accent 1) fills the header row with the
    // accent and bands the rows below it in two tints, mixed in linear
    // light (LibreOffice draws them #D0D8E7 and #E9ECF3).
    for (const auto& [index, color] : {std::pair{7, "#4F81BD"}, {7 + 6, "#4F81BD"}, {7 + 3 * 6, "#D0D8E8"},
                                       {7 + 6 * 6, "#E9EDF4"}, {7 + 9 * 6, "#D0D8E8"}}) {
        EXPECT_EQ(str(annots(slides[0])[static_cast<size_t>(index)], "type"), "rect") << index;
        EXPECT_EQ(str(annots(slides[0])[static_cast<size_t>(index)], "fillColor"), color) << index;
    }
    // The body shrinks to 32.5 % with a 20 % line reduction: its lines are
    // 0.8 of 1.2 times the shrunk size apart.
    const JSONValue& body = annots(slides[0])[1];
    EXPECT_EQ(str(body, "lineSpacingMode"), "pt");
    EXPECT_NEAR(num(body, "lineSpacingPt"), 0.8 * 1.2 * num(body, "size"), 1e-9);

    // Slide 2: title, a body of six paragraphs on three list levels (one
    // object each, the empty one left out), the bullets its levels take from
    // the master and the numbers of its ordered list.
    EXPECT_EQ(texts(slides[1]), (std::vector<std::string>{"Hi", "This is", "an unordered", "list of paragraphs",
                                                          "This is an ordered", "list of paragraphs", "•", "–", "•",
                                                          "1.", "2."}));
    // Each level takes its size from the master's body style, as LibreOffice
    // shows them: 32, 28 and 24 pt, and so do the bullets beside them.
    std::vector<double> sizes;
    for (const JSONValue& a : annots(slides[1]))
        if (str(a, "type") == "text") sizes.push_back(num(a, "size"));
    EXPECT_EQ(sizes, (std::vector<double>{44, 32, 28, 24, 32, 32, 32, 28, 24, 32, 32}));

    // Slide 3: a 5 × 5 table with one horizontal and three vertical merges:
    // 21 cells drawn, four texts.
    EXPECT_EQ(annots(slides[2]).size(), 109u);
    EXPECT_EQ(countOf(slides[2], "line"), 84u);
    EXPECT_EQ(texts(slides[2]), (std::vector<std::string>{"a", "d", "c", "b"}));
    // "a" spans two of the five 1645920-EMU columns.
    const JSONValue::Array& cells = annots(slides[2]);
    const JSONValue& aTop = cells[5 * 5 + 2];  // after five cells, its own fill and left side
    EXPECT_NEAR(num(aTop, "x2") - num(aTop, "x"), 2 * 1645920.0 / 12700, 1e-9);
}

TEST(PPTXRealFiles, TheOfficerTemplateHasLayoutsButNoSlide) {
    const fs::path file = pptxCache() / kOfficer / "template/template.pptx";
    REQUIRE_FILE(file);
    const std::optional<std::string> bytes = base::readFile(file);
    ASSERT_TRUE(bytes);
    auto imp = OrvPPTXImport::create(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(imp);
    EXPECT_TRUE(imp->importSlide(0, 0, false).empty());
}

TEST(PPTXRealFiles, TheReferenceDeckReadsTheSameStoredAndDeflated) {
    const fs::path stored = pptxCache() / "pandoc-reference-stored.pptx";
    const fs::path deflated = pptxCache() / "pandoc-reference-deflated.pptx";
    REQUIRE_FILE(stored);
    REQUIRE_FILE(deflated);
    size_t parsed = 0;
    const auto a = importFile(stored, &parsed);
    const auto b = importFile(deflated);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(writeJSON(JSONValue(a[i])), writeJSON(JSONValue(b[i]))) << "slide " << i + 1;
    EXPECT_EQ(*a[0].find("height")->ifNumber(), 405);
    EXPECT_EQ(texts(a[0]), (std::vector<std::string>{"Presentation Title", "Presentation Subtitle"}));
    // The two bodies show the master's bullets.
    EXPECT_EQ(texts(a[3]), (std::vector<std::string>{"Slide Title for Two-Content", "Some content on the left.", "•",
                                                     "Some content on the right.", "•"}));
    // Four slides share one master and theme: presentation and its
    // relationships, the table styles, four slides with theirs, the layouts
    // used with theirs, one master and its relationships, one theme.
    EXPECT_LE(parsed, 3u + 8u + 8u + 3u);
}

const JSONValue* firstOf(const JSONObject& slide, const char* type, std::string_view text = {}) {
    for (const JSONValue& a : annots(slide))
        if (str(a, "type") == type && (text.empty() || str(a, "text") == text)) return &a;
    return nullptr;
}

// The height, in points, the program lays an imported text object out in.
double laidHeightPt(const JSONValue& object) {
    JSONValue copy = object;
    coding::Path path;
    return TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(copy, path))).bh / (4.0 / 3.0);
}

TEST(PPTXRealFiles, PlaceholdersSitAndLookAsTheirLayoutAndMasterSay) {
    const fs::path file = pptxCache() / kOfficer / "doc_examples/example.pptx";
    REQUIRE_FILE(file);
    const auto slides = importFile(file, nullptr, anyPicture);
    ASSERT_EQ(slides.size(), 3u);
    // The title leaves everything to the master: a 648 × 90 pt box at
    // (36, 21.6), 44 pt centred text anchored in the middle, the theme's
    // heading font.
    const JSONValue* title = firstOf(slides[0], "text", "Title");
    ASSERT_TRUE(title);
    EXPECT_NEAR(num(*title, "size"), 44, 1e-9);
    EXPECT_EQ(str(*title, "textAlign"), "center");
    EXPECT_EQ(str(*title, "fontName"), "Calibri");
    EXPECT_NEAR(num(*title, "x"), 457200.0 / 12700 + 7.2, 1e-9);
    // Centred by the height its laid-out line takes.
    EXPECT_NEAR(num(*title, "y"), 274638.0 / 12700 + (1143000.0 / 12700 - laidHeightPt(*title)) / 2, 1e-9);
    EXPECT_NEAR(num(*title, "w"), 8229600.0 / 12700 - 2 * 7.2, 1e-9);
    // The caption's box is its layout placeholder's (index 3), 24 pt text
    // at the bottom of it.
    const JSONValue* caption = firstOf(slides[0], "text", "R logo");
    ASSERT_TRUE(caption);
    EXPECT_NEAR(num(*caption, "x"), 4645025.0 / 12700 + 7.2, 1e-9);
    EXPECT_NEAR(num(*caption, "y"), (1535113.0 + 639762) / 12700 - 3.6 - laidHeightPt(*caption), 1e-9);
    EXPECT_NEAR(laidHeightPt(*caption), 24 * 1.2, 2);
    // The picture of the picture placeholder (index 4, an empty spPr) fills
    // that placeholder's box.
    const JSONValue* picture = firstOf(slides[0], "image");
    ASSERT_TRUE(picture);
    EXPECT_NEAR(num(*picture, "x"), 4645025.0 / 12700, 1e-9);
    EXPECT_NEAR(num(*picture, "y"), 2174875.0 / 12700, 1e-9);
    EXPECT_NEAR(num(*picture, "w"), 4041775.0 / 12700, 1e-9);
    EXPECT_NEAR(num(*picture, "h"), 3951288.0 / 12700, 1e-9);
}

TEST(PPTXRealFiles, BodyPlaceholdersShowTheMastersBullets) {
    const fs::path file = pptxCache() / "pandoc-reference-deflated.pptx";
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 4u);
    const JSONValue* body = firstOf(slides[3], "text", "Some content on the left.");
    const JSONValue* bullet = firstOf(slides[3], "text", "•");
    ASSERT_TRUE(body && bullet);
    // The bullet hangs in the level's indent, on the text's first line.
    EXPECT_LT(num(*bullet, "x"), num(*body, "x") - 10);
    EXPECT_NEAR(num(*bullet, "y"), num(*body, "y"), 1);
    // The subtitle of the title slide turns bullets off in its layout.
    EXPECT_EQ(texts(slides[0]), (std::vector<std::string>{"Presentation Title", "Presentation Subtitle"}));
}

// Written by LibreOffice from tests/data/backgrounds-tables-charts.fodp.
const fs::path kLibreOfficeDeck = "libreoffice/backgrounds-tables-charts.pptx";

TEST(PPTXRealFiles, SlideBackgroundsLieBehindTheSlidesObjects) {
    const fs::path file = pptxCache() / kLibreOfficeDeck;
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 5u);
    for (size_t i : {0, 1}) {
        const JSONValue& bg = annots(slides[i])[0];
        EXPECT_EQ(str(bg, "type"), "rect");
        EXPECT_EQ(num(bg, "x"), 0);
        EXPECT_EQ(num(bg, "y"), 0);
        EXPECT_EQ(num(bg, "w"), *slides[i].find("width")->ifNumber());
        EXPECT_EQ(num(bg, "h"), *slides[i].find("height")->ifNumber());
        EXPECT_EQ(str(bg, "color"), "transparent");
        EXPECT_EQ(str(annots(slides[i])[1], "fillColor"), "#FFCC00");  // the shape, drawn over it
    }
    EXPECT_EQ(str(annots(slides[0])[0], "fillColor"), "#336699");
    const JSONObject* gradient = annots(slides[1])[0].ifObject()->find("fillGradient")->ifObject();
    ASSERT_TRUE(gradient);
    EXPECT_EQ(*gradient->find("type")->ifString(), "linear");
    EXPECT_EQ(*gradient->find("angle")->ifNumber(), 90);
    const JSONValue::Array& stops = *gradient->find("stops")->ifArray();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(str(stops[0], "color"), "#CC0000");
    EXPECT_EQ(str(stops[1], "color"), "#0033CC");
    // A slide without a background of its own or inherited has none.
    EXPECT_NE(str(annots(slides[2])[0], "fillColor"), "#336699");
}

TEST(PPTXRealFiles, TableRowsGrowToTheirText) {
    const fs::path file = pptxCache() / kLibreOfficeDeck;
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 5u);
    // The frame is 0.6 cm high for three rows of 20 pt text: each row is as
    // high as its text and margins, and the rows follow one another.
    std::vector<const JSONValue*> fills;
    for (const JSONValue& a : annots(slides[2]))
        if (str(a, "type") == "rect") fills.push_back(&a);
    ASSERT_EQ(fills.size(), 6u);
    const double line = 20 * 1.2, margins = 2 * 3.6;
    const double frameY = 720000.0 / 12700;
    EXPECT_NEAR(num(*fills[0], "y"), frameY, 1e-6);
    EXPECT_NEAR(num(*fills[0], "h"), line + margins, 1e-6);
    EXPECT_NEAR(num(*fills[2], "y"), frameY + line + margins, 1e-6);
    EXPECT_NEAR(num(*fills[4], "y"), frameY + 2 * (line + margins), 1e-6);
    EXPECT_NEAR(num(*fills[4], "h"), 2 * line + margins, 1e-6);  // two paragraphs
    EXPECT_EQ(str(*fills[0], "fillColor"), "#DDEEFF");
    const JSONValue* second = firstOf(slides[2], "text", "Second row");
    ASSERT_TRUE(second);
    EXPECT_NEAR(num(*second, "y"), frameY + line + margins + 3.6, 1e-6);
    // The cell's own left margin (90000 EMU) places the text.
    EXPECT_NEAR(num(*second, "x"), 720000.0 / 12700 + 90000.0 / 12700, 1e-6);
}

TEST(PPTXRealFiles, StackedColumnsStandOnOneAnother) {
    const fs::path file = pptxCache() / kLibreOfficeDeck;
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 5u);
    const std::vector<std::string> colors{"#004586", "#FF420E", "#579D1C"};
    // Values per quarter: (3, 4, 1), (5, 2, 3), (2, 6, 2).
    const std::vector<std::vector<double>> values{{3, 4, 1}, {5, 2, 3}, {2, 6, 2}};
    for (size_t s : {3, 4}) {
        const JSONValue::Array& a = annots(slides[s]);
        ASSERT_GE(a.size(), 9u);
        const double bottom = num(a[0], "y") + num(a[0], "h");
        double unit = 0;  // points per value (stacked) or per share (100 %)
        for (size_t q = 0; q < 3; ++q) {
            double total = 0;
            for (double v : values[q]) total += v;
            double top = bottom;
            for (size_t j = 0; j < 3; ++j) {
                const JSONValue& bar = a[q * 3 + j];
                EXPECT_EQ(str(bar, "fillColor"), colors[j]) << "slide " << s + 1;
                EXPECT_NEAR(num(bar, "x"), num(a[q * 3], "x"), 1e-9);
                EXPECT_NEAR(num(bar, "y") + num(bar, "h"), top, 1e-6) << "slide " << s + 1 << " bar " << q * 3 + j;
                const double share = s == 3 ? values[q][j] : values[q][j] / total;
                if (unit == 0) unit = num(bar, "h") / share;
                EXPECT_NEAR(num(bar, "h"), share * unit, 1e-6);
                top = num(bar, "y");
            }
        }
    }
    // Stacks of 8, 10 and 10 run the axis to 10; shares run it to 100 %.
    const std::vector<std::string> stackedLabels = texts(slides[3]);
    EXPECT_EQ(stackedLabels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    EXPECT_EQ(texts(slides[4]), (std::vector<std::string>{"0%", "20%", "40%", "60%", "80%", "100%"}));
    // Each label is wide enough for its digits and the sign, on one line.
    const JSONValue* hundred = firstOf(slides[4], "text", "100%");
    ASSERT_TRUE(hundred);
    EXPECT_GE(num(*hundred, "w"), OrvPPTXImport::estimatedTextWidth(num(*hundred, "size"), *hundred->ifObject()));
}

// The objects of a one-slide deck as the layout places them.
std::vector<Annotation> placedFirstSlide(const fs::path& file) {
    const auto slides = importFile(file);
    EXPECT_EQ(slides.size(), 1u);
    if (slides.empty()) return {};
    std::vector<JSONObject> dicts;
    for (const JSONValue& a : annots(slides[0])) dicts.push_back(*a.ifObject());
    return ImportPlacement::scalePageAnnotations(decodeImportedAnnotations(std::move(dicts)),
                                                 *slides[0].find("unitScale")->ifNumber());
}

// Written by LibreOffice from tests/data/wrapped-text.fodp.
TEST(PPTXRealFiles, TextBoxesBreakLinesBetweenWordsWhereLibreOfficeDoes) {
    const fs::path file = pptxCache() / "libreoffice/wrapped-text.pptx";
    REQUIRE_FILE(file);
    const std::vector<Annotation> placed = placedFirstSlide(file);
    // The lines of LibreOffice's own drawing of the deck it wrote (its PDF,
    // read back with pdftotext): after the spaces and the hyphens, never
    // inside a word.
    const std::vector<std::vector<std::string>> drawnByLibreOffice = {
        {"Character formatting (directly-", "applied) is kept when the", "deck is read back in."},
        {"Well-known", "state-of-the-art", "results, self-", "explanatory."},
    };
    ASSERT_EQ(placed.size(), drawnByLibreOffice.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        const TextLayout::Model model = TextLayout::makeTextLayoutModel(placed[i]);
        std::vector<std::string> lines = TextLayout::plainLines(model, model.sizePt).lines;
        for (std::string& line : lines)
            while (line.ends_with(' ')) line.pop_back();
        EXPECT_EQ(lines, drawnByLibreOffice[i]) << *placed[i].text;
    }
}

// Written by LibreOffice from tests/data/rtl-text.fodp: two text boxes of
// right-to-left paragraphs set from the right, and one left-to-right box.
TEST(PPTXRealFiles, RightToLeftParagraphsKeepTheirDirectionAndTheirRightEdge) {
    const fs::path file = pptxCache() / "libreoffice/rtl-text.pptx";
    REQUIRE_FILE(file);
    const std::vector<Annotation> placed = placedFirstSlide(file);
    ASSERT_EQ(placed.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(placed[i].paraDirection, (std::vector<std::string>{"rtl", "rtl"})) << *placed[i].text;
        EXPECT_EQ(placed[i].textAlign, "right") << *placed[i].text;
        // Each line ends at the box's right edge and reads right to left.
        const TextLayout::Result r = TextLayout::layout(TextLayout::makeTextLayoutModel(placed[i]));
        ASSERT_FALSE(r.runsLocal.empty());
        EXPECT_TRUE(r.runsLocal.front().rtl);
    }
    EXPECT_FALSE(placed[2].paraDirection);
    EXPECT_EQ(placed[2].text, "The word שלום means peace.");
}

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
    auto builder = PptxSlideBuilder::create(960, 540, 1);
    Annotation rect = object("rect", 40, 80, 200, 100);
    Annotation ellipse = object("ellipse", 300, 60, 120, 80);
    Annotation line = object("line", 10, 20, 0, 0);
    line.x2 = 110;
    line.y2 = 220;
    line.fillColor.reset();
    Annotation text = object("text", 500, 300, 0, 0);
    text.w.reset();
    text.h.reset();
    text.text = "Round trip";
    text.size = 16;
    text.color = "#000000";
    text.fillColor = "transparent";
    text.autoWidth = true;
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
    EXPECT_EQ(str(got[0], "fillColor"), "#00FF00");
    EXPECT_EQ(str(got[0], "color"), "#FF0000");
    EXPECT_NEAR(num(got[0], "size"), 2, 0.01);
    EXPECT_NEAR(num(got[1], "w"), 90, 0.01);
    EXPECT_NEAR(num(got[2], "x"), 7.5, 0.01);
    EXPECT_NEAR(num(got[2], "y2"), 165, 0.01);
    EXPECT_EQ(str(got[3], "text"), "Round trip");
    EXPECT_NEAR(num(got[3], "size"), 16, 0.01);
}

// The smallest text size a deck of others' shows as written; LibreOffice
// draws every text of these decks at 6 pt or more.
double smallestTextSize(const std::vector<JSONObject>& slides) {
    double smallest = 1e9;
    for (const JSONObject& slide : slides)
        for (const JSONValue& a : annots(slide)) {
            if (str(a, "type") != "text") continue;
            smallest = std::min(smallest, num(a, "size"));
            const std::string html = str(a, "html");
            for (size_t at = html.find("font-size:"); at != std::string::npos; at = html.find("font-size:", at + 1))
                smallest = std::min(smallest, std::stod(html.substr(at + 10)));
        }
    return smallest;
}

TEST(PPTXRealFiles, NoDeckDrawsTextTooSmallToRead) {
    for (const fs::path& deck :
         {pptxCache() / kOfficer / "doc_examples/example.pptx", pptxCache() / "pandoc-reference-stored.pptx",
          pptxCache() / "libreoffice/backgrounds-tables-charts.pptx", pptxCache() / "libreoffice/wrapped-text.pptx",
          pptxCache() / "libreoffice/masters-pictures-charts.pptx"}) {
        REQUIRE_FILE(deck);
        const auto slides = importFile(deck, nullptr, anyPicture);
        ASSERT_FALSE(slides.empty()) << deck;
        EXPECT_GE(smallestTextSize(slides), 6) << deck;
    }
}

TEST(PPTXRealFiles, MasterShapesPictureFillsAndHorizontalBarsAsLibreOfficeWritesThem) {
    const fs::path file = pptxCache() / "libreoffice/masters-pictures-charts.pptx";
    REQUIRE_FILE(file);
    const auto slides = importFile(file, nullptr, anyPicture);
    ASSERT_EQ(slides.size(), 7u);
    // The master's footer bar and logo are on every slide, behind it.
    for (const JSONObject& slide : slides) {
        const std::vector<std::string> t = texts(slide);
        EXPECT_NE(std::find(t.begin(), t.end(), "Flow core facility report"), t.end());
    }
    // Picture backgrounds (stretched, tiled) cover the slides first.
    for (size_t i : {0, 1}) {
        const JSONValue& bg = annots(slides[i])[0];
        EXPECT_EQ(str(bg, "type"), "image") << i;
        EXPECT_NEAR(num(bg, "w"), *slides[i].find("width")->ifNumber(), 1e-9) << i;
    }
    // The ellipse's picture fill and the master's logo; the ellipse's own
    // outline over the picture, unfilled.
    EXPECT_EQ(countOf(slides[2], "image"), 2u);
    ASSERT_EQ(countOf(slides[2], "ellipse"), 1u);
    for (const JSONValue& a : annots(slides[2]))
        if (str(a, "type") == "ellipse") {
            EXPECT_EQ(str(a, "fillColor"), "transparent");
        }
    // Horizontal bars of two series over three categories, the lowest first.
    std::vector<JSONObject> bars;
    for (const JSONValue& a : annots(slides[3]))
        if (str(a, "type") == "rect" && str(a, "fillColor") != "#003366") bars.push_back(*a.ifObject());
    ASSERT_GE(bars.size(), 6u);
    EXPECT_GT(num(JSONValue(bars[0]), "y"), num(JSONValue(bars[4]), "y"));
    // The scatter chart's series has no line.
    EXPECT_EQ(countOf(slides[4], "polygon"), 0u);
    EXPECT_EQ(countOf(slides[4], "ellipse"), 4u);
    // Bullets of the list levels stand at their indents.
    const std::vector<std::string> bulletTexts = texts(slides[6]);
    EXPECT_EQ(std::count(bulletTexts.begin(), bulletTexts.end(), "•"), 3);
}

}  // namespace

namespace {

// LibreOffice's PowerPoint form of a column chart with a title, a legend,
// titles on both axes, major gridlines and data labels: the bars come in,
// and the slide's report names, in one line for the chart, every one of
// those parts that is not drawn.
TEST(PPTXRealFiles, AChartsUndrawnTitlesLegendLabelsAndGridlinesAreNamed) {
    const fs::path file = pptxCache() / "libreoffice/titled-chart.pptx";
    REQUIRE_FILE(file);
    const auto slides = importFile(file);
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_EQ(countOf(slides[0], "rect"), 9u);  // three series of three bars
    const ImportReport report = ImportReport::fromJSON(slides[0].find(kImportReportKey));
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_EQ(report.entries()[0].kind, ImportOmissionKind::unsupportedContent);
    EXPECT_EQ(report.entries()[0].detail, "chart1: title, legend, axis titles, data labels, gridlines");
    EXPECT_EQ(report.entries()[0].count, 1);
}

}  // namespace
namespace {

// The officer example's first body is shrunk to 32.5 % with 20 % less line
// spacing, and its master sets 20 % of the text's size before each
// paragraph: its lines, two at their own margin and two indented, step
// (1 - 0.2) x 1.2 x 7.8 pt and the 20 % of the 7.8 pt it is shown at.
// LibreOffice's lines of 18-point text in wrapped-text step 1.2 times their
// size, 21.6 pt.
TEST(PPTXRealFiles, LinesStepAsTheirSpacingAndShrinkSay) {
    const fs::path officer = pptxCache() / kOfficer / "doc_examples/example.pptx";
    REQUIRE_FILE(officer);
    const auto slides = importFile(officer);
    ASSERT_EQ(slides.size(), 3u);
    std::vector<double> tops;
    for (const char* text : {"A table", "and some text", "and some list (1)", "and some list (2)"})
        for (const JSONValue& a : annots(slides[0]))
            if (str(a, "type") == "text" && str(a, "text") == text) tops.push_back(num(a, "y"));
    ASSERT_EQ(tops.size(), 4u);
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], 0.8 * 1.2 * 7.8 + 0.2 * 7.8, 0.01) << i;

    const fs::path wrapped = pptxCache() / "libreoffice/wrapped-text.pptx";
    REQUIRE_FILE(wrapped);
    const auto deck = importFile(wrapped);
    ASSERT_EQ(deck.size(), 1u);
    size_t laidOut = 0;
    for (const JSONValue& a : annots(deck[0])) {
        if (str(a, "type") != "text") continue;
        JSONValue copy = a;
        coding::Path path;
        const TextLayout::Result r =
            TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(copy, path)));
        for (size_t i = 1; i < r.lineTops.size(); ++i, ++laidOut)
            EXPECT_NEAR((r.lineTops[i] - r.lineTops[i - 1]) / (4.0 / 3.0), 21.6, 0.01) << str(a, "text");
    }
    EXPECT_GE(laidOut, 4u);
}

}  // namespace

namespace {

// Two lines of the program's own 18-point text, at its face's single pitch
// and at twice it, written to a presentation and read back: the lines step
// as they did, although a presentation counts its spacing in lines of 1.2
// times the size.
TEST(PPTXRealFiles, ExportedLineSpacingReadsBackAsItWas) {
    for (const std::optional<double> spacing : {std::optional<double>(), std::optional<double>(2.0)}) {
        auto builder = PptxSlideBuilder::create(960, 540, 1);
        Annotation text = object("text", 100, 100, 0, 0);
        text.w.reset();
        text.h.reset();
        text.text = "One\nTwo";
        text.size = 18;
        text.fontName = "Arial";
        text.color = "#000000";
        text.fillColor = "transparent";
        text.autoWidth = true;
        if (spacing) text.lineSpacingMode = "mult", text.lineSpacing = *spacing;
        ASSERT_TRUE(PPTXExport::appendNativeShape(*builder, text, 0, 0));
        const TextLayout::Result before = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(text));
        auto imp = OrvPPTXImport::create(PptxPackage::write({builder}, {}));
        ASSERT_TRUE(imp);
        const auto slides = imp->importSlide(0, 0, false);
        ASSERT_EQ(slides.size(), 1u);
        ASSERT_EQ(annots(slides[0]).size(), 1u);
        JSONValue back = annots(slides[0])[0];
        coding::Path path;
        const TextLayout::Result after =
            TextLayout::layoutCore(TextLayout::makeTextLayoutModel(Annotation::decode(back, path)));
        ASSERT_EQ(before.lineTops.size(), 2u);
        ASSERT_EQ(after.lineTops.size(), 2u);
        EXPECT_NEAR(after.lineTops[1] - after.lineTops[0], before.lineTops[1] - before.lineTops[0], 0.05)
            << spacing.value_or(1);
    }
}

}  // namespace
