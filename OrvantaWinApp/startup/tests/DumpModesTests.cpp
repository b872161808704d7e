// The dumps' pieces: pages placed as the PDF dump keeps them, the diagnostic
// line of one page, the hit dump's canvas size and lines, and the FCS files a
// rendering dump imports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "renderer/WinGlyphAtlas.h"
#include "testsupport/ScratchDir.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

namespace {

// Objects as a file holds them, so that absent keys stay absent.
std::vector<Annotation> objects(const std::vector<std::string>& json) {
    std::vector<Annotation> out;
    for (const std::string& text : json) out.push_back(recordtest::decode<Annotation>(text));
    return out;
}

TEST(PdfDump, DiagnosticLineBoxesKindsAndTruncation) {
    struct Case {
        const char* what;
        PdfPageAnnots page;
        std::string line;
    };
    const Case cases[] = {
        {"empty page", {{}, 816, 1056}, "  診断: sheet 816x1056, 注釈bbox (none), types []"},
        {"a line reaches its far end; absent sizes count 0",
         {objects({R"({"type":"line","x":10,"y":20,"x2":4,"y2":50})"}), 100, 100},
         "  診断: sheet 100x100, 注釈bbox (10,20)-(16,50), types [(\"line\", 1)]"},
        {"truncated towards zero, sheet too",
         {objects({R"({"type":"rect","x":-5.7,"y":3.2,"w":10,"h":5})"}), 99.9f, 50.5f},
         "  診断: sheet 99x50, 注釈bbox (-5,3)-(4,8), types [(\"rect\", 1)]"},
        {"absent position is 0, absent kind is ?, most frequent first, ties alphabetical",
         {objects({R"({"type":"text","x":5,"y":5,"w":10,"h":10})", R"({"w":2,"h":3})",
                   R"({"type":"rect","x":40,"y":1,"w":1,"h":1})", R"({"type":"text","x":7,"y":9,"w":1,"h":1})"}),
          10, 10},
         "  診断: sheet 10x10, 注釈bbox (0,0)-(41,15), types [(\"text\", 2), (\"?\", 1), (\"rect\", 1)]"},
        {"beyond 64 bits", {objects({R"({"type":"rect","x":0,"y":0,"w":1e20,"h":1})"}), 1, 1},
         "  診断: sheet 1x1, 注釈bbox (0,0)-(100000000000000000000,1), types [(\"rect\", 1)]"},
    };
    for (const Case& c : cases) EXPECT_EQ(pdfPageDiagnosticLineWin(c.page), c.line) << c.what;
}

TEST(PdfDump, PagesKeepTheirPlaceWithTheirScale) {
    OrvPDFPageResult letter;
    letter.width = 612;
    letter.height = 792;
    letter.unitScale = 4.0 / 3.0;
    letter.annots = objects({R"({"type":"rect","x":30,"y":60,"w":90,"h":45})"});
    OrvPDFPageResult odd;
    odd.width = 100.4;
    odd.height = 100.6;
    odd.unitScale = 1;

    const auto placed = placedPdfPagesWin({letter, odd});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].sheetW, 816);
    EXPECT_EQ(placed[0].sheetH, 1056);
    ASSERT_EQ(placed[0].annots.size(), 1u);
    const Annotation& r = placed[0].annots[0];
    EXPECT_DOUBLE_EQ(*r.x, 40);  // where the page has it
    EXPECT_DOUBLE_EQ(*r.y, 80);
    EXPECT_DOUBLE_EQ(*r.w, 120);
    EXPECT_DOUBLE_EQ(*r.h, 60);
    EXPECT_EQ(placed[1].sheetW, 100);  // rounded to whole pixels
    EXPECT_EQ(placed[1].sheetH, 101);
    EXPECT_TRUE(placed[1].annots.empty());
}

class HitDumpTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        WithSoftwareBackend::TearDown();
    }
    testsupport::ScratchDir scratch{"hitdump"};
};

TEST_F(HitDumpTest, SizeOperandsThatAreNoIntegersTakeTheirDefaults) {
    struct Case {
        const char* w;
        const char* h;
        int64_t wantW, wantH;
    };
    const Case cases[] = {{"abc", "700", 1400, 700}, {"1200", "", 1200, 900}, {"12.5", "-3", 1400, -3}};
    const std::string out = (scratch.path() / "hits.txt").string();
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The workspace does not exist: the sizes are taken, then the dump fails.
        EXPECT_EQ(runDumpHitsWin((scratch.path() / "none.orv").string(), scratch.path().string(), c.w, c.h, out), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gWsW.get(), c.wantW) << c.w;
        EXPECT_EQ(gWsH.get(), c.wantH) << c.h;
    }
}

