// ctest-labels: pdfcontent pdf-wild
// ctest-tools: orv-convert
// Images in every compression PDF files use, made by other programs at test
// time (tiff2pdf, Ghostscript, img2pdf, opj_compress, tiffcp) and judged
// pixel by pixel against poppler's own decoding of the same file
// (pdfimages); and what the import does with an image it cannot decode.
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageCodecs.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "testsupport/ImageURLPixels.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuoted;

// Grey levels of a picture, one byte per pixel.
struct Grey {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Grey greyOf(const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
    Grey g{width, height, {}};
    for (size_t k = 0; k + 3 < rgba.size(); k += 4)
        g.pixels.push_back(uint8_t((77u * rgba[k] + 151u * rgba[k + 1] + 28u * rgba[k + 2]) >> 8));
    return g;
}

std::optional<Grey> readPNG(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return std::nullopt;
    return greyOf(rgba, image.width, image.height);
}

// The images of the file's first page as the import gives them, in paint order.
std::vector<RgbaImageData> importedImages(const fs::path& path, ImportReport* leftOut = nullptr) {
    const std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return {};
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    if (!doc) return {};
    std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    if (!page) return {};
    if (leftOut) *leftOut = ImportReport::fromJSON(page->entries.find(kImportReportKey));
    std::vector<RgbaImageData> out;
    const JSONValue* annots = page->entries.find("annots");
    for (const JSONValue& a : annots && annots->ifArray() ? *annots->ifArray() : JSONValue::Array{}) {
        const JSONObject* o = a.ifObject();
        const JSONValue* type = o ? o->find("type") : nullptr;
        const JSONValue* url = o ? o->find("dataUrl") : nullptr;
        if (!type || !type->ifString() || *type->ifString() != "image" || !url || !url->ifString()) continue;
        if (std::optional<RgbaImageData> img = testsupport::pixelsOfDataURL(*url->ifString())) out.push_back(std::move(*img));
    }
    return out;
}

// A one-page file that paints one image XObject over the page; the image is
// object 4, `extra` objects follow from 6 on.
std::string imagePage(const std::string& imageEntries, const std::string& data,
                      const std::vector<std::pair<std::string, std::string>>& extraStreams = {}) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 200 200] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "/Type /XObject /Subtype /Image " + imageEntries, data);
    b.stream(b.next(), "", "q 200 0 0 200 0 0 cm /Im Do Q\n");
    for (const auto& [entries, body] : extraStreams) b.stream(b.next(), entries, body);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

