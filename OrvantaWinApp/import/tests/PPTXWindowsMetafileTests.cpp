// ctest-labels: pptx pptx-wild
// Windows-format metafiles, the previews older programs store for embedded
// objects, through the shell's metafile hook: LibreOffice's metafile of a
// drawing of ours comes back as that drawing (once through the enhanced
// metafile it keeps inside, once through its own records), a hand-made one
// keeps its object table, window and text spacing, and what cannot be drawn
// is named in the slide's report instead of losing the whole picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/JsonFields.h"
#include "testsupport/StrictTests.h"
#include "testsupport/TestdataCache.h"

namespace fs = std::filesystem;

namespace {

fs::path pptxCache() { return testsupport::testdataCache("ORV_PPTX_TESTDATA_CACHE", "pptx-testdata"); }

std::string str(const JSONObject& o, const char* key) { return testsupport::stringAt(o, key); }
double num(const JSONObject& o, const char* key) { return testsupport::numberAt(o, key, NAN); }

std::vector<uint8_t> readBytes(const fs::path& path) {
    const std::optional<std::string> file = base::readFile(path, uint64_t{1} << 24);
    if (!file) return {};
    return std::vector<uint8_t>(file->begin(), file->end());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The metafile without its escape records (the enhanced metafile some
// writers keep in them), the header's size and largest record kept true.
std::vector<uint8_t> withoutEscapes(const std::vector<uint8_t>& wmf) {
    std::vector<uint8_t> out(wmf.begin(), wmf.begin() + 22 + 18);
    for (size_t at = 40; at + 6 <= wmf.size();) {
        const size_t bytes = size_t(le32(wmf, at)) * 2;
        if (bytes < 6 || bytes > wmf.size() - at) break;
        const uint16_t function = static_cast<uint16_t>(wmf[at + 4] | wmf[at + 5] << 8);
        if (function != 0x0626) out.insert(out.end(), wmf.begin() + at, wmf.begin() + at + bytes);
        at += bytes;
        if (function == 0) break;
    }
    const uint32_t words = static_cast<uint32_t>((out.size() - 22) / 2);
    for (int i = 0; i < 4; ++i) out[22 + 6 + i] = static_cast<uint8_t>(words >> (8 * i));
    return out;
}

// A Windows-format metafile written record by record: the placeable header
// (a box in logical units at a number of units per inch), the standard
// header, the records, the end record.
class WmfWriter {
public:
    void record(uint16_t function, std::vector<int16_t> params) {
        std::vector<uint8_t> bytes;
        for (const int16_t p : params) bytes.push_back(uint8_t(p)), bytes.push_back(uint8_t(uint16_t(p) >> 8));
        raw(function, bytes);
    }
    void raw(uint16_t function, std::vector<uint8_t> params) {
        if (params.size() % 2) params.push_back(0);
        const uint32_t words = static_cast<uint32_t>(3 + params.size() / 2);
        for (int i = 0; i < 4; ++i) records_.push_back(uint8_t(words >> (8 * i)));
        records_.push_back(uint8_t(function));
        records_.push_back(uint8_t(function >> 8));
        records_.insert(records_.end(), params.begin(), params.end());
    }
    std::vector<uint8_t> finish(int16_t width, int16_t height, uint16_t unitsPerInch, uint16_t objects) {
        record(0x0000, {});
        std::vector<uint8_t> out;
        auto put16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
        auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
        put32(0x9AC6CDD7);
        put16(0);
        for (const int16_t v : {int16_t(0), int16_t(0), width, height}) put16(uint16_t(v));
        put16(unitsPerInch);
        put32(0);
        put16(0);
        put16(1);
        put16(9);
        put16(0x0300);
        put32(static_cast<uint32_t>(9 + records_.size() / 2));
        put16(objects);
        put32(0);
        put16(0);
        out.insert(out.end(), records_.begin(), records_.end());
        return out;
    }

private:
    std::vector<uint8_t> records_;
};

std::vector<int16_t> colour(uint32_t rgb) { return {int16_t(rgb & 0xFFFF), int16_t(rgb >> 16)}; }

std::vector<JSONObject> ofType(const OrvPPTXImport::Drawing& d, const std::string& type) {
    std::vector<JSONObject> out;
    for (const JSONObject& o : d.objects)
        if (str(o, "type") == type) out.push_back(o);
    return out;
}

std::optional<JSONObject> withText(const OrvPPTXImport::Drawing& d, const std::string& text) {
    for (const JSONObject& o : d.objects)
        if (str(o, "type") == "text" && str(o, "text") == text) return o;
    return std::nullopt;
}

// LibreOffice's metafile of ole-preview.svg (a 400 × 300 px drawing: a blue
// rectangle, a red triangle, a green polyline, "Quarterly Revenue" in 28 px
// type at (30, 270) and a 2 × 2 picture in a 120 × 90 box at (250, 180)),
// once as written, where it keeps the enhanced metafile it was made from,
// and once as its records alone. Both come back as the drawing in its own
// pixels: the text 28 px high, the picture square (the drawing keeps its
// pixels' proportions) 90 px on a side, 235 px right of the text's left
// edge and 64.7 px above the top of its letters.
TEST(PPTXWindowsMetafile, LibreOfficesMetafileOfADrawingComesBackAsTheDrawing) {
    platform::HeadlessDriver driver;
    const fs::path file = pptxCache() / "libreoffice/ole-preview.wmf";
    ORV_REQUIRE(fs::exists(file), file.string() + " is missing (run tools/testdata-pptx.sh)");
    const std::vector<uint8_t> wmf = readBytes(file);
    ASSERT_GT(wmf.size(), 100u);
    const std::vector<uint8_t> records = withoutEscapes(wmf);
    ASSERT_LT(records.size() + 1000, wmf.size());  // the kept enhanced metafile is gone
    std::vector<double> textLefts;
    for (const std::vector<uint8_t>* bytes : {&wmf, &records}) {
        SCOPED_TRACE(bytes == &wmf ? "as written" : "records only");
        const std::optional<OrvPPTXImport::Drawing> drawing = pptxMetafileImportWin(*bytes);
        ASSERT_TRUE(drawing);
        EXPECT_TRUE(drawing->notDrawn.empty()) << drawing->notDrawn.front();
        EXPECT_NEAR(drawing->w / drawing->h, 372.5 / 272.5, 0.01);
        const std::optional<JSONObject> text = withText(*drawing, "Quarterly Revenue");
        ASSERT_TRUE(text);
        EXPECT_NEAR(num(*text, "size"), 28, 0.5);
        EXPECT_EQ(str(*text, "color"), "#222222");
        const std::vector<JSONObject> images = ofType(*drawing, "image");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_NEAR(num(images[0], "w"), 90, 1);
        EXPECT_NEAR(num(images[0], "h"), 90, 1);
        EXPECT_NEAR(num(images[0], "x") - num(*text, "x"), 235, 1);
        EXPECT_NEAR(num(images[0], "y") - num(*text, "y"), -64.7, 1.5);
        std::vector<std::string> colours;
        for (const JSONObject& o : drawing->objects)
            for (const char* key : {"fillColor", "color"})
                if (const std::string c = str(o, key); c != "transparent" && c != "" && c != "#000000")
                    colours.push_back(c);
        for (const char* c : {"#3366cc", "#cc3333", "#008800"})
            EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << c;
        textLefts.push_back(num(*text, "x"));
    }
    ASSERT_EQ(textLefts.size(), 2u);
    EXPECT_NEAR(textLefts[0], textLefts[1], 0.5);
}

// A metafile 2,000 × 1,000 units at 1,000 to the inch (192 × 96 px) as the
// records a preview is made of: a palette and a brush take the lowest free
// slots of the object table, a deleted palette's slot goes to the next
// brush, a pattern fill becomes a rectangle without an outline, the window
// origin moves, a text run carries its own spacing, and the records that
// draw nothing this program can show are named.
// Without window records of its own, the placeable header's box is the
// window.
std::vector<uint8_t> handMetafile(bool ownWindow = true) {
    WmfWriter w;
    if (ownWindow) {
        w.record(0x020B, {0, 0});        // SetWindowOrg
        w.record(0x020C, {1000, 2000});  // SetWindowExt (y, x)
    }
    w.raw(0x00F7, {0x00, 0x03, 0x01, 0x00, 0x10, 0x20, 0x30, 0x00});  // CreatePalette: slot 0
    {
        std::vector<int16_t> red{0};
        for (const int16_t v : colour(0x0000FF)) red.push_back(v);
        red.push_back(0);
        w.record(0x02FC, red);  // CreateBrushIndirect, red: slot 1
    }
    w.record(0x012D, {1});  // select the red brush
    w.record(0x01F0, {0});  // delete the palette
    {
        std::vector<int16_t> blue{0};
        for (const int16_t v : colour(0xFF0000)) blue.push_back(v);
        blue.push_back(0);
        w.record(0x02FC, blue);  // blue: slot 0 again
    }
    w.record(0x041B, {900, 900, 100, 100});                // Rectangle (bottom, right, top, left): red
    w.record(0x012D, {0});                                 // select the blue brush
    w.record(0x041B, {900, 1900, 100, 1100});              // blue
    w.record(0x061D, {0x0021, 0x00F0, 100, 200, 0, 0});    // PatBlt with the brush: 200 x 100, no outline
    w.record(0x061D, {0x0009, 0x0055, 100, 200, 0, 0});    // PatBlt inverting what is there
    w.record(0x0415, {500, 500, 0, 0});                    // ExcludeClipRect
    w.record(0x0922, {0, 0xCC, 0, 0, 10, 10, 0, 0});       // BitBlt without a bitmap of its own
    w.record(0x020F, {0, 500});                            // OffsetWindowOrg (y, x): the origin moves 500 units right
    w.record(0x0324, {3, 600, 100, 1000, 100, 600, 500});  // Polygon, 100 … 500 units from the left
    {
        std::vector<uint8_t> font;
        auto p16 = [&](int16_t v) { font.push_back(uint8_t(v)), font.push_back(uint8_t(uint16_t(v) >> 8)); };
        for (const int16_t v : {int16_t(-250), int16_t(0), int16_t(0), int16_t(0), int16_t(700)}) p16(v);
        for (int i = 0; i < 8; ++i) font.push_back(0);
        const std::string face = "Arial";
        font.insert(font.end(), face.begin(), face.end());
        font.resize(font.size() + 32 - face.size(), 0);
        w.raw(0x02FB, font);  // CreateFontIndirect: slot 2, 250 units (24 px) high, bold
    }
    w.record(0x012D, {2});
    {
        // ExtTextOut: y, x, length, options (clipped, so a rectangle
        // follows), the string, one advance per byte.
        std::vector<uint8_t> text;
        auto p16 = [&](int16_t v) { text.push_back(uint8_t(v)), text.push_back(uint8_t(uint16_t(v) >> 8)); };
        for (const int16_t v :
             {int16_t(950), int16_t(100), int16_t(5), int16_t(4), int16_t(0), int16_t(0), int16_t(2000), int16_t(1000)})
            p16(v);
        const std::string caf = "Caf\xE9!";  // Windows-1252
        text.insert(text.end(), caf.begin(), caf.end());
        text.push_back(0);
        for (int i = 0; i < 5; ++i) p16(120);
        w.raw(0x0A32, text);
    }
    return w.finish(2000, 1000, 1000, 3);
}

TEST(PPTXWindowsMetafile, RecordsKeepTheirObjectsWindowAndTextAndNameWhatIsNotDrawn) {
    platform::HeadlessDriver driver;
    for (const bool ownWindow : {true, false}) {
        SCOPED_TRACE(ownWindow ? "own window" : "the box as the window");
        const std::optional<OrvPPTXImport::Drawing> drawing = pptxMetafileImportWin(handMetafile(ownWindow));
        ASSERT_TRUE(drawing);
        EXPECT_NEAR(drawing->w, 192, 0.01);
        EXPECT_NEAR(drawing->h, 96, 0.01);
        const std::vector<JSONObject> rects = ofType(*drawing, "rect");
        ASSERT_EQ(rects.size(), 3u);
        EXPECT_EQ(str(rects[0], "fillColor"), "#ff0000");
        EXPECT_NEAR(num(rects[0], "x"), 9.6, 0.05);
        EXPECT_NEAR(num(rects[0], "w"), 76.8, 0.05);
        EXPECT_EQ(str(rects[1], "fillColor"), "#0000ff");
        EXPECT_NEAR(num(rects[1], "x"), 105.6, 0.05);
        EXPECT_EQ(str(rects[2], "fillColor"), "#0000ff");
        EXPECT_EQ(str(rects[2], "color"), "transparent");
        EXPECT_NEAR(num(rects[2], "w"), 19.2, 0.05);
        const std::optional<JSONObject> text = withText(*drawing, "Caf\xC3\xA9!");
        ASSERT_TRUE(text);
        EXPECT_NEAR(num(*text, "size"), 24, 0.1);
        EXPECT_TRUE(text->find("bold") && text->find("bold")->ifBool() && *text->find("bold")->ifBool());
        EXPECT_EQ(drawing->notDrawn,
                  (std::vector<std::string>{"WMF record PatBlt", "WMF record ExcludeClipRect", "WMF record BitBlt"}));
        bool polygonMoved = false;
        for (const JSONObject& o : drawing->objects) {
            const JSONValue* points = o.find("points");
            if (str(o, "type") != "polygon" || !points || !points->ifArray() || points->ifArray()->empty()) continue;
            double minX = 1e9;
            for (const JSONValue& p : *points->ifArray())
                if (p.ifArray() && !p.ifArray()->empty() && (*p.ifArray())[0].ifNumber())
                    minX = std::min(minX, *(*p.ifArray())[0].ifNumber());
            polygonMoved = polygonMoved || std::abs(minX - 9.6) < 0.05;
        }
        EXPECT_TRUE(polygonMoved);
    }
}

// Through the presentation import: a picture whose part is that metafile,
// and an embedded object whose preview it is, are drawn in their frames,
// and each slide's report names the records that could not be drawn,
// nothing more (no picture or object left out).
TEST(PPTXWindowsMetafile, APresentationsWindowsMetafilePicturesAreDrawnAndTheirLossesNamed) {
    platform::HeadlessDriver driver;
    const std::vector<uint8_t> wmf = handMetafile();
    const std::string pic =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
        "<a:blip r:embed=\"rIdW\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2438400\" "
        "cy=\"1219200\"/></a:xfrm></p:spPr></p:pic>";
    const std::string ole =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"f\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr><p:xfrm><a:off x=\"1270000\" y=\"635000\"/><a:ext cx=\"2438400\" cy=\"1219200\"/>"
        "</p:xfrm><a:graphic><a:graphicData uri=\"x\"><mc:AlternateContent "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"v\">"
        "<p:oleObj spid=\"_x0000_s9\" r:id=\"rIdO\"><p:embed/></p:oleObj></mc:Choice><mc:Fallback><p:oleObj "
        "r:id=\"rIdO\"><p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"7\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
        "<p:blipFill><a:blip r:embed=\"rIdW\"/></p:blipFill><p:spPr/></p:pic></p:oleObj></mc:Fallback>"
        "</mc:AlternateContent></a:graphicData></a:graphic></p:graphicFrame>";
    std::vector<pptxtest::ZipItem> items = pptxtest::deck({pptxtest::slideXml(pic), pptxtest::slideXml(ole)});
    items.push_back(
        {"ppt/slides/_rels/slide1.xml.rels", pptxtest::relsXml({{"rIdW", "image", "../media/image1.wmf"}})});
    items.push_back({"ppt/slides/_rels/slide2.xml.rels",
                     pptxtest::relsXml({{"rIdW", "image", "../media/image1.wmf"},
                                        {"rIdO", "oleObject", "../embeddings/oleObject1.bin"}})});
    items.push_back({"ppt/media/image1.wmf", std::string(wmf.begin(), wmf.end())});
    items.push_back({"ppt/embeddings/oleObject1.bin", "not a PDF"});
    auto importer = OrvPPTXImport::create(pptxtest::bytes(pptxtest::zip(items)), {}, {}, {},
                                          [](std::span<const uint8_t> b) { return pptxMetafileImportWin(b); });
    ASSERT_TRUE(importer);
    const std::vector<JSONObject> slides = importer->importSlide(0, 0, false);
    ASSERT_EQ(slides.size(), 2u);
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "picture" : "embedded object");
        const JSONValue::Array& annots = *slides[i].find("annots")->ifArray();
        std::vector<double> lefts;
        for (const JSONValue& a : annots)
            if (str(*a.ifObject(), "type") == "rect") lefts.push_back(num(*a.ifObject(), "x"));
        ASSERT_EQ(lefts.size(), 3u);
        // The first rectangle stands 100 of the 2,000 units into its
        // 192-point frame.
        EXPECT_NEAR(lefts[0], (i == 0 ? 0 : 100) + 9.6, 0.05);
        const ImportReport report = ImportReport::fromJSON(slides[i].find(kImportReportKey));
        std::vector<std::string> details;
        for (const ImportOmission& e : report.entries()) {
            EXPECT_EQ(e.kind, ImportOmissionKind::unsupportedContent);
            details.push_back(e.detail);
        }
        EXPECT_EQ(details,
                  (std::vector<std::string>{"WMF record PatBlt", "WMF record ExcludeClipRect", "WMF record BitBlt"}));
    }
}

// Bytes that are no Windows-format metafile, or one without a size, give
// nothing, whatever they claim.
TEST(PPTXWindowsMetafile, BrokenMetafilesGiveNothing) {
    platform::HeadlessDriver driver;
    const std::vector<uint8_t> good = handMetafile();
    std::vector<uint8_t> noSize = good;
    for (size_t i = 10; i < 14; ++i) noSize[i] = 0;  // the placeable box's right and bottom
    WmfWriter noWindow;
    noWindow.record(0x041B, {900, 900, 100, 100});
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 30),
        {0xD7, 0xCD, 0xC6, 0x9A, 0, 0},
        noWindow.finish(0, 0, 0, 0),
        std::vector<uint8_t>(good.begin() + 22, good.begin() + 22 + 17),
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(pptxMetafileImportWin(cases[i])) << i;
    // A record running past the end keeps what came before it.
    std::vector<uint8_t> cut(good.begin(), good.end() - 40);
    const std::optional<OrvPPTXImport::Drawing> partial = pptxMetafileImportWin(cut);
    ASSERT_TRUE(partial);
    EXPECT_EQ(ofType(*partial, "rect").size(), 3u);
}

}  // namespace
