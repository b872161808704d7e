// ctest-labels: pdfimport pdfcontent
// ctest-tools: pdfimport
// pdfimport's content views on small built pages: the raw JSON of a rotated
// page, each image written as PNG, the objects drawn on white, the glyphs
// text objects are drawn with, and the calculator mode with its exit statuses.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/FileIO.h"
#include "native/QVImageDecode.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;
using testsupport::PDFFixtureBuilder;

namespace {

// Each test runs pdfimport as a separate process and judges it by its exit code, its two output
// streams and the PNG files it leaves. The page tests first write a PDF into the fixture's folder,
// through writePage or, for the glyph test, by building a file around a real font. JSON output is
// walked with at(), which yields null for a missing key, and a rendered page is loaded through
// readPNG so that single pixels can be compared. The calculator runs take a program and numbers on
// the command line and need no file.
const fs::path kTool = testsupport::toolPath("pdfimport");

// 2 × 1 RGB image: pure red, then pure blue.
const std::string kImage("\xFF\x00\x00\x00\x00\xFF", 6);

// Four bytes per pixel in row order with no padding between rows. at() does no range check, so x
// must stay below width and y below height; the pointer it returns is good while rgba is
// unchanged. In an image 100 wide, at(80, 15) starts at byte (15 * 100 + 80) * 4 = 6320.
struct Pixels {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Gives nullopt both when the file cannot be read and when its bytes do not decode, so one ASSERT
// in the caller covers both.
std::optional<Pixels> readPNG(const fs::path& file) {
    const std::optional<std::string> bytes = base::readFile(file);
    if (!bytes) return std::nullopt;
    uint8_t* pixels = nullptr;
    Pixels out;
    double dx = 0, dy = 0;
    if (!qvImageLoadMemory(reinterpret_cast<const uint8_t*>(bytes->data()), int64_t(bytes->size()), &pixels,
                           &out.width, &out.height, &dx, &dy))
        return std::nullopt;
    // The decoder hands over its own buffer. Copy it before qvFree, so that the result owns its
    // pixels and outlives the buffer.
    out.rgba.assign(pixels, pixels + size_t(out.width) * size_t(out.height) * 4);
    qvFree(pixels);
    return out;
}

// Null when v is not an object or lacks the key. The pointer leads into v, so v has to stay alive
// and unchanged while it is used.
const JSONValue* at(const JSONValue& v, std::string_view key) {
    return v.ifObject() ? v.ifObject()->find(key) : nullptr;
}

class PdfImportRawTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // One page 200 × 100 with the given entries and content; object 5 is the
    // RGB image "Im", object 6 an axial red-to-blue shading "Sh".
    fs::path writePage(const std::string& pageEntries, const std::string& content) {
        // pageEntries is pasted into the page dictionary, so it must be empty or hold whole
        // entries such as "/Rotate 90". The content may draw the image with "/Im Do"; the shading
        // is reached through the pattern, with "/Pattern cs /P scn".
        PDFFixtureBuilder b;
        // Takes numbers 1 to 6 up front, so that the bodies can name each other by fixed
        // references, even ones written later, such as "4 0 R" in the page.
        for (int k = 0; k < 6; ++k) b.next();
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R " + pageEntries +
                        " /Resources << /XObject << /Im 5 0 R >> /Pattern << /P << /PatternType 2 /Shading 6 0 R >> "
                        ">> >> >>");
        b.stream(4, "", content);
        // No filter, so the samples are stored as they are: 2 × 1 pixels of three 8-bit components
        // need exactly the 6 bytes of kImage.
        b.stream(5, "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", kImage);
        // The axis runs along x over the page's full width and N 1 makes the blend linear: red at
        // x 0, an even mix at x 100, blue at x 200.
        b.object(6, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
                    "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(PDFFixtureBuilder::Xref::table);
        const fs::path file = dir / "page.pdf";
        write(file, b.bytes());
        return file;
    }
};

// The turn maps a page point (x, y), measured from the bottom left, to (y, x) measured from the
// top left. Image and line are therefore expected with their axes swapped, while the page's box is
// reported unturned.
TEST_F(PdfImportRawTool, RawPageInPaintOrder) {
    const fs::path file =
        writePage("/Rotate 90", "0 1 0 rg 10 10 20 20 re f q 100 0 0 50 0 0 cm /Im Do Q 0 0 1 RG 4 w 0 0 m 50 0 l S");
    const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--page", "1", "--raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JSONValue out = parseJSON(r.out);
    EXPECT_EQ(at(out, "page")->intValue(), 1);
    EXPECT_EQ(writeJSON(*at(out, "box")), "[0,0,200,100]");
    EXPECT_EQ(at(out, "rotation")->intValue(), 90);
    const JSONValue* limits = at(out, "limits");
    ASSERT_TRUE(limits);
    // Twelve operators: rg, re, f, q, cm, Do, Q, RG, w, m, l and S. Operands do not count, so a
    // change to the content string needs a new count here.
    EXPECT_EQ(at(*limits, "operators")->intValue(), 12);
    EXPECT_EQ(at(*limits, "objects")->intValue(), 3);
    // Counts the image's own 2 × 1 samples, not the area it covers on the page.
    EXPECT_EQ(at(*limits, "pixels")->intValue(), 2);
    const JSONValue* objects = at(out, "objects");
    ASSERT_TRUE(objects && objects->ifArray());
    ASSERT_EQ(objects->ifArray()->size(), 3u);
    const JSONValue& fill = (*objects->ifArray())[0];
    const JSONValue& image = (*objects->ifArray())[1];
    const JSONValue& line = (*objects->ifArray())[2];
    // Checks the "#RRGGBB" form and leaves the value open; a missing string becomes "" and fails
    // on its length.
    EXPECT_EQ(at(fill, "fillColor")->stringValue().value_or("").size(), 7u);
    EXPECT_EQ(at(image, "type")->stringValue(), "image");
    // A quarter-turned page turns the image's pixels with it.
    EXPECT_EQ(at(image, "dataUrl")->stringValue(), "data:image/x-qv-rgba;w=1;h=2");
    // The matrix places the image 100 wide and 50 high; the quarter turn swaps the two.
    EXPECT_EQ(at(image, "w")->doubleValue(), 50);
    EXPECT_EQ(at(image, "h")->doubleValue(), 100);
    // The stroke along the page's bottom edge runs down the turned page's left edge.
    EXPECT_EQ(writeJSON(*at(line, "points")), "[[0,0],[0,50]]");
    EXPECT_EQ(at(line, "color")->stringValue(), "#0000FF");
    EXPECT_EQ(at(line, "size")->doubleValue(), 4);
}

// The number in a file name is the object's place in paint order, not a count of images. The green
// fill is object 0 and gets no file, so the image becomes img-1.png. The test does not create the
// folder; the tool has to.
TEST_F(PdfImportRawTool, ImagesAsPNGByObjectIndex) {
    const fs::path file = writePage("", "0 1 0 rg 10 10 20 20 re f q 100 0 0 50 0 0 cm /Im Do Q");
    const fs::path images = dir / "images";
    const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--page", "1", "--images", images.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(images / "img-0.png"));
    const auto png = base::readFile(images / "img-1.png");
    ASSERT_TRUE(png);
    // The image comes out at its own 2 × 1 size, not at the 100 × 50 it is drawn, with an opaque
    // alpha byte added to each pixel. The comparison is byte for byte, so the tool's PNG must
    // match PNGEncoder's encoding as well as its pixels.
    const std::vector<uint8_t> want = {255, 0, 0, 255, 0, 0, 255, 255};
    const auto expected = PNGEncoder::encodeRGBA(want, 2, 1);
    ASSERT_TRUE(expected);
    EXPECT_EQ(*png, std::string(expected->begin(), expected->end()));
}

// Drawn at 36 dpi the 200 × 100 page is 100 × 50 pixels: a green square at
// (10, 60)–(30, 80) in page space covers pixels 5..15 × 10..20; the image
// fills the page's lower half, its left half red and its right half blue;
// a gradient rectangle across the top goes from red to blue.
TEST_F(PdfImportRawTool, RendersTheObjectsOnWhite) {
    // The image's scaling sits between q and Q; without them the square and the gradient rectangle
    // would be scaled by 200 × 50 as well.
    const fs::path file = writePage("", "q 200 0 0 50 0 0 cm /Im Do Q 0 1 0 rg 10 60 20 20 re f "
                                        "/Pattern cs /P scn 0 90 200 10 re f");
    const fs::path png = dir / "page.png";
    const testsupport::RunResult r =
        testsupport::run(kTool, {file.string(), "--page", "1", "--render", png.string(), "--dpi", "36"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto pixels = readPNG(png);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 100);
    ASSERT_EQ(pixels->height, 50);
    // Two steps of tolerance per channel leave room for rounding. The sample points lie well
    // inside their areas, away from blended edges.
    auto expectRGB = [&](int x, int y, int red, int green, int blue) {
        const uint8_t* p = pixels->at(x, y);
        EXPECT_NEAR(p[0], red, 2) << x << "," << y;
        EXPECT_NEAR(p[1], green, 2) << x << "," << y;
        EXPECT_NEAR(p[2], blue, 2) << x << "," << y;
    };
    expectRGB(80, 15, 255, 255, 255);  // nothing drawn: white
    expectRGB(10, 15, 0, 255, 0);
    expectRGB(20, 40, 255, 0, 0);
    expectRGB(80, 40, 0, 0, 255);
    // Row 2 is about y 95 on the page, inside the rectangle from 90 to 100. Column 2 has its
    // centre near x 5, 2.5% along the gradient, so red is about 249 and not quite 255; hence loose
    // bounds instead of expectRGB.
    const uint8_t* left = pixels->at(2, 2);
    const uint8_t* right = pixels->at(97, 2);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 50);
    EXPECT_LT(right[0], 50);
    EXPECT_GT(right[2], 200);
}

// A face embedded whole under Identity-H whose map gives the glyphs of D and
// d the one letter d: the page shows D, then d, then o, and each text object
// lists the glyph its face (the import's copy) draws each character with,
// the space left out.
TEST_F(PdfImportRawTool, TextObjectsListTheGlyphsTheirFacesDraw) {
    const fs::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ORV_REQUIRE(fs::exists(sans), sans.string() + " is missing (fonts-dejavu-core provides it)");
    const std::optional<std::string> program = base::readFile(sans);
    ASSERT_TRUE(program);
    // Glyph numbers are looked up in the installed font instead of being written down, so the test
    // does not depend on how one release of the face orders its glyphs.
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(program->data()), program->size()));
    ASSERT_TRUE(glyphs && glyphs->count(U'D') && glyphs->count(U'd') && glyphs->count(U'o') && glyphs->count(U' '));
    // With Identity-H and an identity CIDToGIDMap the two-byte code in the content is the glyph
    // number itself. Four digits make one code: glyph 39 is written as 0027.
    const auto hex = [&](char32_t c) {
        char out[8];
        std::snprintf(out, sizeof out, "%04X", unsigned(glyphs->at(c)));
        return std::string(out);
    };
    PDFFixtureBuilder b;
    for (int k = 0; k < 7; ++k) b.next();
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    // The second Td moves relative to the start of the first line, from y 150 to y 110, which puts
    // the two strings on separate lines and gives two text objects.
    b.stream(
        4, "",
        "BT /F1 20 Tf 20 150 Td <" + hex(U'D') + "> Tj 0 -40 Td <" + hex(U'd') + hex(U' ') + hex(U'o') + "> Tj ET");
    b.object(5,
             "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H /ToUnicode 6 0 R "
             "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans "
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity "
             "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 4 /FontBBox "
             "[-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 "
             "/FontFile2 7 0 R >> >>] >>");
    // Two different codes map to U+0064, so the text reads "d" for both and the glyph list alone
    // can tell D's shape from d's. The 4 before beginbfchar must equal the number of pairs that
    // follow.
    b.stream(6, "",
             "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n4 beginbfchar\n<" + hex(U'D') + "> <0064>\n<" +
                 hex(U'd') + "> <0064>\n<" + hex(U' ') + "> <0020>\n<" + hex(U'o') + "> <006F>\nendbfchar\n");
    b.stream(7, " /Length1 " + std::to_string(program->size()), *program);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(PDFFixtureBuilder::Xref::table);
    const fs::path file = dir / "glyphs.pdf";
    write(file, b.bytes());
    const testsupport::RunResult r = testsupport::run(kTool, {file.string(), "--page", "1", "--raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JSONValue out = parseJSON(r.out);
    const JSONValue* objects = at(out, "objects");
    ASSERT_TRUE(objects && objects->ifArray());
    std::vector<std::string> listed;
    // Objects without a glyph list are passed over. The others become one string of text and
    // glyphs, so a mismatch shows both.
    for (const JSONValue& o : *objects->ifArray())
        if (const JSONValue* g = at(o, "drawnGlyphs"))
            listed.push_back(at(o, "text")->stringValue().value_or("") + " " + writeJSON(*g));
    // The second text keeps its space, "d o", but lists two glyphs, not three.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "d [" + std::to_string(glyphs->at(U'D')) + "]",
                          "d o [" + std::to_string(glyphs->at(U'd')) + "," + std::to_string(glyphs->at(U'o')) + "]"}));
}