class PDFImageCodecs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pdfimages", "tiff2pdf", "tiffcp", "gs", "img2pdf", "opj_compress"})
            ORV_REQUIRE_PROGRAM(tool);
        ORV_REQUIRE(testsupport::runShell("/usr/bin/python3 -c 'import PIL'").exitCode == 0,
                    "python3-pil is not installed (tools/setup.sh installs it)");
        ASSERT_TRUE(dir_.ok());
    }

    fs::path at(const std::string& name) const { return dir_.path() / name; }

    void shell(const std::string& command) {
        const testsupport::ShellRun r = testsupport::runShell("cd " + shellQuoted(dir_.path().string()) + " && " + command);
        ASSERT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    }

    // A bilevel scan-like picture and a colour picture, drawn by PIL.
    void drawPictures() {
        shell("/usr/bin/python3 - <<'EOF'\n"
              "from PIL import Image, ImageDraw\n"
              "im = Image.new('1', (301, 203), 1)\n"
              "d = ImageDraw.Draw(im)\n"
              "d.rectangle([20, 20, 120, 90], fill=0)\n"
              "d.ellipse([150, 40, 280, 180], outline=0, width=6)\n"
              "d.text((30, 120), 'Scan 42', fill=0)\n"
              "for x in range(0, 300, 7): d.line([x, 195, x + 3, 202], fill=0)\n"
              "im.save('scan.tif', compression='group4', dpi=(150, 150))\n"
              "c = Image.new('RGB', (121, 81), (255, 255, 255))\n"
              "e = ImageDraw.Draw(c)\n"
              "e.rectangle([10, 10, 60, 50], fill=(200, 30, 40))\n"
              "e.ellipse([50, 20, 110, 75], fill=(20, 120, 220))\n"
              "c.save('colour.png')\n"
              "EOF");
    }

    // Ghostscript's pdfwrite of a 1-bit picture, CCITT-coded with K, as an
    // image XObject or, with `inlineImage`, inside the content.
    void ghostscriptFax(const std::string& name, int k, bool inlineImage) {
        const std::string ps =
            "%!PS\n<< /MonoImageFilter /CCITTFaxEncode /MonoImageDict << /K " + std::to_string(k) +
            " >> /DownsampleMonoImages false /AutoFilterMonoImages false /EncodeMonoImages true >> "
            "setdistillerparams\n"
            "/W 200 def /H 120 def /rb W 7 add 8 idiv def /data rb H mul string def\n"
            "0 1 H 1 sub { /y exch def 0 1 W 1 sub { /x exch def\n"
            "  x 40 sub dup mul y 60 sub dup mul add 900 lt x y add 15 mod 3 lt or\n"
            "  { data y rb mul x 8 idiv add 2 copy get 128 x 8 mod neg bitshift or put } if } for } for\n"
            "72 72 translate 300 180 scale W H 1 [W 0 0 H neg 0 H] { data } image showpage\n";
        dir_.write(name + ".ps", ps);
        shell("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompressPages=false " +
              std::string(inlineImage ? "" : "-dMaxInlineImageSize=0 ") + "-sOutputFile=" + name + ".pdf " + name +
              ".ps");
    }

    // The file's first image as the import and as poppler decode it: equal
    // pixels (grey levels within `tolerance`).
    void expectSameAsPoppler(const std::string& pdf, int tolerance = 0) {
        SCOPED_TRACE(pdf);
        const std::vector<RgbaImageData> ours = importedImages(at(pdf));
        ASSERT_EQ(ours.size(), 1u);
        const std::string prefix = fs::path(pdf).stem().string() + "-poppler";
        shell("pdfimages -png " + shellQuoted(pdf) + " " + prefix);
        const std::optional<Grey> theirs = readPNG(at(prefix + "-000.png"));
        ASSERT_TRUE(theirs);
        const Grey mine = greyOf(ours[0].pixels, ours[0].width, ours[0].height);
        ASSERT_EQ(mine.width, theirs->width);
        ASSERT_EQ(mine.height, theirs->height);
        size_t differing = 0, dark = 0;
        for (size_t k = 0; k < mine.pixels.size(); ++k) {
            if (std::abs(int(mine.pixels[k]) - int(theirs->pixels[k])) > tolerance) ++differing;
            if (mine.pixels[k] < 128) ++dark;
        }
        EXPECT_EQ(differing, 0u);
        // Not a blank picture that poppler happens to decode as blank too.
        EXPECT_GT(dark, mine.pixels.size() / 50);
    }

    testsupport::ScratchDir dir_{"pdfimg"};
};

TEST_F(PDFImageCodecs, ScansAndPicturesOfOtherWritersDecodeAsPopplerDecodesThem) {
    drawPictures();
    // tiff2pdf: a Group 4 scan, BlackIs1.
    shell("tiff2pdf -o g4.pdf scan.tif");
    // Ghostscript: Group 3 one-dimensional and Group 4 fax data as image
    // XObjects and as inline images of the content.
    ghostscriptFax("gs-g3", 0, false);
    ghostscriptFax("gs-g4", -1, false);
    ghostscriptFax("gs-inline-g3", 0, true);
    ghostscriptFax("gs-inline-g4", -1, true);
    // JPEG 2000: img2pdf's JP2 file and a bare codestream, both lossless.
    shell("opj_compress -i colour.png -o colour.jp2 > /dev/null && img2pdf colour.jp2 -o jp2.pdf");
    for (const char* name : {"g4.pdf", "gs-g3.pdf", "gs-g4.pdf", "gs-inline-g3.pdf", "gs-inline-g4.pdf", "jp2.pdf"})
        expectSameAsPoppler(name);
}

