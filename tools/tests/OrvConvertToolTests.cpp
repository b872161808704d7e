// The orv-convert tool end to end: the bundled sample workspace written as
// every output kind and each file checked by a reader of its own (qpdf and
// pdftotext, xmllint and rsvg-convert, unzip, pngcheck, Python's JSON
// reader); every kind of workspace and of placeable file imported (inputs
// made by the project's writers, libjpeg's cjpeg, libgif, libtiff and
// libwebp, or written here byte by byte); the placement point; several
// layouts into one PDF or into numbered PNG and SVG files; and the exits for
// bad arguments (2), inputs the program refuses and outputs it cannot write
// (1, with the program's own message).
// ctest-labels: export import
// ctest-tools: orv-convert writers-demo
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "base/FileIO.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"
#include "tools/tests/PngPixels.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;

// Runs orv-convert as a user would and judges both its report and the files it writes. Small input
// makers build pictures, drawings and workspaces; the fixture puts them into a scratch folder,
// starts the tool through convert() and hands the results to outside programs such as qpdf,
// xmllint and pngcheck. SetUp() sets the language to Japanese, which is why many expected messages
// below are Japanese. Exit code 0 means success, 1 an input or output that failed and 2 bad
// arguments. Tests that use the outside programs call requireCheckers() first.
const fs::path kTool = testsupport::toolPath("orv-convert");
const fs::path kWritersDemo = testsupport::toolPath("writers-demo");
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";
const fs::path kSample = kSamples / "sample.orv";

// ----- Inputs -------------------------------------------------------------------------------------

// A 6 × 4 picture: red left half, blue right half.
std::vector<uint8_t> rgbaPixels() {
    // Rows run from the top, four bytes a pixel in the order red, green, blue, alpha. Pixel (x, y)
    // starts at byte (y * 6 + x) * 4, so (3, 1) is at 36. The picture makers that read this buffer
    // rely on that layout.
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Columns 0 to 2 get 220, 30, 20 and columns 3 to 5 get 20, 30, 220. Alpha is 255
            // throughout, so formats without transparency lose nothing.
            const bool left = x < 3;
            px.insert(px.end(), {static_cast<uint8_t>(left ? 220 : 20), 30, static_cast<uint8_t>(left ? 20 : 220), 255});
        }
    return px;
}

// Low byte first, as BMP and EMF store their numbers, whatever the machine's own order: 24 becomes
// the bytes 18 00 in hex.
void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so together with put16 the bytes run from lowest to highest: 3780, or 0x0EC4,
// becomes C4 0E 00 00.
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A 24-bit bottom-up BMP of the picture.
std::string bmpFile() {
    const std::vector<uint8_t> px = rgbaPixels();
    std::string rows;
    // A positive height in a BMP header means that the bottom row is stored first, hence the count
    // from 3 down to 0.
    for (int y = 3; y >= 0; --y) {
        for (int x = 0; x < 6; ++x) {
            const uint8_t* p = &px[static_cast<size_t>((y * 6 + x) * 4)];
            // BMP stores a pixel as blue, green, red; at 24 bits there is no place for alpha.
            rows.push_back(static_cast<char>(p[2]));
            rows.push_back(static_cast<char>(p[1]));
            rows.push_back(static_cast<char>(p[0]));
        }
        rows.append(2, '\0');  // rows padded to 4 bytes: 18 + 2
    }
    std::string f = "BM";
    // The pixels begin at byte 54, after a 14-byte file header and a 40-byte info header. Four
    // rows of 20 bytes make 80, so the file size written here is 134.
    put32(f, static_cast<uint32_t>(54 + rows.size()));
    put32(f, 0);
    put32(f, 54);
    // The info header starts with its own size, then gives width 6, height 4, one plane, 24 bits a
    // pixel and 0 for no compression.
    put32(f, 40);
    put32(f, 6);
    put32(f, 4);
    put16(f, 1);
    put16(f, 24);
    put32(f, 0);
    put32(f, static_cast<uint32_t>(rows.size()));
    // Pixels per metre across and down; 3780 is about 96 dpi. The two zeros after them are the
    // colour table counts, which a 24-bit picture does not need.
    put32(f, 3780);
    put32(f, 3780);
    put32(f, 0);
    put32(f, 0);
    return f + rows;
}

// A binary PPM of the picture, for cjpeg.
std::string ppmFile() {
    const std::vector<uint8_t> px = rgbaPixels();
    std::string f = "P6\n6 4\n255\n";
    // Takes the first three of every four bytes, as a P6 pixel has no alpha.
    for (size_t i = 0; i < px.size(); i += 4) f.append(reinterpret_cast<const char*>(&px[i]), 3);
    return f;
}