// The arguments after "calc" are the program, the number of outputs and the inputs. A program that
// fails, or leaves too few values, prints "none" and still exits 0; a non-zero status is kept for
// wrong arguments.
TEST_F(PdfImportRawTool, CalculatorOutputsOrNone) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Each leading pop drops the unused input. The remainder takes the sign of the dividend (-7
    // mod 2 is -1), and atan answers in degrees from 0 up to 360, so -1 over 0 is 270. "dup 2 mul"
    // turns 3 into 3 and 6, printed from the bottom of the stack up. A missing closing brace is
    // accepted, while dividing by zero or an empty stack gives none.
    const std::vector<Case> cases = {
        {{"{ pop -7 2 mod }", "1", "0"}, "-1\n"},
        {{"{ pop -1 0 atan }", "1", "0"}, "270\n"},
        {{"{ add }", "1", "0.25", "0.5"}, "0.75\n"},
        {{"{ dup 2 mul }", "2", "3"}, "3 6\n"},
        {{"{ pop 1 0 idiv }", "1", "0"}, "none\n"},
        {{"{ 1 add", "1", "0"}, "1\n"},
        {{"{ pop }", "1", "0"}, "none\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"calc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testsupport::RunResult r = testsupport::run(kTool, args);
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
}

// The page is valid though empty, so the exit codes come from the arguments: no output count, zero
// outputs, an input that is no number, page 0, a negative dpi.
TEST_F(PdfImportRawTool, WrongArgumentsExitTwoAndMissingPagesOne) {
    const fs::path file = writePage("", "");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"calc", "{ }"},
             {"calc", "{ }", "0", "1"},
             {"calc", "{ }", "1", "x"},
             {file.string(), "--page", "0", "--raw"},
             {file.string(), "--page", "1", "--render", "x.png", "--dpi", "-3"}}) {
        EXPECT_EQ(testsupport::run(kTool, args).exitCode, 2) << args[1];
    }
    // With --raw a page past the last exits 1, unlike the plain page mode, which treats it as a
    // wrong argument and exits 2.
    EXPECT_EQ(testsupport::run(kTool, {file.string(), "--page", "2", "--raw"}).exitCode, 1);
}

}  // namespace