TEST_F(PDFImageCodecs, GroupThreeTwoDimensionalAndJBIG2OfAnotherEncoderDecode) {
    drawPictures();
    // tiffcp codes the scan as Group 3 with two-dimensional rows and fill
    // bits; its strip goes into a PDF as it stands.
    shell("tiffcp -c g3:2d:fill scan.tif g3.tif && tiffcp -c g4 scan.tif g4only.tif && tiff2pdf -o g4only.pdf g4only.tif");
    const auto rawStrip = [&](const std::string& tif) {
        // The coded strip of a one-strip TIFF, where its tags say it lies.
        const testsupport::ShellRun r = testsupport::runShell(
            "cd " + shellQuoted(dir_.path().string()) +
            " && /usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + tif +
            "'); o = im.tag_v2[273]; n = im.tag_v2[279]; o = o[0] if isinstance(o, tuple) else o; "
            "n = n[0] if isinstance(n, tuple) else n; f = open('" + tif + "', 'rb'); f.seek(o); "
            "open('" + tif + ".strip', 'wb').write(f.read(n))\"");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return base::readFile(at(tif + ".strip")).value_or("");
    };
    const std::string g3 = rawStrip("g3.tif");
    ASSERT_FALSE(g3.empty());
    dir_.write("g3.pdf", imagePage("/Width 301 /Height 203 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                   "/Filter /CCITTFaxDecode /DecodeParms << /K 1 /EndOfLine true "
                                   "/EncodedByteAlign true /Columns 301 /Rows 203 /BlackIs1 true >> "
                                   "/Decode [1 0]",
                                   g3));
    expectSameAsPoppler("g3.pdf");

    // A JBIG2 generic region coded with MMR holds Group 4 data: the page
    // information, one immediate lossless region and the end of the page.
    const std::string g4 = rawStrip("g4only.tif");
    ASSERT_FALSE(g4.empty());
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto segment = [&](uint32_t number, uint8_t type, const std::string& data) {
        return be32(number) + std::string{char(type), 0, 1} + be32(uint32_t(data.size())) + data;
    };
    const std::string pageInfo = be32(301) + be32(203) + be32(0) + be32(0) + std::string{0, 0, 0};
    const std::string region = be32(301) + be32(203) + be32(0) + be32(0) + std::string{0} + std::string{1} + g4;
    dir_.write("jbig2.pdf", imagePage("/Width 301 /Height 203 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                      "/Filter /JBIG2Decode",
                                      segment(0, 48, pageInfo) + segment(1, 39, region) + segment(2, 49, "")));
    expectSameAsPoppler("jbig2.pdf");

    // The same region referring to five segments (extension segments a
    // decoder passes over): its header takes the long form, whose retention
    // flags jbig2dec 0.19 reads one byte short, so that it filed the region
    // under another page and gave a blank one. Poppler draws the scan.
    auto longForm = [&](uint32_t number, uint8_t type, const std::vector<uint8_t>& refs, const std::string& data) {
        std::string h = be32(number) + std::string{char(type)} + be32((7u << 29) | uint32_t(refs.size())) +
                        std::string((refs.size() + 1 + 7) / 8, '\0');
        for (uint8_t r : refs) h += char(r);
        return h + std::string{1} + be32(uint32_t(data.size())) + data;
    };
    std::string referring = segment(0, 48, pageInfo);
    for (uint32_t k = 1; k <= 5; ++k) referring += segment(k, 62, be32(0));
    referring += longForm(6, 39, {1, 2, 3, 4, 5}, region) + segment(7, 49, "");
    const auto span = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const OrvPDFImageCodecs::JBIG2Segments read = OrvPDFImageCodecs::readJBIG2Segments(span(referring));
    EXPECT_TRUE(read.regions);
    EXPECT_TRUE(read.rewritten);
    EXPECT_EQ(read.forDecoder.size(), referring.size() - 1);
    dir_.write("jbig2-referring.pdf", imagePage("/Width 301 /Height 203 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                                "/Filter /JBIG2Decode",
                                                referring));
    expectSameAsPoppler("jbig2-referring.pdf");

    // A region placed beyond the page's edge leaves the page blank: that is
    // no picture of the page, and is told as not decoded.
    const std::string beyond = be32(301) + be32(203) + be32(5000) + be32(0) + std::string{0} + std::string{1} + g4;
    const std::string blank = segment(0, 48, pageInfo) + segment(1, 39, beyond) + segment(2, 49, "");
    EXPECT_FALSE(OrvPDFImageCodecs::decodeJBIG2(span(blank), {}, uint64_t{1} << 24));
    EXPECT_TRUE(OrvPDFImageCodecs::decodeJBIG2(span(segment(0, 48, pageInfo) + segment(1, 49, "")), {},
                                               uint64_t{1} << 24));
}

// A page whose content paints `content`, with an Indexed colour space /CS0
// (black, red) among its resources.
fs::path inlinePage(const testsupport::ScratchDir& dir, const std::string& content) {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 100 100] /Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FF0000>] >> "
              ">> /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", content);
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return dir.write("inline.pdf", b.bytes());
}

