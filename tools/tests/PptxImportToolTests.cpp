// ctest-labels: pptx
// ctest-tools: pptximport
// The pptximport developer tool on a small package written here: one JSON
// line per slide with the objects in the workspace's keys, one slide on its
// own with --slide, and its exit statuses; and a deck LibreOffice writes
// with a picture, which comes out decoded as the program decodes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Base64.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "testsupport/ImageURLPixels.h"

namespace fs = std::filesystem;

namespace {

// The tests build decks in the fixture's directory, run pptximport on them and parse the JSON it
// prints. Most use a two-slide package zipped here from bare slide XML, so the expected positions,
// colours and texts follow from numbers in the code. The last test sends a picture through
// rsvg-convert and LibreOffice first, then follows it back to single pixels. Exit code 1 stands
// for a deck or slide that cannot be read, 2 for wrong arguments.
const fs::path kTool = testsupport::toolPath("pptximport");

// Makes a slide with one green ellipse holding a text. Offsets and sizes are in EMU, 12700 to a
// point, so x = 1270000 is 100 points and the shape is 10 by 20 points. The text goes into the XML
// unescaped, so it must not contain characters such as & or <.
std::string slide(const std::string& text, int x) {
    return "<p:sld xmlns:a=\"urn:a\" xmlns:p=\"urn:p\"><p:cSld><p:spTree><p:sp><p:spPr><a:xfrm><a:off x=\"" +
           std::to_string(x) +
           "\" y=\"0\"/><a:ext cx=\"127000\" cy=\"254000\"/></a:xfrm><a:prstGeom prst=\"ellipse\"/><a:solidFill>"
           "<a:srgbClr val=\"00ff00\"/></a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>" +
           text + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

class PptxImportTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }

    // The package holds nothing but the two slide parts: no presentation part, relationships or
    // content types. The tool has to find the slides and their order from the part names alone.
    fs::path writeDeck() {
        ZipWriter zip;
        auto add = [&](const std::string& name, const std::string& text) {
            zip.addFile(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        };
        add("ppt/slides/slide1.xml", slide("first", 1270000));
        add("ppt/slides/slide2.xml", slide("second", 0));
        const std::vector<uint8_t> bytes = zip.finish();
        const fs::path file = dir / "deck.pptx";
        write(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
};

TEST_F(PptxImportTool, PrintsEverySlideAsOneJSONLine) {
    const auto r = testsupport::run(kTool, {writeDeck().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<JSONValue> lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line, so a last slide printed without one would be
    // left out and the size check below would fail.
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(parseJSON(std::string_view(r.out).substr(start, end - start)));
    ASSERT_EQ(lines.size(), 2u);
    const JSONObject& first = *lines[0].ifObject();
    EXPECT_EQ(*first.find("slide")->ifNumber(), 1);
    // The package states no slide size, so 720 points is the width the import falls back to.
    EXPECT_EQ(*first.find("width")->ifNumber(), 720);
    const JSONValue::Array& annots = *first.find("annots")->ifArray();
    // One shape in the deck comes out as two objects, the ellipse first and then its text.
    ASSERT_EQ(annots.size(), 2u);
    EXPECT_EQ(*annots[0].ifObject()->find("type")->ifString(), "ellipse");
    EXPECT_EQ(*annots[0].ifObject()->find("x")->ifNumber(), 100);
    EXPECT_EQ(*annots[0].ifObject()->find("fillColor")->ifString(), "#00FF00");
    EXPECT_EQ(*annots[1].ifObject()->find("text")->ifString(), "first");
}

TEST_F(PptxImportTool, OneSlideAndTheExitStatuses) {
    const fs::path deck = writeDeck();
    const auto second = testsupport::run(kTool, {deck.string(), "--slide", "2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The quotes are part of the search, so the text must appear as a complete JSON string.
    EXPECT_NE(second.out.find("\"second\""), std::string::npos);
    EXPECT_EQ(second.out.find("\"first\""), std::string::npos);
    // Slide 3 is a valid number that the two-slide deck does not have, hence 1; slide 0 can never
    // exist and counts as a wrong argument, hence 2.
    EXPECT_EQ(testsupport::run(kTool, {deck.string(), "--slide", "3"}).exitCode, 1);
    EXPECT_EQ(testsupport::run(kTool, {deck.string(), "--slide", "0"}).exitCode, 2);
    EXPECT_EQ(testsupport::run(kTool, {}).exitCode, 2);
    write(dir / "text.pptx", "no package");
    EXPECT_EQ(testsupport::run(kTool, {(dir / "text.pptx").string()}).exitCode, 1);
    EXPECT_EQ(testsupport::run(kTool, {(dir / "missing.pptx").string()}).exitCode, 1);
}

TEST_F(PptxImportTool, HelpPrintsTheUsageAndSucceeds) {
    for (const char* flag : {"--help", "-h"}) {
        const auto r = testsupport::run(kTool, {flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        // rfind with position 0 can match only at the start, so the usage must be the first thing
        // printed.
        EXPECT_EQ(r.out.rfind("usage: pptximport FILE", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(PptxImportTool, PicturesAreDecodedAsTheProgramDecodesThem) {
    // Both checks come before the findProgram results are dereferenced further down.
    ORV_REQUIRE_PROGRAM("rsvg-convert");
    ORV_REQUIRE_PROGRAM("soffice");
    // rsvg-convert draws a 40 × 20 picture, red on the left and blue on the
    // right; LibreOffice puts it on a slide of a flat OpenDocument
    // presentation and writes the deck.
    write(dir / "pic.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"20\" height=\"20\" "
          "fill=\"#d02020\"/><rect x=\"20\" width=\"20\" height=\"20\" fill=\"#2020d0\"/></svg>");
    const auto png = testsupport::run(*testsupport::findProgram("rsvg-convert"),
                                      {"-o", (dir / "pic.png").string(), (dir / "pic.svg").string()});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    const std::optional<std::string> pngBytes = base::readFile(dir / "pic.png");
    ASSERT_TRUE(pngBytes);
    // The PNG is embedded as base64, so the presentation needs no second file. The 8 by 4 cm frame
    // has the 2:1 shape of the 40 by 20 picture, which is therefore not distorted.
    write(dir / "pic.fodp",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
          "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body><office:presentation>"
          "<draw:page draw:name=\"page1\"><draw:frame svg:x=\"2cm\" svg:y=\"3cm\" svg:width=\"8cm\" "
          "svg:height=\"4cm\"><draw:image><office:binary-data>" +
              base::base64Encode(*pngBytes) +
              "</office:binary-data></draw:image></draw:frame></draw:page></office:presentation></office:body>"
              "</office:document>\n");
    // A profile inside the test's directory keeps this run apart from any LibreOffice already open
    // under the user's own profile. The output takes its name from the input: pic.fodp becomes
    // pic.pptx in the same directory.
    const auto deck = testsupport::run(*testsupport::findProgram("soffice"),
                                       {"--headless", "-env:UserInstallation=file://" + (dir / "office").string(),
                                        "--convert-to", "pptx", "--outdir", dir.string(), (dir / "pic.fodp").string()});
    ASSERT_EQ(deck.exitCode, 0) << deck.out << deck.err;

    const auto r = testsupport::run(kTool, {(dir / "pic.pptx").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const JSONValue line = parseJSON(std::string_view(r.out).substr(0, r.out.find('\n')));
    const JSONValue::Array& annots = *line.ifObject()->find("annots")->ifArray();
    ASSERT_EQ(annots.size(), 1u) << r.out.substr(0, 400);
    const JSONObject& picture = *annots[0].ifObject();
    EXPECT_EQ(*picture.find("type")->ifString(), "image");
    // Centimetres become points through 72 to the inch: 2 cm is about 56.7 and 8 cm about 226.8.
    // The tolerance leaves room for rounding in LibreOffice's own units.
    EXPECT_NEAR(*picture.find("x")->ifNumber(), 2 / 2.54 * 72, 0.5);  // points, as the slide size
    EXPECT_NEAR(*picture.find("w")->ifNumber(), 8 / 2.54 * 72, 0.5);
    const std::string url = *picture.find("dataUrl")->ifString();
    // The deck's own PNG, kept as it is.
    ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u) << url.substr(0, 60);
    const std::optional<RgbaImageData> image = testsupport::pixelsOfDataURL(url);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 40);
    ASSERT_EQ(image->height, 20);
    // Pixels lie row by row, four bytes each, so (5, 10) starts at byte (10 * 40 + 5) * 4 = 1620.
    // The fixed 40 relies on the width asserted above. Returning ints makes a failed comparison
    // print numbers.
    auto at = [&](int x, int y) {
        const uint8_t* p = &image->pixels[size_t(y * 40 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // Both points lie well inside their halves, away from the colour edge at x = 20, so the
    // colours can be compared exactly.
    EXPECT_EQ(at(5, 10), (std::vector<int>{0xd0, 0x20, 0x20, 0xff}));
    EXPECT_EQ(at(35, 10), (std::vector<int>{0x20, 0x20, 0xd0, 0xff}));
}

}  // namespace