bool writeGif(const fs::path& path) {
    int err = 0;
    // The false lets the library overwrite a file that already exists.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) return false;
    GifColorType colors[2] = {{220, 30, 20}, {20, 30, 220}};
    // GIF colour tables need a power of two entries, and two colours fit one bit. Index 0 is the
    // red and index 1 the blue used in the rows below.
    ColorMapObject* map = GifMakeMapObject(2, colors);
    // `map` is tested first, so a failed allocation skips the calls that need it. The image itself
    // gets no palette (nullptr) and so uses the screen's.
    bool ok = map && EGifPutScreenDesc(gif, 6, 4, 1, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, 6, 4, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < 4; ++y) {
        GifPixelType line[6] = {0, 0, 0, 1, 1, 1};
        ok = EGifPutLine(gif, line, 6) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close stands before `ok` in the condition, so the file is closed even after a failed
    // row, and a failed close counts as a failure too.
    return EGifCloseFile(gif, &err) == GIF_OK && ok;
}

bool writeTiff(const fs::path& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 6);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // The colours are interleaved, so a scanline is 18 bytes: six pixels of red, green and blue.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    const std::vector<uint8_t> px = rgbaPixels();
    bool ok = true;
    for (uint32_t y = 0; y < 4; ++y) {
        std::vector<uint8_t> row;
        // Copies three of a pixel's four bytes, dropping alpha to match the three samples per
        // pixel declared above.
        for (int x = 0; x < 6; ++x) row.insert(row.end(), &px[(y * 6 + x) * 4], &px[(y * 6 + x) * 4] + 3);
        // After a failed row the short circuit skips the remaining writes, while the loop still
        // ends normally and TIFFClose runs.
        ok = ok && TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

std::string webpFile() {
    const std::vector<uint8_t> px = rgbaPixels();
    uint8_t* out = nullptr;
    // Lossless encoding keeps the two colours exact. The stride is 24 bytes, six pixels of four.
    // The encoder allocates `out`, so its bytes are copied into the string before WebPFree gives
    // the buffer back.
    const size_t n = WebPEncodeLosslessRGBA(px.data(), 6, 4, 6 * 4, &out);
    std::string f(reinterpret_cast<const char*>(out), n);
    WebPFree(out);
    return f;
}

// A metafile of a rectangle and an ellipse, one device unit to one design
// pixel: 960 device units over 254 mm.
std::string emfFile() {
    // The drawing records are built before the header, which has to state the size of the whole
    // file.
    std::string body;
    // Appends one record: type, size, parameters. The size includes the eight bytes of the type
    // and size fields, so the rectangle with four parameters has 8 + 16 = 24. A wrong size would
    // make a reader look for the next record in the wrong place.
    const auto record = [&](uint32_t type, std::vector<int32_t> params) {
        put32(body, type);
        put32(body, static_cast<uint32_t>(8 + 4 * params.size()));
        for (const int32_t p : params) put32(body, static_cast<uint32_t>(p));
    };
    record(43, {100, 100, 500, 400});  // EMR_RECTANGLE
    record(42, {600, 100, 800, 300});  // EMR_ELLIPSE
    record(14, {0, 16, 20});           // EMR_EOF
    std::string f;
    put32(f, 1);    // EMR_HEADER
    put32(f, 108);  // its size
    // The bounds in device units, then the frame in hundredths of a millimetre: 25400 is 254 mm.
    for (const int32_t v : {0, 0, 960, 960, 0, 0, 25400, 25400}) put32(f, static_cast<uint32_t>(v));
    put32(f, 0x464D4520);
    put32(f, 0x00010000);
    // The total is not known yet, so its position is kept and the zero is overwritten at the end
    // with 108 + 24 + 24 + 20 = 176.
    const size_t bytesAt = f.size();
    put32(f, 0);  // the whole size, below
    // The count includes the header itself, beside the rectangle, the ellipse and the end record.
    put32(f, 4);  // records
    put16(f, 1);
    put16(f, 0);
    // No description and no palette, then the device as 960 by 960 pixels and 254 by 254 mm, no
    // pixel format, no OpenGL, and the same size again in micrometres. These twelve fields bring
    // the header to its stated 108 bytes.
    for (const uint32_t v : {0u, 0u, 0u, 960u, 960u, 254u, 254u, 0u, 0u, 0u, 254000u, 254000u}) put32(f, v);
    f += body;
    const auto total = static_cast<uint32_t>(f.size());
    std::memcpy(f.data() + bytesAt, &total, 4);
    return f;
}

// The drawing starts at (10, 10) and not at the origin, so the placement test can tell an offset
// carried over from the file from a corner put exactly where it was asked for.
const char* const kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<rect x=\"10\" y=\"10\" width=\"80\" height=\"40\" fill=\"#d03020\"/>"
    "<ellipse cx=\"150\" cy=\"50\" rx=\"30\" ry=\"20\" fill=\"#2040d0\"/></svg>";

// Two pages, each with its own text.
const char* const kTwoLayouts =
    "{\"version\":7,\"activeLayout\":0,\"layouts\":["
    "{\"name\":\"Alpha\",\"paper\":\"794x1123\",\"annots\":[{\"id\":\"a1\",\"type\":\"text\",\"x\":60,\"y\":60,"
    "\"w\":300,\"h\":40,\"text\":\"Alpha page\",\"fontSize\":20}]},"
    "{\"name\":\"Beta\",\"paper\":\"794x1123\",\"annots\":[{\"id\":\"b1\",\"type\":\"text\",\"x\":60,\"y\":60,"
    "\"w\":300,\"h\":40,\"text\":\"Beta page\",\"fontSize\":20},{\"id\":\"b2\",\"type\":\"rect\",\"x\":100,"
    "\"y\":200,\"w\":200,\"h\":100}]}]}";

// A FlowJo XML workspace over the bundled first sample, with one layout.
std::string wspWorkspace() {
    using namespace FlowJoFixtures;
    // The sample is named by its full path, so the workspace can lie in the scratch folder, away
    // from the FCS file. The layout's plot refers to sample "1" and population "Cells" as the
    // sample list defines them; change them together.
    const std::string body =
        "<SampleList>" +
        sample("1", "file:" + (kSamples / "sample1.fcs").string(), channelKeywords({"FSC-A", "SSC-A"}),
               population("Cells", rectangleGate("FSC-A", 20000, 240000, "SSC-A", 5000, 200000))) +
        "</SampleList><LayoutEditor><Layout name=\"Overview\"><ChartData><DataLayer sampleID=\"1\" path=\"Cells\"/>"
        "<Graph type=\"Pseudocolor\"><Axis dimension=\"x\" name=\"FSC-A\"/><Axis dimension=\"y\" name=\"SSC-A\"/>"
        "</Graph></ChartData></Layout></LayoutEditor>";
    return workspace(body);
}

// A binary FlowJo workspace over the bundled first sample (its keywords
// copied in) with one page holding a text box.
std::string joWorkspace() {
    FlowJoFixtures::JoBuilder b;
    b.zeros(32);
    b.segmentBytes(FlowJoFixtures::fcsTextSegment(kSamples / "sample1.fcs"));
    FlowJoFixtures::joPage(b, {{.text = true, .x = 20, .y = 20, .w = 200, .h = 30, .body = "Jo page", .fontSize = 12}},
                           "Page");
    return b.bytes;
}

// ----- The fixture --------------------------------------------------------------------------------

class OrvConvertTool : public testsupport::ToolTestFixture {
protected:
    // The variables are set in the test process before a tool is started, and set again for each
    // test, so a test that switches the language does not change what the next one expects.
    void SetUp() override {
        prepare(kTool);
        if (IsSkipped() || HasFatalFailure()) return;
        // A per-user folder of the run's own, should anything write into
        // it, and the program's texts in Japanese.
        ::setenv("XDG_DATA_HOME", (dir / "user").c_str(), 1);
        ::setenv("LANGUAGE", "ja_JP", 1);
    }

    static RunResult convert(const std::vector<std::string>& args) { return testsupport::run(kTool, args); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // A file that cannot be read gives an empty string, so a search for text in it fails the test
    // without an extra check.
    static std::string read(const fs::path& p) { return base::readFile(p).value_or(""); }

    // For programs found on PATH, unlike convert(), which runs the tool that was built.
    // requireCheckers() covers the usual ones; a test that needs another, such as cjpeg or
    // soffice, asks for it separately.
    static RunResult check(const std::string& program, const std::vector<std::string>& args) {
        return testsupport::runOnPath(program, args);
    }

    // The writers-demo PDF and PNG in the scratch folder.
    void makeWriterFiles() {
        // An ASSERT that fails here leaves only this helper, so the caller has to look at
        // HasFatalFailure() before it uses the files.
        ASSERT_TRUE(fs::exists(kWritersDemo)) << kWritersDemo << " is missing: build the writers-demo target";
        fs::create_directory(dir / "demo");
        const RunResult r = testsupport::run(kWritersDemo, {(dir / "demo").string()});
        ASSERT_EQ(r.exitCode, 0) << r.both();
    }

    // The Python JSON reader's answer to an expression over the file `w`.
    static std::string pythonJson(const fs::path& file, const std::string& expression) {
        // `expression` becomes part of the Python source, while the file's path is passed as an
        // argument. print puts a space between several values and ends the line, so expected
        // answers end with a line break.
        const RunResult r = check("python3", {"-c", "import json,sys; w=json.load(open(sys.argv[1],encoding='utf-8')); "
                                                    "print(" + expression + ")",
                                              file.string()});
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return r.out;
    }

    static void expectValidPdf(const fs::path& file) {
        const RunResult r = check("qpdf", {"--check", file.string()});
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.both();
    }

    static std::string pdfText(const fs::path& file) {
        // The "-" makes pdftotext write to stdout, where the runner collects it, and not to a file
        // beside the PDF.
        const RunResult r = check("pdftotext", {file.string(), "-"});
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.both();
        return r.out;
    }

    static void expectValidPng(const fs::path& file) {
        const RunResult r = check("pngcheck", {file.string()});
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.both();
    }

    // The document is well-formed XML and renders to a valid PNG.
    void expectValidSvg(const fs::path& file) {
        // xmllint checks only that the XML is well formed, so the drawing is rendered as well.
        const RunResult lint = check("xmllint", {"--noout", file.string()});
        EXPECT_EQ(lint.exitCode, 0) << file << "\n" << lint.both();
        // out.svg is rendered to out-rendered.png, which keeps clear of the out.png that the same
        // test writes.
        const fs::path png = dir / (file.stem().string() + "-rendered.png");
        const RunResult render = check("rsvg-convert", {"-o", png.string(), file.string()});
        EXPECT_EQ(render.exitCode, 0) << file << "\n" << render.both();
        expectValidPng(png);
    }

    static void requireCheckers() {
        for (const char* program : {"qpdf", "pdftotext", "xmllint", "rsvg-convert", "unzip", "pngcheck", "python3"})
            ORV_REQUIRE_PROGRAM(program);
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(OrvConvertTool, TheSampleWorkspaceBecomesEveryOutputKind) {
    requireCheckers();
    struct Case {
        const char* name;
        const char* written;  // the end of the report's "wrote" line
    };
    // The PNG size fits a page of 794 x 1123 at 96 dpi drawn at 144: times 1.5 that is 1191 x
    // 1684.5, with the height rounded up to 1685. The wording after the byte count differs by
    // kind, "1 pages" for a PDF but "1 page" for an SVG.
    const Case cases[] = {
        {"out.pdf", ", 1 pages"},   {"out.ai", ", 1 pages"},
        {"out.svg", ", 1 page"},    {"out.pptx", ", 1 slides"},
        {"out.png", ", 1191 x 1685 pixels at 144 dpi"},  {"out.orv", ", 1 layouts"},
    };
    for (const Case& c : cases) {
        // No --fcs is given: the workspace is opened where it lies, with its FCS files beside it.
        const RunResult r = convert({kSample.string(), path(c.name)});
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.both();
        EXPECT_TRUE(contains(r.out, "imported " + kSample.string() +
                                        " (workspace): 1 layouts, 2 plot items, 3 objects (arrow 1, rect 1, text 1)\n"))
            << r.out;
        EXPECT_TRUE(contains(r.out, "  layout 1 \"Layout 1\" (current): 2 plot items, 3 objects")) << r.out;
        // The byte count is taken from the file on disk, so the report is held to the real size.
        const std::string written = "wrote " + path(c.name) + ": " + std::to_string(read(dir / c.name).size()) +
                                    " bytes" + c.written + "\n";
        EXPECT_TRUE(contains(r.out, written)) << written << "\n" << r.out;
    }

    expectValidPdf(dir / "out.pdf");
    EXPECT_TRUE(contains(pdfText(dir / "out.pdf"), "Figure 1. T-cell subsets"));
    // The Illustrator export is the PDF's bytes under another name.
    expectValidPdf(dir / "out.ai");
    EXPECT_TRUE(contains(pdfText(dir / "out.ai"), "Figure 1. T-cell subsets"));
    EXPECT_EQ(read(dir / "out.ai"), read(dir / "out.pdf"));

    expectValidSvg(dir / "out.svg");
    EXPECT_TRUE(contains(read(dir / "out.svg"), "T-cell subsets"));
    // The plots are in it: their rasters and frames.
    EXPECT_TRUE(contains(read(dir / "out.svg"), "data:image/png;base64,"));

    // unzip -t unpacks the entries and compares their checksums; the listing then has to show a
    // first slide and no second.
    const RunResult test = check("unzip", {"-t", path("out.pptx")});
    EXPECT_EQ(test.exitCode, 0) << test.both();
    const RunResult list = check("unzip", {"-l", path("out.pptx")});
    EXPECT_TRUE(contains(list.out, "ppt/slides/slide1.xml")) << list.out;
    EXPECT_FALSE(contains(list.out, "ppt/slides/slide2.xml")) << list.out;

    expectValidPng(dir / "out.png");

    // A second run writes the same bytes.
    for (const char* name : {"out.pdf", "out.png", "out.pptx"}) {
        // Written under a new name, so the first file is still there to compare with.
        const std::string again = std::string("again-") + name;
        ASSERT_EQ(convert({kSample.string(), path(again)}).exitCode, 0) << name;
        EXPECT_EQ(read(dir / again), read(dir / name)) << name;
    }

    // An .orv output is a save of the workspace: the sample names and the key "futureSettings"
    // have to come through it.
    EXPECT_EQ(pythonJson(dir / "out.orv", "len(w['layouts']), w['fileNames'], 'futureSettings' in w"),
              "1 ['sample1.fcs', 'sample2.fcs'] True\n");
}

// A run that succeeds says what it wrote and nothing else; -v adds the
// program's own lines. --fcs names the FCS folder; files missing there are
// named. The window's settings are never touched.
TEST_F(OrvConvertTool, QuietUnlessVerboseFcsFolderGivenAndTheWindowsSettingsLeftAlone) {
    // The workspace is copied away from its FCS files; left beside them, it would find them and
    // --fcs would make no difference.
    fs::create_directories(dir / "ws");
    fs::copy_file(kSample, dir / "ws" / "sample.orv");
    const std::string ws = (dir / "ws" / "sample.orv").string();

    const RunResult quiet = convert({ws, path("a.pdf"), "--fcs", kSamples.string()});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.both();
    // A successful run without -v has to leave stderr completely empty.
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(contains(quiet.out, "wrote ")) << quiet.out;
    EXPECT_TRUE(fs::exists(dir / "a.pdf"));

    const RunResult verbose = convert({ws, path("b.pdf"), "--fcs", kSamples.string(), "-v"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.both();
    EXPECT_TRUE(contains(verbose.err, "PERF loadWorkspaceIntoShell")) << verbose.err;
    EXPECT_FALSE(contains(verbose.out, "PERF ")) << verbose.out;  // the report stays apart
    EXPECT_TRUE(contains(verbose.out, "wrote " + path("b.pdf"))) << verbose.out;

    // The workspace's own folder holds no FCS files: they are named, and so
    // is the switch that finds them; nobody is asked anything.
    const RunResult missing = convert({ws, path("c.pdf")});
    // Samples that are not found stop the conversion, so no PDF with empty plots is written.
    EXPECT_EQ(missing.exitCode, 1) << missing.both();
    EXPECT_TRUE(contains(missing.err, "sample1.fcs, sample2.fcs")) << missing.err;
    EXPECT_TRUE(contains(missing.err, "--fcs DIR")) << missing.err;
    EXPECT_FALSE(contains(missing.both(), "cancelled by user")) << missing.both();
    EXPECT_FALSE(fs::exists(dir / "c.pdf"));

    const RunResult saved = convert({ws, path("d.orv"), "--fcs", kSamples.string()});
    EXPECT_EQ(saved.exitCode, 0) << saved.both();
    // SetUp() points XDG_DATA_HOME at the folder "user", so settings written by any of the runs
    // above would show up here.
    EXPECT_FALSE(fs::exists(dir / "user" / "Orvanta")) << "the run wrote into the window's settings";
}

TEST_F(OrvConvertTool, EveryWorkspaceKindOpensAsTheProgramOpensIt) {
    requireCheckers();
    // A .ridu is the same JSON; its samples are looked for beside it.
    fs::copy_file(kSample, dir / "copy.ridu");
    for (const char* fcs : {"sample1.fcs", "sample2.fcs"}) fs::copy_file(kSamples / fcs, dir / fcs);
    write(dir / "flow.wsp", wspWorkspace());
    write(dir / "flow.jo", joWorkspace());
    struct Case {
        const char* in;
        const char* contents;  // the report's first line after the kind
    };
    // copy.ridu holds the sample workspace's bytes and so has its counts. The FlowJo XML file
    // brings its one plot, and the binary one only its text box.
    const Case cases[] = {
        {"copy.ridu", ": 1 layouts, 2 plot items, 3 objects (arrow 1, rect 1, text 1)\n"},
        {"flow.wsp", ": 1 layouts, 1 plot items, 0 objects\n"},
        {"flow.jo", ": 1 layouts, 0 plot items, 1 objects (text 1)\n"},
    };
    for (const Case& c : cases) {
        // The output keeps the input's whole name, as flow.wsp.pdf and flow.jo.pdf; with the stem
        // alone the two would overwrite each other.
        const fs::path out = dir / (std::string(c.in) + ".pdf");
        const RunResult r = convert({path(c.in), out.string()});
        ASSERT_EQ(r.exitCode, 0) << c.in << "\n" << r.both();
        EXPECT_TRUE(contains(r.out, "imported " + path(c.in) + " (workspace)" + c.contents)) << r.out;
        expectValidPdf(out);
    }
    EXPECT_TRUE(contains(pdfText(dir / "flow.jo.pdf"), "Jo page"));
}

TEST_F(OrvConvertTool, EveryPlaceableKindIsPlacedOnTheFirstPage) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("cjpeg");
    makeWriterFiles();
    if (HasFatalFailure()) return;
    // The same PDF bytes under another extension: the table below expects the kind "Illustrator"
    // for this copy and "PDF" for the original.
    fs::copy_file(dir / "demo" / "writers-demo.pdf", dir / "art.ai");
    write(dir / "drawing.svg", kSvg);
    write(dir / "drawing.emf", emfFile());
    write(dir / "picture.bmp", bmpFile());
    write(dir / "picture.ppm", ppmFile());
    write(dir / "picture.webp", webpFile());
    ASSERT_TRUE(writeGif(dir / "picture.gif"));
    ASSERT_TRUE(writeTiff(dir / "picture.tif"));
    // picture.ppm serves only as input for cjpeg and is not converted itself.
    const RunResult jpeg = check("cjpeg", {"-outfile", path("picture.jpg"), path("picture.ppm")});
    ASSERT_EQ(jpeg.exitCode, 0) << jpeg.both();

    struct Case {
        std::string in;
        std::string kind;
        std::string contents;  // part of the report's first line
    };
    const std::string image = ": 1 layouts, 0 plot items, 1 objects (image 1)\n";
    // The texts are matched as parts of the report. Those for the PDF, Illustrator and SVG inputs
    // stop before the object details and leave them open, while the metafile's and the images' run
    // to the end of the line.
    const std::vector<Case> cases = {
        {(dir / "demo" / "writers-demo.pdf").string(), "PDF", ": 1 layouts, 0 plot items, "},
        {path("art.ai"), "Illustrator", ": 1 layouts, 0 plot items, "},
        {path("drawing.svg"), "SVG", ": 1 layouts, 0 plot items, 2 objects ("},
        {path("drawing.emf"), "metafile", ": 1 layouts, 0 plot items, 2 objects (ellipse 1, rect 1)\n"},
        {(dir / "demo" / "writers-demo.png").string(), "image", image},
        {path("picture.jpg"), "image", image},
        {path("picture.gif"), "image", image},
        {path("picture.tif"), "image", image},
        {path("picture.webp"), "image", image},
        {path("picture.bmp"), "image", image},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (fs::path(c.in).filename().string() + ".pdf");
        const RunResult r = convert({c.in, out.string()});
        ASSERT_EQ(r.exitCode, 0) << c.in << "\n" << r.both();
        EXPECT_TRUE(contains(r.out, "imported " + c.in + " (" + c.kind + ")" + c.contents)) << r.out;
        expectValidPdf(out);
    }
    // Pages report what the shell's status line says.
    const RunResult pdf = convert({(dir / "demo" / "writers-demo.pdf").string(), path("again.pdf")});
    // The status line is in Japanese because SetUp() chose that language; it counts one page.
    EXPECT_TRUE(contains(pdf.out, "status: PDF: 1 ページ / ")) << pdf.out;
}

TEST_F(OrvConvertTool, DrawingsAndImagesGoWhereAtSaysOrWhereTheMenuPutsThem) {
    requireCheckers();
    write(dir / "picture.bmp", bmpFile());
    write(dir / "drawing.svg", kSvg);
    struct Case {
        const char* in;
        std::vector<std::string> at;
        const char* corner;
    };
    // Without --at the corner lands at 40 40. Fractions are accepted, and so are negative values:
    // "-20,300" must be read as the value of --at and not as a switch.
    const Case cases[] = {
        {"picture.bmp", {}, "40 40"},
        {"picture.bmp", {"--at", "100,250.5"}, "100 250.5"},
        {"drawing.svg", {}, "40 40"},
        {"drawing.svg", {"--at", "-20,300"}, "-20 300"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Numbered, because each input appears twice in the table.
        const fs::path out = dir / ("placed" + std::to_string(++n) + ".orv");
        std::vector<std::string> args = {path(c.in), out.string()};
        args.insert(args.end(), c.at.begin(), c.at.end());
        const RunResult r = convert(args);
        ASSERT_EQ(r.exitCode, 0) << c.in << "\n" << r.both();
        // The top-left corner of everything placed.
        EXPECT_EQ(pythonJson(out, "'%g %g' % (min(a['x'] for a in w['layouts'][0]['annots']), "
                                  "min(a['y'] for a in w['layouts'][0]['annots']))"),
                  std::string(c.corner) + "\n")
            << c.in;
    }
}

TEST_F(OrvConvertTool, APageOfAPDFIsConvertedAloneAndALayoutBeyondItsPagesIsRefused) {
    // Three pages, each filling a rectangle in a colour of its own.
    std::vector<std::string> pages;
    // The object numbers follow from the order below: catalog, page tree and three pages take 1 to
    // 5, the content streams 6 to 8 and the annotation 9. An object added in between would break
    // these references.
    for (int k = 0; k < 3; ++k)
        pages.push_back("/MediaBox [0 0 200 200] /Contents " + std::to_string(6 + k) + " 0 R /Annots [9 0 R]");
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree(pages)) b.object(b.next(), body);
    // Red, green and blue for pages 1, 2 and 3, so a colour in the output tells which page it came
    // from.
    for (const char* colour : {"1 0 0", "0 1 0", "0 0 1"})
        b.stream(b.next(), "", std::string(colour) + " rg 20 20 100 60 re f\n");
    b.object(b.next(), "<< /Subtype /Ink /Rect [0 0 10 10] >>");  // no appearance: every page reports it
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    ASSERT_TRUE(base::writeFileAtomically(dir / "three.pdf", b.bytes()));

    const RunResult second = convert({path("three.pdf"), path("second.svg"), "--layout", "2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(contains(second.out, "1 layouts")) << second.out;
    EXPECT_TRUE(contains(second.out, "converted page 2 of 3")) << second.out;
    // Green must be there and the first page's red must not. Hex digits are accepted in either
    // case.
    const std::string svg = read(dir / "second.svg");
    EXPECT_TRUE(contains(svg, "#00ff00") || contains(svg, "#00FF00")) << svg;
    EXPECT_FALSE(contains(svg, "#ff0000") || contains(svg, "#FF0000")) << svg;

    // What the page leaves out is told under its own number, not as page 1.
    EXPECT_TRUE(contains(second.err, "IMPORT-REPORT: three.pdf page 2: annotationWithoutAppearance Ink x1"))
        << second.err;
    EXPECT_FALSE(contains(second.err, "page 1:")) << second.err;

    // A page number beyond the document counts as a bad argument, so the exit code is 2 and not 1,
    // although the input itself is fine.
    const RunResult beyond = convert({path("three.pdf"), path("fourth.svg"), "--layout", "4"});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_TRUE(contains(beyond.err, "has 3 layouts")) << beyond.err;
    // A workspace keeps every page.
    const RunResult kept = convert({path("three.pdf"), path("three.orv")});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_TRUE(contains(kept.out, "3 layouts")) << kept.out;
}

TEST_F(OrvConvertTool, LayoutChoosesOneLayoutAndAllWritesEveryLayout) {
    requireCheckers();
    write(dir / "two.orv", kTwoLayouts);
    const RunResult all = convert({path("two.orv"), path("all.pdf"), "--layout", "all"});
    ASSERT_EQ(all.exitCode, 0) << all.both();
    EXPECT_TRUE(contains(all.out, "  layout 2 \"Beta\": 0 plot items, 2 objects (rect 1, text 1)\n")) << all.out;
    EXPECT_TRUE(contains(all.out, ": " + std::to_string(read(dir / "all.pdf").size()) + " bytes, 2 pages\n"))
        << all.out;
    const std::string both = pdfText(dir / "all.pdf");
    // The pages have to follow the order of the layouts, Alpha before Beta.
    EXPECT_LT(both.find("Alpha page"), both.find("Beta page")) << both;

    // Without --layout the current layout; layouts are counted from 1.
    for (const auto& [args, text, other] :
         {std::tuple{std::vector<std::string>{}, "Alpha page", "Beta page"},
          std::tuple{std::vector<std::string>{"--layout", "2"}, "Beta page", "Alpha page"}}) {
        // Both rounds write one.pdf. The check that the other layout's text is absent would also
        // notice a file left over from the first round.
        std::vector<std::string> run = {path("two.orv"), path("one.pdf")};
        run.insert(run.end(), args.begin(), args.end());
        const RunResult r = convert(run);
        ASSERT_EQ(r.exitCode, 0) << r.both();
        EXPECT_TRUE(contains(r.out, " bytes, 1 pages\n")) << r.out;
        const std::string page = pdfText(dir / "one.pdf");
        EXPECT_TRUE(contains(page, text)) << page;
        EXPECT_FALSE(contains(page, other)) << page;
    }

    // PNG and SVG: one file per layout, numbered from 1.
    for (const char* ext : {".png", ".svg"}) {
        const RunResult r = convert({path("two.orv"), path(std::string("page") + ext), "--layout", "all"});
        ASSERT_EQ(r.exitCode, 0) << r.both();
        // With numbered files, nothing may be written under the plain name.
        EXPECT_FALSE(fs::exists(dir / (std::string("page") + ext)));
        for (const char* n : {"-1", "-2"}) {
            // The number goes between stem and extension: page.png becomes page-1.png and
            // page-2.png.
            const fs::path file = dir / (std::string("page") + n + ext);
            EXPECT_TRUE(contains(r.out, "wrote " + file.string() + ": ")) << r.out;
            if (std::string(ext) == ".png") expectValidPng(file);
            else expectValidSvg(file);
        }
    }
    // Number 2 has to hold the second layout and nothing of the first.
    EXPECT_TRUE(contains(read(dir / "page-2.svg"), "Beta page"));
    EXPECT_FALSE(contains(read(dir / "page-2.svg"), "Alpha page"));
}

TEST_F(OrvConvertTool, APowerPointFileGoesThroughTheShellsPowerPointImport) {
    requireCheckers();
    // Our own export of the sample's layout, read back by the PowerPoint
    // import and written out again as a PDF.
    ASSERT_EQ(convert({kSample.string(), path("deck.pptx")}).exitCode, 0);
    const RunResult r = convert({path("deck.pptx"), path("deck.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // Only the kind is checked here; the object counts after it are left open.
    EXPECT_TRUE(contains(r.out, "imported " + path("deck.pptx") + " (PowerPoint): ")) << r.out;
    expectValidPdf(dir / "deck.pdf");
}

// The box round the pixels that `pick` chooses: left, top, right, bottom.
template <typename Pick>
std::optional<std::array<int, 4>> inkBox(const testpng::Rgba& png, Pick pick) {
    // Starts inside out, with left and top at the far edge and right and bottom at -1, so the
    // first chosen pixel sets all four sides.
    std::array<int, 4> box{png.width, png.height, -1, -1};
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (pick(&png.pixels[(size_t(y) * png.width + x) * 4])) {
                // The sides are inclusive: a single chosen pixel at (3, 4) gives 3, 4, 3, 4.
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
    // The right side is still -1 only when no pixel was chosen; the caller then gets no box and
    // not one turned inside out.
    if (box[2] < 0) return std::nullopt;
    return box;
}

// The reference pages of an installed gofpdf package. They lie outside the project, so the tests
// check for the file before they use it.
const fs::path kGofpdfPages = "/usr/share/gocode/src/github.com/jung-kurt/gofpdf/pdf/reference";

TEST_F(OrvConvertTool, APdfPageKeepsItsPlaceAndItsOrientation) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("pdftoppm");
    // A landscape A4 page of gofpdf's: three chevrons stroked wide and dark,
    // each with a thin red line along its middle.
    const fs::path pdf = kGofpdfPages / "Fpdf_SetLineJoinStyle_caps.pdf";
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is not installed (tools/setup.sh installs it)");
    const RunResult r = convert({pdf.string(), path("page.png")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // 144 dpi is the resolution of orv-convert's own PNG output, so the two pictures can be
    // compared pixel by pixel. With -singlefile the name is plain poppler.png, without a page
    // number.
    const RunResult drawn = check("pdftoppm", {"-r", "144", "-png", "-singlefile", pdf.string(), path("poppler")});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.both();
    const auto ours = testpng::readPng(dir / "page.png");
    const auto poppler = testpng::readPng(dir / "poppler.png");
    ASSERT_TRUE(ours && poppler);
    // The sheet is the page, landscape, at full size.
    EXPECT_NEAR(ours->width, poppler->width, 2);
    EXPECT_NEAR(ours->height, poppler->height, 2);
    // The limits let in the blended edges of the thin red line but keep out white paper and dark
    // strokes: white has green and blue at 255, and a dark stroke has too little red.
    auto red = [](const uint8_t* p) { return p[0] > 180 && p[1] < 110 && p[2] < 110; };
    const auto a = inkBox(*ours, red), b = inkBox(*poppler, red);
    ASSERT_TRUE(a && b);
    // The sides are measured from the corner of the sheet, so this compares place as well as size.
    // Four pixels at 144 dpi are two points.
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR((*a)[k], (*b)[k], 4) << "side " << k;
}

TEST_F(OrvConvertTool, ABlankPageOrSlideConvertsToAnEmptyLayout) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("soffice");
    // cairo writes the blank page, LibreOffice the deck of one blank slide
    // from a flat OpenDocument presentation.
    write(dir / "blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"/>");
    ASSERT_EQ(check("rsvg-convert", {"-f", "pdf", "-o", path("blank.pdf"), path("blank.svg")}).exitCode, 0);
    write(dir / "blank.fodp",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.2\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:body><office:presentation>"
          "<draw:page draw:name=\"page1\"/></office:presentation></office:body></office:document>\n");
    // UserInstallation gives LibreOffice a profile inside the scratch folder, so the run does not
    // depend on the user's own settings.
    const RunResult deck = check("soffice", {"--headless", "-env:UserInstallation=file://" + path("office"),
                                             "--convert-to", "pptx", "--outdir", dir.string(), path("blank.fodp")});
    ASSERT_EQ(deck.exitCode, 0) << deck.both();
    for (const char* in : {"blank.pdf", "blank.pptx"}) {
        const RunResult r = convert({path(in), path(std::string(in) + ".orv")});
        ASSERT_EQ(r.exitCode, 0) << in << "\n" << r.both();
        // A blank page is a valid input and ends with exit 0, whereas an SVG without any shape is
        // refused in a later test.
        EXPECT_TRUE(contains(r.out, ": 1 layouts, 0 plot items, 0 objects\n")) << r.out;
    }
}

TEST_F(OrvConvertTool, AfterPlacingPagesTheFirstIsTheCurrentLayout) {
    requireCheckers();
    const fs::path pdf = kGofpdfPages / "Fpdf_AddPage.pdf";
    ORV_REQUIRE(fs::exists(pdf), pdf.string() + " is not installed (tools/setup.sh installs it)");
    const RunResult r = convert({pdf.string(), path("pages.orv")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    EXPECT_TRUE(contains(r.out, "layout 1 \"Layout 1\" (current): ")) << r.out;
    // With a single layout the check above would say little, so the document has to have brought
    // in more than one.
    EXPECT_EQ(pythonJson(dir / "pages.orv", "len(w['layouts']) > 1"), "True\n");
}

// LibreOffice's reading of a deck: the deck converted to a flat OpenDocument
// presentation in the test's folder.
std::string officeReading(const fs::path& dir, const fs::path& deck) {
    // The result of the search is used without a test, so a caller must have required soffice
    // beforehand.
    const RunResult r = testsupport::run(*testsupport::findProgram("soffice"),
                                         {"--headless", "-env:UserInstallation=file://" + (dir / "office").string(),
                                          "--convert-to", "fodp", "--outdir", dir.string(), deck.string()});
    // A failed conversion is returned as an empty string, as is a missing result file; the caller
    // has to check for it.
    if (r.exitCode != 0) return "";
    // soffice keeps the stem and changes the extension: dashes.pptx is read back from dashes.fodp.
    return base::readFile(dir / (deck.stem().string() + ".fodp")).value_or("");
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Goes on after the whole match, so overlapping matches are not counted. `what` must not be
    // empty, or the search would stay where it is.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST_F(OrvConvertTool, DashedShapesKeepTheirDashInThePowerPointExport) {
    requireCheckers();
    ORV_REQUIRE_PROGRAM("soffice");
    write(dir / "dashes.orv",
          "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"Dashes\",\"paper\":\"794x1123\",\"annots\":["
          "{\"id\":\"r1\",\"type\":\"rect\",\"x\":100,\"y\":100,\"w\":200,\"h\":100,\"color\":\"#000000\","
          "\"size\":3,\"lineDash\":\"shortDash\",\"fillColor\":\"transparent\"},"
          "{\"id\":\"e1\",\"type\":\"ellipse\",\"x\":100,\"y\":300,\"w\":200,\"h\":100,\"color\":\"#000000\","
          "\"size\":3,\"lineDash\":\"dot\",\"fillColor\":\"transparent\"},"
          "{\"id\":\"p1\",\"type\":\"polygon\",\"points\":[[100,500],[300,500],[200,600]],\"closed\":true,"
          "\"color\":\"#000000\",\"size\":3,\"lineDash\":\"dashDot\",\"fillColor\":\"transparent\"},"
          "{\"id\":\"r2\",\"type\":\"rect\",\"x\":400,\"y\":100,\"w\":100,\"h\":100,\"color\":\"#000000\","
          "\"size\":3,\"fillColor\":\"transparent\"}]}]}");
    // The deck is read back by LibreOffice and not by the project's own import, so the dashes have
    // to be written in a way another program understands.
    const RunResult r = convert({path("dashes.orv"), path("dashes.pptx")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // The rectangle, the ellipse and the polygon are dashed; the second
    // rectangle is not.
    const std::string office = officeReading(dir, dir / "dashes.pptx");
    ASSERT_FALSE(office.empty());
    // Each drawn dash is a graphic style naming its dash.
    EXPECT_EQ(occurrences(office, "draw:stroke=\"dash\" draw:stroke-dash=\""), 3u);
}

TEST_F(OrvConvertTool, ATextRunThatStartsWithASpaceKeepsItInTheSvgExport) {
    requireCheckers();
    // A bold word and a plain one: the plain run starts with the space
    // between them. rsvg-convert writes the SVG as PDF and pdftotext reads
    // the words back apart.
    write(dir / "runs.orv",
          "{\"version\":7,\"activeLayout\":0,\"layouts\":[{\"name\":\"Runs\",\"paper\":\"794x1123\",\"annots\":["
          "{\"id\":\"t1\",\"type\":\"text\",\"x\":100,\"y\":100,\"w\":300,\"h\":40,\"text\":\"Bold plain\","
          "\"html\":\"<b>Bold</b> plain\",\"color\":\"#000000\"}]}]}");
    const RunResult r = convert({path("runs.orv"), path("runs.svg")});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    // The drawing is checked first, so a broken SVG is reported as such and not as a missing space
    // further down.
    expectValidSvg(dir / "runs.svg");
    ASSERT_EQ(check("rsvg-convert", {"-f", "pdf", "-o", path("runs.pdf"), path("runs.svg")}).exitCode, 0);
    const RunResult text = check("pdftotext", {path("runs.pdf"), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.both();
    // Had the plain run lost its leading space, the words would be read back as "Boldplain".
    EXPECT_TRUE(contains(text.out, "Bold plain")) << text.out;
}

TEST_F(OrvConvertTool, BadArgumentsExitTwoWithTheUsage) {
    write(dir / "two.orv", kTwoLayouts);
    const std::string in = kSample.string();
    // p.png does not exist, yet its cases end with 2 and not with 1: a bad --at is found before
    // the input is opened. The last case can be judged only after reading two.orv, which has two
    // layouts and no third.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {in},
        {in, path("a.pdf"), path("b.pdf")},
        {path("notes.txt"), path("a.pdf")},
        {in, path("a.docx")},
        {in, path("a.pdf"), "--layout"},
        {in, path("a.pdf"), "--layout", "0"},
        {in, path("a.pdf"), "--layout", "first"},
        {in, path("a.pdf"), "--layout", "1", "--layout", "all"},
        {in, path("a.orv"), "--layout", "1"},
        {in, path("a.pdf"), "--at", "10,20"},
        {path("p.png"), path("a.pdf"), "--at", "10"},
        {path("p.png"), path("a.pdf"), "--at", "10,nan"},
        {path("p.png"), path("a.pdf"), "--at", "1e9,0"},
        {in, path("a.pdf"), "--quality", "9"},
        {path("two.orv"), path("a.pdf"), "--layout", "3"},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult r = convert(args);
        std::string shown;
        // The arguments joined into one line, so a failure shows which case it belongs to.
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.both();
        // One line naming what is wrong, not the whole usage; without any
        // argument, the usage's first line.
        if (args.empty()) {
            // rfind from position 0 can match only at the very start, so this asks whether the
            // text begins with the usage line.
            EXPECT_EQ(r.err.rfind("usage: orv-convert IN OUT [--layout N|all] [--at X,Y] [--fcs DIR] [-v]\ntry --help\n", 0), 0u)
                << r.err;
        } else {
            EXPECT_TRUE(contains(r.err, "orv-convert: ")) << shown << r.err;
            EXPECT_FALSE(contains(r.err, "usage:")) << shown << r.err;
            // Exactly one line break means exactly one line of message.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
        }
        EXPECT_FALSE(fs::exists(dir / "a.pdf")) << shown;
        // stdout carries the report, so a refused run leaves it empty and the message goes to
        // stderr.
        EXPECT_TRUE(r.out.empty()) << shown << r.out;
    }
    // Asked for, the help is a success: it goes to stdout with exit code 0.
    const RunResult help = convert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "out-1.png")) << help.out;
}

TEST_F(OrvConvertTool, InputsTheProgramRefusesExitOneWithItsMessage) {
    write(dir / "garbage.pdf", "this is not a PDF");
    write(dir / "garbage.png", "this is not a picture");
    write(dir / "garbage.orv", "{\"layouts\": [");
    write(dir / "garbage.pptx", "this is not a package");
    write(dir / "garbage.emf", "this is not a metafile");
    // A PostScript header and plain text give two different messages: the first is recognised as
    // an old Illustrator form, the second as no known one.
    write(dir / "legacy.ai", "%!PS-Adobe-3.0\n%%Creator: an old drawing program\n");
    write(dir / "unknown.ai", "plain text of no known form");
    write(dir / "empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    struct Case {
        std::string in;
        std::string message;
    };
    // The garbage files have a valid extension with the wrong content, and the missing ones are
    // not written at all. Both end with exit 1, since the arguments are well formed. For pictures
    // the two share one message.
    const std::vector<Case> cases = {
        {path("garbage.pdf"), "PDFを解析できませんでした"},
        {path("missing.pdf"), "ファイルを読み込めませんでした"},
        {path("garbage.png"), "画像を読み込めませんでした"},
        {path("missing.jpg"), "画像を読み込めませんでした"},
        {path("garbage.pptx"), "PPTX を読めません(ZIP破損またはOOXML形式ではありません)"},
        {path("missing.pptx"), "PPTX を読めません"},
        {path("legacy.ai"), "このIllustratorファイルは古い形式(PostScript)のため取り込めません。"},
        {path("unknown.ai"), "このIllustratorファイルの形式を判別できませんでした。"},
        {path("empty.svg"), "SVGから取り込めるベクトル要素が見つかりませんでした"},
        {path("missing.svg"), "ファイルを読み込めませんでした"},
        {path("garbage.emf"), "not an enhanced metafile"},
        {path("garbage.orv"), "not valid JSON"},
        {path("missing.orv"), "missing.orv"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert({c.in, path("out.pdf")});
        EXPECT_EQ(r.exitCode, 1) << c.in << "\n" << r.both();
        // The prefix names the input as it was given on the command line; the reason follows after
        // the colon.
        EXPECT_TRUE(contains(r.err, "orv-convert: cannot import " + c.in + ": ")) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << c.message << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(dir / "out.pdf")) << c.in;
    }

    // The program's language decides the message's.
    ::setenv("LANGUAGE", "en_US", 1);
    // The same file as in the table's first case, now with the English text, because the tool is
    // started after the language was switched.
    const RunResult english = convert({path("garbage.pdf"), path("out.pdf")});
    EXPECT_EQ(english.exitCode, 1);
    EXPECT_TRUE(contains(english.err, ": The PDF could not be read\n")) << english.err;
}

TEST_F(OrvConvertTool, OutputsTheProgramCannotWriteExitOneWithItsMessage) {
    // A layout without objects or plots. It opens normally, so the failure comes from the
    // PowerPoint export and not from the import.
    write(dir / "empty.orv", "{\"version\":7,\"layouts\":[{\"name\":\"Empty\"}]}");
    struct Case {
        std::string in;
        std::string out;
        std::string message;
    };
    // The folder is not created, so writing must fail for each format, and the tool must not make
    // the folder itself.
    const std::string nowhere = (dir / "no such folder").string();
    const std::vector<Case> cases = {
        {kSample.string(), nowhere + "/a.pdf", "ファイルを書き込めませんでした。"},
        {kSample.string(), nowhere + "/a.ai", "ファイルを書き込めませんでした。"},
        {kSample.string(), nowhere + "/a.pptx", "ファイルを書き込めませんでした。"},
        {kSample.string(), nowhere + "/a.png", "ファイルを書き込めませんでした。"},
        {kSample.string(), nowhere + "/a.svg", "ファイルを書き込めませんでした。"},
        {kSample.string(), nowhere + "/a.orv", "「a.orv」に保存できませんでした。\n\n保存先のフォルダが見つかりません。"},
        // An empty page gives no slide: the export's warning.
        {path("empty.orv"), path("empty.pptx"), "エクスポートできる内容がありません"},
    };
    for (const Case& c : cases) {
        const RunResult r = convert({c.in, c.out});
        EXPECT_EQ(r.exitCode, 1) << c.out << "\n" << r.both();
        // The line break is part of the comparison, so nothing may follow the message on its last
        // line. The text for the .orv output has line breaks of its own inside it.
        EXPECT_TRUE(contains(r.err, "orv-convert: cannot write " + c.out + ": " + c.message + "\n"))
            << c.message << "\n" << r.err;
        // A failed export must not leave an empty or partial file behind.
        EXPECT_FALSE(fs::exists(c.out)) << c.out;
    }
}

}  // namespace