TEST(PDFInlineImages, ShortKeysFiltersAndColourSpacesReadAsAnImageXObjectsDo) {
    testsupport::ScratchDir dir("pdfimg-inline");
    ASSERT_TRUE(dir.ok());
    struct Case {
        const char* name;
        std::string content;
        std::vector<uint8_t> rgba;  // the first pixels
    };
    const std::string binaryEI = std::string("\x45\x49\x20\x45\x49\x0A", 6);  // "EI EI\n" as samples
    const std::vector<Case> cases = {
        {"hex RGB", "q 10 0 0 10 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID FF000000FF00> EI Q",
         {255, 0, 0, 255, 0, 255, 0, 255}},
        {"filter array, grey, decode", "BI /W 2 /H 1 /CS /G /BPC 8 /F [/AHx] /D [1 0] ID 00FF> EI",
         {255, 255, 255, 255, 0, 0, 0, 255}},
        {"named indexed space", "BI /W 2 /H 1 /CS /CS0 /BPC 8 ID " + std::string("\x01\x00", 2) + " EI",
         {255, 0, 0, 255, 0, 0, 0, 255}},
        {"abbreviated indexed space",
         "BI /W 1 /H 1 /CS [/I /RGB 1 <00FF00000000>] /BPC 1 ID " + std::string("\x00", 1) + " EI", {0, 255, 0, 255}},
        {"stencil mask in the fill colour", "0 0 1 rg BI /IM true /W 2 /H 1 ID \x40 EI", {0, 0, 255, 255, 0, 0, 255, 0}},
        {"EI among unfiltered samples", "BI /W 2 /H 1 /CS /RGB /BPC 8 ID " + binaryEI + " EI",
         {0x45, 0x49, 0x20, 255, 0x45, 0x49, 0x0A, 255}},
        {"run-length data", "BI /W 2 /H 1 /CS /G /BPC 8 /F /RL ID \xFF\x80\x80 EI", {128, 128, 128, 255, 128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RgbaImageData> images = importedImages(inlinePage(dir, c.content + "\n0 0 0 rg 1 1 m 5 5 l S\n"));
        ASSERT_EQ(images.size(), 1u);
        ASSERT_GE(images[0].pixels.size(), c.rgba.size());
        EXPECT_EQ(std::vector<uint8_t>(images[0].pixels.begin(), images[0].pixels.begin() + ptrdiff_t(c.rgba.size())),
                  c.rgba);
    }
    // The content goes on after the image: the stroke after it is imported.
    const std::optional<std::string> bytes = base::readFile(inlinePage(dir, cases[0].content + "\n0 0 1 RG 1 1 m 50 50 l S\n"));
    const auto doc = OrvPDFDocument::create(PDFBytes::copyOf(*bytes));
    const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->entries.find("annots")->ifArray()->size(), 2u);
}

TEST(PDFImageLoss, AnImageThatDoesNotDecodeStaysAsAGreyPlaceholderAndThePageSaysWhy) {
    testsupport::ScratchDir dir("pdfimg-loss");
    ASSERT_TRUE(dir.ok());
    // JBIG2 data that is no JBIG2, and a content stream whose Flate data is
    // damaged beside one that draws.
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 200 200] /Resources << /XObject << /Im 4 0 R >> >> /Contents [5 0 R 6 0 R]"}))
        b.object(b.next(), body);
    b.stream(b.next(), "/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 1 /Filter /JBIG2Decode", "not jbig2 at all");
    b.stream(b.next(), "", "q 80 0 0 60 10 20 cm /Im Do Q\n");
    b.stream(b.next(), "/Filter /FlateDecode", "\x78\x9c garbage");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    const fs::path pdf = dir.write("lost.pdf", b.bytes());

    ImportReport leftOut;
    const std::vector<RgbaImageData> images = importedImages(pdf, &leftOut);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].pixels.size(), 4u);
    EXPECT_EQ(images[0].pixels[0], images[0].pixels[1]);
    EXPECT_GT(images[0].pixels[0], 100);
    EXPECT_LT(images[0].pixels[0], 230);
    EXPECT_EQ(images[0].pixels[3], 255);
    ASSERT_EQ(leftOut.entries().size(), 2u);
    EXPECT_EQ(leftOut.entries()[0], (ImportOmission{0, ImportOmissionKind::failedFilter, "FlateDecode", 1}));
    EXPECT_EQ(leftOut.entries()[1], (ImportOmission{0, ImportOmissionKind::undecodedImage, "JBIG2Decode", 1}));

    // The conversion tool, verbose, names both on standard error, and its
    // status line says that something was left out; the page still imports
    // (exit 0).
    const testsupport::RunResult r = testsupport::run(testsupport::toolPath("orv-convert"),
                                                      {pdf.string(), (dir.path() / "out.svg").string(), "-v"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("IMPORT-REPORT: lost.pdf page 1: undecodedImage JBIG2Decode x1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("IMPORT-REPORT: lost.pdf page 1: failedFilter FlateDecode x1"), std::string::npos) << r.err;
    ImportReport summaryOf;
    summaryOf.append(leftOut, 1);
    EXPECT_NE(r.out.find(summaryOf.summary()), std::string::npos) << r.out;
    // The placeholder is drawn: the exported page holds a picture.
    const std::string svg = base::readFile(dir.path() / "out.svg").value_or("");
    EXPECT_NE(svg.find("<image"), std::string::npos);
}

// A cell's text is drawn in its tiles as its glyphs' outlines, a Type 3
// font's by its glyph procedures (such a cell, whose glyph gives a
// character, was left one colour, named as a tiling pattern).
TEST(PDFImageLoss, MeshShadingsAndTilingPatternsAreDrawnWithTheTextOfTheirCells) {
    testsupport::ScratchDir dir("pdfimg-mesh");
    ASSERT_TRUE(dir.ok());
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(
             {"/MediaBox [0 0 200 200] /Resources << /Shading << /M 5 0 R >> /Pattern << /T 6 0 R /U 7 0 R /V 9 0 R >> "
              ">> /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "",
             "/M sh /Pattern cs /T scn 0 0 50 50 re f /U scn 100 100 50 50 re f /V scn 100 0 50 50 re f\n");
    b.stream(b.next(), "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                       "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1] /Background [1 0 0]",
             std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\xFF", 18));
    b.stream(b.next(), "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                       "/Resources << >>", "0 0 1 rg 0 0 5 10 re f\n");
    // Text in a cell is drawn as its letters' outlines.
    b.stream(b.next(),
             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
             "/Resources << /Font << /F1 8 0 R >> >>",
             "0 0 1 rg 0 0 5 10 re f BT /F1 8 Tf 1 1 Td (x) Tj ET\n");
    b.object(b.next(), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // A Type 3 font's glyph that gives a character.
    b.stream(b.next(),
             "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
             "/Resources << /Font << /F3 10 0 R >> >>",
             "0 0 1 rg 0 0 5 10 re f BT /F3 8 Tf 1 1 Td (x) Tj ET\n");
    b.object(b.next(),
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 120 /LastChar 120 /Widths [600] /Encoding << /Type /Encoding /Differences [120 /x] >> "
             "/CharProcs << /x 11 0 R >> /Resources << >> >>");
    b.stream(b.next(), "", "600 0 0 0 500 500 d1 0 0 500 500 re f");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    ImportReport leftOut;
    const std::vector<RgbaImageData> images = importedImages(dir.write("mesh.pdf", b.bytes()), &leftOut);
    // The mesh's picture and the tiles of the three patterns.
    ASSERT_EQ(images.size(), 4u);
    for (const RgbaImageData& image : images)
        EXPECT_TRUE(std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t v) { return v > 0; }));
    EXPECT_EQ(leftOut.entries(), std::vector<ImportOmission>{});
}

// Where the bars of a box's pictures land across the box's middle half, in
// points modulo `step` from the page's left (`across`) or top: the places a
// profile of the ink rises through one half, averaged round the step.
double barPhase(const Grey& g, double perPoint, double left, double top, double width, double height, bool across,
                double step) {
    const int64_t r0 = int64_t((top + height / 4) * perPoint), r1 = int64_t((top + 3 * height / 4) * perPoint);
    const int64_t c0 = int64_t((left + width / 4) * perPoint), c1 = int64_t((left + 3 * width / 4) * perPoint);
    std::vector<double> profile;
    for (int64_t i = across ? c0 : r0; i < (across ? c1 : r1); ++i) {
        double ink = 0;
        for (int64_t j = across ? r0 : c0; j < (across ? r1 : c1); ++j) {
            const int64_t x = across ? i : j, y = across ? j : i;
            ink += x < g.width && y < g.height ? 1 - g.pixels[size_t(y * g.width + x)] / 255.0 : 0;
        }
        profile.push_back(ink / double(across ? r1 - r0 : c1 - c0));
    }
    double re = 0, im = 0;
    for (size_t k = 1; k < profile.size(); ++k)
        if (profile[k] >= 0.5 && profile[k - 1] < 0.5) {
            const double at =
                (double(across ? c0 : r0) + double(k) - 0.5 + (0.5 - profile[k - 1]) / (profile[k] - profile[k - 1])) /
                perPoint;
            re += std::cos(2 * M_PI * at / step);
            im += std::sin(2 * M_PI * at / step);
        }
    return std::atan2(im, re) / (2 * M_PI) * step;
}

}  // namespace

// Tiles and pictures are exported where the page puts them. A tiled box at
// 10 points is a picture at 13.3333 layout units, which the export wrote to
// four places, a hair outside the pixel the page's edge falls on; poppler and
// MuPDF fit a picture out to whole pixels and drew ours a pixel left and up
// (0.24 pt at 144 dpi) of where they draw the page. Each row is a page of two
// boxes, one of upright bars (read across) and one of flat bars (read down),
// 10 points apart: filled by tiling patterns, and drawn as pictures. Our
// export, drawn by each reader, has the bars where MuPDF draws the page's.
TEST(PDFImageLoss, TilesAndPicturesAreExportedWhereThePagePutsThem) {
    for (const char* tool : {"pdftoppm", "mutool"}) ORV_REQUIRE_PROGRAM(tool);
    const double boxes[2][4] = {{10, 10, 135, 180}, {155, 10, 135, 180}};  // x, y, w, h (PDF space)
    auto page = [&](const std::string& resources, const std::string& contents,
                    const std::vector<std::pair<std::string, std::string>>& streams) {
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 300 200] /Resources << " + resources + " >> /Contents 4 0 R"}))
            b.object(b.next(), body);
        b.stream(b.next(), "", contents);
        for (const auto& [entries, data] : streams) b.stream(b.next(), entries, data);
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        return b.bytes();
    };
    auto box = [&](int k) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%g %g %g %g", boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]);
        return std::string(buf);
    };
    const std::string tiles = page(
        "/Pattern << /P1 5 0 R /P2 6 0 R >>", "/Pattern cs /P1 scn " + box(0) + " re f /P2 scn " + box(1) + " re f",
        {{"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
          "/Resources << >>",
          "0 g 0 0 2 10 re f"},
         {"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
          "/Resources << >>",
          "0 g 0 0 10 2 re f"}});
    // The same bars as two grey pictures of 2 pixels a point.
    auto bars = [](bool upright) {
        std::string px;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 270; ++x) px.push_back((upright ? x % 20 < 4 : (359 - y) % 20 < 4) ? '\0' : '\xff');
        return px;
    };
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 270 /Height 360 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8";
    auto placed = [&](int k, const char* name) {
        return "q " + std::to_string(int(boxes[k][2])) + " 0 0 " + std::to_string(int(boxes[k][3])) + " " +
               std::to_string(int(boxes[k][0])) + " " + std::to_string(int(boxes[k][1])) + " cm /" + name + " Do Q ";
    };
    const std::string pictures = page("/XObject << /I1 5 0 R /I2 6 0 R >>", placed(0, "I1") + placed(1, "I2"),
                                      {{image, bars(true)}, {image, bars(false)}});
    const struct {
        const char* name;
        std::string file;
    } cases[] = {{"tiling patterns", tiles}, {"pictures", pictures}};
    constexpr double kDpi = 144, kPerPoint = kDpi / 72, kStep = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("tileplace");
        ASSERT_TRUE(dir.ok());
        const fs::path source = dir.write("source.pdf", c.file), ours = dir.path() / "ours.pdf";
        const auto converted = testsupport::run(testsupport::toolPath("orv-convert"), {source.string(), ours.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        auto drawn = [&](const char* tool, const fs::path& file, const std::string& as) -> std::optional<Grey> {
            const fs::path png = dir.path() / (as + ".png");
            const auto r = std::string(tool) == "mutool"
                               ? testsupport::runOnPath(
                                     "mutool", {"draw", "-q", "-r", "144", "-o", png.string(), file.string(), "1"})
                               : testsupport::runOnPath("pdftoppm", {"-r", "144", "-png", "-singlefile", file.string(),
                                                                     (dir.path() / as).string()});
            if (r.exitCode != 0) return std::nullopt;
            return readPNG(png);
        };
        const std::optional<Grey> reference = drawn("mutool", source, "mupdf");
        ASSERT_TRUE(reference) << "mutool draw of the page";
        for (const char* tool : {"mutool", "pdftoppm"}) {
            SCOPED_TRACE(tool);
            // Our export draws the page from its sheet's top-left corner, at its own size.
            const std::optional<Grey> exported = drawn(tool, ours, std::string("ours-") + tool);
            ASSERT_TRUE(exported) << tool << " of our export";
            for (int k = 0; k < 2; ++k) {
                const double top = 200 - boxes[k][1] - boxes[k][3];
                const double want =
                    barPhase(*reference, kPerPoint, boxes[k][0], top, boxes[k][2], boxes[k][3], k == 0, kStep);
                const double got =
                    barPhase(*exported, kPerPoint, boxes[k][0], top, boxes[k][2], boxes[k][3], k == 0, kStep);
                EXPECT_LT(std::fabs(std::remainder(got - want, kStep)), 0.1)
                    << (k == 0 ? "across" : "down") << " " << got << " against " << want;
            }
        }
    }
}