TEST_F(HitDumpTest, GroupAndRowAreasThenTheRows) {
    *gGroupNames = {"G1", "G \"2\""};
    *gSampleNames = {"a.fcs", "b.fcs"};
    *gRegisteredSamples = {"a.fcs"};
    const auto hit = [](const char* id, float x, float y, float w, float h) {
        UIHit u;
        u.id = id;
        u.x = x;
        u.y = y;
        u.w = w;
        u.h = h;
        return u;
    };
    gChrome->hits = {hit("group:-1", 8, 35, 98, 24), hit("samplelist", 0, 0, 1, 1), hit("gaterow:0", 0, 79.5f, 340, 20),
                     hit("gaterow:1", 0, 99.5f, 340, 20)};
    GateTreeRow sample, gate;
    sample.kind = GateTreeRow::Sample{"b.fcs"};
    gate.kind = GateTreeRow::Gate{"b.fcs", "g7"};
    *gGateTreeRows = {sample, gate};
    EXPECT_EQ(dumpHitsLinesWin(), (std::vector<std::string>{"gGroupNames=[\"G1\", \"G \"2\"\"]", "gSampleNames.count=2",
                                                            "gRegisteredSamples.count=1",
                                                            "group:-1\t8.0\t35.0\t98.0\t24.0",
                                                            "gaterow:0\t0.0\t79.5\t340.0\t20.0",
                                                            "gaterow:1\t0.0\t99.5\t340.0\t20.0",
                                                            "row[0]=sample:b.fcs registered=false",
                                                            "row[1]=gate:b.fcs/g7"}));
}

}  // namespace

namespace {

// The width, height and size of an image dump.
struct DumpImage {
    int32_t w = 0, h = 0;
    size_t bytes = 0;
};
std::optional<DumpImage> readDump(const std::filesystem::path& path) {
    std::optional<std::string> bytes = base::readFile(path.string());
    if (!bytes || bytes->size() < 8) return std::nullopt;
    DumpImage image;
    std::memcpy(&image.w, bytes->data(), 4);
    std::memcpy(&image.h, bytes->data() + 4, 4);
    image.bytes = bytes->size();
    return image;
}

TEST_F(HitDumpTest, RenderingDumpOfTheBundledSampleWritesBothWindows) {
    gUIGlyphAtlas = WinGlyphAtlas::makeTickLabelAtlas();
    gHeadlessMode = true;  // as start-up sets it for this mode
    const std::filesystem::path out = scratch.path() / "new" / "dump";
    const std::string source = ORV_SOURCE_DIR;
    testing::internal::CaptureStdout();
    const int code = runDumpWin(out.string(), {"--dump", out.string(), "--ridu", source + "/samples/sample.orv",
                                               source + "/samples"});
    const std::string printed = testing::internal::GetCapturedStdout();
    gUIGlyphAtlas = nullptr;
    gHeadlessMode = false;
    EXPECT_EQ(code, 0);
    // Both plot items of the page were rendered and placed.
    EXPECT_NE(printed.find("DUMP: ws + layout(2 tiles, sheet 794x1123) chromeGeom="), std::string::npos) << printed;
    for (const char* name : {"dump_ws.rgba", "dump_layout.rgba"}) {
        const std::optional<DumpImage> image = readDump(out / name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->w, 1400);
        EXPECT_EQ(image->h, 900);
        EXPECT_EQ(image->bytes, 8u + 1400u * 900u * 4u);
    }
    // The page is fitted to the layout area's width with 1 cm on each side.
    EXPECT_NEAR(gLayoutFit.get() * 794, 1400 - gLayoutChrome->contentLeft - 75.59055f, 1e-2);
}

// Only the ".fcs" arguments after the switch are imported, whatever their case.
TEST_F(HitDumpTest, RenderingDumpImportsTheFCSFilesGiven) {
    NativeFcsStore::shared()->resetForTesting();
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}};
    f.eventCount = 100;
    f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 13 + static_cast<int64_t>(j)) % 900); };
    const std::string bytes = SyntheticFCSWriter::write(f);
    const std::string a = scratch.write("in/a.FCS", bytes).string();
    const std::string notes = scratch.write("in/notes.txt", bytes).string();
    const std::string b = scratch.write("in/b.fcs", bytes).string();
    gHeadlessMode = true;
    const std::filesystem::path out = scratch.path() / "fcsdump";
    testing::internal::CaptureStdout();
    const int code = runDumpWin(out.string(), {"--dump", out.string(), "--fcs", a, notes, b});
    const std::string printed = testing::internal::GetCapturedStdout();
    gHeadlessMode = false;
    NativeFcsStore::shared()->resetForTesting();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.FCS", "b.fcs"}));
    EXPECT_FALSE(gFilePaths->contains("notes.txt"));
    EXPECT_NE(printed.find("DUMP-FCS(via doAddFCS): gSampleNames=[\"a.FCS\", \"b.fcs\"] gGateTreeRows.count=" +
                           std::to_string(gGateTreeRows->size()) + " gLayoutDoc.itemsv.count=0\n"),
              std::string::npos)
        << printed;
}

TEST_F(HitDumpTest, RenderingDumpThatCannotWriteFails) {
    // A file where the output folder should be.
    const std::filesystem::path blocker = scratch.path() / "file";
    ASSERT_TRUE(base::writeFileAtomically(blocker.string(), "x"));
    testing::internal::CaptureStdout();
    const int code = runDumpWin(blocker.string(), {"--dump", blocker.string()});
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(printed.find("DUMP: FAILED to write " + (blocker / "dump_ws.rgba").string()), std::string::npos)
        << printed;
}

}  // namespace