// A JPEG image shown as its file decodes keeps the file as its data URL;
// subsampled colour (4:2:0, 4:2:2) is kept too; one whose pixels the page
// changes (a soft mask, a Decode array) is stored as the PNG of what the
// import computed. The kept file decodes, with the
// decoder the import uses, to the colours the computed copy holds.
TEST(PDFJpegImages, AJpegShownAsItIsKeepsItsFile) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {uint8_t(i * 2), uint8_t(255 - i), uint8_t(i % 8 * 30)});
    const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, 16, 8, 90, false, true);
    const std::string data(jpeg.begin(), jpeg.end());
    const std::string entries = "/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    auto urlOf = [](const std::string& pdf) -> std::string {
        const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(pdf));
        if (!doc) return "";
        const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
        const JSONValue* annots = page ? page->entries.find("annots") : nullptr;
        if (!annots || !annots->ifArray() || annots->ifArray()->size() != 1) return "";
        const JSONValue* url = (*annots->ifArray())[0].ifObject()->find("dataUrl");
        return url && url->ifString() ? *url->ifString() : "";
    };
    const std::string kept = urlOf(imagePage(entries, data));
    EXPECT_EQ(kept, *ImageDataUrlBytes::encode(jpeg));
    // A soft mask of half opacity.
    const std::string masked = urlOf(imagePage(entries + " /SMask 6 0 R", data,
                                               {{"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                                 "/DeviceGray /BitsPerComponent 8",
                                                 std::string(1, '\x80')}}));
    EXPECT_TRUE(masked.starts_with("data:image/png;base64,")) << masked.substr(0, 40);
    const std::optional<RgbaImageData> maskedPixels = testsupport::pixelsOfDataURL(masked);
    ASSERT_TRUE(maskedPixels);
    EXPECT_EQ(maskedPixels->pixels[3], 128);
    const std::string decoded = urlOf(imagePage(entries + " /Decode [1 0 1 0 1 0]", data));
    EXPECT_TRUE(decoded.starts_with("data:image/png;base64,")) << decoded.substr(0, 40);
    // Subsampled colour, which the decoders fill in alike.
    for (const std::vector<uint8_t>& subsampled :
         {testsupport::jpegFromRgb(rgb, 16, 8), testsupport::jpegFromRgbSampled(rgb, 16, 8, 2, 1)}) {
        const std::string coarse = urlOf(imagePage(entries, std::string(subsampled.begin(), subsampled.end())));
        EXPECT_EQ(coarse, *ImageDataUrlBytes::encode(subsampled));
    }

    // The mask changes the opacity only: the colours of both forms are the
    // decoder's.
    const std::optional<RgbaImageData> fromFile = testsupport::pixelsOfDataURL(kept);
    ASSERT_TRUE(fromFile);
    ASSERT_EQ(fromFile->pixels.size(), maskedPixels->pixels.size());
    for (size_t k = 0; k < fromFile->pixels.size(); ++k) {
        if (k % 4 == 3) continue;
        ASSERT_EQ(fromFile->pixels[k], maskedPixels->pixels[k]) << k;
    }
}

// A JPEG the page shows as it is stays undecoded in the import, yet is read
// through: a file cut short is told and stands as the grey placeholder. A
// clip that cuts it or a quarter turn changes its pixels, and those pages
// decode it as before: the clipped part transparent, the turned picture
// turned.
TEST(PDFJpegImages, AKeptJpegIsReadThroughAndPagesThatChangeItsPixelsDecodeIt) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {uint8_t(i * 2), uint8_t(255 - i), uint8_t(i % 8 * 30)});
    const std::vector<uint8_t> jpeg = testsupport::jpegFromRgb(rgb, 16, 8, 90, false, true);
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<ptrdiff_t>(jpeg.size() * 3 / 4));
    ASSERT_TRUE(JPEGInfo::read(cut)) << "the header must survive the cut";
    const std::string kept = *ImageDataUrlBytes::encode(jpeg);
    const std::string entries = "/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    struct Case {
        std::string name, content;
        bool damaged;
        std::string expect;  // "kept", "clipped", "turned" or "placeholder"
    };
    const std::vector<Case> cases = {
        {"as it is", "q 200 0 0 200 0 0 cm /Im Do Q", false, "kept"},
        {"inside a clip that holds all of it", "q 0 0 200 200 re W n 200 0 0 200 0 0 cm /Im Do Q", false, "kept"},
        {"cut by a clip", "q 0 0 100 200 re W n 200 0 0 200 0 0 cm /Im Do Q", false, "clipped"},
        {"turned a quarter", "q 0 200 -200 0 200 0 cm /Im Do Q", false, "turned"},
        {"cut short", "q 200 0 0 200 0 0 cm /Im Do Q", true, "placeholder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PDFFixtureBuilder b;
        for (const auto& [n, body] : testsupport::minimalPageTree(
                 {"/MediaBox [0 0 200 200] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R"}))
            b.object(b.next(), body);
        const std::vector<uint8_t>& file = c.damaged ? cut : jpeg;
        b.stream(b.next(), "/Type /XObject /Subtype /Image " + entries, std::string(file.begin(), file.end()));
        b.stream(b.next(), "", c.content + "\n");
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::create(PDFBytes::copyOf(b.bytes()));
        ASSERT_TRUE(doc);
        const std::optional<OrvPDFPageDictionary> page = doc->convertPage(0, 0, 0, {});
        ASSERT_TRUE(page);
        const ImportReport leftOut = ImportReport::fromJSON(page->entries.find(kImportReportKey));
        const JSONValue* annots = page->entries.find("annots");
        ASSERT_TRUE(annots && annots->ifArray() && annots->ifArray()->size() == 1);
        const JSONValue* urlValue = (*annots->ifArray())[0].ifObject()->find("dataUrl");
        ASSERT_TRUE(urlValue && urlValue->ifString());
        const std::string& url = *urlValue->ifString();
        if (c.expect == "kept") {
            EXPECT_EQ(url, kept);
            EXPECT_TRUE(leftOut.entries().empty());
            continue;
        }
        EXPECT_NE(url, kept);
        const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(url);
        ASSERT_TRUE(pixels);
        if (c.expect == "placeholder") {
            EXPECT_EQ(pixels->width, 1);
            EXPECT_EQ(pixels->height, 1);
            EXPECT_EQ(leftOut.entries(),
                      (std::vector<ImportOmission>{{0, ImportOmissionKind::undecodedImage, "DCTDecode", 1}}));
            continue;
        }
        EXPECT_TRUE(leftOut.entries().empty());
        const std::optional<RgbaImageData> fromFile = testsupport::pixelsOfDataURL(kept);
        ASSERT_TRUE(fromFile);
        if (c.expect == "clipped") {
            ASSERT_EQ(pixels->width, 16);
            ASSERT_EQ(pixels->height, 8);
            for (int64_t y = 0; y < 8; ++y)
                for (int64_t x = 0; x < 16; ++x) {
                    const size_t k = size_t(y * 16 + x) * 4;
                    ASSERT_EQ(pixels->pixels[k + 3], x < 8 ? 255 : 0) << x << "," << y;
                    if (x < 8) {
                        ASSERT_EQ(pixels->pixels[k], fromFile->pixels[k]) << x << "," << y;
                    }
                }
        } else {
            // Turned a quarter: the picture stands 8 wide, 16 high.
            ASSERT_EQ(pixels->width, 8);
            ASSERT_EQ(pixels->height, 16);
            // Stored column x runs up the page: it becomes layout row 15 - x.
            for (int64_t y = 0; y < 8; ++y)
                for (int64_t x = 0; x < 16; ++x)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(pixels->pixels[size_t((15 - x) * 8 + y) * 4 + size_t(k)],
                                  fromFile->pixels[size_t(y * 16 + x) * 4 + size_t(k)])
                            << x << "," << y;
        }
    }
}
